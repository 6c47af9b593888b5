/*
 * Shows the parts of a studio in combo boxes and sends the user's choices on. A choice arrives as
 * currentIndexChanged, or as a view click for model sets. By m_displayMode it then goes to the
 * scene's own managers or to a controller of the active studio, while the multi-material combo
 * only emits a signal. In the other direction, manager signals and setDisplayMode move the
 * selection to what the scene or the studio holds. The camera, environment and image style combos
 * do this under a QSignalBlocker, so that showing a value is not taken for a choice.
 */
#include "kscene/studios/combos/studiocombobox.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QSignalBlocker>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QStylePainter>

#include "kscene/camera/kcameracommandcontroller.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/editor/models/environmentlistmodel.h"
#include "kscene/hdri/ienvmanager.h"
#include "kscene/imagestyle/iimagestylemanager.h"
#include "kscene/imagestyle/kimagestyle.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/scene/models/kprojectmaterialmodel.h"
#include "kscene/scene/models/ksceneproxymodels.h"
#include "kscene/scene/models/kscenetreemodel.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/studios/istudiocontroller.h"
#include "kscene/studios/modelsets/kmodelsetscenemodel.h"
#include "kscene/studios/studiomanager.h"

namespace studios {

namespace {

// The controller of the active studio, none without one.
std::unique_ptr<IStudioController> activeController(StudioManager *manager)
{
    // The caller owns the handle, and the combos create one per write and drop it again. The
    // result can be null, so it is tested before each use.
    return manager ? manager->createController(manager->activeStudioId()) : nullptr;
}

// Mode 1 counts as well: a choice made while the studio does not store the part still goes into
// the studio and not into the scene.
bool writesStudio(int mode) { return mode == 1 || mode == 2; }

} // namespace

// The number is appended after the lookup, so translators see only "Model Sets" and the count
// needs no entry of its own. Three sets give "Model Sets (3)", none gives "Model Sets (0)".
QString modelSetCountText(const char *context, int count)
{
    return QCoreApplication::translate(context, "Model Sets") + QStringLiteral(" (%1)").arg(count);
}

// ---- line edit and common base

void KComboLineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    emit clicked();
    QLineEdit::mouseReleaseEvent(event);
}

StudioComboBox::StudioComboBox(bool hasLineEdit) : KComboBox(nullptr), m_hasLineEdit(hasLineEdit)
{
    // elapsed() is only meaningful on a started timer, so it runs from construction. Clicks in the
    // first 100 ms are therefore ignored too.
    m_popupTimer.start();
    setInsertPolicy(QComboBox::NoInsert);
    if (!hasLineEdit)
        return;
    auto *edit = new KComboLineEdit(this);
    edit->setContentsMargins(0, 0, 0, 0);
    // The edit only displays text; what it shows is set by updateText().
    edit->setReadOnly(true);
    setLineEdit(edit);
    // Typing in the line edit must never reach the combo.
    disconnect(edit, nullptr, this, nullptr);
    setStyleSheet(QStringLiteral("QComboBox {padding-left: 4px; }"));
    // Must follow the disconnect above, which removes every connection from the edit to this combo
    // and would take this one with it.
    connect(edit, &KComboLineEdit::clicked, this, &StudioComboBox::lineEditClicked);
}

void StudioComboBox::lineEditClicked()
{
    // Pressing the mouse outside an open popup closes it, and the release may then land on this
    // edit. Without the delay that same click would open the popup again: a release 40 ms after
    // hiding is ignored, one after 300 ms opens it.
    if (!m_popupOpen && m_popupTimer.elapsed() > kReopenDelayMs)
        showPopup();
}

// The base needs only the mode. The camera, environment and image style overrides call this first
// and then use the studio id to find the item to show.
void StudioComboBox::setDisplayMode(int mode, vyr::StudioId)
{
    m_displayMode = mode;
    updateText();
}

// Without a current item the index is -1 and the text is empty.
QString StudioComboBox::displayText() const { return itemText(currentIndex()); }

