// The application as the scripting modules and types see it. The embedding
// application implements it and installs it with setScriptHost before it
// creates a script context; scripting holds no implementation.
//
// Every operation is called on the thread that runs the script (the GUI
// thread) and finishes before the Python call returns. Operations are
// grouped in the order of the families that call them; a family adds its
// operations to its group.
//
// An operation that fails says why through KMessageBox (a warning or an
// error): the scripting side records the boxes shown during the call and
// raises their texts in the script.
#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>

#include <set>

#include "vyrrender/math/vyrmath.h"

class KXRSettings;
struct vyrRT_render_options;

// What an import changed: the ids of the scene items it updated, then of
// those it added, each in ascending order.
struct KScriptImportResult {
    std::set<quint32> updated;
    std::set<quint32> added;
};

// The export record vyr.exportFile fills; the fields without a dictionary
// key are passed as they are.
struct KScriptExportOptions {
    quint32 firstNumber = 1;
    QString firstText;
    bool firstFlag = false;
    QString secondText;
    bool secondFlag = true;
    float firstFloat = 1.f;
    quint32 reserved = 0;
    // 2 for the vertex-colour and texture-map modes, otherwise 0.
    quint32 firstModeField = 0;
    // 2 for texture maps, 3 for textures, procedurals and labels.
    quint32 secondModeField = 0;
    qint64 reservedValues[6] = {0, 0, 0, 0, 0, 0};
    float edgeLength = 1.f;
    // 0 by polygon count, 1 by edge length.
    qint32 stopCriteria = 0;
    qint32 subdivision = 0;
    qint32 polygonCount = 100000;
    bool thirdFlag = true;
    qint32 textureSize = 128;
};

// A node's children (or search matches) by category: "modelsets",
// "models", "groups", "objects", "animations"; a missing category is empty.
using SceneNodeChildMap = QMap<QString, QList<quint32>>;

class KScriptHost {
public:
    virtual ~KScriptHost() = default;
    KScriptHost(const KScriptHost &) = delete;
    KScriptHost &operator=(const KScriptHost &) = delete;

    // Scene and files. False (with a box saying why) when the step failed.
    virtual void newScene(bool dontAsk) = 0;
    virtual bool openFile(const QString &path, bool dontAsk) = 0;
    // An empty path saves under the known path.
    virtual bool saveFile(const QString &path) = 0;
    virtual bool isSceneChanged() = 0;
    virtual QVariantMap getImportOptions(const QString &extension, bool defaults) = 0;
    virtual KScriptImportResult importFile(const QString &path, bool showOptions, bool dontAsk,
                                           const QVariantMap &options) = 0;
    // Format: 0 OBJ, 1 FBX, 2 glTF, 3 ZPR, 4 STL.
    virtual bool exportFile(const QString &path, int format, KScriptExportOptions options) = 0;
    virtual void clearGeometry(bool ask) = 0;

    // Render options and rendering. The record of the render dialog; the
    // option map of a vyr.RenderOptions (its keys) and its application.
    virtual vyrRT_render_options currentRenderOptions() = 0;
    virtual QVariantMap getRenderOptions(bool defaults) = 0;
    virtual void applyRenderOptions(vyrRT_render_options &options, const QVariantMap &map) = 0;
    virtual bool renderImage(const QString &path, const vyrRT_render_options &options) = 0;
    virtual bool renderFrames(const vyrRT_render_options &options) = 0;
    virtual bool encodeVideo(const vyrRT_render_options &options) = 0;
    virtual bool renderAnimation(const vyrRT_render_options &options) = 0;
    virtual bool renderXR(const KXRSettings &settings, const vyrRT_render_options &options) = 0;

    // Queue, pause and performance mode.
    virtual bool processQueue() = 0;
    virtual bool isPaused() = 0;
    virtual bool pause() = 0;
    virtual bool unpause() = 0;
    virtual bool isPerformanceModeEnabled() = 0;
    virtual void enablePerformanceMode(bool enable) = 0;

