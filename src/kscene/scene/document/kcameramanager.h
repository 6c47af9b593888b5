// The cameras of the document: the ordered list of camera nodes ("Free
// Camera" first), the active camera and whether it has unsaved changes, and
// the camera-switch events recorded under the names of the cameras they
// mention. It creates cameras in the engine, switches the active one and
// writes the camera model's record to it, refusing locked cameras.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <map>
#include <set>
#include <vector>

class KNode;
class KCameraNode;
class vyrRT_api;
class vyrScene_manager;
struct vyrRT_camera;

class KCameraManager : public QObject {
    Q_OBJECT
public:
    explicit KCameraManager(QObject *parent = nullptr);
    ~KCameraManager() override;

    void setEngine(vyrRT_api *api) { m_api = api; }
    vyrRT_api *engine() const { return m_api; }

    // Forgets the cameras (the scene manager owns the nodes), the events
    // and the active camera.
    void clear();

    KCameraNode *activeCamera() const { return m_active; }
    bool isActiveCameraModified() const { return m_activeModified; }
    void setActiveCameraModified(bool modified) { m_activeModified = modified; }
    KCameraNode *freeCamera() const;
    // The first camera that is not deleted and has the name; none for an
    // empty name.
    KCameraNode *cameraByName(const QString &name) const;
    KCameraNode *cameraByName(const char *utf8) const;
    // The engine's active-camera flag moves to this camera; switch events
    // reachable from it lose their mark, all others get it.
    void setActiveCamera(KCameraNode *camera);
    void setActiveCameraLocked(bool locked);
    // Refused for a locked active camera unless forced.
    void writeCamera(const vyrRT_camera &record, bool force);
    // A copy of the engine's current camera under the name; none when the
    // name is taken (without unique) or the engine cannot make it.
    KCameraNode *createCamera(const QString &name, bool unique, vyrScene_manager *sceneManager, bool activate);

    // "Free Camera" goes first, others at the end. A camera whose engine
    // camera is flagged active becomes the active one, as does the free
    // camera while none is.
    void addCamera(KCameraNode *camera);
    void insertNamedNode(const QString &name, KNode *node);
    // Every recorded event becomes a child of the camera it names.
    void resolveCameraEvents();

    std::vector<KCameraNode *> cameras(bool excludeFreeCamera, bool excludeDeleted) const;
    // The camera's own animations, then those of the cameras its switch
    // events lead to.
    std::vector<KNode *> cameraEvents(KCameraNode *camera) const;
    // The events recorded under the name that are not deleted.
    std::vector<KNode *> eventsForName(const QString &name) const;
    // The name without its trailing number, then one past the largest
    // number in use.
    QString uniqueCameraName(const QString &name) const;
    // Rewrites "camera1" and "camera2" of every recorded event; the events
    // stay recorded under the new name.
    void renameCameraInEvents(const QString &oldName, const QString &newName);

signals:
    void activeCameraChanged(KCameraNode *camera);
    void activeCameraSaved();

private:
    // The camera and every camera its switch events lead to.
    std::set<KCameraNode *> connectedCameras(KCameraNode *camera) const;

    vyrRT_api *m_api = nullptr;
    std::vector<KCameraNode *> m_cameras;
    KCameraNode *m_active = nullptr;
    bool m_activeModified = false;
    std::multimap<QString, KNode *> m_events;
};
