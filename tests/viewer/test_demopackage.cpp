// The demo package the build makes: laid out as packages are (settings
// entry first, the scene at the top level), it opens through the package
// loader, carries its model sets, its configurator and its painted studio, and the frames
// that reach the frame handler show a lit product, not a flat field.
#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <QtWidgets/QAction>
#include <QtWidgets/QActionGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QToolButton>

#include "kscene/camera/kcameracontext.h"
#include "kscene/configurator/configuratormodel.h"
#include "kscene/configurator/materialgroup.h"
#include "kscene/configurator/products.h"
#include "kscene/scene/models/ksceneproxymodels.h"
#include "kscene/studios/combos/studiocombobox.h"
#include "kscene/studios/studiomanager.h"
#include "kscene/studios/ui/studiocontrols.h"
#include "kscene/hdri/environment.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/hdri/files/environmentmodule.h"
#include "kscene/hdri/map.h"
#include "kscene/metadata/kmetadatareport.h"
#include "kscene/realtime/kframehandler.h"
#include "kscene/realtime/kresolutioncontext.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/nodes/knode.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "support/imagecompare.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/document/packageopen.h"
#include "viewer/package/bundleloader.h"
#include "viewer/document/kengine.h"
#include "viewer/package/packagesettings.h"
#include "viewer/document/viewerscene.h"
#include "viewer/package/zip.h"
#include "viewer/windows/presentation/kcontainerwidget.h"
#include "viewer/windows/presentation/kgrouplistwidget.h"
#include "viewer/windows/presentation/ktouchpresentationwidget.h"
#include "vyrcore/ksettings.h"
#include "vyrcore/kundostack.h"
#include "vyrrender/core/vyrrender.h"

namespace {

int countParts(const KNode *node)
{
    int parts = node->isPart() ? 1 : 0;
    for (const KNode *child : node->children())
        parts += countParts(child);
    return parts;
}

struct Pixel {
    float r, g, b;
    float luma() const { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }
};

class DemoPackage : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        KSettings::setFilePath(QString::fromStdString(m_dir.file("settings.ini")));
    }
    void TearDown() override { KSettings::setFilePath(QString()); }

    static QString package() { return QStringLiteral(VYR_DEMO_PACKAGE); }

    testsupport::TempDir m_dir;
};

} // namespace

TEST_F(DemoPackage, IsLaidOutAsAPackage)
{
    Zip zip(package());
    const QList<QuaZipFileInfo64> entries = zip.entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].name, viewer::kPackageSettingsFileName);
    EXPECT_EQ(entries[1].name, QFileInfo(package()).completeBaseName() + QStringLiteral(".qsn"));
    EXPECT_FALSE(zip.isEncrypted());
}

