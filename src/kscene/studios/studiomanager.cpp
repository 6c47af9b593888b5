/*
 * Connects studios to the managers for cameras, model sets, environments, image styles and
 * materials, and turns their signals into studio changes. Each setter links one manager, and its
 * signals reach a check that compares the new scene state with the active studio and calls
 * activateStudio(-1) on a mismatch, or a handler that edits the studios naming the changed item.
 * Lookups go to the studios module, so without one they give empty lists, null or -1. The shared
 * m_busy flag silences the checks while it is set. initialize() needs the studios module set
 * beforehand, and the environment manager and module if environments are to be marked or dropped.
 */
#include "kscene/studios/studiomanager.h"

#include "kscene/studios/thumbnails/thumbnailbytes.h"

#include "kscene/materialgraph/core/imaterialmanager.h"

#include <algorithm>
#include <set>

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtWidgets/QAction>

#include "kscene/hdri/environment.h"
#include "kscene/hdri/environmentapi.h"
#include "kscene/hdri/ienvmanager.h"
#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"
#include "kscene/imagestyle/iimagestylemanager.h"
#include "kscene/imagestyle/kimagestyle.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/studios/istudiosmodule.h"
#include "kscene/studios/studiocontroller.h"
#include "kscene/studios/submaterials.h"
#include "kscene/studios/ui/kstudioshierarchymodel.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/dialogs/kdontshowagaindialog.h"