    // Cameras, by name; vectors in scene units, angles in degrees.
    virtual bool newCamera(const QString &name, bool unique) = 0;
    virtual bool removeCamera(const QString &name) = 0;
    virtual bool isCameraUnsaved() = 0;
    virtual void saveCamera() = 0;
    virtual QString getCamera() = 0;
    virtual QStringList getCameras() = 0;
    virtual bool setCamera(const QString &name) = 0;
    virtual void setCameraPosition(const vyrVector &position) = 0;
    virtual vyrVector getCameraPosition() = 0;
    virtual void setCameraDirection(const vyrVector &direction) = 0;
    virtual vyrVector getCameraDirection() = 0;
    virtual void setCameraUp(const vyrVector &up) = 0;
    virtual vyrVector getCameraUp() = 0;
    virtual void setCameraLookAtObject(quint32 objectId) = 0;
    virtual void setCameraLookAtPoint(const vyrVector &point) = 0;
    virtual vyrVector getCameraLookAt() = 0;
    virtual void setSphericalCamera(float azimuth, float inclination, float twist) = 0;
    virtual void getSphericalCamera(float &azimuth, float &inclination, float &twist) = 0;
    virtual void setCameraDistance(float distance) = 0;
    virtual float getCameraDistance() = 0;
    // 1 front ... 7 isometric.
    virtual void setStandardView(int view) = 0;

    // Materials, the library and objects. A library filter is a relative
    // path inside the library; empty means everything.
    virtual QStringList getSceneMaterials() = 0;
    virtual QStringList getLibraryMaterials(const QString &filter) = 0;
    virtual QStringList getLibraryEnvironments(const QString &filter) = 0;
    virtual QStringList getLibraryBackplates(const QString &filter) = 0;
    virtual QStringList getLibraryTextures(const QString &filter) = 0;
    virtual QList<quint32> getObjects() = 0;
    // A null text when the object has no material.
    virtual QString getObjectMaterial(quint32 objectId) = 0;
    virtual void setObjectMaterial(const QString &material, quint32 objectId) = 0;

    // Templates and mapping. Null parts: the whole scene.
    virtual QStringList getMaterialTemplates() = 0;
    virtual bool setMaterialTemplate(const QString &name, const QList<quint32> *parts, bool showSelection) = 0;
    virtual QMap<quint32, QString> getMaterialMapping() = 0;
    virtual void applyMaterialMapping(const QMap<quint32, QString> &mapping) = 0;

    // Environment image, backplate and background. An empty path means none.
    virtual QString getEnvironmentImage() = 0;
    virtual bool setEnvironmentImage(const QString &path) = 0;
    virtual QString getBackplateImage() = 0;
    virtual bool setBackplateImage(const QString &path) = 0;
    virtual void clearBackplateImage() = 0;
    virtual QColor getBackgroundColor() = 0;
    virtual void setBackgroundColor(const QColor &color) = 0;

    // Lighting presets.
    virtual QStringList getLightingPresets() = 0;
    virtual QString getLightingPreset() = 0;
    virtual bool setLightingPreset(const QString &name) = 0;

    // Scene tree. The root group's id, or -1 without a scene.
    virtual QJsonObject dumpTree() = 0;
    virtual quint32 getSceneTree() = 0;

    // Scene nodes, by id.
    virtual bool isValidGroupId(quint32 id) = 0;
    virtual bool isValidObjectId(quint32 id) = 0;
    virtual bool isValidAnimationId(quint32 id) = 0;
    virtual QString nodeGetName(quint32 id) = 0;
    virtual void nodeSetName(quint32 id, const QString &name) = 0;
    virtual SceneNodeChildMap nodeGetChildren(quint32 id) = 0;
    // -1 for the root or an unknown id.
    virtual quint32 nodeGetParent(quint32 id) = 0;
    virtual void nodeSetHidden(quint32 id, bool hidden) = 0;
    virtual bool nodeIsHidden(quint32 id) = 0;
    virtual void nodeSetLocked(quint32 id, bool locked) = 0;
    virtual bool nodeIsLocked(quint32 id) = 0;
    virtual void nodeSetSelected(quint32 id, bool selected) = 0;
    virtual bool nodeIsSelected(quint32 id) = 0;
    virtual QString nodeGetMaterial(quint32 id) = 0;
    virtual void nodeSetMaterial(quint32 id, const QString &material) = 0;
    // Depth -1: the whole subtree.
    virtual SceneNodeChildMap nodeFind(quint32 id, const QStringList &names, const QStringList &materials, bool all,
                                       int depth) = 0;
    virtual void nodeApplyTransform(quint32 id, const vyrMatrix &transform, bool absolute) = 0;
    virtual bool nodeDuplicate(quint32 id, int amount, bool linkMaterials, QList<quint32> &newIds) = 0;
    virtual bool nodeGetBoundingBox(quint32 id, bool world, vyrVector &min, vyrVector &max) = 0;
    virtual bool nodeGetTransform(quint32 id, bool world, vyrMatrix &transform) = 0;
    virtual bool nodeMoveToGroup(quint32 id, quint32 groupId) = 0;
    virtual bool nodeCenterAndFit(quint32 id) = 0;
    virtual bool nodeSnapToGround(quint32 id) = 0;
    virtual QString nodeGetRenderLayer(quint32 id) = 0;
    virtual void nodeSetRenderLayer(quint32 id, const QString &name) = 0;
    // The names setMaterial accepts.
    virtual QStringList materialNames() = 0;