TEST_F(DemoPackage, OpensAndShowsTheLitProduct)
{
    viewer::Scene scene;
    viewer::BundleLoader loader;
    loader.setFilePath(package());
    const viewer::PackageOpenResult result = viewer::loadPackage(loader, scene);
    ASSERT_TRUE(result.ok) << result.text.toStdString();
    EXPECT_TRUE(scene.packageSettings()->useLogo);
    EXPECT_FALSE(scene.packageSettings()->useWatermark);
    // The scene's thumbnail line gives its recent entry a picture of the lamp.
    const QVariantMap recent =
        KSettings(QStringLiteral("misc")).value(QStringLiteral("recent_files")).toList().value(0).toMap();
    QImage thumbnail;
    ASSERT_TRUE(thumbnail.loadFromData(QByteArray::fromBase64(recent.value(QStringLiteral("pixmap")).toByteArray()), "PNG"));
    EXPECT_GT(testsupport::greySpread(thumbnail), 8.0);

    // Several parts; the body and two shades, the linen cone showing.
    vyrScene_manager *nodes = scene.sceneManager();
    ASSERT_NE(nodes->root(), nullptr);
    EXPECT_GE(countParts(nodes->root()), 6);
    EXPECT_EQ(nodes->modelSetManager()->modelSetNames(), QStringList({"Linen cone", "Red dome", "Lamp body"}));
    const std::vector<KModelSetNode *> active = nodes->modelSetManager()->activeModelSets();
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active.front()->name(), QStringLiteral("Linen cone"));
    EXPECT_EQ(active.back()->name(), QStringLiteral("Lamp body"));

    // The configurator: the lamp, its shades, and the finishes they offer.
    std::shared_ptr<Configurator::Model> configurator = scene.configurator();
    ASSERT_EQ(configurator->root()->products().size(), 1);
    Configurator::Product *lamp = configurator->root()->products().first();
    EXPECT_EQ(lamp->name(), QStringLiteral("Table lamp"));
    ASSERT_EQ(lamp->allMaterialGroups().size(), 1);
    EXPECT_EQ(lamp->allMaterialGroups().first()->name(), QStringLiteral("Metal finish"));
    EXPECT_EQ(lamp->allMaterialGroups().first()->childCount(), 3);
    ASSERT_EQ(lamp->allComponentGroups().size(), 1);
    const QList<Configurator::ProductOption *> shades = lamp->allComponentGroups().first()->options();
    ASSERT_EQ(shades.size(), 2);
    EXPECT_TRUE(shades[0]->checked());
    ASSERT_EQ(shades[0]->allMaterialGroups().size(), 1);
    EXPECT_EQ(shades[0]->allMaterialGroups().first()->name(), QStringLiteral("Cone shade"));

    // The studio is the painted environment, the current one.
    auto environments = std::dynamic_pointer_cast<vyr::EnvironmentModule>(
        scene.engine()->findModule(vyr::EnvironmentModule::kId));
    ASSERT_TRUE(environments);
    const auto studio = environments->environment(environments->currentEnvironmentId());
    ASSERT_TRUE(studio);
    EXPECT_EQ(studio->name(), "Studio");
    ASSERT_TRUE(studio->map());
    EXPECT_FALSE(studio->map()->isPlainImage());

    // Some passes at a small size, as floats.
    scene.frameHandler()->setFrameMode(true);
    scene.resolutionContext()->setResolution(192, 108);
    std::vector<Pixel> pixels;
    const double limit = vyr_get_time() + 120.0;
    while (vyr_get_time() < limit) {
        QTest::qWait(20);
        FrameHandle frame = scene.frameHandler()->takeFrame();
        if (!frame.isValid() || !frame.floatData() || frame.size() != QSize(192, 108))
            continue;
        vyrRT_settings samples{};
        scene.renderApi()->settings_get(48, &samples);
        if (vyrRT_settings_words::get<int32_t>(samples, 0) < 32)
            continue;
        const int channels = frame.hasAlpha() ? 4 : 3;
        const float *p = frame.floatData();
        pixels.clear();
        for (int i = 0; i < 192 * 108; ++i, p += channels)
            pixels.push_back({p[0], p[1], p[2]});
        break;
    }
    ASSERT_FALSE(pixels.empty()) << "no frame of 32 passes in time";

    double sum = 0, squares = 0;
    std::vector<float> luma;
    for (const Pixel &q : pixels) {
        ASSERT_TRUE(std::isfinite(q.r) && std::isfinite(q.g) && std::isfinite(q.b));
        luma.push_back(q.luma());
        sum += q.luma();
        squares += double(q.luma()) * q.luma();
    }
    const double mean = sum / double(luma.size());
    const double spread = std::sqrt(std::max(0.0, squares / double(luma.size()) - mean * mean));
    std::sort(luma.begin(), luma.end());
    const float median = luma[luma.size() / 2];
    EXPECT_GT(median, 0.05f) << "the studio lights the scene";
    EXPECT_GT(spread, 0.15 * mean) << "not a flat field";
    // The black base and the brass stem against the grey studio: a share of
    // clearly dark and of clearly warm pixels.
    const long share = long(pixels.size() / 400);
    EXPECT_GT(std::count_if(luma.begin(), luma.end(), [&](float v) { return v < 0.25f * median; }), share);
    EXPECT_GT(std::count_if(pixels.begin(), pixels.end(),
                            [](const Pixel &q) { return q.luma() > 0.02f && q.r > 1.4f * q.b; }),
              share);
    scene.reset();
}

