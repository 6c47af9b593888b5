/*
 * Gives import steps their way to the engine through the session they belong to, and supplies two
 * concrete steps. One forwards the before and after moments to the engine's pre-import and
 * post-import hooks; the other runs an updater over the live and imported hierarchies and moves
 * its result sets into the session. Without a session both do nothing, so setSession has to come
 * first.
 */
#include "kscene/engine/import/kimportstep.h"

#include <memory>

#include "kscene/engine/import/kimportsession.h"
#include "kscene/engine/import/kimportupdater.h"
#include "kscene/engine/krtengine.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/core/vyrrender.h"

namespace {

// The engine host's hooks: every module's pre-import before the parse and
// post-import after the geometry is ready.
class KEngineImportStep : public KImportStep {
public:
    explicit KEngineImportStep(KRTEngine &engine) : m_engine(engine) {}

    void before() override
    {
        if (session())
            m_engine.preImport(*session());
    }
    void after() override
    {
        if (session())
            m_engine.postImport(*session());
    }

private:
    KRTEngine &m_engine;
};

} // namespace

std::unique_ptr<KImportStep> KRTEngine::createImportStep()
{
    return std::make_unique<KEngineImportStep>(*this);
}

KImportStep::~KImportStep() = default;

void KImportStep::apply(vyrGroup *, vyrGroup *) {}

vyrRT_api *KImportStep::api() const
{
    return m_session ? m_session->engine().api() : nullptr;
}

vyrScene *KImportStep::scene() const
{
    // Testing api() first covers a missing session too, so m_session is not dereferenced when it
    // is null.
    return api() ? m_session->engine().scene() : nullptr;
}

void KImportStep::setMode(const char *text) const
{
    vyr_mode_set(scene(), text);
}

void KImportStep::setProgress(float value) const
{
    vyr_progress_set(scene(), vyr_mode_get(scene()).c_str(), value);
}

KImportUpdateStep::~KImportUpdateStep() = default;

void KImportUpdateStep::apply(vyrGroup *liveRoot, vyrGroup *importedRoot)
{
    if (!session() || !scene() || !liveRoot || !importedRoot)
        return;
    const KImportOptions options = session()->options();
    KImportUpdater updater(session()->engine(), options);
    if (options.update_mode)
        updater.updateMode(liveRoot, importedRoot);
    else
        updater.addMode(liveRoot, importedRoot);
    // The updater is local to this call, so its sets are moved into the session before it goes
    // away.
    session()->takeResults(std::move(updater.newItems), std::move(updater.updatedItems),
                           std::move(updater.importedChunks), std::move(updater.itemIdMap));
}
