// Shared pieces of the scripting tests: a recording script host that stands
// in for the application's, a fixture with a context, and helpers
// that run a Python expression and give its repr or its error.
#pragma once

#include <gtest/gtest.h>

#include "scripting/runtime/kscriptcontext.h"
#include "scripting/runtime/kscripthost.h"
#include "kscene/webexport/kxrsettings.h"
#include "rtapi/api/vyrrt_render_options.h"
#include "support/qtmessages.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

#include <QtCore/QMap>
#include <QtCore/QStringList>
#include <QtGui/QColor>

#include <cstdlib>
#include <memory>

namespace scripttest {

// Junk in the user's Python settings before the runtime starts: the
// runtime must not see it.
constexpr const char *kJunkFolder = "/nonexistent/python-junk";
// googletest runs a global environment's SetUp once before the first test, so the variables are in
// place before ScriptTest::SetUp makes the first context.
class JunkPythonEnvironment : public testing::Environment {
public:
    // The last argument, 1, makes setenv replace a value the user already has. With 0, a real
    // PYTHONPATH would stay and the tests would depend on the machine.
    void SetUp() override
    {
        ::setenv("PYTHONPATH", kJunkFolder, 1);
        ::setenv("PYTHONHOME", kJunkFolder, 1);
    }
};
// The comma expression registers the environment during static initialisation, before main can
// start the tests, and then yields true for the variable. googletest takes ownership of the
// pointer, so nothing here deletes it. Because the variable is inline, the test files that include
// this header and are linked together share one definition, and the environment is added once, not
// once for each file.
inline const bool junkEnvironmentAdded = (testing::AddGlobalTestEnvironment(new JunkPythonEnvironment), true);

// Keeps what the scripts set, answers with it and records every call that
// changes something (or that a test asks about) in `calls`, one line each.
// An operation named in `failures` shows its text as a warning box, as a
// host says why it failed, and answers false.
class FakeScriptHost : public KScriptHost {
public:
    // Flags are written as numbers: newScene with dontAsk true leaves "newScene(1)". Tests compare
    // these lines as text, so a changed format breaks them.
    QStringList calls;
    // The key is the bare operation name without arguments, such as "openFile", and the value is
    // the warning's text. It only affects operations that go through fails().
    QMap<QString, QString> failures;

    QString environmentImage = QStringLiteral("/env/studio.hdz");
    // Every path handed to setEnvironmentImage, in order, including empty ones. environmentImage
    // itself is not changed by the setter, so the getter goes on giving what the test put there.
    QStringList environmentImagesSet;
    QString backplate;
    // The three channels differ, so a mix-up of red, green and blue changes the value a test reads
    // back.
    QColor background{10, 20, 30};
    bool undo = true;
    // Counts reenableUndo calls alone. setUndoEnabled(true) also leaves undo true but does not
    // touch this count, which lets a test tell the two apart.
    int reenabled = 0;
    QStringList log;
    bool interior = false;
    float brightness = 1, size = 10, height = 0, rotation = 0, groundSize = 20;
    bool groundShadows = false, occlusion = false, reflections = false, flatten = false;
    QColor shadowColor{1, 2, 3};
    QString envName = QStringLiteral("Studio");
    // Runs inside getLog, as a host call that runs something else would.
    std::function<void()> onGetLog;

    // The scene.
    int width = 640, heightPixels = 480;
    // When false, sceneResolution leaves the caller's width and height as they were.
    bool haveResolution = true;
    float unitScale = 1.f;
    QStringList cameras{QStringLiteral("Free Camera"), QStringLiteral("Front")};
    // Changed by a successful setCamera only. removeCamera takes a name out of the list but leaves
    // this one, even if it was the current camera.
    QString camera = QStringLiteral("Free Camera");
    vyrVector position{1, 2, 3};
    // Separate from the node tree below: getObjects lists these keys, while the node calls look in
    // nodes. A test that needs an object in both has to fill both.
    QMap<quint32, QString> objectMaterials{{7, QStringLiteral("Steel")}};
    QStringList materials{QStringLiteral("Steel"), QStringLiteral("Brass")};
    // Returned by importFile whether or not a failure was set up, so a test of a failing import
    // sets this as well as failures.
    KScriptImportResult importResult;
    vyrRT_render_options dialogOptions;
    // The render calls overwrite this before they ask fails(), so the options of a call that
    // answers false can be checked too.
    vyrRT_render_options lastOptions;
    KXRSettings lastXR;
    QString lastPath;
    KScriptExportOptions lastExport;
    // Returned by screenshot even after its warning was shown. A test that wants a failure with no
    // path has to clear this too.
    QString screenshotPath = QStringLiteral("/shots/1.png");

