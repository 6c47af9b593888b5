/*
 * Makes thumbnails for a list of studios in one blocking call. renderThumbnails suspends the
 * switch events, captures the scene, and sorts the studios into those that take their
 * environment's image and those that are rendered. For the latter the renderer calls prepare,
 * which switches the scene to the studio, and finished, which stores the picture. The scene moves
 * from studio to studio without being put back in between; one restore at the end undoes all the
 * switches. All switches, the restore included, must fall between beginMacro and discardMacro.
 */
#include "kscene/studios/thumbnails/renderthumbnails.h"

#include <optional>

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QString>

#include "kscene/camera/icameramodel.h"
#include "kscene/camera/kcameracommandcontroller.h"
#include "kscene/engine/krtengine.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/environmentapi.h"
#include "kscene/hdri/ienvmanager.h"
#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"
#include "kscene/imagestyle/iimagestylemanager.h"
#include "kscene/imagestyle/kimagestyle.h"
#include "kscene/materialgraph/core/imaterialmanager.h"
#include "kscene/materialgraph/core/imaterialmodel.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/studios/istudiocontroller.h"
#include "kscene/studios/studiomanager.h"
#include "kscene/studios/switcheventsuspender.h"
#include "kscene/studios/thumbnails/thumbnailbytes.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/scene/vyrrt_camera.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrcore/krtengineeventhandler.h"
#include "vyrcore/ksettings.h"
#include "vyrcore/kundostack.h"

namespace studios {

namespace {

// The settings dialog also starts from 16 when nothing is stored; the two belong together.
constexpr int kDefaultSamples = 16;
constexpr int kRenderResolutionSetting = 1;
// Each round pumps what is queued; a switch needs one, the bound keeps a
// module that never answers from holding the batch.
constexpr int kLandingRounds = 8;

// Environment switches are carried out when the engine's events are pumped,
// which the program's timer does between events: the batch renders and
// restores in one call, so it pumps them itself.
void landEnvironmentSwitches(StudioManager *manager)
{
    const std::shared_ptr<vyr::EnvironmentApi> environments = manager->environmentModule();
    KRTEngine *engine = manager->engine();
    vyrRT_api *api = manager->renderApi();
    if (!environments || !engine)
        return;
    // The test comes before each round, so nothing is pumped when no switch is pending. After
    // eight rounds the function returns even if one still is.
    for (int round = 0; round < kLandingRounds && environments->switchPending(); ++round) {
        engine->processFeedbackEvents();
        if (api)
            api->events_flush(true);
    }
}

// The manager's own model wins and the command controller's is the fallback. Capture and restore
// both ask here, so the view is looked up the same way in both directions. Null when there is
// neither.
ICameraModel *cameraModelOf(StudioManager *manager)
{
    if (ICameraModel *model = manager->cameraModel())
        return model;
    KCameraCommandController *controller = manager->cameraCommandController();
    return controller ? controller->model() : nullptr;
}

std::vector<KModelSetNode *> modelSetsForIds(vyrScene_manager *scene, const std::vector<uint32_t> &ids)
{
    std::vector<KModelSetNode *> sets;
    if (!scene)
        return sets;
    // Ids without a model set are skipped, so the result can be shorter than the list; the order
    // is kept.
    for (uint32_t id : ids)
        if (KModelSetNode *set = scene->modelSetById(vyr::ObjectId(int32_t(id))))
            sets.push_back(set);
    return sets;
}

// What the batch puts back: the parts a studio switch touches, and the
// working camera's view, which a camera switch replaces.
struct SavedScene {
    // -1 means that no studio is active. An optional left empty had nothing to capture, and
    // restore then leaves that part alone.
    vyr::StudioId studio = -1;
    std::optional<vyr::ObjectId> camera;
    std::optional<vyrRT_camera> view;
    bool viewModified = false;
    std::vector<uint32_t> modelSets;
    std::optional<vyr::EnvironmentId> environment;
    std::optional<vyr::ImageStyleId> style;
    std::vector<MultiMaterialChoice> choices;

    // Has to run before the first switch, since it reads whatever is current at that moment.
    // Objects are remembered by id, not by pointer, and looked up again in restore.
    void capture(StudioManager *manager)
    {
        studio = manager->activeStudioId();
        choices = manager->currentMultiMaterialChoices();
        if (vyrScene_manager *scene = manager->sceneManager()) {
            if (KCameraManager *cameras = scene->cameraManager())
                if (KCameraNode *active = cameras->activeCamera())
                    camera = active->objectId();
            for (KModelSetNode *set : scene->modelSetManager()->activeModelSets())
                modelSets.push_back(uint32_t(set->objectId().value));
        }
        if (ICameraModel *model = cameraModelOf(manager))
            if (const vyrRT_camera *data = model->cameraData()) {
                // Copied by value: the pointer leads to the model's own camera data, which the
                // switches to come replace.
                view = *data;
                viewModified = model->isModified();
            }
        if (vyr::hdri::IEnvManager *environments = manager->environmentManager())
            if (const auto current = environments->currentEnvironment())
                environment = current->id();
        if (vyrImageStyle::IImageStyleManager *styles = manager->imageStyleManager())
            if (vyrImageStyle::KImageStyle *current = styles->currentStyle())
                style = current->id();
    }