void StudioComboBox::updateText()
{
    if (!m_hasLineEdit || !lineEdit())
        return;
    lineEdit()->setText(m_displayMode == 1 ? QStringLiteral("-") : displayText());
}

void StudioComboBox::showPopup()
{
    // Set before the base call, so that a click handled while the popup is still opening already
    // sees it as open.
    m_popupOpen = true;
    KComboBox::showPopup();
}

void StudioComboBox::hidePopup()
{
    // Restarted before the flag is cleared, so a click is held off first by the flag and then by
    // the delay, with no gap between them.
    m_popupTimer.restart();
    KComboBox::hidePopup();
    m_popupOpen = false;
}

// ---- proxies

QVariant RemoveIconProxyModel::data(const QModelIndex &index, int role) const
{
    return role == Qt::DecorationRole ? QVariant() : QSortFilterProxyModel::data(index, role);
}

// Outside mode 2 every row is refused and the list is empty. Setting the mode only stores it, so
// the filter has to be invalidated afterwards for the rows to change.
bool StudioModelFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    return m_displayMode == 2 && KMaterialModelFilter::filterAcceptsRow(sourceRow, sourceParent);
}

// ---- camera

CameraComboBox::CameraComboBox(StudioManager *manager, KSceneModel *sceneModel)
    : StudioComboBox(false), m_manager(manager), m_cameraModel(new KCameraModel(sceneModel->baseModel()))
{
    m_cameraModel->setParent(this);
    m_cameraModel->setShowIcons(false);
    setModel(m_cameraModel);
    // Queued, so the handler runs from the event loop after the directly connected slots, the
    // combo's own among them, have dealt with the reset.
    connect(m_cameraModel, &QAbstractItemModel::modelReset, this, &CameraComboBox::onModelReset, Qt::QueuedConnection);
    setRootModelIndex(m_cameraModel->camerasRootIndex());
    vyrScene_manager *scene = manager->sceneManager();
    // While this is set, a model reset restores the root index but does not select a camera.
    // clearScene sets it and sceneRebuilt clears it.
    m_sceneMissing = !scene || !scene->root();
    if (scene) {
        connect(scene, &vyrScene_manager::sceneRebuilt, this, [this] {
            m_sceneMissing = false;
            selectActiveCamera();
        });
        connect(scene, &vyrScene_manager::clearScene, this, [this] { m_sceneMissing = true; });
        if (KCameraManager *cameras = scene->cameraManager())
            connect(cameras, &KCameraManager::activeCameraChanged, this, &CameraComboBox::select);
    }
    // Connected after setModel, which can change the current index by itself; choose would
    // otherwise take that for a choice of the user.
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CameraComboBox::choose);
    selectActiveCamera();
}

CameraComboBox::~CameraComboBox() = default;

// Without a scene or camera manager the selection stays as it is; select ignores a null camera.
void CameraComboBox::selectActiveCamera()
{
    vyrScene_manager *scene = m_manager->sceneManager();
    if (KCameraManager *cameras = scene ? scene->cameraManager() : nullptr)
        select(cameras->activeCamera());
}

void CameraComboBox::show(KCameraNode *camera)
{
    const QModelIndex index = m_cameraModel->indexForNode(camera);
    if (!index.isValid())
        return;
    setCurrentIndex(index.row());
    // choose finds its rows through the view's current index, so that index has to rest on a
    // camera row. If it were invalid, the next choice would be dropped.
    view()->setCurrentIndex(index);
}

void CameraComboBox::select(KCameraNode *camera)
{
    if (!camera)
        return;
    {
        // Keeps choose from activating the camera that is only being shown. The blocker silences
        // every signal of this combo, so its scope has to end before cameraChanged is emitted
        // below.
        const QSignalBlocker blocker(this);
        show(camera);
    }
    emit cameraChanged(camera->isFreeCamera() ? vyr::GroupItemId(-1) : vyr::GroupItemId(camera->objectId().value));
}