    // The node tree: id -> node; parent -1 for the root.
    struct Node {
        // The link to the parent and the list of children are stored apart and nothing here keeps
        // them in step. A test that builds a tree sets both sides.
        QString name;
        // Decides which of the isValid checks accepts the node: 0 for animations, 1 for groups, 2
        // for objects. A node left at its default is therefore a group.
        int code = 1;
        // All bits set is -1 stored in an unsigned 32-bit number; nodeGetParent gives the same
        // value for an id that is not in nodes.
        quint32 parent = 0xFFFFFFFFu;
        SceneNodeChildMap children;
        QString material;
        QString layer;
    };
    QMap<quint32, Node> nodes;
    // The same all-bits value here means there is no scene: hasContents is false until a test sets
    // a root.
    quint32 root = 0xFFFFFFFFu;

    // Returns true when the operation is to fail, so callers negate it for their own result. The
    // call is recorded first, which means that failing calls show up in calls as well.
    bool fails(const QString &op)
    {
        calls << op;
        // Only the part before the first parenthesis is looked up: "openFile(/a.qsn,1)" is found
        // under "openFile". A text without a parenthesis, such as "encodeVideo", is its own key.
        const auto it = failures.constFind(op.section(QLatin1Char('('), 0, 0));
        if (it == failures.constEnd())
            return false;
        KMessageBox::warning(nullptr, QStringLiteral("Host"), *it);
        return true;
    }
    // Numbers are written in QString::arg's default short form, so (1, 2.5, 0) becomes "1,2.5,0"
    // with no trailing zeros.
    static QString v(const vyrVector &x) { return QStringLiteral("%1,%2,%3").arg(x.x).arg(x.y).arg(x.z); }

    void newScene(bool dontAsk) override { calls << QStringLiteral("newScene(%1)").arg(dontAsk); }
    bool openFile(const QString &path, bool dontAsk) override
    {
        return !fails(QStringLiteral("openFile(%1,%2)").arg(path).arg(dontAsk));
    }
    bool saveFile(const QString &path) override { return !fails(QStringLiteral("saveFile(%1)").arg(path)); }
    bool isSceneChanged() override { return true; }
    // Echoes its arguments back as the result, which lets a test see from the Python side which
    // extension and flag arrived.
    QVariantMap getImportOptions(const QString &ext, bool defaults) override
    {
        return {{QStringLiteral("ext"), ext}, {QStringLiteral("defaults"), defaults}};
    }
    // The answer of fails() is dropped because the result comes from importResult. The option
    // names are joined in the map's sorted key order, so options b and a are recorded as "a+b"
    // whatever order the script gave them in. Their values are not recorded.
    KScriptImportResult importFile(const QString &path, bool, bool, const QVariantMap &options) override
    {
        fails(QStringLiteral("importFile(%1,%2)").arg(path).arg(options.keys().join(QLatin1Char('+'))));
        return importResult;
    }
    bool exportFile(const QString &path, int format, KScriptExportOptions options) override
    {
        lastExport = options;
        return !fails(QStringLiteral("exportFile(%1,%2)").arg(path).arg(format));
    }
    void clearGeometry(bool ask) override { calls << QStringLiteral("clearGeometry(%1)").arg(ask); }