// Each open reads the configurator once, from the parse the engine's load
// made, the open after another one too (whose configurator follows the
// rebuilt scene).
TEST_F(DemoPackage, EachOpenReadsTheConfiguratorOnce)
{
    viewer::Scene scene;
    QSignalSpy reads(scene.configurator().get(), &Configurator::Model::modelLoaded);
    for (int open = 0; open < 2; ++open) {
        viewer::BundleLoader loader;
        loader.setFilePath(package());
        const viewer::PackageOpenResult result = viewer::loadPackage(loader, scene);
        ASSERT_TRUE(result.ok) << result.text.toStdString();
        EXPECT_EQ(reads.count(), open + 1) << "open " << open;
        ASSERT_EQ(scene.configurator()->root()->products().size(), 1);
        EXPECT_EQ(scene.configurator()->root()->products().first()->name(), QStringLiteral("Table lamp"));
    }
    scene.reset();
}

TEST_F(DemoPackage, CarriesTheLampInTwoStudios)
{
    viewer::Scene scene;
    viewer::BundleLoader loader;
    loader.setFilePath(package());
    const viewer::PackageOpenResult result = viewer::loadPackage(loader, scene);
    ASSERT_TRUE(result.ok) << result.text.toStdString();
    studios::StudioManager *manager = scene.studioManager();
    ASSERT_TRUE(manager->isInitialized());
    const std::vector<vyr::StudioId> ids = manager->hierarchyStudioIds();
    ASSERT_EQ(ids.size(), 2u);
    const studios::StudioPtr studio = manager->studio(ids[0]), evening = manager->studio(ids[1]);
    EXPECT_EQ(studio->name(), "Lamp in the studio");
    EXPECT_EQ(evening->name(), "Lamp in the evening");
    EXPECT_NE(studio->camera(), evening->camera());
    EXPECT_NE(studio->environment(), evening->environment());
    // Neither studio touches the model sets: each shows the whole lamp with
    // the shade the configurator chose; the lamp's body is always active.
    EXPECT_FALSE(studio->hasModelSets());
    EXPECT_FALSE(evening->hasModelSets());
    const std::vector<KModelSetNode *> always = scene.sceneManager()->modelSetManager()->alwaysActiveModelSets();
    ASSERT_EQ(always.size(), 1u);
    EXPECT_EQ(always.front()->name(), QStringLiteral("Lamp body"));
    auto environments = scene.engine()->environmentModule();
    ASSERT_TRUE(environments->environment(vyr::EnvironmentId(evening->environment())));
    EXPECT_EQ(environments->environment(vyr::EnvironmentId(evening->environment()))->name(), "Evening");

    manager->activateStudio(evening->id());
    QTest::qWait(200);
    EXPECT_EQ(manager->activeStudioId(), evening->id());
    EXPECT_EQ(environments->currentEnvironmentId().value, evening->environment());
    EXPECT_EQ(scene.cameraManager()->activeCamera()->objectId().value, evening->camera());
    EXPECT_EQ(scene.sceneManager()->modelSetManager()->activeModelSets().size(), 2u) << "the lamp and its shade";
    scene.undoStack()->undo();
    QTest::qWait(200);
    EXPECT_EQ(environments->currentEnvironmentId().value, studio->environment());
    scene.reset();
}

