/*
 * Wraps engine animations as scene nodes and covers their creation, copying, mirroring and the
 * editing of their installer parameters. Flags, times and link ids live in the engine record,
 * while the node caches name, kind, hidden and deleted state, so setters must keep both sides in
 * step. New animations are first placed on a group, instance or camera item in the engine, inside
 * a hierarchy update, and then go through addAnimationNode, which wraps the item and files the
 * node. Parameter edits work on a separate copy that reaches the animation on commit.
 */
#include "kscene/scene/nodes/kanimationnode.h"

#include <algorithm>
#include <cstring>

#include <QtCore/QCoreApplication>

#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "rtapi/scene/vyrrt_animation_types.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "vyrrender/scene/vyranimationedit.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenedoc.h"

namespace {

struct KindName {
    const char *name;
    int kind;
};

// Installer names read as a kind; the first row of a kind is its own name.
constexpr KindName kKindNames[] = {
    {"turntable", KAK_TURNTABLE},
    {"translation", KAK_TRANSLATION},
    {"rotation", KAK_ROTATION},
    {"fade", KAK_FADE},
    {"dolly_inverted", KAK_DOLLY_INVERTED},
    {"dolly", KAK_DOLLY_INVERTED},
    {"camera_switch_event", KAK_CAMERA_SWITCH_EVENT},
    {"panorama", KAK_PANORAMA},
    {"inclination", KAK_INCLINATION},
    {"camera_dof", KAK_CAMERA_DOF},
    {"camera_zoom", KAK_CAMERA_ZOOM},
    {"orbit", KAK_ORBIT},
    {"camera_path", KAK_CAMERA_PATH},
    {"fbx_animation", KAK_FBX_ANIMATION},
    {"vr_camera", KAK_VR_CAMERA},
    {"deformable", KAK_DEFORMABLE},
    {"vr", KAK_VR},
    {"vr_object", KAK_VR},
    {"studio_switch_event", KAK_STUDIO_SWITCH_EVENT},
};

// VR animations get no number in their name, stay out of the tree and are not suspended.
bool isVrKind(int kind) { return kind == KAK_VR_CAMERA || kind == KAK_VR; }

// Leaves a space before the number in place: "Fade 12" becomes "Fade ". copyAnimation relies on
// that when it appends a new number directly.
QString withoutTrailingDigits(QString name)
{
    while (!name.isEmpty() && name.back().isDigit())
        name.chop(1);
    return name;
}

// Drops the space as well, so "Fade 12" becomes "Fade" and callers add their own separator. A name
// made of digits alone ends up empty.
QString withoutTrailingNumber(const QString &name)
{
    QString base = withoutTrailingDigits(name);
    while (!base.isEmpty() && base.back().isSpace())
        base.chop(1);
    return base;
}

// The item that holds the animation on the target: in the group's list, or
// attached to an instance or a camera. Null for any other target.
vyrGroup_item *placeAnimation(vyrScene *scene, vyrGroup_item *target, vyrAnimation *animation)
{
    if (vyrGroup *group = vyr_item_group(target))
        return vyr_group_add_animation(scene, group, animation);
    return vyr_item_attach_animation(scene, target, animation);
}

// Places a copy of the animation on the target item with its link id and
// name; null when the target takes no animations.
vyrGroup_item *placeCopy(vyrScene *scene, vyrGroup_item *target, const vyrAnimation *source, int linkId,
                         const QByteArray &name)
{
    // Checked before cloning, so no clone is made for a target that cannot hold it.
    if (!target || (target->kind != VYR_ITEM_GROUP && target->kind != VYR_ITEM_INSTANCE &&
                    target->kind != VYR_ITEM_CAMERA))
        return nullptr;
    vyrAnimation *copy = vyr_animation_clone(scene, source);
    if (!copy)
        return nullptr;
    // The copy starts with no flags, so it is neither hidden, locked, suspended nor deleted even
    // if its source is.
    vyr_animation_flag_word_set(copy, 0);
    vyr_animation_link_id_set(copy, linkId);
    vyr_animation_set_name(copy, name.constData());
    return placeAnimation(scene, target, copy);
}

} // namespace

