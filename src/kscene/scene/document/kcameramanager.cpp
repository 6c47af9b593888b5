/*
 * Keeps the document's camera nodes, the active one and the switch events in step with the engine.
 * addCamera() and insertNamedNode() fill the list and the name map, and resolveCameraEvents() then
 * hangs the events below their cameras. Only after that can connectedCameras() follow them from
 * camera to camera, which setActiveCamera() needs to mark events and cameraEvents() to gather
 * them. Cameras are linked by name alone, so a rename must be carried into the events with
 * renameCameraInEvents(). Creating cameras and writing records need the engine set first.
 */
#include "kscene/scene/document/kcameramanager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QSet>

#include <algorithm>

#include "kscene/scene/nodes/kanimationnode.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "rtapi/scene/vyrrt_camera.h"
#include "vyrcore/knames.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

// Engine mark of a switch event that does not start from the active camera
// or a camera it leads to.
constexpr uint32_t kUnreachableEvent = 0x100;

// Gives the child as a switch event, or null if it is missing, deleted or of another kind, so
// deleted events lead nowhere.
KAnimationNode *switchEvent(KNode *child)
{
    if (!child || child->isDeleted() || !child->isAnimation())
        return nullptr;
    KAnimationNode *event = child->asAnimation();
    return event && event->isCameraSwitchEvent() ? event : nullptr;
}

} // namespace

KCameraManager::KCameraManager(QObject *parent) : QObject(parent) {}

KCameraManager::~KCameraManager() = default;

// Emits no signal and leaves the engine pointer set.
void KCameraManager::clear()
{
    m_cameras.clear();
    m_events.clear();
    m_active = nullptr;
}

// Searched by name on each call, so a deleted free camera is not returned.
KCameraNode *KCameraManager::freeCamera() const { return cameraByName(KCameraNode::freeCameraName()); }

KCameraNode *KCameraManager::cameraByName(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    for (KCameraNode *camera : m_cameras)
        if (!camera->isDeleted() && camera->name() == name)
            return camera;
    return nullptr;
}

KCameraNode *KCameraManager::cameraByName(const char *utf8) const
{
    // A null pointer becomes an empty name, which matches no camera.
    return cameraByName(QString::fromUtf8(utf8 ? utf8 : ""));
}

// Walks the switch events with a stack; start must not be null. A camera enters the set when it
// has a live switch event or is the goal of one, so a start camera with neither gives an empty
// set.
std::set<KCameraNode *> KCameraManager::connectedCameras(KCameraNode *start) const
{
    std::set<KCameraNode *> found;
    std::vector<KCameraNode *> pending{start};
    while (!pending.empty()) {
        KCameraNode *camera = pending.back();
        pending.pop_back();
        for (KNode *child : camera->children()) {
            KAnimationNode *event = switchEvent(child);
            if (!event)
                continue;
            // Inserted before its goals are looked up, so an event leading back does not queue the
            // camera again. With A leading to B and B to A, A is found, B is queued, and B's goal
            // A is already in the set: the walk ends with {A, B}.
            found.insert(camera);
            InstallerParameters parameters(m_api, event->engineAnimation());
            // Only "camera2" is followed. A name that no live camera carries ends this branch.
            KCameraNode *next = cameraByName(QString::fromUtf8(parameters.value(QStringLiteral("camera2"))));
            if (next && found.insert(next).second)
                pending.push_back(next);
        }
    }
    return found;
}

void KCameraManager::setActiveCamera(KCameraNode *camera)
{
    if (!camera)
        return;
    m_active = camera;
    const std::set<KCameraNode *> reachable = connectedCameras(camera);
    // The render thread reads these cameras and items while it copies the
    // scene, under the scene lock.
    vyrRT_api_lock_unless_held lock(m_api);
    // The flag is taken from all other cameras before this one gets it, so no two listed cameras
    // stay flagged active.
    for (KCameraNode *other : m_cameras)
        if (other != camera)
            if (vyrCamera *engine = other->engineCamera())
                engine->flags &= ~uint32_t(KCF_ACTIVE);
    if (vyrCamera *engine = camera->engineCamera()) {
        engine->flags |= KCF_ACTIVE;
        if (camera->isFreeCamera()) {
            // The working camera follows no animation of the camera it was
            // copied from.
            engine->first_item = nullptr;
            engine->flags &= ~uint32_t(KCF_LOCKED);
        }
    }
    for (KCameraNode *other : m_cameras) {
        const bool inSet = reachable.count(other) != 0;
        for (KNode *child : other->children()) {
            // Deleted events are marked too, unlike in switchEvent(). If the active camera A leads
            // to B and C stands apart, the live events below A and B lose 0x100 and those below C
            // get it.
            KAnimationNode *event = child && child->isAnimation() ? child->asAnimation() : nullptr;
            if (!event || !event->isCameraSwitchEvent() || !event->groupItem())
                continue;
            if (inSet)
                event->groupItem()->flags &= ~kUnreachableEvent;
            else
                event->groupItem()->flags |= kUnreachableEvent;
        }
    }
    // Released before the signal, so the listeners do not run under the lock taken here.
    lock.release();
    emit activeCameraChanged(camera);
}

