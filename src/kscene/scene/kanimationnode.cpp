/*
 * Ties animation nodes of the scene tree to the engine's animation records and edits their
 * parameters. Times, texts, link id and flags are read from the record on demand, while the name
 * and the deleted and hidden states are also kept in the node, so a change must reach both.
 * Animations with a common link id act as a group: renaming, hiding and locking spread to the
 * linked nodes, while deleting and timing touch just the node called. InstallerParameters edits a
 * copy that reaches the engine on commit. Nodes enter the tree through KNode::addAnimationNode,
 * which either inserts them among the children or hands camera-switch events to the camera
 * manager.
 */
#include "kscene/scene/kanimationnode.h"

#include <algorithm>
#include <cstring>

#include "kscene/scene/kcameramanager.h"
#include "kscene/scene/vyrscenemanager.h"
#include "rtapi/vyrrt_animation_types.h"
#include "rtapi/vyrrt_api.h"
#include "rtapi/vyrrt_edit_records.h"
#include "vyrrender/vyrscenedb.h"
#include "vyrrender/vyrscenedoc.h"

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

bool isVrKind(int kind) { return kind == KAK_VR_CAMERA || kind == KAK_VR; }

// Leaves the space before the number in place: "Fade 12" becomes "Fade ", and a name made of
// digits alone becomes empty.
QString withoutTrailingDigits(QString name)
{
    while (!name.isEmpty() && name.back().isDigit())
        name.chop(1);
    return name;
}

} // namespace

// Two installer names can give one kind, as "dolly" and "dolly_inverted" do. A null or unknown
// name counts as an FBX animation, so the result is a valid kind for any input.
int animationKindFromName(const char *name)
{
    if (name)
        for (const KindName &row : kKindNames)
            if (std::strcmp(row.name, name) == 0)
                return row.kind;
    return KAK_FBX_ANIMATION;
}

// Not an exact inverse of animationKindFromName: "vr_object" is read as KAK_VR, which comes back
// as "vr", the first row of that kind. A kind without a row gives an empty string, not null.
const char *animationKindName(int kind)
{
    for (const KindName &row : kKindNames)
        if (row.kind == kind)
            return row.name;
    return "";
}

// VR kinds keep the plain name, as does a call without a scene manager, which has no counter to
// ask. Otherwise the kind's next number is added: "Fade" becomes "Fade 3" when that number is 3.
QByteArray animationNameFor(int kind, vyrScene_manager *sceneManager, const QString &name)
{
    if (isVrKind(kind) || !sceneManager)
        return name.toUtf8();
    return QStringLiteral("%1 %2").arg(name).arg(sceneManager->nextAnimationNumber(kind)).toUtf8();
}

// Fills the node from the engine record. An item that is not an animation leaves early, with the
// name, flags and kind at their defaults and nothing registered or counted.
KAnimationNode::KAnimationNode(vyrScene_manager *sceneManager, vyrGroup_item *item, KNode *parent)
    : KNode(sceneManager, item, parent)
{
    m_kind = KN_ANIMATION;
    vyrAnimation *animation = engineAnimation();
    if (!animation)
        return;
    m_name = QString::fromUtf8(animation->name ? animation->name : "");
    const uint32_t flags = engineFlags();
    // A deleted animation is taken as hidden too, whatever its own hidden flag says.
    if (flags & KAF_DELETED)
        m_deleted = m_hidden = true;
    else if (flags & KAF_HIDDEN)
        m_hidden = true;
    const int link = linkId();
    // The scene manager learns of link ids already in use from the loaded animations; negative ids
    // mean no link.
    if (link >= 0 && sceneManager)
        sceneManager->registerAnimationLinkId(link);
    m_animationKind = animationKindFromName(animation->installer);
    // Must come before the clone naming below, which relies on this node having been counted.
    if (sceneManager)
        sceneManager->countAnimation(m_animationKind);
    if (isVrKind(m_animationKind))
        m_shownInTree = false;
    // While cloning, an unlinked copy gets a number of its own. A linked copy keeps its name,
    // because the group shares one and setName would rename the others as well.
    if (sceneManager && sceneManager->cloningDepth() > 0 && link == -1 && m_name.size() >= 2) {
        QString base = withoutTrailingDigits(m_name);
        while (!base.isEmpty() && base.back().isSpace())
            base.chop(1);
        // This node is already counted, so its own number is one below the next. If the next is 3,
        // "Fade 1" is cut to "Fade" and becomes "Fade 2". The rename can emit animationUpdated
        // from within the constructor, before the node is among its parent's children.
        const int count = sceneManager->nextAnimationNumber(m_animationKind) - 1;
        setName(base + QStringLiteral(" ") + QString::number(count));
    }
}