namespace studios {

namespace {

std::vector<int> idsOf(const std::vector<StudioPtr> &studios)
{
    std::vector<int> ids;
    for (const StudioPtr &s : studios)
        ids.push_back(s->id());
    return ids;
}

// The camera stack's questions, answered by the manager's module.
class StudioQueries : public IStudioQueries {
public:
    explicit StudioQueries(const StudioManager &manager) : m_manager(manager) {}
    std::vector<int> studiosUsingModelSet(int modelSetId) const override
    {
        // Model set ids are signed on the camera side and unsigned here; the cast keeps the same
        // 32 bits.
        return idsOf(m_manager.studiosUsingModelSet(uint32_t(modelSetId)));
    }
    std::vector<int> studiosUsingCamera(int cameraId) const override
    {
        return idsOf(m_manager.studiosUsingCamera(cameraId));
    }
    bool hasModelSetsInSwitchEvents() const override { return m_manager.hasModelSetsInSwitchEvents(); }

private:
    // The manager owns this object through m_queries, so the reference stays valid for as long as
    // the object lives.
    const StudioManager &m_manager;
};

// Takes copies so that sorting leaves the caller's lists alone. Order is ignored but repeats
// count: {3, 5, 3} equals {5, 3, 3} but not {3, 5}.
bool sameMultiset(std::vector<uint32_t> a, std::vector<uint32_t> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

} // namespace

bool useEnvironmentThumbnailForStudiosWithoutCameras()
{
    // Read from the settings on every call, so a changed value counts from the next painted
    // environment on.
    return KSettings(QString::fromLatin1(StudioManager::kSettingsGroup))
        .value(QStringLiteral("useEnvironmentThumbnailForStudiosWithoutCameras"), true)
        .toBool();
}

std::unique_ptr<StudioManager> StudioManager::create(QObject *parent)
{
    // The function-local static makes the registration run on the first call only. The type is an
    // alias of int32_t, so Qt has to be told the name before it can look it up, for instance for
    // queued signal arguments.
    static const int registered = qRegisterMetaType<vyr::StudioId>("vyr::StudioId");
    (void)registered;
    return std::make_unique<StudioManager>(parent);
}

// The queries object gets *this while the manager is still being built; that works because its
// constructor only stores the reference and asks nothing yet.
StudioManager::StudioManager(QObject *parent) : IStudioManager(parent), m_queries(std::make_unique<StudioQueries>(*this))
{
    // Both actions are children of the manager, so Qt deletes them with it.
    m_addLocked = new QAction(tr("Add Locked"), this);
    m_addAndEdit = new QAction(tr("Add and Edit"), this);
    // The two actions differ only in the mode passed on, 0 here and 1 below; the resulting studio
    // is not needed here.
    connect(m_addLocked, &QAction::triggered, this, [this] {
        StudioPtr out;
        addStudio(out, 0);
    });
    connect(m_addAndEdit, &QAction::triggered, this, [this] {
        StudioPtr out;
        addStudio(out, 1);
    });
    // The manager listens to its own signal, so an edit reported through updated() reaches the
    // scene when it concerns the active studio.
    connect(this, &IStudioManager::updated, this, &StudioManager::onUpdated);
    createViewModels();
}

// The dock's views hold the manager and its models.
StudioManager::~StudioManager()
{
    // The destructor body runs before the members are destroyed, so the dock goes while the models
    // still exist. The guarded pointer is null if the dock was already deleted, and deleting null
    // does nothing.
    delete m_dock.data();
}

// ------------------------------------------------------------- wiring

void StudioManager::setSceneManager(vyrScene_manager *manager)
{
    // Setting the same manager again must not connect twice, or each signal would run its check
    // twice.
    if (m_sceneManager == manager)
        return;
    if (m_sceneManager)
        disconnect(m_sceneManager, nullptr, this, nullptr);
    m_sceneManager = manager;
    if (!manager)
        return;
    connect(manager, &vyrScene_manager::modelSetsActivated, this, &StudioManager::checkModelSets);
    if (KCameraManager *cameras = manager->cameraManager())
        connect(cameras, &KCameraManager::activeCameraChanged, this, &StudioManager::checkCamera);
}

void StudioManager::setEnvironmentManager(vyr::hdri::IEnvManager *manager)
{
    if (m_environmentManager == manager)
        return;
    if (m_environmentManager)
        disconnect(m_environmentManager, nullptr, this, nullptr);
    m_environmentManager = manager;
    if (!manager)
        return;
    // The lambdas unwrap the typed id to the plain number the studios store. Passing this as
    // context lets the disconnect above find them and ends them with the manager.
    connect(manager, &vyr::hdri::IEnvManager::environmentChanged, this,
            [this](vyr::EnvironmentId id) { checkEnvironment(id.value); });
    connect(manager, &vyr::hdri::IEnvManager::removed, this,
            [this](vyr::EnvironmentId id) { onEnvironmentRemoved(id.value); });
    connect(manager, &vyr::hdri::IEnvManager::paintingDone, this,
            [this](vyr::EnvironmentId id) { onEnvironmentPainted(id.value); });
}

void StudioManager::setImageStyleManager(vyrImageStyle::IImageStyleManager *manager)
{
    if (m_imageStyleManager == manager)
        return;
    if (m_imageStyleManager)
        disconnect(m_imageStyleManager, nullptr, this, nullptr);
    m_imageStyleManager = manager;
    if (!manager)
        return;
    connect(manager, &vyrImageStyle::IImageStyleManager::currentStyleChanged, this,
            [this](vyr::ImageStyleId id) { checkImageStyle(id.value); });
    connect(manager, &vyrImageStyle::IImageStyleManager::imageStyleUserDeleted, this,
            [this](vyr::ImageStyleId id) { onImageStyleDeleted(id.value); });
    connect(manager, &vyrImageStyle::IImageStyleManager::imageStyleTypeChange, this,
            [this](vyr::ImageStyleId oldId, vyr::ImageStyleId newId) { onImageStyleConverted(oldId.value, newId.value); });
}

// Has no early return for an unchanged manager: disconnecting first keeps a single connection, and
// materialManagerUpdated() goes out on each call, for null too.
void StudioManager::setMaterialManager(vyrMaterialGraph::IMaterialManager *manager)
{
    if (m_materialManager)
        disconnect(m_materialManager, nullptr, this, nullptr);
    m_materialManager = manager;
    if (manager)
        connect(manager, &vyrMaterialGraph::IMaterialManager::materialActivated, this,
                [this](vyr::MaterialId material, vyr::MaterialId sub) { checkMultiMaterial(material, sub); });
    emit materialManagerUpdated();
}

vyrRT_api *StudioManager::renderApi() const { return m_sceneManager ? m_sceneManager->renderApi() : nullptr; }

// ------------------------------------------------------------ lifecycle

void StudioManager::exit()
{
    // The studios module is kept, so lookups still answer after exit(). The flag is cleared before
    // the signals, so their listeners already see an uninitialized manager.
    m_environmentModule.reset();
    m_engine = nullptr;
    m_initialized = false;
    emit cleared();
    emit exited();
}

bool StudioManager::isInitialized() const { return m_initialized && m_studiosModule && m_studiosModule->isSetUp(); }

void StudioManager::initialize()
{
    // Without a studios module nothing is signalled and the manager stays uninitialized, so the
    // module has to be set before this call.
    if (!m_studiosModule)
        return;
    if (m_studiosModule->migratedOnLoad()) {
        KDontShowAgainDialog notice(QStringLiteral("studio_migration_information"));
        notice.setWindowTitle(tr("Studios"));
        notice.setText(tr("Your Scene Sets and/or Viewsets have been converted to Studios.\n"
                          "Studios save a combination of Camera, Environment, Model Sets, and/or Multi-Materials.\n"
                          "The Studios window is accessed from the Window menu or Ribbon."));
        notice.setButtons(QMessageBox::Ok);
        notice.exec();
    }
    // Cleared once the notice had its chance, so a second initialize() does not bring it up again.
    m_studiosModule->clearMigratedFlag();
    // Held until the end, so environment or camera signals raised during the loading do not
    // deactivate the studio through the checks.
    m_busy = true;
    // Remembered before any signal goes out, because listeners and the environment clean-up below
    // may change the active studio; it is put back after the loop.
    const vyr::StudioId active = m_studiosModule->activeStudio();
    emit cleared();
    for (vyr::StudioId id : m_studiosModule->studioIds())
        emit added(id);
    for (const StudioPtr &s : m_studiosModule->studios()) {
        if (!s->hasEnvironment())
            continue;
        vyr::hdri::KEnvironmentCtrl *controller =
            m_environmentManager ? m_environmentManager->controller(vyr::EnvironmentId(s->environment())) : nullptr;
        if (controller) {
            controller->setStudioEnvironment(true);
            continue;
        }
        // Only an environment the scene no longer has is dropped; one that
        // merely cannot be shown now stays the studio's.
        const bool gone = m_environmentModule && !m_environmentModule->environment(vyr::EnvironmentId(s->environment()));
        // Without an environment module gone is false, so nothing is dropped. For example,
        // environment 7 without a controller stays with its studio if the module still knows it,
        // and is cleared if the module does not.
        if (!gone)
            continue;
        qDebug() << "Studio with invalid environment detected.";
        if (auto c = createController(s->id()))
            c->clearEnvironment();
        else
            qDebug() << "Unable to create controller for studio " << s->id();
    }
    m_studiosModule->setActiveStudio(active);
    // Reports what the module now holds rather than the remembered id.
    emit activated(m_studiosModule->activeStudio());
    // Set before the signal, so that listeners of initialized() can already rely on
    // isInitialized(); m_busy is still set while they run.
    m_initialized = true;
    emit initialized();
    m_busy = false;
}

// -------------------------------------------------------------- queries

std::unique_ptr<IStudioController> StudioManager::createController(vyr::StudioId id)
{
    // Both -1 and an id the module does not know give null, so callers have to test the result.
    if (id == -1)
        return nullptr;
    StudioPtr s = studio(id);
    return s ? std::make_unique<StudioController>(this, s) : nullptr;
}

// Walks depth first, so the ids come out in display order: a root holding studio 2, a folder with
// 5, and studio 3 gives 2, 5, 3. Hidden items are listed too, since isHidden() is not asked, and
// items of type None are passed over.
static void collectHierarchy(const StudioHierarchyItem *item, std::vector<vyr::StudioId> &out)
{
    if (item->type() == StudioHierarchyItem::StudioItem)
        out.push_back(item->studioId());
    else if (item->type() == StudioHierarchyItem::Folder)
        for (int32_t i = 0; i < item->childCount(); ++i)
            collectHierarchy(item->child(i), out);
}

std::vector<vyr::StudioId> StudioManager::hierarchyStudioIds() const
{
    std::vector<vyr::StudioId> ids;
    if (const StudioHierarchyItem *root = hierarchyRoot())
        collectHierarchy(root, ids);
    return ids;
}

std::vector<vyr::StudioId> StudioManager::studioIds() const
{
    return m_studiosModule ? m_studiosModule->studioIds() : std::vector<vyr::StudioId>();
}

StudioPtr StudioManager::studio(vyr::StudioId id) const { return m_studiosModule ? m_studiosModule->studio(id) : nullptr; }

vyr::StudioId StudioManager::activeStudioId() const { return m_studiosModule ? m_studiosModule->activeStudio() : -1; }

StudioPtr StudioManager::activeStudio() const
{
    const vyr::StudioId id = activeStudioId();
    // Null stands both for no active studio and for an active id that the module cannot resolve.
    return id == -1 ? nullptr : studio(id);
}

std::vector<StudioPtr> StudioManager::studiosUsingCamera(int32_t cameraId) const
{
    return m_studiosModule ? m_studiosModule->studiosUsingCamera(cameraId) : std::vector<StudioPtr>();
}

std::vector<StudioPtr> StudioManager::studiosUsingEnvironment(int32_t environmentId) const
{
    return m_studiosModule ? m_studiosModule->studiosUsingEnvironment(environmentId) : std::vector<StudioPtr>();
}

std::vector<StudioPtr> StudioManager::studiosUsingModelSet(uint32_t modelSetId) const
{
    return m_studiosModule ? m_studiosModule->studiosUsingModelSet(modelSetId) : std::vector<StudioPtr>();
}

std::vector<StudioPtr> StudioManager::studiosUsingImageStyle(int32_t styleId) const
{
    return m_studiosModule ? m_studiosModule->studiosUsingImageStyle(styleId) : std::vector<StudioPtr>();
}

StudioHierarchyItem *StudioManager::hierarchyRoot() const
{
    return m_studiosModule ? m_studiosModule->hierarchyRoot() : nullptr;
}

QPixmap StudioManager::thumbnail(vyr::StudioId id) const
{
    const StudioPtr s = studio(id);
    if (!s || !s->hasThumbnail())
        return QPixmap();
    const std::string bytes = s->thumbnailData();
    // The data starts with a marker character, and '0' means that PNG bytes follow. The empty test
    // also keeps size() - 1 below from wrapping round.
    if (bytes.empty() || bytes[0] != '0')
        return QPixmap();
    QPixmap pixmap;
    // Skips the marker: of 101 stored bytes the decoder gets the last 100. Data it cannot read
    // gives an empty pixmap.
    if (!pixmap.loadFromData(reinterpret_cast<const uchar *>(bytes.data()) + 1, uint(bytes.size() - 1), "PNG"))
        return QPixmap();
    return pixmap;
}

std::vector<MultiMaterialChoice> StudioManager::currentMultiMaterialChoices() const
{
    std::vector<MultiMaterialChoice> choices;
    if (!m_sceneManager || !m_sceneManager->modelSetManager())
        return choices;
    vyrRT_api *api = renderApi();
    for (KModelSetNode *set : m_sceneManager->modelSetManager()->usableModelSets(true))
        for (vyr::MaterialId id : collectMultiMaterials({set}, true)) {
            // A negative result means there is no active sub-material to record, so the material
            // is left out; the wider signed type leaves room for that next to every 32-bit id.
            const int64_t sub = activeSubMaterial(api, m_materialManager, uint32_t(id.value));
            if (sub >= 0)
                choices.push_back(multiMaterialChoice(uint32_t(id.value), uint32_t(sub)));
        }
    std::sort(choices.begin(), choices.end(), [](MultiMaterialChoice a, MultiMaterialChoice b) {
        return std::make_pair(parentMaterial(a), subMaterial(a)) < std::make_pair(parentMaterial(b), subMaterial(b));
    });
    // A material used in several model sets turns up once for each. unique() drops only
    // neighbouring repeats, hence the sort before it: (9,2), (4,7), (9,2) becomes (4,7), (9,2).
    choices.erase(std::unique(choices.begin(), choices.end()), choices.end());
    return choices;
}

// ---------------------------------------------------- outside changes

void StudioManager::onUpdated(vyr::StudioId id)
{
    // With no active studio activeStudioId() is -1 as well, so without the first test an update
    // for -1 would count as the active studio.
    if (id != -1 && id == activeStudioId())
        applyStudio(id);
}

// A signal without a camera means there is none: a studio with a camera
// no longer shows.
void StudioManager::checkCamera(KCameraNode *camera)
{
    // A busy manager is treated as having no active studio, so changes signalled meanwhile do not
    // switch it off. The other checks begin the same way.
    const StudioPtr s = m_busy ? nullptr : activeStudio();
    if (!s || !s->hasCamera())
        return;
    const int32_t id = camera ? camera->objectId().value : -1;
    if (id != s->camera())
        activateStudio(-1);
}

void StudioManager::checkModelSets()
{
    const StudioPtr s = m_busy ? nullptr : activeStudio();
    if (!s || !s->hasModelSets() || !m_sceneManager || !m_sceneManager->modelSetManager())
        return;
    // Always active sets show whatever a studio lists: they do not count.
    KModelSetManager *sets = m_sceneManager->modelSetManager();
    std::set<uint32_t> always;
    for (KModelSetNode *set : sets->alwaysActiveModelSets())
        always.insert(uint32_t(set->objectId().value));
    // Both lists leave out the always active sets. With set 1 always active, a studio listing {1,
    // 4} matches active sets {1, 4}, as both reduce to {4}; if set 6 is active too, {4, 6} differs
    // and the studio is deactivated.
    std::vector<uint32_t> active, wanted;
    for (KModelSetNode *set : sets->activeModelSets())
        if (!always.count(uint32_t(set->objectId().value)))
            active.push_back(uint32_t(set->objectId().value));
    for (uint32_t id : s->modelSets())
        if (!always.count(id))
            wanted.push_back(id);
    if (!sameMultiset(active, wanted))
        activateStudio(-1);
}

void StudioManager::checkEnvironment(int32_t environmentId)
{
    // A switch that landed after a later one was asked for is no outside
    // change: the later one follows.
    if (m_environmentModule && m_environmentModule->requestedEnvironmentId().value != environmentId)
        return;
    // A studio without an environment does not mind the switch. One that stores 5 is deactivated
    // when 8 is both requested and reported.
    const StudioPtr s = m_busy ? nullptr : activeStudio();
    if (s && s->hasEnvironment() && s->environment() != environmentId)
        activateStudio(-1);
}

void StudioManager::checkMultiMaterial(vyr::MaterialId material, vyr::MaterialId sub)
{
    const StudioPtr s = m_busy ? nullptr : activeStudio();
    if (!s || !s->hasMultiMaterials() || !material.isValid())
        return;
    // Only a choice for the same parent material can conflict. With (9,2) listed, activating
    // sub-material 3 of material 9 ends the studio, while any change in an unlisted material
    // leaves it active.
    for (MultiMaterialChoice choice : s->multiMaterials())
        if (parentMaterial(choice) == uint32_t(material.value) && subMaterial(choice) != uint32_t(sub.value)) {
            activateStudio(-1);
            // The studio being walked is no longer the active one, so further choices have no
            // meaning and a second deactivation is avoided.
            return;
        }
}

// The signalled id is ignored and the manager is asked for its current style instead; if it has
// none, the studio stays active.
void StudioManager::checkImageStyle(int32_t)
{
    const StudioPtr s = m_busy || !m_studiosModule ? nullptr : activeStudio();
    if (!s || !s->hasImageStyle() || !m_imageStyleManager)
        return;
    const vyrImageStyle::KImageStyle *current = m_imageStyleManager->currentStyle();
    if (current && current->id().value != s->imageStyle())
        activateStudio(-1);
}

void StudioManager::onEnvironmentRemoved(int32_t environmentId)
{
    // The query returns its own list, so clearing environments inside the loop does not disturb
    // the iteration.
    for (const StudioPtr &s : studiosUsingEnvironment(environmentId))
        if (auto c = createController(s->id()))
            c->clearEnvironment();
}

void StudioManager::onImageStyleDeleted(int32_t styleId)
{
    for (const StudioPtr &s : studiosUsingImageStyle(styleId))
        if (auto c = createController(s->id()))
            c->clearImageStyle();
}

// Compares the stored id without asking hasImageStyle(), so the new id is taken over whether or
// not the studio has its style enabled.
void StudioManager::onImageStyleConverted(int32_t oldId, int32_t newId)
{
    for (vyr::StudioId id : studioIds())
        if (const StudioPtr s = studio(id); s && s->imageStyle() == oldId)
            s->setImageStyle(newId);
}

void StudioManager::onEnvironmentPainted(int32_t environmentId)
{
    for (const StudioPtr &s : studiosUsingEnvironment(environmentId)) {
        // A forced environment thumbnail is always refreshed. Otherwise the studio is skipped if
        // it has a camera, if the setting is off, or if its thumbnail is flagged as rendered, so
        // that painting an environment does not overwrite those pictures.
        if (!s->forceEnvironmentThumbnail() &&
            (s->hasCamera() || !useEnvironmentThumbnailForStudiosWithoutCameras() ||
             (s->flags() & StudioRenderedThumbnail)))
            continue;
        thumbnailFromEnvironment(s);
    }
}

bool StudioManager::thumbnailFromEnvironment(const StudioPtr &s)
{
    vyr::hdri::KEnvironmentCtrl *env =
        m_environmentManager ? m_environmentManager->controller(vyr::EnvironmentId(s->environment())) : nullptr;
    // Stays null without an environment controller, so the one test below covers a missing
    // environment and a missing studio alike.
    auto c = env ? createController(s->id()) : nullptr;
    if (!c)
        return false;
    // The image may still be null before the first painting. Each failure returns before
    // setThumbnail(), so the studio keeps the thumbnail it had.
    QImage image = env->image();
    if (image.isNull())
        return false;
    const std::string bytes = thumbnailBytes(QPixmap::fromImage(image));
    if (bytes.empty())
        return false;
    c->setThumbnail(bytes, false);
    return true;
}

void StudioManager::updateEnvironmentUsage(int32_t environmentId)
{
    vyr::hdri::KEnvironmentCtrl *c =
        m_environmentManager ? m_environmentManager->controller(vyr::EnvironmentId(environmentId)) : nullptr;
    // Recomputed from the current users rather than counted up and down, so this has to be called
    // after the studio's change: when the last user has left, the list is empty and the mark is
    // removed.
    if (c)
        c->setStudioEnvironment(!studiosUsingEnvironment(environmentId).empty());
}

void StudioManager::updateImageStyleUsage(int32_t styleId)
{
    vyrImageStyle::KImageStyle *style =
        m_imageStyleManager ? m_imageStyleManager->styleById(vyr::ImageStyleId(styleId)) : nullptr;
    // Follows the same rule as for environments: the mark stays while at least one studio uses the
    // style.
    if (style)
        style->setUsedInStudios(!studiosUsingImageStyle(styleId).empty());
}

} // namespace studios