void CameraComboBox::onModelReset()
{
    // A reset invalidates the stored root index, so it is fetched again before a camera is looked
    // up.
    setRootModelIndex(m_cameraModel->camerasRootIndex());
    if (!m_sceneMissing)
        selectActiveCamera();
}

void CameraComboBox::choose(int row)
{
    // The signal delivers a bare row without a parent. The view's current index supplies the
    // parent: if it stands on the first camera and row is 2, the sibling is the third camera under
    // the same root.
    const QModelIndex current = view()->currentIndex();
    if (!current.isValid())
        return;
    const QModelIndex chosen = current.sibling(row, current.column());
    if (!chosen.isValid())
        return;
    // Keeps the view in step, so that the next choice again starts from a valid row.
    view()->setCurrentIndex(chosen);
    KNode *node = m_cameraModel->nodeForIndex(chosen);
    auto *camera = dynamic_cast<KCameraNode *>(node);
    if (!camera)
        return;
    const bool free = camera->isFreeCamera();
    KCameraCommandController *commands = m_manager->cameraCommandController();
    if (m_displayMode == 0) {
        if (commands)
            commands->setActiveCamera(camera, m_manager->sceneManager());
        return;
    }
    if (!writesStudio(m_displayMode))
        return;
    // The free camera is stored as -1 rather than by its object id.
    if (auto controller = activeController(m_manager))
        controller->setCamera(free ? -1 : camera->objectId().value);
    // The studio only receives -1 for the free camera, so the node itself is made active here as
    // well. For other cameras the write to the studio is all that is done.
    if (free && commands)
        commands->setActiveCamera(camera, m_manager->sceneManager());
}

void CameraComboBox::setDisplayMode(int mode, vyr::StudioId studio)
{
    StudioComboBox::setDisplayMode(mode, studio);
    // Covers the rest of the method, as show() would otherwise trigger choose and write the
    // displayed camera back.
    const QSignalBlocker blocker(this);
    vyrScene_manager *scene = m_manager->sceneManager();
    if (!scene)
        return;
    if (mode == 0) {
        if (KCameraManager *cameras = scene->cameraManager())
            if (KCameraNode *active = cameras->activeCamera())
                show(active);
    } else if (writesStudio(mode)) {
        // Read in modes 1 and 2 alike. If the studio or its camera node is not found, the combo
        // keeps its present row.
        const StudioPtr record = m_manager->studio(studio);
        if (KCameraNode *node = record ? scene->cameraNode(vyr::ObjectId(record->camera())) : nullptr)
            show(node);
    }
}

// ---- environment

EnvComboBox::EnvComboBox(vyr::hdri::IEnvManager *environments, StudioManager *manager)
    : StudioComboBox(false), m_environments(environments), m_manager(manager)
{
    auto *proxy = new RemoveIconProxyModel(this);
    // Without an environment manager the proxy has no source and the combo stays empty.
    proxy->setSourceModel(environments ? environments->model() : nullptr);
    setModel(proxy);
    if (environments)
        connect(environments, &vyr::hdri::IEnvManager::environmentChanged, this,
                [this](vyr::EnvironmentId id) { showEnvironment(id.value); });
    // Connected last, because setModel can select a first row by itself, which choose would hand
    // to the manager as a new environment.
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &EnvComboBox::choose);
}

void EnvComboBox::showEnvironment(int32_t id)
{
    if (!m_environments)
        return;
    const QSignalBlocker blocker(this);
    // The manager's row is used directly as the proxy's row. That holds as long as the proxy
    // neither sorts nor filters. An invalid index has row -1, which clears the selection.
    setCurrentIndex(m_environments->indexOf(vyr::EnvironmentId(id)).row());
}

void EnvComboBox::choose(int row)
{
    if (row < 0 || !m_environments)
        return;
    const QVariant data = itemData(row, vyr::hdri::EnvironmentListModel::IdRole);
    // An item whose data is no environment id yields a default-constructed id, which is passed on
    // like any other.
    const vyr::EnvironmentId id =
        data.canConvert<vyr::EnvironmentId>() ? data.value<vyr::EnvironmentId>() : vyr::EnvironmentId();
    if (m_displayMode == 0)
        m_environments->setCurrentEnvironment(id);
    else if (writesStudio(m_displayMode))
        if (auto controller = activeController(m_manager))
            controller->setEnvironment(id.value);
}