int animationKindFromName(const char *name)
{
    if (name)
        for (const KindName &row : kKindNames)
            if (std::strcmp(row.name, name) == 0)
                return row.kind;
    // A null or unknown installer name counts as an FBX animation.
    return KAK_FBX_ANIMATION;
}

const char *animationKindName(int kind)
{
    // The first match wins, so the order of the rows matters: KAK_DOLLY_INVERTED gives
    // "dolly_inverted" and KAK_VR gives "vr", never their second names. addAnimation passes this
    // name to the installer.
    for (const KindName &row : kKindNames)
        if (row.kind == kind)
            return row.name;
    return "";
}

QByteArray animationNameFor(int kind, vyrScene_manager *sceneManager, const QString &name)
{
    // Without a scene manager there is no counter to ask, so the name stays as it is here too.
    if (isVrKind(kind) || !sceneManager)
        return name.toUtf8();
    return QStringLiteral("%1 %2").arg(name).arg(sceneManager->nextAnimationNumber(kind)).toUtf8();
}

// Builds the node from the state stored in the engine record. An item without an animation leaves
// a bare node with the default kind. The kind has to be known before the node is counted, and the
// counting has to come before the renaming at the end.
KAnimationNode::KAnimationNode(vyrScene_manager *sceneManager, vyrGroup_item *item, KNode *parent)
    : KNode(sceneManager, item, parent)
{
    m_kind = KN_ANIMATION;
    vyrAnimation *animation = engineAnimation();
    if (!animation)
        return;
    m_name = QString::fromUtf8(animation->name ? animation->name : "");
    const uint32_t flags = engineFlags();
    // A deleted animation also reads as hidden, whatever its own hidden bit says.
    if (flags & KAF_DELETED)
        m_deleted = m_hidden = true;
    else if (flags & KAF_HIDDEN)
        m_hidden = true;
    const int link = linkId();
    // Makes the manager aware of link ids that came with the scene, not just those it handed out
    // itself.
    if (link >= 0 && sceneManager)
        sceneManager->registerAnimationLinkId(link);
    m_animationKind = animationKindFromName(animation->installer);
    if (sceneManager)
        sceneManager->countAnimation(m_animationKind);
    if (isVrKind(m_animationKind))
        m_shownInTree = false;
    // Only unlinked animations made during a clone are renumbered; linked ones share a name, and
    // setName would rename their partners too.
    if (sceneManager && sceneManager->cloningDepth() > 0 && link == -1 && m_name.size() >= 2) {
        // This node has just been counted, so its own number is one below the next. If the next is
        // 4, a cloned "Fade 2" becomes "Fade 3".
        const int count = sceneManager->nextAnimationNumber(m_animationKind) - 1;
        setName(withoutTrailingNumber(m_name) + QStringLiteral(" ") + QString::number(count));
    }
}

vyrAnimation *KAnimationNode::engineAnimation() const
{
    return vyr_item_animation(m_groupItem);
}

uint32_t KAnimationNode::engineFlags() const { return vyr_animation_flag_word(engineAnimation()); }

void KAnimationNode::setEngineFlags(uint32_t flags) { vyr_animation_flag_word_set(engineAnimation(), flags); }

std::vector<KAnimationNode *> KAnimationNode::withLinked(bool includeDeleted)
{
    // This node comes first and appears once, even if the manager's list contains it.
    std::vector<KAnimationNode *> nodes{this};
    if (m_sceneManager)
        for (KAnimationNode *linked : m_sceneManager->animation_get_linked(linkId(), includeDeleted))
            if (linked != this)
                nodes.push_back(linked);
    return nodes;
}

void KAnimationNode::accept(KNodeVisitor &visitor) { visitor.visitAnimation(this); }

void KAnimationNode::setName(const QString &name)
{
    if (name == m_name)
        return;
    const QByteArray text = name.toUtf8();
    vyr_animation_set_name(engineAnimation(), text.constData());
    // Linked animations share one name, and deleted ones are renamed too so that they still match
    // when restored. Their fields are written directly: calling setName on them would come back to
    // this node, whose m_name is still the old one, and never end.
    if (linkId() != -1 && m_sceneManager) {
        for (KAnimationNode *linked : m_sceneManager->animation_get_linked(linkId(), true)) {
            if (linked == this)
                continue;
            vyr_animation_set_name(linked->engineAnimation(), text.constData());
            linked->m_name = name;
            emit m_sceneManager->nodeRenamed(linked);
            emit m_sceneManager->animationUpdated(linked);
        }
    }
    m_name = name;
    if (m_sceneManager)
        emit m_sceneManager->animationUpdated(this);
}

