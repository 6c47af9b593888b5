// The animation module: registers the program's animation evaluator with
// every new library scene, translates animation targets after a load, and
// has the engine's feedback events pumped each time animations were
// evaluated.
#pragma once

#include <vector>

#include "kscene/engine/krtmodule.h"
#include "vyrrender/shaders/vyrshadercalls.h"

class IAnimationCallback {
public:
    virtual ~IAnimationCallback() = default;
    virtual void animationsEvaluated() = 0;
};

class KAnimationCallback : public IAnimationCallback {
public:
    explicit KAnimationCallback(KRTEngine *engine) : m_engine(engine) {}
    // The evaluator runs under the scene lock (inside a render batch): the
    // pump goes to the render thread's next turn, which runs it with the
    // lock released, so a module that takes the lock cannot deadlock.
    void animationsEvaluated() override;

private:
    KRTEngine *m_engine;
};

// Built in vyr_malloc memory; the library scene keeps it.
class vyrAnimator : public vyrAnimation_evaluator {
public:
    bool evaluate(vyrScene *scene, float time, uint32_t flags) override;
    void addCallback(IAnimationCallback *callback) { m_callbacks.push_back(callback); }
    void removeCallback(IAnimationCallback *callback);

    static constexpr uint32_t kMotion = 0x1;
    static constexpr uint32_t kCamera = 0x2;
    static constexpr uint32_t kNoMask = 0x4;

private:
    std::vector<IAnimationCallback *> m_callbacks;
};

class KAnimator : public KRTModule {
public:
    static constexpr int32_t kId = 8000;

    ~KAnimator() override;
    int32_t id() const override { return kId; }
    const char *name() const override { return "animation"; }
    bool init() override;
    bool setup() override;
    void shutdown() override;

    vyrAnimator *evaluator() const { return m_evaluator; }

private:
    vyrAnimator *m_evaluator = nullptr;
    IAnimationCallback *m_callback = nullptr;
};
