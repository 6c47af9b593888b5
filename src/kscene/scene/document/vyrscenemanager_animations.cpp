/*
 * Keeps the link ids of animations and switches the turntable for XR output on and off. Animations
 * that share a link id form one group, and -1 stands for unlinked; new ids come from
 * newAnimationLinkId, which works on the set that registerAnimationLinkId also fills. The linking
 * functions collect animations with a visitor first and change ids only afterwards, so the walk
 * still groups by the old ids. setupTurntable and removeTurntable are counterparts: one revives or
 * creates two animations found by name and suspends animations on the root and the cameras, the
 * other resumes them and retires the two.
 */
#include "kscene/scene/document/vyrscenemanager.h"

#include <algorithm>
#include <map>

#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/webexport/kxrsettings.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/scene/vyranimationedit.h"
#include "vyrrender/scene/vyrscenedoc.h"
#include "vyrrender/shaders/vyrtype.h"

namespace {

// These names are the only handle on the turntable nodes: setup creates them under these names,
// and both setup and removal look them up again by the same names.
const char *const kObjectTurntable = "__vro__";
const char *const kCameraTurntable = "__vrc__";
constexpr int32_t kCenterModeCamera = 3;
constexpr int32_t kCenterModeObject = 2;

// The live linked animations below the nodes by link id, in visit order;
// a deleted animation ends the descent.
class LinkedAnimationGroups : public KNodeVisitor {
public:
    bool visitAnimation(KNode *node) override
    {
        KAnimationNode *animation = node->asAnimation();
        if (!animation || animation->isDeleted() || animation->linkId() == -1)
            return false;
        // A linear search over a vector keeps the groups in the order they were first met, which a
        // map keyed by link id would not.
        auto it = std::find_if(groups.begin(), groups.end(),
                               [animation](const auto &g) { return g.first == animation->linkId(); });
        if (it == groups.end())
            groups.push_back({animation->linkId(), {animation}});
        else
            it->second.push_back(animation);
        return false;
    }

    std::vector<std::pair<int, std::vector<KAnimationNode *>>> groups;
};

// Collects animations without a link id. Unlike the visitor above it does not test for deletion,
// so deleted ones receive an id too.
class UnlinkedAnimations : public KNodeVisitor {
public:
    bool visitAnimation(KNode *node) override
    {
        KAnimationNode *animation = node->asAnimation();
        if (animation && animation->linkId() == -1)
            found.push_back(animation);
        return false;
    }

    std::vector<KAnimationNode *> found;
};

// Null entries are skipped, so callers may pass a node list or a single node unchecked.
template <class Visitor>
void visitAll(Visitor &visitor, const std::vector<KNode *> &nodes)
{
    for (KNode *node : nodes)
        if (node)
            node->accept(visitor);
}

// Null when there is no start node, when nothing has the name, or when the node of that name is
// not an animation.
KAnimationNode *findTurntable(KNode *below, const char *name)
{
    KNode *found = below ? below->findByName(QString::fromLatin1(name)) : nullptr;
    return found ? found->asAnimation() : nullptr;
}

void setFloat(vyrAnimation *animation, const char *name, float value)
{
    vyrInstaller_set_parameter(animation, name, VYR_TYPE_FLOAT, &value);
}

void setInt(vyrAnimation *animation, const char *name, int32_t value)
{
    vyrInstaller_set_parameter(animation, name, VYR_TYPE_INT, &value);
}

// Begin and end angle of each sweep; a value-initialised instance is a turntable that stands
// still.
struct TurntableValues {
    float azimuth[2];
    float inclination[2];
};

// Overwrites the angles, frame counts and centre mode together, so a revived turntable keeps none
// of these from its previous use.
void writeTurntable(KAnimationNode *node, const TurntableValues &v, const KXRSettings &settings, int32_t centerMode)
{
    vyrAnimation *animation = node->engineAnimation();
    setFloat(animation, "begin_azimuth", v.azimuth[0]);
    setFloat(animation, "end_azimuth", v.azimuth[1]);
    setFloat(animation, "begin_inclination", v.inclination[0]);
    setFloat(animation, "end_inclination", v.inclination[1]);
    setInt(animation, "hframes", settings.hFrames);
    setInt(animation, "vframes", settings.vFrames);
    setInt(animation, "center_mode", centerMode);
}

} // namespace

void vyrScene_manager::registerAnimationLinkId(int linkId)
{
    m_linkIds.insert(linkId);
    // Only a first guess from the count: with ids 3 and 7 registered it gives 3, which is taken.
    // newAnimationLinkId corrects it before use.
    m_nextLinkId = int(m_linkIds.size()) + 1;
}