// A studio that stores multi-materials offers the lamp's multi-materials in
// its choice: those of the active model sets.
TEST_F(DemoPackage, TheStudiosMultiMaterialChoiceListsTheLampsMultiMaterials)
{
    viewer::Scene scene;
    viewer::BundleLoader loader;
    loader.setFilePath(package());
    const viewer::PackageOpenResult result = viewer::loadPackage(loader, scene);
    ASSERT_TRUE(result.ok) << result.text.toStdString();
    studios::StudioManager *manager = scene.studioManager();
    {
        KSceneModel sceneModel(scene.sceneTreeModel());
        studios::StudioControls controls(manager, &sceneModel);
        studios::MultiMaterialComboBox *choice = controls.multiMaterialCombo();
        const std::vector<vyr::StudioId> ids = manager->hierarchyStudioIds();
        ASSERT_FALSE(ids.empty());
        manager->activateStudio(ids[0]);
        QTest::qWait(100);
        EXPECT_EQ(choice->count(), 0) << "the studio stores none yet";

        // The choices are those of the scene once the activation has settled,
        // which on a busy machine can be after the wait above.
        std::set<int32_t> lamp, listed;
        const auto read = [&] {
            lamp.clear();
            for (studios::MultiMaterialChoice c : manager->currentMultiMaterialChoices())
                lamp.insert(int32_t(studios::parentMaterial(c)));
            listed.clear();
            for (int row = 0; row < choice->count(); ++row)
                listed.insert(choice->itemData(row, studios::MultiMaterialComboBox::kMaterialIdRole).toInt());
            return !lamp.empty() && listed == lamp;
        };
        read();
        ASSERT_FALSE(lamp.empty()) << "the shades and the metal parts carry multi-materials";
        controls.multiMaterialsBox()->click();
        ASSERT_TRUE(manager->studio(ids[0])->hasMultiMaterials());
        EXPECT_TRUE(QTest::qWaitFor(read, 5000)) << choice->count();
        EXPECT_EQ(listed, lamp);
        for (int row = 0; row < choice->count(); ++row)
            EXPECT_FALSE(choice->itemText(row).isEmpty()) << row;
        EXPECT_GE(choice->currentIndex(), 0);
    }
    scene.reset();
}

using testsupport::greySpread;

// The package carries the pictures of its touch lists: each shade model
// set a thumbnail of its own, which becomes its component's icon, and each
// finish of every material group a sphere of its own.
TEST_F(DemoPackage, CarriesAPictureOfEachShadeAndFinish)
{
    viewer::Scene scene;
    viewer::BundleLoader loader;
    loader.setFilePath(package());
    ASSERT_TRUE(viewer::loadPackage(loader, scene).ok);

    std::shared_ptr<Configurator::Model> configurator = scene.configurator();
    Configurator::Product *lamp = configurator->root()->products().value(0);
    ASSERT_TRUE(lamp);
    ASSERT_EQ(lamp->allComponentGroups().size(), 1);
    QPointer<QActionGroup> components = configurator->productOptionActions(lamp->allComponentGroups().first());
    ASSERT_TRUE(components);
    std::vector<QImage> shades;
    for (Configurator::ProductOption *option : lamp->allComponentGroups().first()->options()) {
        KModelSetNode *set = option->modelSet();
        ASSERT_TRUE(set) << option->name().toStdString();
        ASSERT_TRUE(set->hasIcon()) << option->name().toStdString();
        EXPECT_EQ(set->icon().left(1), QByteArray("0"));
        const QImage picture = set->userData().value<QPixmap>().toImage();
        ASSERT_FALSE(picture.isNull()) << option->name().toStdString();
        EXPECT_EQ(std::max(picture.width(), picture.height()), 256);
        EXPECT_GT(greySpread(picture), 8.0) << option->name().toStdString();
        shades.push_back(picture);
    }
    ASSERT_EQ(shades.size(), 2u);
    EXPECT_NE(shades[0], shades[1]);
    for (QAction *action : components->actions())
        EXPECT_EQ(action->icon().actualSize(QSize(1024, 1024)), shades[0].size()) << action->text().toStdString();

    // Every finish, also those of the shade not chosen.
    std::map<QString, QImage> finishes;
    Configurator::walkAll(configurator->root(), [&](Configurator::ProductItem *item) {
        if (Configurator::MaterialGroup *group = item->toMaterialGroup())
            for (Configurator::MaterialOption *option : group->options())
                finishes[group->name() + ':' + option->name()] = option->icon().toImage();
    });
    ASSERT_EQ(finishes.size(), 9u);
    std::map<QString, QImage> byFinish;
    for (const auto &[name, picture] : finishes) {
        ASSERT_EQ(picture.size(), QSize(128, 128)) << name.toStdString();
        EXPECT_GT(greySpread(picture), 8.0) << name.toStdString();
        byFinish[name.section(':', 1)] = picture;
    }
    EXPECT_EQ(configurator->layoutSettings().materialIcons.size(), 9);
    ASSERT_EQ(byFinish.size(), 6u);
    for (auto it = byFinish.begin(); std::next(it) != byFinish.end(); ++it)
        EXPECT_NE(it->second, std::next(it)->second) << it->first.toStdString();
    scene.reset();
}