bool KAnimationNode::hide(bool, bool force) { return setHidden(true, force); }

bool KAnimationNode::unhide(bool, bool force) { return setHidden(false, force); }

// The lock is checked on this node alone, and force overrides it. Engine flag and m_hidden change
// together for this node and its live linked ones, but a single update signal goes out, for this
// node.
bool KAnimationNode::setHidden(bool hidden, bool force)
{
    if (isLocked() && !force)
        return false;
    for (KAnimationNode *node : withLinked(false)) {
        // This node is changed even when deleted; deleted partners keep their state.
        if (node != this && node->isDeleted())
            continue;
        node->setEngineFlags(withBits(node->engineFlags(), KAF_HIDDEN, hidden));
        node->m_hidden = hidden;
    }
    if (m_sceneManager)
        emit m_sceneManager->animationUpdated(this);
    return true;
}

// Returns the resulting deleted state, not whether the call succeeded. Unlike hiding and locking,
// deletion does not spread to linked animations, and the lock is not consulted.
bool KAnimationNode::setDeleted(bool deleted, bool)
{
    if (deleted == m_deleted)
        return m_deleted;
    m_deleted = deleted;
    setEngineFlags(withBits(engineFlags(), KAF_DELETED, deleted));
    if (m_sceneManager) {
        if (deleted)
            emit m_sceneManager->animationDeleted(this);
        else
            emit m_sceneManager->animationAdded(this);
    }
    return m_deleted;
}

void KAnimationNode::setLocked(bool locked, bool)
{
    // Deleted partners are included, so one that is restored later has the same lock state as the
    // rest.
    for (KAnimationNode *node : withLinked(true))
        node->setEngineFlags(withBits(node->engineFlags(), KAF_LOCKED, locked));
    if (m_sceneManager)
        emit m_sceneManager->animationUpdated(this);
}

// Read from the engine each time; the node keeps no copy of the lock that would need updating.
bool KAnimationNode::isLocked() const { return engineFlags() & KAF_LOCKED; }

bool KAnimationNode::isCameraAnimation() const { return m_parent && m_parent->isCamera(); }

void KAnimationNode::collectAnimations(std::vector<KAnimationNode *> &animations)
{
    if (!m_deleted)
        animations.push_back(this);
}

// Hides a visible animation in the engine and marks it, so that resumeAnimations can tell it from
// one the user had hidden. Flags 0x20 become 0x29 and go back to 0x20 on resuming, while 0x1 stays
// as it is both times. m_hidden is left alone, since the suspension is temporary. A second call
// changes nothing because the hidden bit is already set.
void KAnimationNode::suspendAnimations()
{
    const uint32_t flags = engineFlags();
    if (isVrKind(m_animationKind) || (flags & KAF_HIDDEN))
        return;
    setEngineFlags(flags | KAF_HIDDEN | KAF_SUSPENDED);
}

void KAnimationNode::resumeAnimations()
{
    const uint32_t flags = engineFlags();
    if (flags & KAF_SUSPENDED)
        setEngineFlags(flags & ~(KAF_HIDDEN | KAF_SUSPENDED));
}

// Copies the animation onto the new parent, which must be a group or an instance; cameras are
// refused. The flag word and link id stay as the engine's clone left them, unlike in placeCopy.
// The node is appended directly, without the signals of addAnimationNode.
KNode *KAnimationNode::clone(KNode *newParent, bool)
{
    vyrScene *scene = m_sceneManager ? m_sceneManager->engineScene() : nullptr;
    vyrAnimation *animation = engineAnimation();
    vyrGroup_item *target = newParent ? newParent->groupItem() : nullptr;
    if (!scene || !animation || !target || (target->kind != VYR_ITEM_GROUP && target->kind != VYR_ITEM_INSTANCE))
        return nullptr;
    // Opened before the node is built because the constructor looks at the cloning depth to decide
    // on renumbering. endClone is reached when the copy fails as well, which keeps the pair
    // balanced.
    m_sceneManager->beginClone();
    vyrAnimation *copy = vyr_animation_clone(scene, animation);
    vyrGroup_item *item = copy ? placeAnimation(scene, target, copy) : nullptr;
    KAnimationNode *node = item ? new KAnimationNode(m_sceneManager, item, newParent) : nullptr;
    if (node)
        newParent->appendChild(node);
    m_sceneManager->endClone();
    return node;
}

