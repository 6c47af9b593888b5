/*
 * Lays out a check box and a combo for each part a studio can store: camera, environment, image
 * style, model sets and multi-materials. refresh copies the active studio's record to the widgets
 * and runs on the manager's activated and updated signals. A click runs a toggle, which stores the
 * current scene state in the studio or clears it through a controller, then emits updated so that
 * refresh brings the widgets back in line with the record. A separate multi-material manager feeds
 * the tree and is rebuilt or released on the studio manager's signals.
 */
#include "kscene/studios/ui/studiocontrols.h"

#include <algorithm>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QTreeView>

#include "kscene/hdri/environment.h"
#include "kscene/hdri/ienvmanager.h"
#include "kscene/imagestyle/iimagestylemanager.h"
#include "kscene/imagestyle/kimagestyle.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/materialgraph/core/imaterialmanager.h"
#include "kscene/materialgraph/core/manager/imultimaterialmanager.h"
#include "kscene/scene/models/ksceneproxymodels.h"
#include "kscene/studios/combos/studiocombobox.h"
#include "kscene/studios/istudiocontroller.h"
#include "kscene/studios/modelsets/kmodelsetscenemodel.h"
#include "kscene/studios/studiomanager.h"

namespace studios {

namespace {

// The free camera is recognized by its node name alone, so this text must match that name exactly
// and is not translated.
constexpr const char *kFreeCamera = "Free Camera";

} // namespace

StudioControls::StudioControls(StudioManager *manager, KSceneModel *sceneModel) : m_manager(manager)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    auto box = [&](int row, const QString &text, const QString &tip) {
        auto *check = new QCheckBox(text, this);
        if (!tip.isEmpty())
            check->setToolTip(tip);
        grid->addWidget(check, row, 0);
        return check;
    };
    auto place = [&](int row, QWidget *combo) {
        // Gives the combo this widget as parent, and with it an owner.
        combo->setParent(this);
        grid->addWidget(combo, row, 1, 1, 2);
    };
    m_camera = box(0, tr("Camera"), tr("Enable Camera in Studio"));
    m_environment = box(1, tr("Environment"), tr("Enable Environment in Studio"));
    m_imageStyle = box(2, tr("Image Style"), QString());
    m_modelSets = box(3, tr("Model Sets"), tr("Enable Model Sets in Studio"));
    m_multiMaterials = box(4, tr("Multi-Materials"), tr("Enable Multi Materials in Studio"));
    m_cameraCombo = new CameraComboBox(manager, sceneModel);
    place(0, m_cameraCombo);
    m_environmentCombo = new EnvComboBox(manager->environmentManager(), manager);
    place(1, m_environmentCombo);
    m_imageStyleCombo = new ImageStyleComboBox(manager->imageStyleManager(), manager);
    place(2, m_imageStyleCombo);
    m_modelSetModel = std::make_unique<KModelSetSceneModel>(sceneModel->baseModel(), false);
    m_modelSetCombo = new ModelSetComboBox(manager, m_modelSetModel.get());
    place(3, m_modelSetCombo);
    m_multiMaterialCombo = new MultiMaterialComboBox(manager);
    place(4, m_multiMaterialCombo);
    grid->addItem(new QSpacerItem(1, 1, QSizePolicy::Ignored, QSizePolicy::Expanding), 5, 0);
    m_tree = new QTreeView(this);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setAlternatingRowColors(true);
    m_tree->setMinimumHeight(150);
    grid->addWidget(m_tree, 5, 1, 1, 2);
    grid->setRowStretch(5, 1);