// The report beside a screenshot carries each module's own part, in the
// modules' order: the lighting environment, the active studio and the
// chosen configuration.
TEST_F(DemoPackage, TheReportNamesItsEnvironmentStudioAndConfiguration)
{
    viewer::Scene scene;
    viewer::BundleLoader loader;
    loader.setFilePath(package());
    ASSERT_TRUE(viewer::loadPackage(loader, scene).ok);
    studios::StudioManager *manager = scene.studioManager();
    const std::vector<vyr::StudioId> ids = manager->hierarchyStudioIds();
    ASSERT_EQ(ids.size(), 2u);
    const studios::StudioPtr evening = manager->studio(ids[1]);
    ASSERT_TRUE(evening);
    manager->activateStudio(ids[1]);
    auto environments = scene.engine()->environmentModule();
    for (int i = 0; i < 250 && (manager->activeStudioId() != ids[1] ||
                                environments->currentEnvironmentId().value != evening->environment());
         ++i)
        QTest::qWait(20);
    testsupport::TempDir dir;
    const std::string path = dir.file("shot.meta");
    ASSERT_TRUE(metadata::writeScreenshotMetadata(path, 1, *scene.engine()));
    const std::string text = testsupport::readFile(path);
    const size_t environment = text.find("Environment\n  Name : Evening\n");
    const size_t studio = text.find("Studios\n  ActiveStudio : Lamp in the evening\n  Camera : Low front\n"
                                    "  Environment : Evening\n");
    const size_t configuration = text.find("ActiveConfiguration : Configuration {\n");
    ASSERT_NE(environment, std::string::npos) << text;
    ASSERT_NE(studio, std::string::npos) << text;
    ASSERT_NE(configuration, std::string::npos) << text;
    EXPECT_LT(environment, studio);
    EXPECT_LT(studio, configuration);
    EXPECT_NE(text.find("Product : ", configuration), std::string::npos) << text;
}