// "Fade 7" becomes "Fade" plus the next number of its kind. A VR animation loses its number and
// gets no new one.
void KAnimationNode::renumberName()
{
    setName(QString::fromUtf8(animationNameFor(m_animationKind, m_sceneManager, withoutTrailingNumber(m_name))));
}

float KAnimationNode::startTime() const { return vyr_animation_start(engineAnimation()); }

void KAnimationNode::setStartTime(float time)
{
    // A negative time is stored as 0; mirror can pass one when the animation lies outside its
    // range.
    vyr_animation_time_set(engineAnimation(), "start", std::max(0.f, time));
}

float KAnimationNode::duration() const { return vyr_animation_duration(engineAnimation()); }

void KAnimationNode::setDuration(float duration)
{
    vyr_animation_time_set(engineAnimation(), "duration", std::max(0.f, duration));
}

int KAnimationNode::linkId() const { return vyr_animation_link_id(engineAnimation()); }

void KAnimationNode::setLinkId(int id) { vyr_animation_link_id_set(engineAnimation(), id); }

QString KAnimationNode::text() const
{
    return QString::fromUtf8(vyr_animation_text(engineAnimation(), "text"));
}

void KAnimationNode::setText(const QString &text)
{
    vyr_animation_text_set(engineAnimation(), "text", text.toUtf8().constData());
}

// The copy is made on the root first and then moved under the camera. Everything that can be
// missing is looked up beforehand, so an unknown camera returns null before anything is copied.
KAnimationNode *KAnimationNode::copyEvent(const char *cameraKey, bool mirrored, int linkId)
{
    vyrScene *scene = m_sceneManager ? m_sceneManager->engineScene() : nullptr;
    KNode *root = m_sceneManager ? m_sceneManager->root() : nullptr;
    // The parameter copy is a temporary that is freed at the end of this statement. The name
    // survives because value() returns its own bytes.
    const QByteArray cameraName = InstallerParameters(m_sceneManager ? m_sceneManager->renderApi() : nullptr,
                                                      engineAnimation())
                                      .value(QString::fromLatin1(cameraKey));
    vyrCamera *camera = cameraName.isEmpty() ? nullptr : vyr_camera_get(scene, cameraName.constData());
    KCameraNode *cameraNode = camera ? m_sceneManager->cameraNode(vyr::ObjectId(int32_t(camera->id))) : nullptr;
    if (!root || !cameraNode)
        return nullptr;
    KAnimationNode *copy = root->copyAnimation(this, false, mirrored, linkId, false);
    if (!copy)
        return nullptr;
    // The root listed it; it belongs to the camera it starts from.
    root->removeChild(copy);
    cameraNode->appendChild(copy);
    copy->setShownInTree(true);
    // Attaching it recorded it under its "camera1" already.
    KCameraManager *cameras = m_sceneManager->cameraManager();
    // Only a mirrored copy needs this second entry, as it is filed by its source's "camera2".
    if (cameras && mirrored)
        cameras->insertNamedNode(QString::fromUtf8(cameraName), copy);
    // Comes after the filing above, which uses the camera name read from the source.
    if (mirrored)
        vyr_animation_mirror(copy->engineAnimation());
    emit m_sceneManager->animationUpdated(copy);
    emit m_sceneManager->animationAdded(copy);
    return copy;
}

// Camera-switch events are copied below the camera they start from, other animations below their
// own parent. Without a parent the result is null.
KAnimationNode *KAnimationNode::duplicate(int linkId)
{
    if (isCameraSwitchEvent())
        return copyEvent("camera1", false, linkId);
    KAnimationNode *copy = m_parent ? m_parent->copyAnimation(this, false, false, linkId, false) : nullptr;
    if (copy && isStudioSwitchEvent() && m_sceneManager)
        emit m_sceneManager->animationAdded(copy);
    return copy;
}

