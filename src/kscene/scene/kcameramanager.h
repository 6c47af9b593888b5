// The cameras of the scene: the ordered list of camera nodes ("Free Camera"
// first), the active camera and the camera-switch events recorded under the
// name of the camera they start from. The real-time view owns it; this is
// the part the scene document relies on.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <map>
#include <vector>

class KNode;
class KCameraNode;
class vyrRT_api;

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
    KCameraNode *freeCamera() const;
    // The engine's active-camera flag moves to this camera.
    void setActiveCamera(KCameraNode *camera);

    // "Free Camera" goes first, others at the end. A camera whose engine
    // camera is flagged active becomes the active one, as does the free
    // camera while none is.
    void addCamera(KCameraNode *camera);
    void insertNamedNode(const QString &name, KNode *node);
    // Every recorded event becomes a child of the camera it names.
    void resolveCameraEvents();

    std::vector<KCameraNode *> cameras(bool excludeFreeCamera, bool excludeDeleted) const;
    // The camera's own animations, then the events recorded under its name.
    std::vector<KNode *> cameraEvents(KCameraNode *camera) const;
    // The name without its trailing number, then the first free number.
    QString uniqueCameraName(const QString &name) const;
    // Rewrites "camera1" and "camera2" of every recorded event; the events
    // stay recorded under the new name.
    void renameCameraInEvents(const QString &oldName, const QString &newName);

signals:
    void activeCameraChanged(KCameraNode *camera);

private:
    vyrRT_api *m_api = nullptr;
    std::vector<KCameraNode *> m_cameras;
    KCameraNode *m_active = nullptr;
    std::multimap<QString, KNode *> m_events;
};