// The touch presentation over the demo's configurator (offscreen): the
// lamp's shades as components, the finishes of the chosen lamp as material
// pages, a pick that switches the shade, and the panel toggles.
TEST_F(DemoPackage, TheTouchPresentationListsTheLampsShadesAndFinishes)
{
    viewer::Scene scene;
    viewer::BundleLoader loader;
    loader.setFilePath(package());
    ASSERT_TRUE(viewer::loadPackage(loader, scene).ok);
    QWidget host;
    host.resize(1280, 720);
    auto *touch = new KTouchPresentationWidget(&host, scene.cameraContext(), scene.configurator());
    touch->setMaterialsDelay(0);
    touch->fitToParent();
    host.show();
    // The materials follow the chosen items after a short delay.
    for (int i = 0; i < 100 && !(touch->materialsList() && touch->materialsList()->lists().size() == 2); ++i)
        QTest::qWait(20);

    ASSERT_TRUE(touch->componentsList());
    ASSERT_EQ(touch->componentsList()->lists().size(), 1);
    PresentationModeListWidget *shades = touch->componentsList()->lists().first();
    ASSERT_EQ(shades->count(), 2);
    EXPECT_EQ(PresentationModeListWidget::actionOf(shades->item(0))->text(), QStringLiteral("Linen cone"));
    EXPECT_TRUE(shades->item(0)->isSelected());
    ASSERT_TRUE(touch->materialsList());
    ASSERT_EQ(touch->materialsList()->lists().size(), 2);
    EXPECT_EQ(touch->materialsList()->lists()[1]->count(), 3);
    EXPECT_EQ(touch->productsList()->isVisible(), false) << "one product: no products page";
    EXPECT_TRUE(touch->buttonFor(touch->screenshotAction()));
    EXPECT_TRUE(touch->buttonFor(touch->resetCameraAction()));
    EXPECT_EQ(scene.undoStack()->count(), 0) << "building the lists changes nothing";

    // Picking the red dome activates its model set in one step and offers
    // its own shade colours.
    shades->item(1)->setSelected(true);
    for (int i = 0; i < 100 && touch->materialsList()->container()->tabWidget()->tabText(1) != QLatin1String("Dome shade"); ++i)
        QTest::qWait(20);
    EXPECT_EQ(scene.undoStack()->count(), 1);
    std::vector<KModelSetNode *> active = scene.sceneManager()->modelSetManager()->activeModelSets();
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active.front()->name(), QStringLiteral("Red dome"));
    ASSERT_EQ(touch->materialsList()->lists().size(), 2);
    EXPECT_EQ(touch->materialsList()->container()->tabWidget()->tabText(1), QStringLiteral("Dome shade"));

    // The view is free of the bar and buttons; the toggles hide the bar.
    EXPECT_LT(touch->freeViewArea().height(), touch->height());
    const QList<QToolButton *> buttons = touch->buttonPanel()->findChildren<QToolButton *>();
    ASSERT_GE(buttons.size(), 2);
    buttons[0]->click();
    buttons[1]->click();
    EXPECT_FALSE(touch->bar()->isVisible());
    delete touch;
}

