/*
 * Keeps the scene's cameras in order, moves the engine's active flag between them and ties
 * camera-switch events to the cameras they name. Events are recorded by name without looking for
 * the camera, so resolveCameraEvents has to run once the cameras are added. The name stays the key
 * afterwards: a camera rename needs renameCameraInEvents as well, or lookups under the new name
 * miss its events.
 */
#include "kscene/scene/kcameramanager.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <set>

#include "kscene/scene/kanimationnode.h"
#include "kscene/scene/kcameranode.h"
#include "vyrcore/knames.h"
#include "vyrrender/vyrscene.h"

KCameraManager::KCameraManager(QObject *parent) : QObject(parent) {}

KCameraManager::~KCameraManager() = default;

void KCameraManager::clear()
{
    m_cameras.clear();
    m_events.clear();
    m_active = nullptr;
}

KCameraNode *KCameraManager::freeCamera() const
{
    for (KCameraNode *camera : m_cameras)
        if (camera->isFreeCamera())
            return camera;
    return nullptr;
}

// Null is ignored, so this cannot clear the active camera.
void KCameraManager::setActiveCamera(KCameraNode *camera)
{
    if (!camera)
        return;
    for (KCameraNode *other : m_cameras)
        if (other != camera)
            if (vyrCamera *engine = other->engineCamera())
                engine->flags &= ~uint32_t(KCF_ACTIVE);
    if (vyrCamera *engine = camera->engineCamera()) {
        engine->flags |= KCF_ACTIVE;
        // The free camera is unlocked whenever it becomes active; other cameras keep their lock.
        if (camera->isFreeCamera())
            engine->flags &= ~uint32_t(KCF_LOCKED);
    }
    m_active = camera;
    emit activeCameraChanged(camera);
}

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
    // A flagged camera replaces an earlier active one, while the free camera only fills a gap. No
    // activeCameraChanged is sent here.
    if ((engine && (engine->flags & KCF_ACTIVE)) || (!m_active && free))
        m_active = camera;
}

void KCameraManager::insertNamedNode(const QString &name, KNode *node)
{
    if (node)
        m_events.emplace(name, node);
}

void KCameraManager::resolveCameraEvents()
{
    for (KCameraNode *camera : m_cameras) {
        auto range = m_events.equal_range(camera->name());
        for (auto it = range.first; it != range.second; ++it) {
            KNode *event = it->second;
            const auto &children = camera->children();
            // The child check lets this run again after more cameras arrive without appending an
            // event twice.
            if (std::find(children.begin(), children.end(), event) == children.end())
                camera->appendChild(event);
        }
    }
}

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

std::vector<KNode *> KCameraManager::cameraEvents(KCameraNode *camera) const
{
    std::vector<KNode *> out;
    if (!camera)
        return out;
    std::vector<KNode *> events;
    auto range = m_events.equal_range(camera->name());
    for (auto it = range.first; it != range.second; ++it)
        events.push_back(it->second);
    // A resolved event is both a child and a recorded event; leaving it out here lists it once, in
    // the second part.
    for (KNode *child : camera->children())
        if (std::find(events.begin(), events.end(), child) == events.end())
            out.push_back(child);
    out.insert(out.end(), events.begin(), events.end());
    return out;
}

QString KCameraManager::uniqueCameraName(const QString &name) const
{
    const QString stem =
        name.isEmpty() ? QCoreApplication::translate("KCameraManager", "Camera") : stripTrailingNumber(name);
    std::set<int> used;
    // Deleted cameras and the free camera do not reserve numbers.
    for (KCameraNode *camera : cameras(true, true)) {
        const auto split = splitTrailingNumber(camera->name());
        if (split.first == stem && split.second >= 0)
            used.insert(split.second);
    }
    // With "Camera 1" and "Camera 3" in use, "Camera 3" gives the stem "Camera" and the result
    // "Camera 2".
    int n = 1;
    while (used.count(n))
        ++n;
    return QStringLiteral("%1 %2").arg(stem, QString::number(n));
}

void KCameraManager::renameCameraInEvents(const QString &oldName, const QString &newName)
{
    if (oldName == newName)
        return;
    std::vector<KNode *> moved;
    for (auto it = m_events.begin(); it != m_events.end();) {
        KAnimationNode *event = it->second->asAnimation();
        if (event) {
            InstallerParameters parameters(m_api, event->engineAnimation());
            const bool first = parameters.replaceValue(QStringLiteral("camera1"), oldName, newName);
            // Both calls are made before testing the results; joined directly by ||, a match in
            // camera1 would skip camera2.
            const bool second = parameters.replaceValue(QStringLiteral("camera2"), oldName, newName);
            if (first || second)
                parameters.commit();
        }
        if (it->first == oldName) {
            // Set aside until the walk ends, so that it cannot meet the event again under the new
            // name.
            moved.push_back(it->second);
            it = m_events.erase(it);
        } else {
            ++it;
        }
    }
    for (KNode *event : moved)
        m_events.emplace(newName, event);
}