    vyrRT_render_options currentRenderOptions() override { return dialogOptions; }
    // The sample count tells which set was asked for: 16 for the defaults, 64 for the current
    // options.
    QVariantMap getRenderOptions(bool defaults) override
    {
        return {{QStringLiteral("advanced_samples"), defaults ? 16 : 64}, {QStringLiteral("region"), false}};
    }
    // Understands a single key. If it is missing, render_threads keeps the value the caller passed
    // in, so a test can check both an override and an untouched option.
    void applyRenderOptions(vyrRT_render_options &o, const QVariantMap &map) override
    {
        if (map.contains(QStringLiteral("engine_threads")))
            o.render_threads = map.value(QStringLiteral("engine_threads")).toInt();
    }
    // The size goes into the recorded line, so 640 by 480 to /a.png gives
    // "renderImage(/a.png,640x480)". Other options have to be checked through lastOptions.
    bool renderImage(const QString &path, const vyrRT_render_options &o) override
    {
        lastPath = path;
        lastOptions = o;
        return !fails(QStringLiteral("renderImage(%1,%2x%3)").arg(path).arg(o.width).arg(o.height));
    }
    bool renderFrames(const vyrRT_render_options &o) override
    {
        lastOptions = o;
        return !fails(QStringLiteral("renderFrames(%1)").arg(o.fps));
    }
    bool encodeVideo(const vyrRT_render_options &o) override
    {
        lastOptions = o;
        return !fails(QStringLiteral("encodeVideo"));
    }
    bool renderAnimation(const vyrRT_render_options &o) override
    {
        lastOptions = o;
        return !fails(QStringLiteral("renderAnimation(%1)").arg(o.video_output));
    }
    bool renderXR(const KXRSettings &s, const vyrRT_render_options &o) override
    {
        lastXR = s;
        lastOptions = o;
        return !fails(QStringLiteral("renderXR(%1)").arg(s.name));
    }
    bool processQueue() override { return !fails(QStringLiteral("processQueue")); }
    bool paused = false;
    bool isPaused() override { return paused; }
    // The assignment's value is the result, so this gives true, as a pause that worked.
    bool pause() override { return paused = true; }
    // Stores false and negates it, so this too answers true for success. Without the negation the
    // call would report a failure.
    bool unpause() override { return !(paused = false); }
    bool performance = false;
    bool isPerformanceModeEnabled() override { return performance; }
    void enablePerformanceMode(bool e) override { performance = e; }

    // A name already in the list is refused only when unique is false. With unique set, the name
    // is added as it stands, so the list can then hold it twice; no new name is made up here.
    bool newCamera(const QString &name, bool unique) override
    {
        calls << QStringLiteral("newCamera(%1,%2)").arg(name).arg(unique);
        if (cameras.contains(name) && !unique)
            return false;
        cameras << name;
        return true;
    }
    // removeOne takes out the first match and gives false for an unknown name, which becomes the
    // answer to the script.
    bool removeCamera(const QString &name) override
    {
        calls << QStringLiteral("removeCamera(%1)").arg(name);
        return cameras.removeOne(name);
    }
    bool isCameraUnsaved() override { return false; }
    void saveCamera() override { calls << QStringLiteral("saveCamera"); }
    QString getCamera() override { return camera; }
    QStringList getCameras() override { return cameras; }
    // Recorded before the name is checked, so a refused camera still leaves a line in calls while
    // camera keeps its old value.
    bool setCamera(const QString &name) override
    {
        calls << QStringLiteral("setCamera(%1)").arg(name);
        if (!cameras.contains(name))
            return false;
        camera = name;
        return true;
    }
    void setCameraPosition(const vyrVector &p) override
    {
        position = p;
        calls << QStringLiteral("setCameraPosition(%1)").arg(v(p));
    }
    vyrVector getCameraPosition() override { return position; }
    void setCameraDirection(const vyrVector &d) override { calls << QStringLiteral("setCameraDirection(%1)").arg(v(d)); }
    // A fixed answer: setCameraDirection is recorded but does not change it. The up vector,
    // look-at point and distance work the same way, so tests check those setters through calls.
    vyrVector getCameraDirection() override { return {0, 0, -1}; }
    void setCameraUp(const vyrVector &u) override { calls << QStringLiteral("setCameraUp(%1)").arg(v(u)); }
    vyrVector getCameraUp() override { return {0, 1, 0}; }
    void setCameraLookAtObject(quint32 id) override { calls << QStringLiteral("lookAtObject(%1)").arg(id); }
    void setCameraLookAtPoint(const vyrVector &p) override { calls << QStringLiteral("lookAtPoint(%1)").arg(v(p)); }
    vyrVector getCameraLookAt() override { return {0, 0, 0}; }
    void setSphericalCamera(float a, float i, float t) override
    {
        calls << QStringLiteral("setSphericalCamera(%1,%2,%3)").arg(a).arg(i).arg(t);
    }
    // Three different results, so a test notices if the angles come back in the wrong order.
    void getSphericalCamera(float &a, float &i, float &t) override
    {
        a = 10;
        i = 20;
        t = 0;
    }
    void setCameraDistance(float d) override { calls << QStringLiteral("setCameraDistance(%1)").arg(d); }
    float getCameraDistance() override { return 5; }
    void setStandardView(int view) override { calls << QStringLiteral("setStandardView(%1)").arg(view); }