void EnvComboBox::setDisplayMode(int mode, vyr::StudioId studio)
{
    StudioComboBox::setDisplayMode(mode, studio);
    if (!m_environments)
        return;
    // Mode 1 has no branch: the studio stores no environment, so the row last shown stays.
    if (mode == 0) {
        if (const auto current = m_environments->currentEnvironment())
            showEnvironment(current->id().value);
    } else if (mode == 2) {
        if (const StudioPtr record = m_manager->studio(studio))
            showEnvironment(record->environment());
    }
}

// ---- image style

ImageStyleComboBox::ImageStyleComboBox(vyrImageStyle::IImageStyleManager *styles, StudioManager *manager)
    : StudioComboBox(false), m_styles(styles), m_manager(manager)
{
    // Without a style manager the combo keeps its own empty model, and choose returns at once.
    if (styles) {
        setModel(styles->model());
        connect(styles, &vyrImageStyle::IImageStyleManager::currentStyleChanged, this,
                &ImageStyleComboBox::showCurrentStyle);
    }
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ImageStyleComboBox::choose);
}

void ImageStyleComboBox::showCurrentStyle()
{
    if (!m_styles || !m_styles->currentStyle())
        return;
    const QSignalBlocker blocker(this);
    setCurrentIndex(m_styles->indexOf(m_styles->currentStyle()).row());
}

void ImageStyleComboBox::choose(int row)
{
    // With a single style a change to row 0 does nothing. Qt selects the first row inserted into
    // an empty combo by itself, and this keeps that from counting as a choice.
    if (row < 0 || count() == 1 || !m_styles)
        return;
    vyrImageStyle::KImageStyle *style = m_styles->styleAt(model()->index(row, 0));
    if (!style)
        return;
    if (m_displayMode == 0)
        m_styles->switchToStyle(style);
    else if (writesStudio(m_displayMode))
        if (auto controller = activeController(m_manager))
            controller->setImageStyle(style->id().value);
}

void ImageStyleComboBox::setDisplayMode(int mode, vyr::StudioId studio)
{
    StudioComboBox::setDisplayMode(mode, studio);
    if (!m_styles)
        return;
    if (mode == 0) {
        showCurrentStyle();
    } else if (mode == 2) {
        const StudioPtr record = m_manager->studio(studio);
        // Needed here because this branch sets the index itself instead of going through
        // showCurrentStyle, which has its own blocker.
        const QSignalBlocker blocker(this);
        setCurrentIndex(
            m_styles->indexOf(record ? m_styles->styleById(vyr::ImageStyleId(record->imageStyle())) : nullptr).row());
    }
}

void ImageStyleComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Has to come after initStyleOption, which fills in the current item's icon. Only the closed
    // combo is painted here, so the popup list is unaffected.
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// ---- model sets

ModelSetComboBox::ModelSetComboBox(StudioManager *manager, KModelSetSceneModel *model)
    : StudioComboBox(true), m_manager(manager), m_model(model)
{
    setModel(model);
    setRootModelIndex(model->modelSetsRootIndex());
    // A reset invalidates the root index, and without a new one the combo would no longer list the
    // rows under "Model Sets".
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        setRootModelIndex(m_model->modelSetsRootIndex());
        updateText();
    });
    if (vyrScene_manager *scene = manager->sceneManager()) {
        // The text depends on the scene's active sets and not on the current index, so it has to
        // be refreshed when the scene reports a change.
        connect(scene, &vyrScene_manager::modelSetUpdated, this, [this] { updateText(); });
        connect(scene, &vyrScene_manager::modelSetsActivated, this, [this] { updateText(); });
    }
    connect(view(), &QAbstractItemView::doubleClicked, this, &ModelSetComboBox::doubleClickedSet);
    connect(view(), &QAbstractItemView::clicked, this, &ModelSetComboBox::clickedSet);
    // Called from this constructor body, the virtual displayText already resolves to this class;
    // from the base constructor it would not.
    updateText();
}