// Makes a reversed copy placed as the mirror image within start to end. Camera-switch events take
// the route through "camera2" and ignore the range.
KAnimationNode *KAnimationNode::mirror(float start, float end, int linkId)
{
    if (isCameraSwitchEvent())
        return copyEvent("camera2", true, linkId);
    KAnimationNode *copy = m_parent ? m_parent->copyAnimation(this, false, true, linkId, false) : nullptr;
    if (!copy)
        return nullptr;
    // Studio-switch events keep the copied start time and are not reversed in the engine.
    if (isStudioSwitchEvent()) {
        if (m_sceneManager)
            emit m_sceneManager->animationAdded(copy);
        return copy;
    }
    // The gap before the source becomes the gap after the copy. In the range 0 to 10, a source
    // running from 2 to 5 gives 10 - 3 - (2 - 0) = 5, so the copy runs from 5 to 8.
    copy->setStartTime(end - copy->duration() - (copy->startTime() - start));
    vyr_animation_mirror(copy->engineAnimation());
    if (m_sceneManager)
        emit m_sceneManager->animationUpdated(copy);
    return copy;
}

// Takes an edit copy from the API, which the destructor hands back. With a null API or animation
// there is no edit, and the methods then return empty results or do nothing.
InstallerParameters::InstallerParameters(vyrRT_api *api, vyrAnimation *animation)
    : m_api(api), m_edit(api && animation ? api->animation_edit_get(animation) : nullptr)
{
}

InstallerParameters::~InstallerParameters()
{
    if (m_api && m_edit)
        m_api->animation_edit_free(m_edit);
}

// The returned pointer points into the edit and is valid no longer than this object.
vyrShader_edit_parm *InstallerParameters::find(const QString &name) const
{
    if (!m_edit)
        return nullptr;
    const QByteArray key = name.toUtf8();
    // Names sit in a fixed-size array, so the comparison is bounded by its size. The length check
    // rejects a key that fills the array or exceeds it, which could otherwise match on its first
    // bytes alone.
    for (vyrShader_edit_parm &p : m_edit->parms)
        if (std::strncmp(p.name, key.constData(), sizeof p.name) == 0 &&
            size_t(key.size()) < sizeof p.name)
            return &p;
    return nullptr;
}

QByteArray InstallerParameters::value(const QString &name) const
{
    const vyrShader_edit_parm *p = find(name);
    // Entries of another type are not converted to text; they read as empty, just like a missing
    // one.
    if (!p || p->type != VYR_TYPE_STRING || !p->block())
        return QByteArray();
    return QByteArray(static_cast<const char *>(p->block()));
}

// Swaps the text only if it currently equals oldValue, so a caller can run it over many animations
// and touch just those that refer to the old name. An entry with no text block is refused even
// when oldValue is empty.
bool InstallerParameters::replaceValue(const QString &name, const QString &oldValue, const QString &newValue)
{
    vyrShader_edit_parm *p = find(name);
    if (!p || p->type != VYR_TYPE_STRING || !p->block() || value(name) != oldValue.toUtf8())
        return false;
    // The edit owns its texts; the animation gets a copy when it is applied.
    vyr_free(p->block());
    // An empty text is stored as a null block, which value() reads back as empty.
    p->block_set(newValue.isEmpty() ? nullptr : vyr_string_dup(newValue.toUtf8().constData()));
    return true;
}

// Changes stay in the edit until this call; destroying the object without it drops them.
void InstallerParameters::commit()
{
    if (m_api && m_edit)
        m_api->animation_edit_set(m_edit);
}

