// Shared pieces of the scripting tests: a script host standing in for the
// viewer's (which is not built yet), a fixture with a context, and helpers
// that run a Python expression and give its repr or its error.
#pragma once

#include <gtest/gtest.h>

#include "scripting/runtime/kscriptcontext.h"
#include "scripting/runtime/kscripthost.h"
#include "support/qtmessages.h"

#include <QtCore/QStringList>
#include <QtGui/QColor>

#include <cstdlib>
#include <memory>

namespace scripttest {

// Junk in the user's Python settings before the runtime starts: the
// runtime must not see it.
constexpr const char *kJunkFolder = "/nonexistent/python-junk";
class JunkPythonEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        ::setenv("PYTHONPATH", kJunkFolder, 1);
        ::setenv("PYTHONHOME", kJunkFolder, 1);
    }
};
inline const bool junkEnvironmentAdded = (testing::AddGlobalTestEnvironment(new JunkPythonEnvironment), true);

// Keeps what the scripts set and answers with it.
class FakeScriptHost : public KScriptHost {
public:
    QString environmentImage = QStringLiteral("/env/studio.hdz");
    QStringList environmentImagesSet;
    QString backplate;
    QColor background{10, 20, 30};
    bool undo = true;
    int reenabled = 0;
    QStringList log;
    bool interior = false;
    float brightness = 1, size = 10, height = 0, rotation = 0, groundSize = 20;
    bool groundShadows = false, occlusion = false, reflections = false, flatten = false;
    QColor shadowColor{1, 2, 3};
    QString envName = QStringLiteral("Studio");
    // Runs inside getLog, as a host call that runs something else would.
    std::function<void()> onGetLog;

    QString getEnvironmentImage() override { return environmentImage; }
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
    QColor getBackgroundColor() override { return background; }
    void setBackgroundColor(const QColor &c) override { background = c; }
    void setUndoEnabled(bool enabled) override { undo = enabled; }
    bool isUndoEnabled() override { return undo; }
    void reenableUndo() override
    {
        undo = true;
        ++reenabled;
    }
    QStringList getLog() override
    {
        if (onGetLog)
            onGetLog();
        return log;
    }
    bool isInteriorMode() override { return interior; }
    void envSetBrightness(float v) override { brightness = v; }
    float envGetBrightness() override { return brightness; }
    void envSetSize(float v) override { size = v; }
    float envGetSize() override { return size; }
    void envSetHeight(float v) override { height = v; }
    float envGetHeight() override { return height; }
    void envSetRotation(float v) override { rotation = v; }
    float envGetRotation() override { return rotation; }
    void envSetGroundShadows(bool e) override { groundShadows = e; }
    bool envGetGroundShadows() override { return groundShadows; }
    QColor envGetGroundShadowsColor() override { return shadowColor; }
    void envSetGroundShadowsColor(const QColor &c) override { shadowColor = c; }
    void envSetOcclusionGroundShadows(bool e) override { occlusion = e; }
    bool envGetOcclusionGroundShadows() override { return occlusion; }
    void envSetGroundReflections(bool e) override { reflections = e; }
    bool envGetGroundReflections() override { return reflections; }
    void envSetFlattenGround(bool e) override { flatten = e; }
    bool envGetFlattenGround() override { return flatten; }
    void envSetGroundSize(float v) override { groundSize = v; }
    float envGetGroundSize() override { return groundSize; }
    QString envGetName() override { return envName; }
};

// What a Python expression gives: its repr, or the exception's type name,
// ": " and its text.
inline QString outcome(KScriptContext &context, const QString &expression)
{
    const QString code = QStringLiteral("try:\n    __outcome = repr((%1))\n"
                                        "except BaseException as e:\n    __outcome = type(e).__name__ + ': ' + str(e)\n")
                             .arg(expression);
    if (context.run(code, KScriptContext::File, false).isNull())
        return QStringLiteral("<did not run: %1>").arg(context.errorText());
    return context.run(QStringLiteral("__outcome"), KScriptContext::Eval, false).toString();
}

// Runs statements; the error text when they raise, else empty.
inline QString runError(KScriptContext &context, const QString &code)
{
    context.run(code, KScriptContext::File, false);
    return context.hasFailed() ? context.errorText() : QString();
}

// A context with the fake host installed, and the host taken away after.
class ScriptTest : public testing::Test {
protected:
    void SetUp() override
    {
        setScriptHost(&m_host);
        m_context = std::make_unique<KScriptContext>();
        ASSERT_TRUE(m_context->isValid());
    }
    void TearDown() override
    {
        m_context.reset();
        setScriptHost(nullptr);
    }
    QString eval(const QString &expression) { return outcome(*m_context, expression); }

    FakeScriptHost m_host;
    std::unique_ptr<KScriptContext> m_context;
};

} // namespace scripttest
