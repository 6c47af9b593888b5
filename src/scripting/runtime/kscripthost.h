// The application as the scripting modules and types see it. The embedding
// application implements it and installs it with setScriptHost before it
// creates a script context; scripting holds no implementation.
//
// Every operation is called on the thread that runs the script (the GUI
// thread) and finishes before the Python call returns. Operations are
// grouped in the order of the families that call them; a family adds its
// operations to its group.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>

class KScriptHost {
public:
    virtual ~KScriptHost() = default;
    KScriptHost(const KScriptHost &) = delete;
    KScriptHost &operator=(const KScriptHost &) = delete;

    // Environment image, backplate and background. An empty path means none.
    virtual QString getEnvironmentImage() = 0;
    virtual bool setEnvironmentImage(const QString &path) = 0;
    virtual QString getBackplateImage() = 0;
    virtual bool setBackplateImage(const QString &path) = 0;
    virtual QColor getBackgroundColor() = 0;
    virtual void setBackgroundColor(const QColor &color) = 0;

    // Undo: switched off, the application's undo stack records nothing.
    virtual void setUndoEnabled(bool enabled) = 0;
    virtual bool isUndoEnabled() = 0;
    // Switches undo on again after a script left it off.
    virtual void reenableUndo() = 0;

    // The application's buffered log lines, oldest first.
    virtual QStringList getLog() = 0;

    // Whether the scene renders with the interior illumination.
    virtual bool isInteriorMode() = 0;

    // The active lighting environment. Sizes and ground sizes in metres,
    // height in [-0.5, 0.5], rotation in degrees [0, 360).
    virtual void envSetBrightness(float value) = 0;
    virtual float envGetBrightness() = 0;
    virtual void envSetSize(float size) = 0;
    virtual float envGetSize() = 0;
    virtual void envSetHeight(float height) = 0;
    virtual float envGetHeight() = 0;
    virtual void envSetRotation(float degrees) = 0;
    virtual float envGetRotation() = 0;
    virtual void envSetGroundShadows(bool enable) = 0;
    virtual bool envGetGroundShadows() = 0;
    virtual QColor envGetGroundShadowsColor() = 0;
    virtual void envSetGroundShadowsColor(const QColor &color) = 0;
    virtual void envSetOcclusionGroundShadows(bool enable) = 0;
    virtual bool envGetOcclusionGroundShadows() = 0;
    virtual void envSetGroundReflections(bool enable) = 0;
    virtual bool envGetGroundReflections() = 0;
    virtual void envSetFlattenGround(bool enable) = 0;
    virtual bool envGetFlattenGround() = 0;
    virtual void envSetGroundSize(float size) = 0;
    virtual float envGetGroundSize() = 0;
    // The active environment's name.
    virtual QString envGetName() = 0;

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