    // The studio comes first because its switch may change the materials, environment, style,
    // model sets and camera; the captured values are then laid over it. Run the other way round,
    // the studio would overwrite them again.
    void restore(StudioManager *manager) const
    {
        manager->activateStudio(studio, StudioExclusion());
        // A choice packs a parent material with the sub-material active in it. The parent finds
        // the graph, and a choice without a graph is passed over.
        if (vyrMaterialGraph::IMaterialManager *materials = manager->materialManager())
            for (MultiMaterialChoice choice : choices)
                if (vyrMaterialGraph::IMaterialModel *graph =
                        materials->graph(vyr::MaterialId(int32_t(parentMaterial(choice))), vyr::ObjectId(-1)))
                    graph->activateSubMaterial(vyr::MaterialId(int32_t(subMaterial(choice))));
        // This only asks for the environment; the caller must pump the engine's events afterwards
        // for the switch to be carried out.
        vyr::hdri::IEnvManager *environments = manager->environmentManager();
        if (environments && environment)
            environments->setCurrentEnvironment(*environment);
        // A studio's image style stays otherwise: the switch back to no
        // studio applies none.
        if (vyrImageStyle::IImageStyleManager *styles = manager->imageStyleManager(); styles && style) {
            vyrImageStyle::KImageStyle *saved = styles->styleById(*style);
            if (saved && saved != styles->currentStyle())
                styles->switchToStyle(saved);
        }
        vyrScene_manager *scene = manager->sceneManager();
        if (!scene)
            return;
        // An empty list is passed on too, for a scene that had no model set active.
        scene->modelSetManager()->activateModelSets(modelSetsForIds(scene, modelSets));
        KCameraManager *cameras = scene->cameraManager();
        if (cameras && camera)
            if (KCameraNode *node = scene->cameraNode(*camera))
                cameras->setActiveCamera(node);
        // Last, because activating the camera above replaces the working view. Changes the user
        // had made to the view without saving them come back here, together with the modified
        // flag.
        if (ICameraModel *model = cameraModelOf(manager); model && view)
            model->setCameraData(*view, viewModified);
    }
};

// Words 0 and 1 of the settings record are the width and height. Without an API or a record the
// size is invalid, thumbnailSize turns that into an empty one, and the batch skips rendering.
QSize engineRenderSize(StudioManager *manager)
{
    vyrRT_api *api = manager->renderApi();
    vyrRT_settings record{};
    if (!api || !api->settings_get(kRenderResolutionSetting, &record))
        return {};
    return QSize(vyrRT_settings_words::get<int32_t>(record, 0), vyrRT_settings_words::get<int32_t>(record, 1));
}

// An environment is required in every case. The studio's own force flag then wins even if it has a
// camera; otherwise the studio must lack a camera and the user setting must be on.
bool takesEnvironmentThumbnail(const Studio &studio)
{
    if (!studio.hasEnvironment())
        return false;
    return studio.forceEnvironmentThumbnail() ||
           (!studio.hasCamera() && useEnvironmentThumbnailForStudiosWithoutCameras());
}

void storeEnvironmentThumbnail(StudioManager *manager, vyr::StudioId id)
{
    const StudioPtr studio = manager->studio(id);
    vyr::hdri::IEnvManager *environments = manager->environmentManager();
    vyr::hdri::KEnvironmentCtrl *environment =
        studio && environments ? environments->controller(vyr::EnvironmentId(studio->environment())) : nullptr;
    // No studio, no environment manager or no controller for the environment: the thumbnail stays
    // as it is.
    if (!environment)
        return;
    // Not painted yet: the studio keeps its old thumbnail for now.
    if (environment->image().isNull())
        environment->requestPainting();
    manager->thumbnailFromEnvironment(studio);
}

} // namespace

StudioThumbnailRequest::StudioThumbnailRequest(StudioManager *manager, std::unique_ptr<IStudioController> controller,
                                               bool useModelSets, std::vector<uint32_t> modelSets)
    : m_manager(manager), m_controller(std::move(controller)), m_useModelSets(useModelSets),
      m_modelSets(std::move(modelSets))
{
}

StudioThumbnailRequest::~StudioThumbnailRequest() = default;

bool StudioThumbnailRequest::prepare()
{
    const vyr::StudioId id = m_controller->studio()->id();
    // The studio's own sets are left out of the switch and the chosen ones activated after it. An
    // empty choice is still a choice and does not fall back to the studio's sets.
    if (m_useModelSets) {
        StudioExclusion exclusion;
        exclusion.parts = StudioHasModelSets;
        m_manager->activateStudio(id, exclusion);
        if (vyrScene_manager *scene = m_manager->sceneManager())
            scene->modelSetManager()->activateModelSets(modelSetsForIds(scene, m_modelSets));
    } else {
        m_manager->activateStudio(id, StudioExclusion());
    }
    // The switch must have reached the engine scene before the render.
    landEnvironmentSwitches(m_manager);
    // Needed besides the call above, which flushes nothing when no environment switch is pending
    // or there is no engine.
    if (vyrRT_api *api = m_manager->renderApi())
        api->events_flush(true);
    return true;
}

void StudioThumbnailRequest::finished(std::shared_ptr<ThumbnailImage> image)
{
    if (!image)
        return;
    const QImage picture = imageFromThumbnail(*image);
    if (picture.isNull()) {
        qWarning().noquote() << QStringLiteral("Studio thumbnail of %1 x %2 pixels with %3 bytes is not used")
                                    .arg(image->width)
                                    .arg(image->height)
                                    .arg(image->pixels.size());
        return;
    }
    // Kept before encoding, so pixmap() has the picture even if the PNG cannot be made and the
    // studio's thumbnail stays unchanged.
    m_pixmap = QPixmap::fromImage(picture);
    const std::string bytes = thumbnailBytes(m_pixmap);
    if (!bytes.empty())
        m_controller->setThumbnail(bytes, true);
}

void renderThumbnails(std::vector<vyr::StudioId> studioIds, StudioManager *manager, ThumbnailRenderOptions options)
{
    if (!manager)
        return;
    // The first local is destroyed last: the switch events stay suspended through the restore and
    // the final event delivery.
    const std::unique_ptr<SwitchEventSuspender> guard = manager->suspendSwitchEvents();
    SavedScene saved;
    saved.capture(manager);
    // Taken once before any switch, so all pictures of the batch share it. An engine size of 1920
    // x 1080 gives 256 x 144.
    const QSize size = thumbnailSize(engineRenderSize(manager));
    const int samples = KSettings(QString::fromLatin1(StudioManager::kSettingsGroup))
                            .value(QStringLiteral("thumbnail_render_samples"), kDefaultSamples)
                            .toInt();

    // Every switch below and the way back are one macro that is then
    // dropped: the history stays as the user left it.
    KUndoStack *undo = manager->undoStack();
    if (undo)
        undo->beginMacro(QStringLiteral("Render Thumbnails"));

    std::vector<std::unique_ptr<StudioThumbnailRequest>> requests;
    std::vector<vyr::StudioId> environmentIds;
    // Ids without a controller are dropped. With force set, no studio takes the environment's
    // image.
    for (vyr::StudioId id : studioIds) {
        std::unique_ptr<IStudioController> controller = manager->createController(id);
        if (!controller)
            continue;
        if (!options.force && takesEnvironmentThumbnail(*controller->studio())) {
            environmentIds.push_back(id);
            continue;
        }
        requests.push_back(std::make_unique<StudioThumbnailRequest>(manager, std::move(controller),
                                                                    options.useModelSets, options.modelSets));
    }
    // Kept outside the renderer check below, so these thumbnails are made even when nothing can be
    // rendered.
    for (vyr::StudioId id : environmentIds)
        storeEnvironmentThumbnail(manager, id);

    if (ThumbnailRenderer *renderer = manager->thumbnailRenderer(); renderer && !size.isEmpty()) {
        // The renderer gets plain pointers; the requests vector owns the objects and must stay
        // untouched until render returns.
        std::vector<ThumbnailRequest *> handed;
        for (const auto &request : requests)
            handed.push_back(request.get());
        renderer->render(size.width(), size.height(), samples, handed);
    }

    saved.restore(manager);
    // The restored environment is pumped through while the macro is still open, so that undo steps
    // this may cause are dropped as well.
    landEnvironmentSwitches(manager);
    if (undo)
        undo->discardMacro();
    // Frees the requests and their controllers before the views react to the events below.
    requests.clear();
    // The views hear of the switches back before the batch returns.
    QCoreApplication::sendPostedEvents(nullptr, KRTEngineEvent::eventType());
}

} // namespace studios