    // QCheckBox emits clicked for the user's clicks but not for setChecked, so refresh can set the
    // boxes without starting a toggle.
    connect(m_camera, &QCheckBox::clicked, this, &StudioControls::toggleCamera);
    connect(m_environment, &QCheckBox::clicked, this, &StudioControls::toggleEnvironment);
    connect(m_imageStyle, &QCheckBox::clicked, this, &StudioControls::toggleImageStyle);
    connect(m_modelSets, &QCheckBox::clicked, this, &StudioControls::toggleModelSets);
    connect(m_multiMaterials, &QCheckBox::clicked, this, &StudioControls::toggleMultiMaterials);
    connect(manager, &IStudioManager::activated, this, &StudioControls::refresh);
    connect(manager, &IStudioManager::updated, this, &StudioControls::refresh);
    if (vyrScene_manager *scene = manager->sceneManager())
        if (KCameraManager *cameras = scene->cameraManager())
            connect(cameras, &KCameraManager::activeCameraChanged, this, [this](KCameraNode *camera) {
                // Without an active studio refresh has disabled the box, and a camera change must
                // not enable it again.
                if (m_manager->busy() || m_manager->activeStudioId() == -1)
                    return;
                // The same test as in currentCamera: with no camera, or with the free one, there
                // is nothing to store.
                m_camera->setEnabled(camera && camera->name() != QLatin1String(kFreeCamera));
            });
    connect(manager, &StudioManager::materialManagerUpdated, this, &StudioControls::rebuildMultiMaterialManager);
    connect(manager, &StudioManager::exited, this, &StudioControls::releaseMultiMaterialManager);
    connect(m_multiMaterialCombo, &MultiMaterialComboBox::multiMaterialSelected, this, [this](vyr::MaterialId id) {
        if (m_multiMaterialManager)
            m_multiMaterialManager->setMaterial(id);
    });
    // The signals report later changes, so the state that exists at construction is read once by
    // hand.
    refresh();
    rebuildMultiMaterialManager();
}

// The model-set combo's view holds its model: the combo goes first.
StudioControls::~StudioControls()
{
    releaseMultiMaterialManager();
    // Members are destroyed before the QWidget base deletes its children, so without this line the
    // model would be freed while the combo still exists.
    delete m_modelSetCombo;
}

void StudioControls::rebuildMultiMaterialManager()
{
    // The old manager is released first, which detaches the tree before it gets the new model.
    releaseMultiMaterialManager();
    vyrMaterialGraph::IMaterialManager *materials = m_manager->materialManager();
    QObject *made = materials ? materials->createMultiMaterialManager(this) : nullptr;
    // The cast gives null both for a null object and for one of another type. In the second case
    // the object is of no use and is deleted; in the first the delete does nothing.
    m_multiMaterialManager = qobject_cast<vyrMaterialGraph::IMultiMaterialManager *>(made);
    if (!m_multiMaterialManager) {
        delete made;
        return;
    }
    m_multiMaterialManager->setPassiveSelection(true);
    m_tree->setModel(m_multiMaterialManager->itemModel());
    // Must follow setModel, which installs a selection model of its own; a view accepts just a
    // selection model that works on its current model.
    m_tree->setSelectionModel(m_multiMaterialManager->selectionModel());
    connect(m_multiMaterialManager, &vyrMaterialGraph::IMultiMaterialManager::subMaterialActivated, this,
            &StudioControls::chooseSubMaterial);
}

void StudioControls::releaseMultiMaterialManager()
{
    // Makes the call harmless when no manager exists, so a rebuild, the exited signal and the
    // destructor can each make it without checking.
    if (!m_multiMaterialManager)
        return;
    // The tree lets go of the item model before the manager that supplied it is deleted.
    m_tree->setModel(nullptr);
    delete m_multiMaterialManager.data();
}

void StudioControls::chooseSubMaterial(vyr::MaterialId parent, vyr::MaterialId sub)
{
    const StudioPtr studio = m_manager->studio(m_manager->activeStudioId());
    // A choice is recorded only while the active studio stores multi-materials; otherwise
    // activating a sub-material leaves the studio as it is.
    if (!studio || !studio->hasMultiMaterials())
        return;
    if (std::unique_ptr<IStudioController> controller = m_manager->createController(studio->id()))
        controller->setMultiMaterial(multiMaterialChoice(uint32_t(parent.value), uint32_t(sub.value)));
}

// The value -1 covers each case without a camera to store: no scene, no camera manager, no active
// camera, or the free camera. refresh uses it to enable the box, and toggleCamera to decide
// between storing and clearing.
int32_t StudioControls::currentCamera() const
{
    vyrScene_manager *scene = m_manager->sceneManager();
    KCameraManager *cameras = scene ? scene->cameraManager() : nullptr;
    KCameraNode *camera = cameras ? cameras->activeCamera() : nullptr;
    if (!camera || camera->name() == QLatin1String(kFreeCamera))
        return -1;
    return camera->objectId().value;
}