    QStringList getSceneMaterials() override { return materials; }
    // The filter is recorded but not applied: the same single path comes back for any text.
    QStringList getLibraryMaterials(const QString &f) override
    {
        calls << QStringLiteral("getLibraryMaterials(%1)").arg(f);
        return {QStringLiteral("Materials/Metal/Titanium")};
    }
    QStringList getLibraryEnvironments(const QString &) override { return {}; }
    QStringList getLibraryBackplates(const QString &) override { return {}; }
    QStringList getLibraryTextures(const QString &) override { return {}; }
    QList<quint32> getObjects() override { return objectMaterials.keys(); }
    QString getObjectMaterial(quint32 id) override
    {
        calls << QStringLiteral("getObjectMaterial(%1)").arg(id);
        return objectMaterials.value(id);
    }
    // Only recorded. objectMaterials stays as it is, so getObjectMaterial still gives the old name
    // afterwards.
    void setObjectMaterial(const QString &m, quint32 id) override
    {
        calls << QStringLiteral("setObjectMaterial(%1,%2)").arg(m).arg(id);
    }
    QStringList getMaterialTemplates() override { return {}; }
    bool setMaterialTemplate(const QString &name, const QList<quint32> *, bool) override
    {
        return !fails(QStringLiteral("setMaterialTemplate(%1)").arg(name));
    }
    QMap<quint32, QString> getMaterialMapping() override { return objectMaterials; }
    void applyMaterialMapping(const QMap<quint32, QString> &m) override
    {
        QStringList pairs;
        // A QMap is walked in ascending key order, so the line does not depend on the order in the
        // script: 9 to Brass and 7 to Steel give "applyMaterialMapping(7=Steel 9=Brass)".
        for (auto it = m.begin(); it != m.end(); ++it)
            pairs << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
        calls << QStringLiteral("applyMaterialMapping(%1)").arg(pairs.join(QLatin1Char(' ')));
    }

    QString getEnvironmentImage() override { return environmentImage; }
    // An empty path is remembered but refused, so a test can see both that the call was made and
    // that it answered false.
    bool setEnvironmentImage(const QString &path) override
    {
        environmentImagesSet << path;
        return !path.isEmpty();
    }
    QString getBackplateImage() override { return backplate; }
    bool setBackplateImage(const QString &path) override
    {
        backplate = path;
        return true;
    }
    void clearBackplateImage() override { backplate.clear(); }
    QColor getBackgroundColor() override { return background; }
    void setBackgroundColor(const QColor &c) override { background = c; }
    QStringList presets{QStringLiteral("Studio"), QStringLiteral("Outdoor")};
    QString preset = QStringLiteral("Studio");
    QStringList getLightingPresets() override { return presets; }
    QString getLightingPreset() override { return preset; }
    bool setLightingPreset(const QString &name) override
    {
        // fails() stands on the left so that the call is recorded for unknown presets as well. An
        // unknown name answers false without a warning box, and in both cases of failure preset is
        // left alone.
        if (fails(QStringLiteral("setLightingPreset(%1)").arg(name)) || !presets.contains(name))
            return false;
        preset = name;
        return true;
    }