int vyrScene_manager::newAnimationLinkId()
{
    // The set is ordered largest first.
    const int largest = m_linkIds.empty() ? 1 : *m_linkIds.begin();
    // With 7 as the largest id and a next id of 3, this yields 8. The member is not advanced after
    // use; the id just handed out becomes the largest in the set, so the next call moves on to 9.
    // An empty set counts as largest 1, so a first id is at least 2.
    if (m_nextLinkId <= largest)
        m_nextLinkId = largest + 1;
    m_linkIds.insert(m_nextLinkId);
    return m_nextLinkId;
}

std::vector<KAnimationNode *> vyrScene_manager::animation_get_linked(int linkId, bool includeDeleted) const
{
    std::vector<KAnimationNode *> linked;
    // Without this exit, -1 would match each unlinked animation as if they were one group.
    if (linkId == -1)
        return linked;
    for (const auto &entry : m_nodeMap) {
        KAnimationNode *animation = entry.second->asAnimation();
        // The final search drops repeats, so an animation reachable under several keys of the node
        // map is returned once.
        if (animation && animation->linkId() == linkId && (includeDeleted || !animation->isDeleted()) &&
            std::find(linked.begin(), linked.end(), animation) == linked.end())
            linked.push_back(animation);
    }
    return linked;
}

KAnimationNode *vyrScene_manager::addAnimation(KNode *node, int kind, const QString &name)
{
    if (!node)
        return nullptr;
    KNode *target = node;
    // An animation meant for a node without a parent, such as the root, goes to the first active
    // model set instead. The two switch events stay on the node they were given, and so does
    // everything else when no model set is active.
    if (kind != KAK_CAMERA_SWITCH_EVENT && kind != KAK_STUDIO_SWITCH_EVENT && !node->parent()) {
        const std::vector<KModelSetNode *> active = m_modelSetManager->activeModelSets();
        if (!active.empty())
            target = active.front();
    }
    return target->addAnimation(kind, name);
}

namespace {

// The animations of the root's children (the deleted ones too unless
// activeOnly), then the events of the active camera.
std::vector<KAnimationNode *> animationsOf(const vyrScene_manager &manager, bool activeOnly)
{
    std::vector<KAnimationNode *> animations;
    KNode *root = manager.root();
    if (!root)
        return animations;
    for (KNode *child : root->children())
        if (!activeOnly || !child->isDeleted())
            child->collectAnimations(animations);
    KCameraManager *cameras = manager.cameraManager();
    if (KCameraNode *active = cameras ? cameras->activeCamera() : nullptr)
        for (KNode *event : cameras->cameraEvents(active))
            if (KAnimationNode *animation = event->asAnimation())
                animations.push_back(animation);
    return animations;
}

// One new link id for all of the group.
void relink(vyrScene_manager &manager, const std::vector<KAnimationNode *> &group)
{
    const int id = manager.newAnimationLinkId();
    for (KAnimationNode *animation : group)
        animation->setLinkId(id);
}

} // namespace

std::vector<KAnimationNode *> vyrScene_manager::collectAnimations() const { return animationsOf(*this, false); }

std::vector<KAnimationNode *> vyrScene_manager::collectActiveAnimations() const { return animationsOf(*this, true); }

// Detaches the animations below the nodes from their former partners but keeps them linked among
// themselves. If three are found with ids 5, 5 and 9, the first two share one new id and the third
// gets another.
void vyrScene_manager::unlinkAnimations(const std::vector<KNode *> &nodes)
{
    LinkedAnimationGroups linked;
    visitAll(linked, nodes);
    for (auto &group : linked.groups) {
        // Renaming a linked animation renames its whole link, so the new
        // ids go on first.
        relink(*this, group.second);
        KAnimationNode *first = group.second.front();
        // Only the first member is renumbered and the rest take over its name, since renumbering
        // each one could give the members of one link different names.
        first->renumberName();
        for (KAnimationNode *animation : group.second)
            if (animation != first)
                animation->setName(first->name());
    }
}

// Gives each animation found an id of its own, so they become linkable but are not linked to each
// other. An animation without a scene manager is left at -1.
void linkUnlinkedAnimations(const std::vector<KNode *> &nodes)
{
    UnlinkedAnimations unlinked;
    visitAll(unlinked, nodes);
    for (KAnimationNode *animation : unlinked.found)
        if (vyrScene_manager *manager = animation->sceneManager())
            animation->setLinkId(manager->newAnimationLinkId());
}

// Moves each linked group below the node to a fresh id and, unlike unlinkAnimations, leaves the
// names alone. The manager is taken from the first member of the group.
void unlinkedAnimations(KNode *node)
{
    LinkedAnimationGroups linked;
    visitAll(linked, {node});
    for (auto &group : linked.groups)
        if (vyrScene_manager *manager = group.second.front()->sceneManager())
            relink(*manager, group.second);
}