void StudioControls::refresh()
{
    QCheckBox *boxes[] = {m_camera, m_environment, m_imageStyle, m_modelSets, m_multiMaterials};
    const StudioPtr studio = m_manager->studio(m_manager->activeStudioId());
    // An active id without a record becomes -1 as well, so it takes the same disabled branch as
    // having no active studio.
    const vyr::StudioId id = studio ? m_manager->activeStudioId() : -1;
    StudioComboBox *combos[] = {m_cameraCombo, m_environmentCombo, m_imageStyleCombo, m_modelSetCombo,
                                m_multiMaterialCombo};
    if (id == -1) {
        for (QCheckBox *box : boxes) {
            box->setChecked(false);
            box->setEnabled(false);
        }
        for (StudioComboBox *combo : combos)
            combo->setDisplayMode(0, -1);
        m_tree->hide();
        return;
    }
    // This array and combos list the parts in the same order, which the loop relies on; another
    // part needs an entry at the same place in both and a higher bound.
    const bool stored[] = {studio->hasCamera(), studio->hasEnvironment(), studio->hasImageStyle(),
                           studio->hasModelSets(), studio->hasMultiMaterials()};
    // The combos get mode 2 for a stored part and 1 for one that is not stored, while 0 goes with
    // having no studio. For a studio that stores just a camera, the camera combo gets 2 and the
    // other four get 1. The toggles use the same numbers.
    for (int i = 0; i < 5; ++i)
        combos[i]->setDisplayMode(stored[i] ? 2 : 1, id);
    // With a studio active, the camera box is the only one that can be disabled, namely when
    // currentCamera finds nothing to store.
    m_camera->setEnabled(currentCamera() != -1);
    for (QCheckBox *box : boxes)
        if (box != m_camera)
            box->setEnabled(true);
    m_camera->setChecked(studio->hasCamera());
    m_environment->setChecked(studio->hasEnvironment());
    m_imageStyle->setChecked(studio->hasImageStyle());
    m_modelSets->setChecked(studio->hasModelSets());
    m_multiMaterials->setChecked(studio->hasMultiMaterials());
    m_tree->setVisible(studio->hasMultiMaterials());
}

// Each toggle reads the stored part from the record, not from the box,
// whose state the click has already changed.
void StudioControls::toggleCamera()
{
    const vyr::StudioId id = m_manager->activeStudioId();
    std::unique_ptr<IStudioController> controller = m_manager->createController(id);
    if (!controller)
        return;
    if (controller->studio()->hasCamera()) {
        m_cameraCombo->setDisplayMode(1, id);
        controller->clearCamera();
    } else if (!m_manager->busy()) {
        const int32_t camera = currentCamera();
        // The click has ticked the box although there is no camera to store, so the part is left
        // cleared and the box is unticked again.
        if (camera == -1) {
            m_cameraCombo->setDisplayMode(1, id);
            controller->clearCamera();
            m_camera->setChecked(false);
        } else {
            // The combo is not switched here; refresh gives it mode 2 once the signal below
            // reports the stored camera.
            controller->setCamera(camera);
        }
    }
    // Emitted on the manager, so that this widget's refresh and the studio model both read the
    // studio again. If the manager was busy and nothing was stored, this is also what unticks the
    // box after the click.
    emit m_manager->updated(id);
}

// Without a current environment there is nothing to capture: the box stays
// unticked and the studio as it was.
void StudioControls::toggleEnvironment()
{
    const vyr::StudioId id = m_manager->activeStudioId();
    std::unique_ptr<IStudioController> controller = m_manager->createController(id);
    if (!controller)
        return;
    if (controller->studio()->hasEnvironment()) {
        m_environmentCombo->setDisplayMode(1, id);
        controller->clearEnvironment();
    } else if (!m_manager->busy()) {
        vyr::hdri::IEnvManager *environments = m_manager->environmentManager();
        const vyr::hdri::EnvironmentPtr current = environments ? environments->currentEnvironment() : nullptr;
        if (!current) {
            // The return skips the updated signal, so refresh does not run and the click's tick
            // has to be taken back by hand.
            m_environment->setChecked(false);
            return;
        }
        m_environment->setChecked(true);
        m_environment->setEnabled(true);
        // The studio is given the environment's id, not the environment itself.
        controller->setEnvironment(current->id().value);
        m_environmentCombo->setDisplayMode(2, id);
    }
    emit m_manager->updated(id);
}