QString ModelSetComboBox::displayText() const
{
    vyrScene_manager *scene = m_manager->sceneManager();
    // No scene counts as no active set, which gives "Model Sets (0)".
    const std::vector<KModelSetNode *> active =
        scene ? scene->modelSetManager()->activeModelSets() : std::vector<KModelSetNode *>();
    if (active.size() == 1)
        return active.front()->name();
    return modelSetCountText("studios::ModelSetComboBox", int(active.size()));
}

// Makes the set the only active one, whereas a single click adds or removes it.
void ModelSetComboBox::doubleClickedSet(const QModelIndex &index)
{
    if (KModelSetNode *set = m_model->modelSetForIndex(index))
        apply({set});
}

void ModelSetComboBox::clickedSet(const QModelIndex &index)
{
    KModelSetNode *set = m_model->modelSetForIndex(index);
    vyrScene_manager *scene = m_manager->sceneManager();
    if (!set || !scene)
        return;
    // A local copy is toggled, starting from the scene's active sets in every mode. With A and B
    // active, a click on B gives A alone and a click on C gives A, B and C.
    std::vector<KModelSetNode *> sets = scene->modelSetManager()->activeModelSets();
    if (set->isActive())
        sets.erase(std::remove(sets.begin(), sets.end(), set), sets.end());
    else
        sets.push_back(set);
    apply(sets);
}

void ModelSetComboBox::apply(const std::vector<KModelSetNode *> &sets)
{
    // The last set cannot be switched off: if only A is active, clicking it leaves an empty list
    // and nothing changes.
    if (sets.empty())
        return;
    if (m_displayMode == 0) {
        if (vyrScene_manager *scene = m_manager->sceneManager())
            scene->modelSetManager()->activateModelSets(sets);
    } else if (writesStudio(m_displayMode)) {
        std::vector<uint32_t> ids;
        for (KModelSetNode *set : sets)
            ids.push_back(uint32_t(set->objectId().value));
        if (auto controller = activeController(m_manager))
            controller->setModelSets(ids);
    }
}

// Model sets are chosen by clicks in the view, so the wheel must not move the current index.
// Accepting the event also keeps it from reaching the parent widget.
void ModelSetComboBox::wheelEvent(QWheelEvent *event) { event->accept(); }

// ---- multi-materials

MultiMaterialComboBox::MultiMaterialComboBox(StudioManager *manager) : StudioComboBox(false), m_manager(manager)
{
    // With another kind of model the cast gives null, m_filter stays null and the combo lists
    // nothing.
    if (auto *materials = qobject_cast<KProjectMaterialModel *>(manager->materialModel())) {
        m_filter = new StudioModelFilter(materials);
        m_filter->setParent(this);
        m_filter->setMode(KMaterialModelFilter::VisibleMultiMaterials);
        setModel(m_filter);
    }
    // Clearing the selection emits too: row -1 has no data, so the id sent is built from 0.
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int row) { emit multiMaterialSelected(vyr::MaterialId(itemData(row, kMaterialIdRole).toInt())); });
}

int MultiMaterialComboBox::currentMaterialId() const { return currentData(kMaterialIdRole).toInt(); }

void MultiMaterialComboBox::setDisplayMode(int mode, vyr::StudioId studio)
{
    if (m_filter) {
        // The mode has to be stored before invalidate, which runs the filter again, and both come
        // before the index is chosen from the new rows.
        m_filter->setDisplayMode(mode);
        m_filter->invalidate();
    }
    StudioComboBox::setDisplayMode(mode, studio);
    if (mode == 2) {
        // A selection that is already there is kept; only an empty one moves to the first row.
        if (currentIndex() < 0 && count() > 0)
            setCurrentIndex(0);
    } else {
        setCurrentIndex(-1);
    }
}

} // namespace studios