    QJsonObject dumpTree() override { return {{QStringLiteral("name"), QStringLiteral("vyr_root")}}; }
    quint32 getSceneTree() override { return root; }
    // The contains check has to come first: operator[] on a QMap that can be changed inserts a
    // default node for an unknown id, and that node's code is 1, which would make any id a valid
    // group.
    bool isValidGroupId(quint32 id) override { return nodes.contains(id) && nodes[id].code == 1; }
    bool isValidObjectId(quint32 id) override { return nodes.contains(id) && nodes[id].code == 2; }
    bool isValidAnimationId(quint32 id) override { return nodes.contains(id) && nodes[id].code == 0; }
    // value() gives a default node for an unknown id without inserting it, so the name is empty
    // and the tree stays as it was.
    QString nodeGetName(quint32 id) override { return nodes.value(id).name; }
    // operator[] adds a node when the id is unknown, and with the default code it then counts as a
    // group. nodeSetRenderLayer does the same.
    void nodeSetName(quint32 id, const QString &name) override { nodes[id].name = name; }
    SceneNodeChildMap nodeGetChildren(quint32 id) override { return nodes.value(id).children; }
    quint32 nodeGetParent(quint32 id) override { return nodes.contains(id) ? nodes[id].parent : 0xFFFFFFFFu; }
    // Kept outside the nodes, so these flags work for an id that has no node.
    QSet<quint32> hidden, locked, selected;
    // Both branches are cast to void because insert gives an iterator and remove a bool, and the
    // conditional operator needs operands of matching types.
    void nodeSetHidden(quint32 id, bool on) override { on ? (void)hidden.insert(id) : (void)hidden.remove(id); }
    bool nodeIsHidden(quint32 id) override { return hidden.contains(id); }
    void nodeSetLocked(quint32 id, bool on) override { on ? (void)locked.insert(id) : (void)locked.remove(id); }
    bool nodeIsLocked(quint32 id) override { return locked.contains(id); }
    void nodeSetSelected(quint32 id, bool on) override { on ? (void)selected.insert(id) : (void)selected.remove(id); }
    bool nodeIsSelected(quint32 id) override { return selected.contains(id); }
    QString nodeGetMaterial(quint32 id) override { return nodes.value(id).material; }
    // Recorded only; nodeGetMaterial goes on giving the material the test stored in the node.
    void nodeSetMaterial(quint32 id, const QString &m) override
    {
        calls << QStringLiteral("nodeSetMaterial(%1,%2)").arg(id).arg(m);
    }
    // Does no searching: it records the filters and gives the node's direct children. For id 1,
    // names a and b, no materials, all true and depth 2 the line is "nodeFind(1,[a,b],[],1,2)".
    // Tests check what was asked for, not which nodes match.
    SceneNodeChildMap nodeFind(quint32 id, const QStringList &names, const QStringList &mats, bool all, int depth) override
    {
        calls << QStringLiteral("nodeFind(%1,[%2],[%3],%4,%5)")
                     .arg(id)
                     .arg(names.join(QLatin1Char(',')), mats.join(QLatin1Char(',')))
                     .arg(all)
                     .arg(depth);
        return nodes.value(id).children;
    }
    void nodeApplyTransform(quint32 id, const vyrMatrix &m, bool absolute) override
    {
        // One matrix element stands for the whole matrix in the recorded line, so a difference
        // elsewhere in it does not show.
        calls << QStringLiteral("nodeApplyTransform(%1,%2,%3)").arg(id).arg(m.m[12]).arg(absolute);
    }
    // Appends made-up ids counted from 100: an amount of 3 gives 100, 101 and 102, and an amount
    // of 0 gives none. The numbering starts again with each call, and no nodes are added for the
    // ids.
    bool nodeDuplicate(quint32 id, int amount, bool, QList<quint32> &ids) override
    {
        calls << QStringLiteral("nodeDuplicate(%1,%2)").arg(id).arg(amount);
        for (int i = 0; i < amount; ++i)
            ids << 100 + quint32(i);
        return true;
    }
    // The edges are 2, 4 and 6 long, so swapped axes show in the result. The id and flag have no
    // influence.
    bool nodeGetBoundingBox(quint32, bool, vyrVector &lo, vyrVector &hi) override
    {
        lo = {0, 0, 0};
        hi = {2, 4, 6};
        return true;
    }
    bool nodeGetTransform(quint32, bool, vyrMatrix &m) override
    {
        m = vyrMatrix();
        return true;
    }
    bool nodeMoveToGroup(quint32 id, quint32 group) override
    {
        calls << QStringLiteral("nodeMoveToGroup(%1,%2)").arg(id).arg(group);
        return true;
    }
    // Answers false while nodeSnapToGround answers true, so the two results show that a script
    // gets the host's answer in either case.
    bool nodeCenterAndFit(quint32) override { return false; }
    bool nodeSnapToGround(quint32) override { return true; }
    QString nodeGetRenderLayer(quint32 id) override { return nodes.value(id).layer; }
    void nodeSetRenderLayer(quint32 id, const QString &name) override { nodes[id].layer = name; }
    QStringList materialNames() override { return materials; }