void KCameraManager::setActiveCameraLocked(bool locked)
{
    if (!m_active) {
        vyr_warning("No active camera\n");
        return;
    }
    m_active->setLocked(locked, true);
}

// m_active only decides whether writing is allowed; the record itself goes to the engine. A
// refused record is dropped with a warning, and the caller gets no result to tell.
void KCameraManager::writeCamera(const vyrRT_camera &record, bool force)
{
    if (!m_active) {
        vyr_warning("No active camera\n");
        return;
    }
    if (force || !m_active->isLocked()) {
        if (m_api)
            m_api->camera_set_active(&record);
        return;
    }
    const vyrCamera *engine = m_active->engineCamera();
    vyr_warning("Attempting to change a locked camera \"%s\"\n", engine && engine->name ? engine->name : "no name");
    qDebug("Attempting to change a locked camera.");
}

// Even with activate, m_active stays as it is and activeCameraChanged is not emitted; that takes a
// call of setActiveCamera().
KCameraNode *KCameraManager::createCamera(const QString &name, bool unique, vyrScene_manager *sceneManager,
                                          bool activate)
{
    if (!m_api || !sceneManager)
        return nullptr;
    QString chosen = name;
    if (unique) {
        // Names of deleted cameras count as taken too, since an undo can bring those cameras back.
        // The number is always appended and starts at the list's size: with three cameras,
        // "Camera" becomes "Camera 3", or "Camera 4" if that is taken.
        QSet<QString> taken;
        for (KCameraNode *camera : m_cameras)
            taken.insert(camera->name());
        // Searched until free: switch events find cameras by name, so two
        // cameras must never share one.
        for (qint64 n = qint64(m_cameras.size());; ++n) {
            chosen = name + QStringLiteral(" %1").arg(n);
            if (!taken.contains(chosen))
                break;
        }
    } else {
        for (KCameraNode *camera : m_cameras)
            if (!camera->isDeleted() && camera->name() == name)
                return nullptr;
    }

    vyrScene *scene = m_api->scene_get();
    vyrCamera *current = scene ? vyr_camera_get(scene) : nullptr;
    // Creating a camera may change the id in the scene's current camera. Unless the new camera is
    // to be active, the old id is written back before the result is checked, so it is restored on
    // failure as well.
    const uint32_t savedId = current ? current->id : 0xFFFFFFFFu;
    const QByteArray utf8 = chosen.toUtf8();
    const uint32_t id = m_api->camera_create(utf8.constData());
    if (current && !activate)
        current->id = savedId;
    if (id == 0xFFFFFFFFu)
        return nullptr;
    vyrGroup_item *item = scene ? vyr_group_item_from_id(scene, id) : nullptr;
    if (!item) {
        qCritical("Critical error creating camera!");
        return nullptr;
    }
    if (!item->parent) {
        qCritical("Missing parent when creating camera!");
        return nullptr;
    }
    // The engine names the parent as a group, so the node tree is searched for the group node
    // whose item refers to it.
    KNode *parent = nullptr;
    for (const auto &entry : sceneManager->nodeMap()) {
        KNode *candidate = entry.second;
        if (candidate && candidate->isGroup() && candidate->groupItem() && candidate->groupItem()->ref == item->parent) {
            parent = candidate;
            break;
        }
    }
    // Tried only when no group node matched. If the parent is not the scene's root either, the
    // node is built with a null parent.
    if (!parent && item->parent == (scene ? scene->root : nullptr))
        parent = sceneManager->root();
    auto *node = new KCameraNode(sceneManager, item, parent);
    sceneManager->registerNode(node->objectId(), node);
    sceneManager->adoptDetachedNode(node);
    m_cameras.push_back(node);
    if (vyrCamera *engine = node->engineCamera()) {
        // Folds the extra transform into the main one and then resets it, so that it is not
        // applied twice: M and E become M * E and identity, with the same product.
        engine->transform = engine->transform * engine->extra_transform;
        engine->extra_transform.make_identity();
    }
    // Sent last, when the node is registered, listed and has its final transform.
    emit sceneManager->nodeAdded(node);
    return node;
}