// Follows the steps of toggleEnvironment with the current image style: a stored style is cleared,
// otherwise the id of the current one is stored.
void StudioControls::toggleImageStyle()
{
    const vyr::StudioId id = m_manager->activeStudioId();
    std::unique_ptr<IStudioController> controller = m_manager->createController(id);
    if (!controller)
        return;
    if (controller->studio()->hasImageStyle()) {
        m_imageStyleCombo->setDisplayMode(1, id);
        controller->clearImageStyle();
    } else if (!m_manager->busy()) {
        vyrImageStyle::IImageStyleManager *styles = m_manager->imageStyleManager();
        const vyrImageStyle::KImageStyle *current = styles ? styles->currentStyle() : nullptr;
        if (!current) {
            // As in toggleEnvironment, leaving without the updated signal means that the box must
            // be unticked here.
            m_imageStyle->setChecked(false);
            return;
        }
        m_imageStyle->setChecked(true);
        m_imageStyle->setEnabled(true);
        controller->setImageStyle(current->id().value);
        m_imageStyleCombo->setDisplayMode(2, id);
    }
    emit m_manager->updated(id);
}

void StudioControls::toggleModelSets()
{
    const vyr::StudioId id = m_manager->activeStudioId();
    std::unique_ptr<IStudioController> controller = m_manager->createController(id);
    if (!controller)
        return;
    if (controller->studio()->hasModelSets()) {
        m_modelSetCombo->setDisplayMode(1, id);
        controller->clearModelSets();
    } else if (!m_manager->busy()) {
        // An empty list is not refused, unlike a missing environment or style: with no active
        // model set, or no scene, the studio is given an empty list.
        std::vector<uint32_t> ids;
        vyrScene_manager *scene = m_manager->sceneManager();
        if (KModelSetManager *sets = scene ? scene->modelSetManager() : nullptr)
            for (KModelSetNode *set : sets->activeModelSets())
                ids.push_back(uint32_t(set->objectId().value));
        m_modelSets->setChecked(true);
        m_modelSets->setEnabled(true);
        m_modelSetCombo->setDisplayMode(2, id);
        controller->setModelSets(ids);
    }
    emit m_manager->updated(id);
}

void StudioControls::toggleMultiMaterials()
{
    const vyr::StudioId id = m_manager->activeStudioId();
    std::unique_ptr<IStudioController> controller = m_manager->createController(id);
    if (!controller)
        return;
    if (controller->studio()->hasMultiMaterials()) {
        m_multiMaterialCombo->setDisplayMode(1, id);
        controller->clearMultiMaterials();
        m_tree->hide();
    } else {
        std::vector<MultiMaterialChoice> choices = m_manager->currentMultiMaterialChoices();
        // Tested before busy is asked, so having no choices unticks the box and ends the toggle
        // even while the manager is busy.
        if (choices.empty()) {
            m_multiMaterials->setChecked(false);
            return;
        }
        if (!m_manager->busy()) {
            // Orders the choices by parent material and then by sub-material, so the stored order
            // does not depend on how the manager listed them: (2,1), (1,5), (1,3) becomes (1,3),
            // (1,5), (2,1).
            std::sort(choices.begin(), choices.end(), [](MultiMaterialChoice a, MultiMaterialChoice b) {
                return std::make_pair(parentMaterial(a), subMaterial(a)) < std::make_pair(parentMaterial(b), subMaterial(b));
            });
            m_multiMaterials->setChecked(true);
            m_multiMaterials->setEnabled(true);
            // Shows the tree at once; refresh later derives the same visibility from the record.
            m_tree->show();
            m_multiMaterialCombo->setDisplayMode(2, id);
            controller->setMultiMaterials(choices);
        }
    }
    // Also reached when choices exist but the manager is busy: nothing has been stored then, and
    // refresh sets the box back to the record.
    emit m_manager->updated(id);
}

} // namespace studios