bool vyrScene_manager::setupTurntable(const KXRSettings &settings, float inclinationOffset, bool rotateObject)
{
    if (!m_root)
        return false;
    const bool cameraCentred = settings.vrCenterType == KXRSettings::kCenterOnCamera;
    const int32_t centerMode = cameraCentred ? kCenterModeCamera : kCenterModeObject;
    // Reuses the turntable of an earlier run if the owner has one and otherwise adds it. Clearing
    // the disabled flag and the deleted state undoes what removeTurntable set.
    auto revive = [](KNode *owner, const char *name) -> KAnimationNode * {
        KAnimationNode *node = findTurntable(owner, name);
        if (!node)
            node = owner->addAnimation(KAK_VR, QString::fromLatin1(name));
        if (node) {
            vyr_animation_flag_word_set(node->engineAnimation(),
                                        vyr_animation_flag_word(node->engineAnimation()) & ~VYR_ANIMATION_FLAG_DISABLED);
            node->setDeletedState(false);
        }
        return node;
    };

    if (KAnimationNode *object = revive(m_root, kObjectTurntable)) {
        const float sign = cameraCentred ? -1.f : 1.f;
        // The angles start at zero, so when the camera does the turning the object's turntable is
        // still written, but with no motion.
        TurntableValues v{};
        if (rotateObject) {
            v.azimuth[0] = sign * settings.uAngleBegin;
            v.azimuth[1] = sign * settings.uAngleEnd;
        }
        writeTurntable(object, v, settings, centerMode);
    }

    KCameraManager *cameras = cameraManager();
    if (KCameraNode *active = cameras ? cameras->activeCamera() : nullptr) {
        if (KAnimationNode *camera = revive(active, kCameraTurntable)) {
            TurntableValues v{};
            // A single row of frames has no vertical sweep, so the inclination stays zero and the
            // offset is not applied either.
            if (settings.vFrames >= 2) {
                const float sign = cameraCentred ? -1.f : 1.f;
                // The offset is subtracted after the sign is applied. For angles -30 to 30 and an
                // offset of 10, an object-centred run gives -40 to 20 and a camera-centred one 20
                // to -40.
                v.inclination[0] = sign * settings.vAngleBegin - inclinationOffset;
                v.inclination[1] = sign * settings.vAngleEnd - inclinationOffset;
            }
            if (!rotateObject) {
                // The opposite sign of the object's case, because turning the camera one way looks
                // like turning the object the other way: 0 to 360 becomes 0 to -360 when
                // object-centred.
                const float sign = cameraCentred ? 1.f : -1.f;
                v.azimuth[0] = sign * settings.uAngleBegin;
                v.azimuth[1] = sign * settings.uAngleEnd;
            }
            writeTurntable(camera, v, settings, centerMode);
        }
    }

    m_root->suspendAnimations();
    if (cameras)
        for (KCameraNode *camera : cameras->cameras(true, true))
            camera->suspendAnimations();
    emit enabledXR(true);
    return true;
}

bool vyrScene_manager::removeTurntable()
{
    if (!m_root)
        return false;
    emit enabledXR(false);
    KCameraManager *cameras = cameraManager();
    m_root->resumeAnimations();
    if (cameras)
        for (KCameraNode *camera : cameras->cameras(true, true))
            camera->resumeAnimations();
    // Disables and marks the node as deleted rather than removing it here, which is the state that
    // revive in setupTurntable reverses.
    auto retire = [this](KAnimationNode *node) {
        vyr_animation_flag_word_set(node->engineAnimation(),
                                    vyr_animation_flag_word(node->engineAnimation()) | VYR_ANIMATION_FLAG_DISABLED);
        node->setDeletedState(true);
        emit animationDeleted(node);
    };
    if (KAnimationNode *object = findTurntable(m_root, kObjectTurntable))
        retire(object);
    // Stays true when there is no active camera; the result is false only without a root or when
    // the active camera has no turntable.
    bool cameraTurntable = true;
    if (KCameraNode *active = cameras ? cameras->activeCamera() : nullptr) {
        if (KAnimationNode *camera = findTurntable(active, kCameraTurntable))
            retire(camera);
        else
            cameraTurntable = false;
    }
    // The object turntable is gone either way: finish its notifications.
    setAnimationTime(0.f);
    emit deleteStateUpdated();
    return cameraTurntable;
}

void vyrScene_manager::setAnimationTime(float time)
{
    // Without the render API the call does nothing.
    if (m_api)
        m_api->set_time(time);
}