// Entries are paired by position, not by name, so both sides should come from the same installer.
// A pair with differing types is skipped, as are types not handled below, and the result is still
// true. Nothing reaches the animation before commit.
bool InstallerParameters::copyValuesFrom(const InstallerParameters &other)
{
    if (!m_edit || !other.m_edit || m_edit->parms.size() != other.m_edit->parms.size())
        return false;
    for (size_t i = 0; i < m_edit->parms.size(); ++i) {
        vyrShader_edit_parm &to = m_edit->parms[i];
        const vyrShader_edit_parm &from = other.m_edit->parms[i];
        if (to.type != from.type)
            continue;
        // Blocks belong to their copy: texts and matrices are copied, not shared.
        if (to.type == VYR_TYPE_STRING) {
            // The old text is released before its pointer is overwritten, or it would leak.
            vyr_free(to.block());
            to.block_set(from.block() ? vyr_string_dup(static_cast<const char *>(from.block())) : nullptr);
        }
        else if (to.type == VYR_TYPE_MATRIX && to.block() && from.block())
            std::memcpy(to.block(), from.block(), sizeof(vyrMatrix));
        else if (to.type == VYR_TYPE_FLOAT || to.type == VYR_TYPE_INT || to.type == VYR_TYPE_BOOL ||
                 to.type == VYR_TYPE_COLOR || to.type == VYR_TYPE_COLOR_RGBA)
            std::memcpy(to.value, from.value, sizeof to.value);
    }
    return true;
}

void InstallerParameters::setEditFlag(bool on)
{
    if (m_edit)
        m_edit->flags = withBits(m_edit->flags, VYR_ANIMATION_EDIT_SKIP_HIDDEN, on);
}

// The caller owns the returned object. Cloning one without an edit gives another invalid one
// rather than null.
InstallerParameters *InstallerParameters::clone(bool deep) const
{
    return new InstallerParameters(m_api, m_edit ? m_edit->clone(deep) : nullptr);
}

// Wraps an item already placed in the engine and decides who owns the node. A camera-switch event
// with a "camera1" goes to the camera manager's lists and sends no signals here; the rest become
// children of this node.
KAnimationNode *KNode::addAnimationNode(vyrGroup_item *item)
{
    auto *node = new KAnimationNode(m_sceneManager, item, this);
    KCameraManager *cameras = m_sceneManager ? m_sceneManager->cameraManager() : nullptr;
    if (node->isCameraSwitchEvent() && cameras) {
        // Read from the engine record: the tree builder holds the scene lock,
        // which a parameter copy would take again.
        const char *camera = vyr_animation_text(node->engineAnimation(), "camera1");
        if (camera && *camera) {
            // The node is not in any child list, so the scene manager takes it over.
            m_sceneManager->adoptDetachedNode(node);
            cameras->insertNamedNode(QString::fromUtf8(camera), node);
            return node;
        }
    }
    // Events without a camera stay among this node's children, which keeps
    // them owned.
    auto firstOther = std::find_if(m_children.begin(), m_children.end(), [](KNode *n) { return !n->isAnimation(); });
    // Animations stay ahead of the other children: with children A1, A2, P1 the new one goes
    // between A2 and P1.
    m_children.insert(firstOther, node);
    if (m_sceneManager) {
        // Tree listeners hear of it only when it is live and its parent is shown; nodeAdded goes
        // out regardless.
        if (!node->isDeleted() && m_shownInTree)
            emit m_sceneManager->animationAdded(node);
        emit m_sceneManager->nodeAdded(node);
    }
    return node;
}

// Creates an animation through the installer of its kind and attaches it to this node's item.
// Animation nodes are refused, since their item may belong to a group but cannot carry an
// animation itself.
KAnimationNode *KNode::addAnimation(int kind, const QString &name)
{
    vyrScene *scene = m_sceneManager ? m_sceneManager->engineScene() : nullptr;
    const int32_t type = m_groupItem ? m_groupItem->kind : -1;
    if (!scene || m_kind == KN_ANIMATION || (type != VYR_ITEM_INSTANCE && type != VYR_ITEM_CAMERA && type != VYR_ITEM_GROUP))
        return nullptr;
    m_sceneManager->beginHierarchyUpdate();
    // Taken before the node exists and is counted, so the number is the one the new animation will
    // have.
    const QByteArray text = animationNameFor(kind, m_sceneManager, name);
    vyrInstaller_interface installer(scene);
    installer.select_category(VYR_INSTALLER_ANIMATION);
    vyrAnimation *animation = installer.create(animationKindName(kind), text.constData()) ? installer.result() : nullptr;
    if (!animation) {
        // The early return has to close the hierarchy update as well.
        m_sceneManager->endHierarchyUpdate();
        return nullptr;
    }
    vyrRT_api *api = m_sceneManager->renderApi();
    vyrRT_render_options options;
    // The new animation starts at the renderer's current animation time; without an API or options
    // it keeps the installer's start.
    if (api && api->render_options_get(options))
        vyr_animation_time_set(animation, "start", options.animation_set_time);
    vyrGroup_item *item = placeAnimation(scene, m_groupItem, animation);
    m_sceneManager->endHierarchyUpdate();
    if (!item)
        return nullptr;
    if (api)
        api->scene_modified(false, true);
    return addAnimationNode(item);
}