    // Undo: switched off, the application's undo stack records nothing.
    virtual void setUndoEnabled(bool enabled) = 0;
    virtual bool isUndoEnabled() = 0;
    // Switches undo on again after a script left it off.
    virtual void reenableUndo() = 0;

    // Animation: time in seconds.
    virtual void setAnimationTime(float seconds) = 0;
    virtual float getAnimationTime() = 0;
    virtual void setAnimationFrame(int frame) = 0;
    virtual int getAnimationFrame() = 0;
    virtual float animationDuration() = 0;
    virtual int animationFrameCount() = 0;

    // Model sets, by name.
    virtual bool newModelSet(const QString &name, const QString &camera) = 0;
    virtual bool removeModelSet(const QString &name) = 0;
    virtual QStringList getModelSets() = 0;
    virtual bool setModelSets(const QStringList &names) = 0;

    // The application's buffered log lines, oldest first.
    virtual QStringList getLog() = 0;

    virtual bool hasContents() = 0;
    // Runs what is pending in the event queue.
    virtual void sync() = 0;
    // The path of the saved picture, empty when none was taken.
    virtual QString screenshot() = 0;

    // Scene information. sceneResolution leaves the sizes as they are
    // without a scene.
    virtual QString sceneName() = 0;
    virtual QString sceneFileName(bool fullPath) = 0;
    virtual quint64 sceneTriangleCount() = 0;
    virtual quint64 sceneObjectCount() = 0;
    virtual quint64 sceneNurbsCount() = 0;
    virtual quint64 sceneCurveCount() = 0;
    virtual void sceneResolution(int &width, int &height) = 0;
    // Scene units per metre.
    virtual float sceneUnitScale() = 0;

    // Whether the scene renders with the interior illumination.
    virtual bool isInteriorMode() = 0;

    // The operating system as the application names it, e.g.
    // "Debian GNU/Linux 12 64 bit".
    virtual QString osVersionName() = 0;

    // 0 mm, 1 cm, 2 in, 3 ft, 4 m; false for any other unit.
    virtual bool setSceneUnit(int unit, bool convert) = 0;

    virtual QStringList getExternalFiles() = 0;
    virtual QVariantMap getActiveConfiguration() = 0;
    virtual QStringList getRenderLayers() = 0;

    // The active lighting environment. Sizes and ground sizes in metres,
    // height in [-0.5, 0.5], rotation in degrees [0, 360). A setter answers
    // whether the change was made.
    virtual bool envSetBrightness(float value) = 0;
    virtual float envGetBrightness() = 0;
    virtual bool envSetSize(float size) = 0;
    virtual float envGetSize() = 0;
    virtual bool envSetHeight(float height) = 0;
    virtual float envGetHeight() = 0;
    virtual bool envSetRotation(float degrees) = 0;
    virtual float envGetRotation() = 0;
    virtual bool envSetGroundShadows(bool enable) = 0;
    virtual bool envGetGroundShadows() = 0;
    virtual QColor envGetGroundShadowsColor() = 0;
    virtual bool envSetGroundShadowsColor(const QColor &color) = 0;
    virtual bool envSetOcclusionGroundShadows(bool enable) = 0;
    virtual bool envGetOcclusionGroundShadows() = 0;
    virtual bool envSetGroundReflections(bool enable) = 0;
    virtual bool envGetGroundReflections() = 0;
    virtual bool envSetFlattenGround(bool enable) = 0;
    virtual bool envGetFlattenGround() = 0;
    virtual bool envSetGroundSize(float size) = 0;
    virtual float envGetGroundSize() = 0;
    // The active environment's name.
    virtual QString envGetName() = 0;

    // The host's kind code of a scene item: 0 animation, 1 group, 2 part,
    // 5 model, 6 model set; another code for anything else.
    virtual int nodeKind(quint32 id) = 0;

protected:
    KScriptHost() = default;
};

// The installed host, or null. Callers fetch it anew for every host call.
KScriptHost *scriptHost();
// The installed host; without one it raises Exception("No script host
// installed!") in the calling script and returns null.
KScriptHost *requireScriptHost();

// Installs the host for all contexts (null uninstalls it). The custom
// Python path (folders separated by ':') and the use-local-Python flag are
// read when the runtime starts, at the first context.
void setScriptHost(KScriptHost *host, const QString &customPythonPath = QString(), bool useLocalPython = true);