// A null or already listed camera is ignored. No signal is sent and no engine flag is changed.
void KCameraManager::addCamera(KCameraNode *camera)
{
    if (!camera || std::find(m_cameras.begin(), m_cameras.end(), camera) != m_cameras.end())
        return;
    const bool free = camera->isFreeCamera();
    if (free)
        m_cameras.insert(m_cameras.begin(), camera);
    else
        m_cameras.push_back(camera);
    const vyrCamera *engine = camera->engineCamera();
    // A flagged camera replaces an earlier choice, while the free camera only fills a gap: if the
    // free camera comes first and a flagged one later, the flagged one ends up active.
    if ((engine && (engine->flags & KCF_ACTIVE)) || (!m_active && free))
        m_active = camera;
}

// Entries are not checked for duplicates, so a node can be recorded under several names or twice
// under one. The node is not owned and must stay alive until clear().
void KCameraManager::insertNamedNode(const QString &name, KNode *node)
{
    if (node)
        m_events.emplace(name, node);
}

// Events recorded under a name that no listed camera has stay in the map without being attached.
void KCameraManager::resolveCameraEvents()
{
    for (KCameraNode *camera : m_cameras) {
        auto range = m_events.equal_range(camera->name());
        for (auto it = range.first; it != range.second; ++it) {
            KNode *event = it->second;
            const auto &children = camera->children();
            // Keeps an event from being added twice, whether it was recorded twice or this method
            // runs again.
            if (std::find(children.begin(), children.end(), event) == children.end())
                camera->appendChild(event);
        }
    }
}

// Returns a copy in list order, so the caller can add cameras while going through it.
std::vector<KCameraNode *> KCameraManager::cameras(bool excludeFreeCamera, bool excludeDeleted) const
{
    std::vector<KCameraNode *> out;
    for (KCameraNode *camera : m_cameras) {
        if (excludeFreeCamera && camera->isFreeCamera())
            continue;
        if (excludeDeleted && camera->isDeleted())
            continue;
        out.push_back(camera);
    }
    return out;
}

// The given camera's animations come first. The other cameras follow in the order of a set of
// pointers, so their order is not that of the camera list and may differ between runs.
std::vector<KNode *> KCameraManager::cameraEvents(KCameraNode *camera) const
{
    std::vector<KNode *> out;
    if (!camera)
        return out;
    auto append = [&out](KCameraNode *from) {
        std::vector<KAnimationNode *> animations;
        from->collectAnimations(animations);
        // An animation collected from more than one camera is kept once, at its first place.
        for (KAnimationNode *animation : animations)
            if (std::find(out.begin(), out.end(), animation) == out.end())
                out.push_back(animation);
    };
    append(camera);
    for (KCameraNode *other : connectedCameras(camera))
        if (other != camera)
            append(other);
    return out;
}

std::vector<KNode *> KCameraManager::eventsForName(const QString &name) const
{
    std::vector<KNode *> out;
    auto range = m_events.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        if (!it->second->isDeleted())
            out.push_back(it->second);
    return out;
}

// Gaps are not filled: for "Camera 2" with "Camera 1" and "Camera 5" in use, the largest number is
// 5 and the result is "Camera 6". If no camera shares the stem, the number is 1. The free camera
// and deleted ones are not counted.
QString KCameraManager::uniqueCameraName(const QString &name) const
{
    const QString stem =
        name.isEmpty() ? QCoreApplication::translate("KCameraManager", "Camera") : stripTrailingNumber(name);
    int largest = 0;
    for (KCameraNode *camera : cameras(true, true)) {
        const auto split = splitTrailingNumber(camera->name());
        if (split.first == stem && split.second > largest)
            largest = split.second;
    }
    // Both values go into one arg() call, so a "%2" inside the stem is not taken for a
    // placeholder.
    return QCoreApplication::translate("KCameraManager", "%1 %2").arg(stem, QString::number(largest + 1));
}

// Changes the events only; the camera node keeps its name until the caller renames it.
void KCameraManager::renameCameraInEvents(const QString &oldName, const QString &newName)
{
    if (oldName == newName)
        return;
    std::vector<KNode *> moved;
    // All events are visited, not just those under the old name, because either parameter may
    // mention the camera. An event recorded twice is committed once, as the second visit finds no
    // old name left.
    for (auto it = m_events.begin(); it != m_events.end();) {
        KAnimationNode *event = it->second->asAnimation();
        if (event) {
            InstallerParameters parameters(m_api, event->engineAnimation());
            const bool first = parameters.replaceValue(QStringLiteral("camera1"), oldName, newName);
            const bool second = parameters.replaceValue(QStringLiteral("camera2"), oldName, newName);
            if (first || second)
                parameters.commit();
        }
        if (it->first == oldName) {
            moved.push_back(it->second);
            it = m_events.erase(it);
        } else {
            ++it;
        }
    }
    // Added back only after the loop: the new name may sort behind the old one, and an entry
    // inserted earlier would then be visited again.
    for (KNode *event : moved)
        m_events.emplace(newName, event);
}