// Copies an animation onto this node's item and wraps it. With link set, source and copy share a
// link id, and a source that has none is given one first.
KAnimationNode *KNode::copyAnimation(KAnimationNode *source, bool link, bool mirror, int linkId, bool keepName)
{
    vyrScene *scene = m_sceneManager ? m_sceneManager->engineScene() : nullptr;
    if (!scene || !source || !source->engineAnimation())
        return nullptr;
    int sourceLink = -1;
    if (link) {
        sourceLink = source->linkId();
        if (sourceLink == -1) {
            sourceLink = m_sceneManager->newAnimationLinkId();
            source->setLinkId(sourceLink);
        }
    }
    const char *engineName = source->engineAnimation()->name ? source->engineAnimation()->name : "";
    QByteArray name;
    // A mirrored copy takes the engine name plus the translated word. An unlinked copy gets a
    // fresh number, so "Fade 2" becomes "Fade 5" if 5 is next. Linked copies keep the name, as
    // linked animations share it.
    if (mirror)
        name = QByteArray(engineName) + ' ' + QCoreApplication::translate("KNode", "mirror").toUtf8();
    else if (!link && !keepName)
        name = (withoutTrailingDigits(source->name()) +
                QString::number(m_sceneManager->nextAnimationNumber(source->animationKind())))
                   .toUtf8();
    else
        name = source->name().toUtf8();
    m_sceneManager->beginHierarchyUpdate();
    // An id passed by the caller wins over the source's: with linkId 9 and source link 4 the copy
    // gets 9. If both are -1 the copy is unlinked.
    vyrGroup_item *item = placeCopy(scene, m_groupItem, source->engineAnimation(), linkId != -1 ? linkId : sourceLink, name);
    m_sceneManager->endHierarchyUpdate();
    if (!item)
        return nullptr;
    KAnimationNode *node = addAnimationNode(item);
    if (vyrRT_api *api = m_sceneManager->renderApi())
        api->scene_modified(false, true);
    return node;
}

// Puts the fades of a group in order of start time by relinking the engine's item list. The node's
// own child list is not touched.
void KNode::sortFadeAnimations()
{
    if (m_kind != KN_GROUP || !m_groupItem || m_groupItem->kind != VYR_ITEM_GROUP || !m_sceneManager)
        return;
    auto *group = static_cast<vyrGroup *>(m_groupItem->ref);
    std::vector<vyrGroup_item *> fades, others;
    for (vyrGroup_item *item = group->first_item; item; item = item->next) {
        vyrAnimation *animation = vyr_item_animation(item);
        if (animation && animation->installer && std::strcmp(animation->installer, "fade") == 0)
            fades.push_back(item);
        else
            others.push_back(item);
    }
    if (fades.size() < 2)
        return;
    std::vector<vyrGroup_item *> sorted = fades;
    // Items with equal start times keep their order. The casts hold because only items found to
    // carry an animation were put in this list.
    std::stable_sort(sorted.begin(), sorted.end(), [](vyrGroup_item *a, vyrGroup_item *b) {
        return vyr_animation_start(static_cast<vyrAnimation *>(a->ref)) <
               vyr_animation_start(static_cast<vyrAnimation *>(b->ref));
    });
    // Fades already in order leave the list as it is, even where other items stand between them.
    if (sorted == fades)
        return;
    m_sceneManager->beginHierarchyUpdate();
    // After a change the fades lead and the other items follow in their old order: P, fade at 5,
    // fade at 2 becomes fade at 2, fade at 5, P.
    sorted.insert(sorted.end(), others.begin(), others.end());
    // Every link is rewritten, and the last must be null, or an old pointer could turn the list
    // into a loop.
    for (size_t i = 0; i < sorted.size(); ++i)
        sorted[i]->next = i + 1 < sorted.size() ? sorted[i + 1] : nullptr;
    group->first_item = sorted.front();
    m_sceneManager->endHierarchyUpdate();
}
