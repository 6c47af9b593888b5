// The viewer's script host: every vyr operation over the open document
// (the viewer scene, the render facade, the camera, environment and
// material managers) and the web export. What the viewer cannot do
// (imports, network and queued rendering, background processes, video
// encoding, formats it does not write, library and template lists it does
// not have) fails with a message box that names it, never silently.
//
// Environment edits go through the current environment's controller
// (KEnvironmentCtrl): each is one step of the scene's undo stack.
#pragma once

#include <QtCore/QPointer>

#include <functional>
#include <memory>

#include "scripting/runtime/kscripthost.h"

class KNode;

namespace vyr {
namespace hdri {
class Environment;
class KEnvironmentCtrl;
} // namespace hdri
} // namespace vyr

namespace viewer {

class MainWindow;
class Scene;

class ViewerScriptHost : public KScriptHost {
public:
    explicit ViewerScriptHost(MainWindow *window);
    ~ViewerScriptHost() override;

    // Longest wait for an open to end, in seconds.
    static constexpr int kOpenTimeoutSeconds = 300;

    void newScene(bool dontAsk) override;
    bool openFile(const QString &path, bool dontAsk) override;
    bool saveFile(const QString &path) override;
    bool isSceneChanged() override;
    QVariantMap getImportOptions(const QString &extension, bool defaults) override;
    KScriptImportResult importFile(const QString &path, bool showOptions, bool dontAsk,
                                   const QVariantMap &options) override;
    bool exportFile(const QString &path, int format, KScriptExportOptions options) override;
    void clearGeometry(bool ask) override;

    vyrRT_render_options currentRenderOptions() override;
    QVariantMap getRenderOptions(bool defaults) override;
    void applyRenderOptions(vyrRT_render_options &options, const QVariantMap &map) override;
    bool renderImage(const QString &path, const vyrRT_render_options &options) override;
    bool renderFrames(const vyrRT_render_options &options) override;
    bool encodeVideo(const vyrRT_render_options &options) override;
    bool renderAnimation(const vyrRT_render_options &options) override;
    bool renderXR(const KXRSettings &settings, const vyrRT_render_options &options) override;

    bool processQueue() override;
    bool isPaused() override;
    bool pause() override;
    bool unpause() override;
    bool isPerformanceModeEnabled() override;
    void enablePerformanceMode(bool enable) override;

    bool newCamera(const QString &name, bool unique) override;
    bool removeCamera(const QString &name) override;
    bool isCameraUnsaved() override;
    void saveCamera() override;
    QString getCamera() override;
    QStringList getCameras() override;
    bool setCamera(const QString &name) override;
    void setCameraPosition(const vyrVector &position) override;
    vyrVector getCameraPosition() override;
    void setCameraDirection(const vyrVector &direction) override;
    vyrVector getCameraDirection() override;
    void setCameraUp(const vyrVector &up) override;
    vyrVector getCameraUp() override;
    void setCameraLookAtObject(quint32 objectId) override;
    void setCameraLookAtPoint(const vyrVector &point) override;
    vyrVector getCameraLookAt() override;
    void setSphericalCamera(float azimuth, float inclination, float twist) override;
    void getSphericalCamera(float &azimuth, float &inclination, float &twist) override;
    void setCameraDistance(float distance) override;
    float getCameraDistance() override;
    void setStandardView(int view) override;

    QStringList getSceneMaterials() override;
    QStringList getLibraryMaterials(const QString &filter) override;
    QStringList getLibraryEnvironments(const QString &filter) override;
    QStringList getLibraryBackplates(const QString &filter) override;
    QStringList getLibraryTextures(const QString &filter) override;
    QList<quint32> getObjects() override;
    QString getObjectMaterial(quint32 objectId) override;
    void setObjectMaterial(const QString &material, quint32 objectId) override;

    QStringList getMaterialTemplates() override;
    bool setMaterialTemplate(const QString &name, const QList<quint32> *parts, bool showSelection) override;
    QMap<quint32, QString> getMaterialMapping() override;
    void applyMaterialMapping(const QMap<quint32, QString> &mapping) override;

    QString getEnvironmentImage() override;
    bool setEnvironmentImage(const QString &path) override;
    QString getBackplateImage() override;
    bool setBackplateImage(const QString &path) override;
    void clearBackplateImage() override;
    QColor getBackgroundColor() override;
    void setBackgroundColor(const QColor &color) override;

    QStringList getLightingPresets() override;
    QString getLightingPreset() override;
    bool setLightingPreset(const QString &name) override;

    QJsonObject dumpTree() override;
    quint32 getSceneTree() override;