// The studios panel of the touch presentation: absent while the layout asks
// for none; with the demo's two studios listed, one entry each in hierarchy
// order, and a pick applies that studio, undoably.
TEST_F(DemoPackage, TheTouchPresentationSwitchesTheListedStudios)
{
    viewer::Scene scene;
    viewer::BundleLoader loader;
    loader.setFilePath(package());
    ASSERT_TRUE(viewer::loadPackage(loader, scene).ok);
    studios::StudioManager *manager = scene.studioManager();
    const std::vector<vyr::StudioId> ids = manager->hierarchyStudioIds();
    ASSERT_EQ(ids.size(), 2u);
    QWidget host;
    host.resize(1280, 720);
    // The demo lists both studios, each with its still as its icon.
    Configurator::LayoutSettings &layout = scene.configurator()->layoutSettings();
    EXPECT_NE(layout.studio_selection, 1);
    ASSERT_EQ(layout.studioIcons.size(), 2);
    for (const vyr::StudioId id : ids) {
        EXPECT_TRUE(layout.isStudioListed(id)) << id;
        EXPECT_EQ(layout.studioIcons.value(id).size(), manager->thumbnail(id).size()) << id;
    }
    layout.studio_selection = 1;
    {
        KTouchPresentationWidget none(&host, scene.cameraContext(), scene.configurator(), manager);
        EXPECT_EQ(none.studiosList(), nullptr) << "a layout that asks for no studios panel";
    }
    layout.studio_selection = 0;
    auto *touch = new KTouchPresentationWidget(&host, scene.cameraContext(), scene.configurator(), manager);
    touch->fitToParent();
    host.show();
    ASSERT_NE(touch->studiosList(), nullptr);
    ASSERT_EQ(touch->studiosList()->lists().size(), 1);
    PresentationModeListWidget *page = touch->studiosList()->lists().first();
    ASSERT_EQ(page->count(), 2);
    EXPECT_EQ(PresentationModeListWidget::actionOf(page->item(0))->text(), QStringLiteral("Lamp in the studio"));
    EXPECT_EQ(PresentationModeListWidget::actionOf(page->item(1))->text(), QStringLiteral("Lamp in the evening"));
    bool toggle = false;
    for (QToolButton *button : touch->buttonPanel()->findChildren<QToolButton *>())
        toggle = toggle || (button->defaultAction() && button->defaultAction()->toolTip() == QLatin1String("Toggle Studios Panel"));
    EXPECT_TRUE(toggle);

    // The pick applies the evening's light and camera; the studio leaves
    // the model sets alone, so it stays active beside the configurator's.
    auto environments = scene.engine()->environmentModule();
    const studios::StudioPtr evening = manager->studio(ids[1]);
    const int32_t before = environments->currentEnvironmentId().value;
    ASSERT_NE(before, evening->environment());
    scene.undoStack()->clear();
    PresentationModeListWidget::actionOf(page->item(1))->trigger();
    QTest::qWait(200);
    EXPECT_EQ(environments->currentEnvironmentId().value, evening->environment());
    EXPECT_EQ(scene.cameraManager()->activeCamera()->objectId().value, evening->camera());
    EXPECT_EQ(manager->activeStudioId(), evening->id());
    EXPECT_EQ(scene.sceneManager()->modelSetManager()->activeModelSets().size(), 2u) << "the lamp and its shade";
    EXPECT_GE(scene.undoStack()->count(), 1);
    while (scene.undoStack()->undo()) {
    }
    QTest::qWait(200);
    EXPECT_EQ(environments->currentEnvironmentId().value, before);
    scene.reset();
}

// The layout's relative icon sizes are percentages of the bar: a stored size
// of 0, a negative one or one past 100 still gives one item across a line,
// and the overlay paints with it.
TEST_F(DemoPackage, IconSizesOutOfRangeGiveOneItemAcross)
{
    viewer::Scene scene;
    viewer::BundleLoader loader;
    loader.setFilePath(package());
    ASSERT_TRUE(viewer::loadPackage(loader, scene).ok);
    studios::StudioManager *manager = scene.studioManager();
    Configurator::LayoutSettings &layout = scene.configurator()->layoutSettings();
    layout.studio_selection = 0;
    for (const vyr::StudioId id : manager->hierarchyStudioIds())
        layout.studioIcons.insert(id, QPixmap());
    const struct {
        int size;
        int across;
    } cases[] = {{75, 1}, {35, 2}, {1, 100}, {100, 1}, {0, 1}, {101, 1}, {150, 1}, {-20, 1}, {INT_MIN, 1}};
    QWidget host;
    host.resize(1280, 720);
    host.show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        layout.modelIconRelativeSize = layout.materialIconRelativeSize = layout.studioIconRelativeSize = c.size;
        auto touch = std::make_unique<KTouchPresentationWidget>(&host, scene.cameraContext(), scene.configurator(),
                                                                manager);
        touch->setMaterialsDelay(0);
        touch->fitToParent();
        touch->show();
        for (int i = 0; i < 100 && !(touch->materialsList() && !touch->materialsList()->lists().isEmpty()); ++i)
            QTest::qWait(20);
        for (KGroupListWidget *list : {touch->componentsList(), touch->materialsList(), touch->studiosList()}) {
            ASSERT_NE(list, nullptr);
            ASSERT_FALSE(list->lists().isEmpty());
            for (PresentationModeListWidget *page : list->lists())
                EXPECT_EQ(page->itemsAcross(), c.across);
        }
        EXPECT_FALSE(touch->grab().isNull());
    }
    scene.reset();
}
