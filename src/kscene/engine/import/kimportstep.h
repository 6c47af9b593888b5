// A piece of work an import session runs at three moments: before the file
// is parsed, when the imported hierarchy is taken into the live one, and
// after the new geometry has been prepared. The session runs its steps in
// the order they were added; it does not own them.
#pragma once

#include <cstdint>

class KImportSession;
class KRTEngine;
class vyrRT_api;
struct vyrGroup;
struct vyrScene;

class KImportStep {
public:
    KImportStep() = default;
    virtual ~KImportStep();
    KImportStep(const KImportStep &) = delete;
    KImportStep &operator=(const KImportStep &) = delete;

    virtual void before() {}
    virtual void apply(vyrGroup *liveRoot, vyrGroup *importedRoot);
    virtual void after() {}

    void setSession(KImportSession *session) { m_session = session; }
    KImportSession *session() const { return m_session; }

protected:
    // Null until the step belongs to a session on a started engine.
    vyrRT_api *api() const;
    vyrScene *scene() const;
    void setMode(const char *text) const;
    void setProgress(float value) const;

private:
    KImportSession *m_session = nullptr;
};

// Takes the imported hierarchy into the live one: added beside the live
// model, or, with the options' update_mode, matched by name with it and
// brought up to date in place.
class KImportUpdateStep : public KImportStep {
public:
    ~KImportUpdateStep() override;
    void apply(vyrGroup *liveRoot, vyrGroup *importedRoot) override;
};