    void setUndoEnabled(bool enabled) override { undo = enabled; }
    bool isUndoEnabled() override { return undo; }
    void reenableUndo() override
    {
        undo = true;
        ++reenabled;
    }
    float animationTime = 0;
    // Recorded without changing animationTime, so a test sets the time to be read back by itself.
    void setAnimationTime(float s) override { calls << QStringLiteral("setAnimationTime(%1)").arg(s); }
    float getAnimationTime() override { return animationTime; }
    void setAnimationFrame(int f) override { calls << QStringLiteral("setAnimationFrame(%1)").arg(f); }
    int getAnimationFrame() override { return 3; }
    float animationDuration() override { return 2.5f; }
    int animationFrameCount() override { return 60; }
    QStringList modelSets{QStringLiteral("Default")};
    bool newModelSet(const QString &name, const QString &cam) override
    {
        calls << QStringLiteral("newModelSet(%1,%2)").arg(name, cam);
        return true;
    }
    // Changes the list but leaves no line in calls; a test sees the effect through getModelSets.
    bool removeModelSet(const QString &name) override { return modelSets.removeOne(name); }
    QStringList getModelSets() override { return modelSets; }
    bool setModelSets(const QStringList &names) override
    {
        calls << QStringLiteral("setModelSets(%1)").arg(names.join(QLatin1Char(',')));
        return true;
    }
    QStringList getLog() override
    {
        // The hook is optional, and calling an empty std::function throws, hence the check. It
        // runs before log is copied out, so lines it adds are part of the answer.
        if (onGetLog)
            onGetLog();
        return log;
    }
    bool hasContents() override { return root != 0xFFFFFFFFu; }
    void sync() override { calls << QStringLiteral("sync"); }
    QString screenshot() override
    {
        fails(QStringLiteral("screenshot"));
        return screenshotPath;
    }
    QString sceneName() override { return QStringLiteral("Lamp"); }
    QString sceneFileName(bool full) override { return full ? QStringLiteral("/p/lamp.qsn") : QStringLiteral("lamp.qsn"); }
    quint64 sceneTriangleCount() override { return 12; }
    quint64 sceneObjectCount() override { return 2; }
    quint64 sceneNurbsCount() override { return 0; }
    quint64 sceneCurveCount() override { return 0; }
    void sceneResolution(int &w, int &h) override
    {
        // Without a resolution neither value is written, so a caller sees its own starting values
        // again.
        if (haveResolution) {
            w = width;
            h = heightPixels;
        }
    }
    float sceneUnitScale() override { return unitScale; }
    bool isInteriorMode() override { return interior; }
    QString osVersionName() override { return QStringLiteral("Debian GNU/Linux 12 64 bit"); }
    // Accepts 0 to 4 inclusive and stores nothing, so -1 and 5 are the nearest refused values.
    bool setSceneUnit(int unit, bool) override { return unit >= 0 && unit <= 4; }
    QStringList getExternalFiles() override { return {QStringLiteral("/t/wood.png")}; }
    // The map sorts by key, so a comes before b in the result although b is written first.
    QVariantMap getActiveConfiguration() override { return {{QStringLiteral("b"), 2}, {QStringLiteral("a"), 1}}; }
    QStringList getRenderLayers() override { return {}; }
    // The comma stores the value first and then gives the second operand as the result. A
    // brightness set while a failure is asked for is therefore kept, although the answer is false.
    // envSetRotation works the same way; the other setters in this group just answer true.
    bool envSetBrightness(float x) override { return brightness = x, !fails(QStringLiteral("envSetBrightness")); }
    float envGetBrightness() override { return brightness; }
    bool envSetSize(float x) override { return size = x, true; }
    float envGetSize() override { return size; }
    bool envSetHeight(float x) override { return height = x, true; }
    float envGetHeight() override { return height; }
    bool envSetRotation(float x) override { return rotation = x, !fails(QStringLiteral("envSetRotation")); }
    float envGetRotation() override { return rotation; }
    bool envSetGroundShadows(bool e) override { return groundShadows = e, true; }
    bool envGetGroundShadows() override { return groundShadows; }
    QColor envGetGroundShadowsColor() override { return shadowColor; }
    bool envSetGroundShadowsColor(const QColor &c) override { return shadowColor = c, true; }
    bool envSetOcclusionGroundShadows(bool e) override { return occlusion = e, true; }
    bool envGetOcclusionGroundShadows() override { return occlusion; }
    bool envSetGroundReflections(bool e) override { return reflections = e, true; }
    bool envGetGroundReflections() override { return reflections; }
    bool envSetFlattenGround(bool e) override { return flatten = e, true; }
    bool envGetFlattenGround() override { return flatten; }
    bool envSetGroundSize(float x) override { return groundSize = x, true; }
    float envGetGroundSize() override { return groundSize; }
    QString envGetName() override { return envName; }
    // Gives the stored code, or -1 for an id that has no node.
    int nodeKind(quint32 id) override { return nodes.contains(id) ? nodes[id].code : -1; }
};

// What a Python expression gives: its repr, or the exception's type name,
// ": " and its text.
inline QString outcome(KScriptContext &context, const QString &expression)
{
    // The inner parentheses make an expression such as "1, 2" one tuple; without them repr would
    // get two arguments. Catching BaseException also covers SystemExit, which is not an Exception.
    // "1/0" thus gives "ZeroDivisionError: division by zero".
    const QString code = QStringLiteral("try:\n    __outcome = repr((%1))\n"
                                        "except BaseException as e:\n    __outcome = type(e).__name__ + ': ' + str(e)\n")
                             .arg(expression);
    // A syntax error in the expression keeps the whole snippet from compiling, so its own except
    // clause never runs. That case is reported here with the context's error text.
    if (context.run(code, KScriptContext::File, false).isNull())
        return QStringLiteral("<did not run: %1>").arg(context.errorText());
    // A second run reads the name that the first one left in the context. This relies on globals
    // lasting from one run to the next.
    return context.run(QStringLiteral("__outcome"), KScriptContext::Eval, false).toString();
}

// Runs statements; the error text when they raise, else empty.
inline QString runError(KScriptContext &context, const QString &code)
{
    // The returned value is of no interest here; hasFailed decides whether there is an error text
    // to give.
    context.run(code, KScriptContext::File, false);
    return context.hasFailed() ? context.errorText() : QString();
}

// A context with the fake host installed, and the host taken away after.
class ScriptTest : public testing::Test {
protected:
    // The host is installed before the context is made, so it is there for anything that asks for
    // it from then on. If the context is not valid, the assertion ends SetUp and googletest skips
    // the test body, but still runs TearDown.
    void SetUp() override
    {
        setScriptHost(&m_host);
        m_context = std::make_unique<KScriptContext>();
        ASSERT_TRUE(m_context->isValid());
    }
    void TearDown() override
    {
        // The context goes first, while the host is still installed, so that Python objects torn
        // down with it can still reach a host. Turning the two lines round would take that away.
        m_context.reset();
        setScriptHost(nullptr);
    }
    // Needs the context from SetUp, so it can be called only between SetUp and TearDown.
    QString eval(const QString &expression) { return outcome(*m_context, expression); }

    // googletest makes a new fixture object for each test, so recorded calls and changed settings
    // do not carry over. Declared before m_context, the host is also destroyed after it.
    FakeScriptHost m_host;
    std::unique_ptr<KScriptContext> m_context;
};

} // namespace scripttest