// Checks the item's kind before the cast, since ref points to a different type for other kinds.
// Null when there is no item or it is not an animation.
vyrAnimation *KAnimationNode::engineAnimation() const
{
    return m_groupItem && m_groupItem->kind == VYR_ITEM_ANIMATION ? static_cast<vyrAnimation *>(m_groupItem->ref)
                                                                  : nullptr;
}

uint32_t KAnimationNode::engineFlags() const { return vyr_animation_flag_word(engineAnimation()); }

void KAnimationNode::setEngineFlags(uint32_t flags) { vyr_animation_flag_word_set(engineAnimation(), flags); }

// This node comes first and is not repeated when the scene manager lists it among the linked ones.
// It is included even if deleted, whatever includeDeleted says.
std::vector<KAnimationNode *> KAnimationNode::withLinked(bool includeDeleted)
{
    std::vector<KAnimationNode *> nodes{this};
    if (m_sceneManager)
        for (KAnimationNode *linked : m_sceneManager->animation_get_linked(linkId(), includeDeleted))
            if (linked != this)
                nodes.push_back(linked);
    return nodes;
}

void KAnimationNode::accept(KNodeVisitor &visitor) { visitor.visitAnimation(this); }

// Renames the whole link group, deleted members included, so that one restored later still carries
// the common name.
void KAnimationNode::setName(const QString &name)
{
    if (name == m_name)
        return;
    const QByteArray text = name.toUtf8();
    vyr_animation_set_name(engineAnimation(), text.constData());
    if (linkId() != -1 && m_sceneManager) {
        for (KAnimationNode *linked : m_sceneManager->animation_get_linked(linkId(), true)) {
            if (linked == this)
                continue;
            // Linked nodes are written directly instead of through setName. This node's m_name is
            // still the old one here, so a linked setName would call back into this one and the
            // two would recurse without end.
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

// A locked animation refuses unless forced. Checking this node alone is enough to speak for the
// group, because setLocked writes the lock to the linked nodes too. False means that nothing was
// changed.
bool KAnimationNode::setHidden(bool hidden, bool force)
{
    if (isLocked() && !force)
        return false;
    for (KAnimationNode *node : withLinked(false)) {
        if (node != this && node->isDeleted())
            continue;
        // The engine flag and the cached state are changed together; the constructor derives the
        // second from the first.
        node->setEngineFlags(withBits(node->engineFlags(), KAF_HIDDEN, hidden));
        node->m_hidden = hidden;
    }
    if (m_sceneManager)
        emit m_sceneManager->animationUpdated(this);
    return true;
}

// Returns the resulting deleted state, not whether the call succeeded: restoring gives false.
// Linked animations are left alone.
bool KAnimationNode::setDeleted(bool deleted, bool)
{
    // Repeating the current state sends no second animationDeleted or animationAdded.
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

// Deleted linked animations are included, so a restored one has the same lock as its group.
void KAnimationNode::setLocked(bool locked, bool)
{
    for (KAnimationNode *node : withLinked(true))
        node->setEngineFlags(withBits(node->engineFlags(), KAF_LOCKED, locked));
    if (m_sceneManager)
        emit m_sceneManager->animationUpdated(this);
}

bool KAnimationNode::isLocked() const { return engineFlags() & KAF_LOCKED; }

bool KAnimationNode::isCameraAnimation() const { return m_parent && m_parent->isCamera(); }

void KAnimationNode::collectAnimations(std::vector<KAnimationNode *> &animations)
{
    if (!m_deleted)
        animations.push_back(this);
}

// Hides the animation in the engine for a while. The node's m_hidden stays as it was and no signal
// is sent, so the tree sees no change.
void KAnimationNode::suspendAnimations()
{
    const uint32_t flags = engineFlags();
    // An animation that is already hidden gets no suspended mark, so resumeAnimations will not
    // show something that was hidden beforehand. This also makes a second suspend harmless.
    if (isVrKind(m_animationKind) || (flags & KAF_HIDDEN))
        return;
    setEngineFlags(flags | KAF_HIDDEN | KAF_SUSPENDED);
}

void KAnimationNode::resumeAnimations()
{
    const uint32_t flags = engineFlags();
    // The suspended bit shows that suspendAnimations did the hiding. Flags holding both bits lose
    // both; flags with the hidden bit alone stay unchanged.
    if (flags & KAF_SUSPENDED)
        setEngineFlags(flags & ~(KAF_HIDDEN | KAF_SUSPENDED));
}

KNode *KAnimationNode::clone(KNode *, bool)
{
    // Needs the library's animation clone, which the stand-in lacks.
    return nullptr;
}

float KAnimationNode::startTime() const { return vyr_animation_start(engineAnimation()); }

// Negative times become 0, so -0.5 is stored as 0. The argument order of std::max also turns NaN
// into 0, because the comparison with it is false.
void KAnimationNode::setStartTime(float time)
{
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

KAnimationNode *KAnimationNode::duplicate(int)
{
    // Copies need the library's animation clone, which the stand-in lacks.
    return nullptr;
}

KAnimationNode *KAnimationNode::mirror(float, float, int)
{
    return nullptr;
}

// Fetches an editable copy of the animation's parameters, which the destructor gives back to the
// engine. Without an engine or animation there is no copy, and the methods then find nothing and
// change nothing.
InstallerParameters::InstallerParameters(vyrRT_api *api, vyrAnimation *animation)
    : m_api(api), m_edit(api && animation ? api->animation_edit_get(animation) : nullptr)
{
}

InstallerParameters::~InstallerParameters()
{
    if (m_api && m_edit)
        m_api->animation_edit_free(m_edit);
}

// The pointer leads into the edit copy and must not be used after this object is gone.
vyrShader_edit_parm *InstallerParameters::find(const QString &name) const
{
    if (!m_edit)
        return nullptr;
    const QByteArray key = name.toUtf8();
    for (vyrShader_edit_parm &p : m_edit->parms)
        if (std::strncmp(p.name, key.constData(), sizeof p.name) == 0 &&
            size_t(key.size()) < sizeof p.name)
            return &p;
    return nullptr;
}

// Returns a copy of the text. A missing parameter, one of another type and one without text all
// come back empty, so the result cannot tell them apart.
QByteArray InstallerParameters::value(const QString &name) const
{
    const vyrShader_edit_parm *p = find(name);
    if (!p || p->type != VYR_TYPE_STRING || !p->block())
        return QByteArray();
    return QByteArray(static_cast<const char *>(p->block()));
}

// Replaces the text only if it still equals oldValue, compared as UTF-8, and reports whether it
// did, so the caller knows if a commit is needed. An empty new value is stored as no block at all.
bool InstallerParameters::replaceValue(const QString &name, const QString &oldValue, const QString &newValue)
{
    vyrShader_edit_parm *p = find(name);
    if (!p || p->type != VYR_TYPE_STRING || !p->block() || value(name) != oldValue.toUtf8())
        return false;
    // The animation takes the new text over when the copy is applied.
    p->block_set(newValue.isEmpty() ? nullptr : vyr_string_dup(newValue.toUtf8().constData()));
    return true;
}

// Changes made in the copy are lost if the object is destroyed before this is called.
void InstallerParameters::commit()
{
    if (m_api && m_edit)
        m_api->animation_edit_set(m_edit);
}

// Pairs parameters by position, not by name, so both copies should come from the same kind of
// animation. Differing counts refuse the whole copy before anything is written; the result still
// needs a commit.
bool InstallerParameters::copyValuesFrom(const InstallerParameters &other)
{
    if (!m_edit || !other.m_edit || m_edit->parms.size() != other.m_edit->parms.size())
        return false;
    for (size_t i = 0; i < m_edit->parms.size(); ++i) {
        vyrShader_edit_parm &to = m_edit->parms[i];
        const vyrShader_edit_parm &from = other.m_edit->parms[i];
        // A type mismatch skips just this pair, so true does not promise that every value was
        // taken over.
        if (to.type != from.type)
            continue;
        // Blocks belong to their copy: texts and matrices are copied, not shared.
        if (to.type == VYR_TYPE_STRING)
            to.block_set(from.block() ? vyr_string_dup(static_cast<const char *>(from.block())) : nullptr);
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

// The caller owns the result, whose destructor frees the cloned edit copy. Cloning an object
// without a copy gives another one without a copy.
InstallerParameters *InstallerParameters::clone(bool deep) const
{
    return new InstallerParameters(m_api, m_edit ? m_edit->clone(deep) : nullptr);
}

// Makes the node for an engine item and finds its place. A camera-switch event that names a camera
// leaves by the first path: it is not put among this node's children and no signal is sent here;
// resolveCameraEvents later appends it to its camera.
KAnimationNode *KNode::addAnimationNode(vyrGroup_item *item)
{
    auto *node = new KAnimationNode(m_sceneManager, item, this);
    KCameraManager *cameras = m_sceneManager ? m_sceneManager->cameraManager() : nullptr;
    if (node->isCameraSwitchEvent() && cameras) {
        // Read from the engine record: the tree builder holds the scene lock,
        // which a parameter copy would take again.
        const char *camera = vyr_animation_text(node->engineAnimation(), "camera1");
        if (camera && *camera) {
            // The event has no parent's child list to hold it yet, so the scene manager takes it
            // before the camera manager records the bare pointer.
            m_sceneManager->adoptDetachedNode(node);
            cameras->insertNamedNode(QString::fromUtf8(camera), node);
            return node;
        }
    }
    // Events without a camera stay among this node's children, which keeps
    // them owned.
    auto firstOther = std::find_if(m_children.begin(), m_children.end(), [](KNode *n) { return !n->isAnimation(); });
    // Animations stay together ahead of the other children, in order of arrival: A1, A2, Group
    // becomes A1, A2, new, Group.
    m_children.insert(firstOther, node);
    if (m_sceneManager) {
        // m_shownInTree is that of the parent, since this is a KNode method. nodeAdded follows
        // even for deleted animations.
        if (!node->isDeleted() && m_shownInTree)
            emit m_sceneManager->animationAdded(node);
        emit m_sceneManager->nodeAdded(node);
    }
    return node;
}

KAnimationNode *KNode::addAnimation(int, const QString &)
{
    // The render library stand-in has no installer interface to make one.
    return nullptr;
}

KAnimationNode *KNode::copyAnimation(KAnimationNode *, bool, bool, int, bool)
{
    // Needs the library's animation clone, which the stand-in lacks.
    return nullptr;
}

// Orders a group's fades by start time and moves them ahead of its other items. A list of fade at
// 4 s, turntable, fade at 1 s becomes fade at 1 s, fade at 4 s, turntable.
void KNode::sortFadeAnimations()
{
    if (m_kind != KN_GROUP || !m_groupItem || m_groupItem->kind != VYR_ITEM_GROUP || !m_sceneManager)
        return;
    auto *group = static_cast<vyrGroup *>(m_groupItem->ref);
    std::vector<vyrGroup_item *> fades, others;
    for (vyrGroup_item *item = group->first_item; item; item = item->next) {
        auto *animation = item->kind == VYR_ITEM_ANIMATION ? static_cast<vyrAnimation *>(item->ref) : nullptr;
        if (animation && animation->installer && std::strcmp(animation->installer, "fade") == 0)
            fades.push_back(item);
        else
            others.push_back(item);
    }
    if (fades.size() < 2)
        return;
    std::vector<vyrGroup_item *> sorted = fades;
    // Stable, so fades with equal starts keep their order and do not count as a change below.
    std::stable_sort(sorted.begin(), sorted.end(), [](vyrGroup_item *a, vyrGroup_item *b) {
        return vyr_animation_start(static_cast<vyrAnimation *>(a->ref)) <
               vyr_animation_start(static_cast<vyrAnimation *>(b->ref));
    });
    // Fades already in time order leave the list untouched, even with other items between them.
    if (sorted == fades)
        return;
    m_sceneManager->beginHierarchyUpdate();
    sorted.insert(sorted.end(), others.begin(), others.end());
    // Relinks the engine's own list in place; the last item must get a null next, or its old link
    // could form a loop. The surrounding begin and end calls bracket the time in which the list is
    // inconsistent.
    for (size_t i = 0; i < sorted.size(); ++i)
        sorted[i]->next = i + 1 < sorted.size() ? sorted[i + 1] : nullptr;
    group->first_item = sorted.front();
    m_sceneManager->endHierarchyUpdate();
}