    bool isValidGroupId(quint32 id) override;
    bool isValidObjectId(quint32 id) override;
    bool isValidAnimationId(quint32 id) override;
    QString nodeGetName(quint32 id) override;
    void nodeSetName(quint32 id, const QString &name) override;
    SceneNodeChildMap nodeGetChildren(quint32 id) override;
    quint32 nodeGetParent(quint32 id) override;
    void nodeSetHidden(quint32 id, bool hidden) override;
    bool nodeIsHidden(quint32 id) override;
    void nodeSetLocked(quint32 id, bool locked) override;
    bool nodeIsLocked(quint32 id) override;
    void nodeSetSelected(quint32 id, bool selected) override;
    bool nodeIsSelected(quint32 id) override;
    QString nodeGetMaterial(quint32 id) override;
    void nodeSetMaterial(quint32 id, const QString &material) override;
    SceneNodeChildMap nodeFind(quint32 id, const QStringList &names, const QStringList &materials, bool all,
                               int depth) override;
    void nodeApplyTransform(quint32 id, const vyrMatrix &transform, bool absolute) override;
    bool nodeDuplicate(quint32 id, int amount, bool linkMaterials, QList<quint32> &newIds) override;
    bool nodeGetBoundingBox(quint32 id, bool world, vyrVector &min, vyrVector &max) override;
    bool nodeGetTransform(quint32 id, bool world, vyrMatrix &transform) override;
    bool nodeMoveToGroup(quint32 id, quint32 groupId) override;
    bool nodeCenterAndFit(quint32 id) override;
    bool nodeSnapToGround(quint32 id) override;
    QString nodeGetRenderLayer(quint32 id) override;
    void nodeSetRenderLayer(quint32 id, const QString &name) override;
    QStringList materialNames() override;

    void setUndoEnabled(bool enabled) override;
    bool isUndoEnabled() override;
    void reenableUndo() override;

    void setAnimationTime(float seconds) override;
    float getAnimationTime() override;
    void setAnimationFrame(int frame) override;
    int getAnimationFrame() override;
    float animationDuration() override;
    int animationFrameCount() override;

    bool newModelSet(const QString &name, const QString &camera) override;
    bool removeModelSet(const QString &name) override;
    QStringList getModelSets() override;
    bool setModelSets(const QStringList &names) override;

    QStringList getLog() override;
    bool hasContents() override;
    void sync() override;
    QString screenshot() override;

    QString sceneName() override;
    QString sceneFileName(bool fullPath) override;
    quint64 sceneTriangleCount() override;
    quint64 sceneObjectCount() override;
    quint64 sceneNurbsCount() override;
    quint64 sceneCurveCount() override;
    void sceneResolution(int &width, int &height) override;
    float sceneUnitScale() override;
    bool isInteriorMode() override;
    QString osVersionName() override;
    bool setSceneUnit(int unit, bool convert) override;
    QStringList getExternalFiles() override;
    QVariantMap getActiveConfiguration() override;
    QStringList getRenderLayers() override;

    bool envSetBrightness(float value) override;
    float envGetBrightness() override;
    bool envSetSize(float size) override;
    float envGetSize() override;
    bool envSetHeight(float height) override;
    float envGetHeight() override;
    bool envSetRotation(float degrees) override;
    float envGetRotation() override;
    bool envSetGroundShadows(bool enable) override;
    bool envGetGroundShadows() override;
    QColor envGetGroundShadowsColor() override;
    bool envSetGroundShadowsColor(const QColor &color) override;
    bool envSetOcclusionGroundShadows(bool enable) override;
    bool envGetOcclusionGroundShadows() override;
    bool envSetGroundReflections(bool enable) override;
    bool envGetGroundReflections() override;
    bool envSetFlattenGround(bool enable) override;
    bool envGetFlattenGround() override;
    bool envSetGroundSize(float size) override;
    float envGetGroundSize() override;
    QString envGetName() override;

    int nodeKind(quint32 id) override;

    // The path the last open through the host (or the user's, as the
    // window reports it) came from.
    void setDocumentPath(const QString &path) { m_documentPath = path; }

private:
    Scene *scene() const;
    // The scene when one is loaded; otherwise a box "No scene is open!".
    Scene *loadedScene(bool warn = true) const;
    KNode *node(quint32 id) const;
    std::shared_ptr<vyr::hdri::Environment> environment() const;
    // The current environment's controller; null, with a box, without one.
    vyr::hdri::KEnvironmentCtrl *environmentCtrl() const;
    // Hands the edit to the controller, which makes it one step of the
    // scene's undo stack; false, with a box, without an environment or
    // when it is locked.
    bool editEnvironment(const std::function<void(vyr::hdri::KEnvironmentCtrl &)> &edit);
    // False, with a box saying why, for records the viewer cannot render.
    bool renderable(const vyrRT_render_options &options);
    bool renderStill(const vyrRT_render_options &options, const QString &folder, const QString &fileName,
                     int outputType);
    bool renderSequence(const vyrRT_render_options &options);
    void refuse(const QString &text) const;

    QPointer<MainWindow> m_window;
    QString m_documentPath;
    // The last script options asked for network rendering.
    bool m_networkRequested = false;
    float m_animationTime = 0.f;
};

} // namespace viewer
