// Studio thumbnails through the viewer's document and the real engine: the
// batch renders each studio at the thumbnail size of the view, stores '0' +
// PNG, and leaves the scene and its undo history as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <QtGui/QImage>

#include "kscene/camera/kcameracontext.h"
#include "kscene/hdri/brush.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/map.h"
#include "kscene/realtime/kresolutioncontext.h"
#include "kscene/studios/istudiocontroller.h"
#include "kscene/studios/thumbnails/renderthumbnails.h"
#include "kscene/studios/thumbnails/thumbnailbytes.h"
#include "rtapi/scene/vyrrt_camera.h"
#include "viewerfixture.h"

using namespace studios;
using namespace studiofixture;

namespace {

// Checks that a batch of studio thumbnails stores the right picture with each studio and leaves
// the document untouched. The fixture builds two studios that look different and an undo history
// with a step to redo; a test then calls renderThumbnails(), either with the engine's renderer or
// with FixedRenderer, which returns pictures made to order. Stored bytes are decoded again for
// comparison, and an undo snapshot taken before the batch is held against one taken after it. The
// manager keeps a plain pointer to its renderer, so a test that installs a local one has to
// replace it before it ends.
struct UndoState {
    int index = 0;
    int count = 0;
    std::vector<const KUndoCommand *> steps;
    bool operator==(const UndoState &o) const { return index == o.index && count == o.count && steps == o.steps; }
};

// Records the commands by address as well as the index and count. A batch that pushed a step and
// put another in its place would give the same numbers but different addresses. The pointers serve
// for comparison and are not followed.
UndoState undoState(KUndoStack &stack)
{
    UndoState s{stack.index(), stack.count(), {}};
    for (int i = 0; i < stack.count(); ++i)
        s.steps.push_back(stack.command(i));
    return s;
}

// The stored form is the character '0' followed by a PNG, so decoding starts one byte in. Empty
// data or another first character gives a null image, whose size fails the callers' checks.
QImage storedThumbnail(const StudioPtr &studio)
{
    const std::string bytes = studio->thumbnailData();
    if (bytes.empty() || bytes[0] != '0')
        return {};
    return QImage::fromData(reinterpret_cast<const uchar *>(bytes.data()) + 1, int(bytes.size()) - 1, "PNG");
}

// Scaled to the range 0 to 1: pictures that differ by 51 in each channel give 51 / 255 = 0.2. Both
// are brought to three bytes per pixel first, and rows are read through constScanLine because they
// may be padded. The images must have the same size, as the loops follow the first one.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < x.width() * 3; ++i)
            sum += std::abs(int(x.constScanLine(row)[i]) - int(y.constScanLine(row)[i]));
    return sum / (255.0 * x.width() * x.height() * 3);
}

// Hands every request a picture of its own making.
class FixedRenderer : public ThumbnailRenderer {
public:
    std::function<std::shared_ptr<ThumbnailImage>(int, int)> make;
    // One entry of width, height and samples for each render call, however many requests that call
    // carries.
    std::vector<std::array<int, 3>> calls;
    void render(int width, int height, int samples, std::vector<ThumbnailRequest *> requests) override
    {
        calls.push_back({width, height, samples});
        // A request whose prepare() returns false gets no picture, and finished() is not called
        // for it.
        for (ThumbnailRequest *request : requests)
            if (request->prepare())
                request->finished(make(width, height));
    }
};

// Two studios that differ in camera, environment and sub-material, an
// undo history with a redo step, and a 1920 x 1080 view.
class StudioThumbnails : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(doc.load(sceneText()));
        doc.scene->resolutionContext()->setResolution(1920, 1080);
        warm = doc.module().createStudio();
        warm->setName("Warm");
        warm->setCamera(kCamera1);
        // Read before the second environment exists, so warm keeps the scene's own light and cool
        // gets the new one.
        warm->setEnvironment(doc.environments().currentEnvironmentId().value);
        warm->setMultiMaterials({multiMaterialChoice(kPaint, kRed)});
        const auto env = doc.environments().createEnvironment();
        ASSERT_TRUE(env);
        light = env->id();
        auto map = vyr::hdri::Map::create(doc.scene->engine()->environmentModule());
        map->setBackground(vyr::hdri::BrushColor::create(1.6f, 1.4f, 1.1f));
        env->setMap(map);
        cool = doc.module().createStudio();
        cool->setName("Cool");
        cool->setCamera(kCamera2);
        cool->setEnvironment(light.value);
        cool->setMultiMaterials({multiMaterialChoice(kPaint, kBlue)});
        doc.manager().initialize();
        doc.settle();

        // A step to undo and one to redo.
        doc.manager().activateStudio(cool->id());
        // Ends the active studio but leaves cool's parts in place. Once the following switch to
        // warm is undone, no studio is active, the cool light is on, and the switch to warm is the
        // step to redo.
        doc.manager().activateStudio(-1);
        doc.manager().activateStudio(warm->id());
        doc.undo().undo();
        doc.settle();
        ASSERT_TRUE(doc.undo().canRedo());
    }

    ViewerDocument doc;
    StudioPtr warm, cool;
    vyr::EnvironmentId light;
};

} // namespace

TEST(ThumbnailBytes, SizeFitsTheSquareAndTheBufferMustMatchIt)
{
    // QPixmap, used at the end of this test, needs a running GUI application.
    testsupport::widgetApp();
    // The longer side becomes 256 and the other follows in proportion: 1080 * 256 / 1920 = 144.
    // Small renders are scaled up, so 100 x 50 gives 256 x 128. A side of zero or less gives an
    // invalid size.
    const struct {
        QSize render, thumbnail;
    } sizes[] = {
        {{1920, 1080}, {256, 144}}, {{1000, 2000}, {128, 256}}, {{100, 50}, {256, 128}}, {{0, 50}, {}}, {{-4, 4}, {}},
    };
    for (const auto &c : sizes)
        EXPECT_EQ(thumbnailSize(c.render), c.thumbnail) << c.render.width() << "x" << c.render.height();

    // Bottom row first in the buffer, top row first in the image.
    ThumbnailImage two{1, 2, {10, 20, 30, 40, 50, 60}};
    const QImage image = imageFromThumbnail(two);
    ASSERT_EQ(image.size(), QSize(1, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(40, 50, 60));
    EXPECT_EQ(image.pixel(0, 1), qRgb(10, 20, 30));

    // The buffer must hold exactly width * height * 3 bytes. A 1 x 2 picture needs 6, so 5 and 7
    // are both refused, and 2 x 1 with 4 bytes fails likewise. A size of zero is refused even
    // where the byte count agrees with it, and the 0x10000 square has a pixel count that no longer
    // fits in 32 bits.
    const struct {
        uint32_t width, height;
        size_t bytes;
    } wrong[] = {{1, 2, 5}, {1, 2, 7}, {1, 2, 0}, {0, 0, 0}, {0, 2, 6}, {0x10000, 0x10000, 6}, {2, 1, 4}};
    for (const auto &c : wrong) {
        ThumbnailImage bad{c.width, c.height, std::vector<uint8_t>(c.bytes, 7)};
        EXPECT_TRUE(imageFromThumbnail(bad).isNull()) << c.width << "x" << c.height << " with " << c.bytes;
    }

    const std::string bytes = thumbnailBytes(QPixmap::fromImage(image));
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], '0');
    EXPECT_EQ(bytes.compare(1, 4, "\x89PNG"), 0);
    // A null pixmap gives no bytes at all, not a lone '0' that would look like a stored thumbnail.
    EXPECT_TRUE(thumbnailBytes(QPixmap()).empty());
}

TEST_F(StudioThumbnails, TheEngineRendersEachStudioAndTheSceneStaysAsItWas)
{
    const UndoState undoBefore = undoState(doc.undo());
    const int32_t cameraBefore = doc.activeCamera();
    const vyr::EnvironmentId environmentBefore = doc.environments().currentEnvironmentId();
    // Copied by value, since the batch moves the camera behind this pointer and would change the
    // reference along with it.
    const vyrRT_camera viewBefore = *doc.scene->cameraContext()->cameraData();
    const vyr::StudioId studioBefore = doc.manager().activeStudioId();
    ASSERT_NE(doc.manager().thumbnailRenderer(), nullptr) << "the viewer installs the engine's renderer";

    ThumbnailRenderOptions options;
    options.force = true;
    // The id 999 names no studio and must not keep the other two from being rendered.
    renderThumbnails({warm->id(), cool->id(), 999}, &doc.manager(), options);

    const QImage first = storedThumbnail(warm), second = storedThumbnail(cool);
    for (const StudioPtr &s : {warm, cool}) {
        ASSERT_FALSE(s->thumbnailData().empty()) << s->name();
        EXPECT_EQ(s->thumbnailData()[0], '0');
        EXPECT_TRUE(s->hasThumbnail());
        EXPECT_TRUE(s->flags() & StudioRenderedThumbnail);
    }
    // The view is 1920 x 1080, which comes to 256 x 144 at thumbnail size.
    ASSERT_EQ(first.size(), QSize(256, 144));
    ASSERT_EQ(second.size(), QSize(256, 144));
    EXPECT_GT(meanDifference(first, second), 0.02) << "the studios look different";
    EXPECT_FALSE(doc.manager().thumbnail(warm->id()).isNull());

    doc.settle();
    // Settling first gives events left over from the batch their chance to add a step or drop the
    // redo step.
    EXPECT_TRUE(undoState(doc.undo()) == undoBefore) << "no step added, the redo step kept";
    EXPECT_FALSE(doc.undo().isMacroOpen());
    EXPECT_EQ(doc.activeCamera(), cameraBefore);
    EXPECT_EQ(doc.environments().currentEnvironmentId(), environmentBefore);
    EXPECT_EQ(doc.manager().activeStudioId(), studioBefore);
    const vyrRT_camera viewAfter = *doc.scene->cameraContext()->cameraData();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(viewAfter.position[i], viewBefore.position[i]);
        EXPECT_FLOAT_EQ(viewAfter.direction[i], viewBefore.direction[i]);
    }

    // The history still works as before: redo is the warm switch.
    ASSERT_TRUE(doc.undo().redo());
    EXPECT_EQ(doc.manager().activeStudioId(), warm->id());
}

TEST_F(StudioThumbnails, WithoutARendererOrWithABadPictureNothingIsStored)
{
    const UndoState undoBefore = undoState(doc.undo());
    // Kept so that it can be put back at the end: the renderer installed below is a local object,
    // and the document outlives it.
    ThumbnailRenderer *engine = doc.manager().thumbnailRenderer();
    ThumbnailRenderOptions force;
    force.force = true;

    // A thumbnail already there keeps the switches from taking the
    // environment's image: what stays is what the batch left.
    const std::string kept = "0kept";
    warm->setThumbnail(kept, false);
    cool->setThumbnail(kept, false);

    doc.manager().setThumbnailRenderer(nullptr);
    renderThumbnails({warm->id(), cool->id()}, &doc.manager(), force);
    EXPECT_EQ(warm->thumbnailData(), kept);
    EXPECT_EQ(cool->thumbnailData(), kept);

    // A buffer one byte short, one too long, and none at all.
    FixedRenderer renderer;
    int call = 0;
    renderer.make = [&](int w, int h) -> std::shared_ptr<ThumbnailImage> {
        // The pictures take turns: kind 0 is one byte short, kind 1 one byte long, kind 2 missing.
        // At 256 x 144 the exact size is 110592 bytes, so the first two have 110591 and 110593.
        const int kind = call++ % 3;
        if (kind == 2)
            return nullptr;
        const size_t exact = size_t(w) * size_t(h) * 3;
        return std::make_shared<ThumbnailImage>(
            ThumbnailImage{uint32_t(w), uint32_t(h), std::vector<uint8_t>(kind ? exact + 1 : exact - 1, 9)});
    };
    doc.manager().setThumbnailRenderer(&renderer);
    renderThumbnails({warm->id(), cool->id(), warm->id()}, &doc.manager(), force);
    EXPECT_EQ(warm->thumbnailData(), kept);
    EXPECT_EQ(cool->thumbnailData(), kept);
    // A rejected picture must not leave the studio marked as rendered either.
    EXPECT_FALSE(cool->flags() & StudioRenderedThumbnail);

    // Without a setting the renderer is asked for 16 samples; an empty list
    // still reaches it.
    renderThumbnails({}, &doc.manager(), force);
    // The batch of bad pictures made one call and the empty list another. The batch that ran while
    // no renderer was set added none.
    ASSERT_EQ(renderer.calls.size(), 2u);
    EXPECT_EQ(renderer.calls[1], (std::array<int, 3>{256, 144, 16}));

    // A good picture of the size asked for is kept.
    renderer.make = [](int w, int h) {
        return std::make_shared<ThumbnailImage>(
            ThumbnailImage{uint32_t(w), uint32_t(h), std::vector<uint8_t>(size_t(w) * h * 3, 200)});
    };
    // Shows that the refusals above came from the buffer sizes, as the same path stores a picture
    // of the right size.
    renderThumbnails({cool->id()}, &doc.manager(), force);
    EXPECT_EQ(storedThumbnail(cool).size(), QSize(256, 144));
    EXPECT_TRUE(undoState(doc.undo()) == undoBefore);
    // Puts the engine's renderer back before the local one goes out of scope.
    doc.manager().setThumbnailRenderer(engine);
}

TEST_F(StudioThumbnails, ACameraLessStudioTakesItsEnvironmentsImageUnlessForced)
{
    FixedRenderer renderer;
    renderer.make = [](int w, int h) {
        return std::make_shared<ThumbnailImage>(
            ThumbnailImage{uint32_t(w), uint32_t(h), std::vector<uint8_t>(size_t(w) * h * 3, 90)});
    };
    doc.manager().setThumbnailRenderer(&renderer);
    KSettings settings(QString::fromLatin1(StudioManager::kSettingsGroup));
    // Read with the rule that forceRender wins over the rest. Without it, a studio takes its
    // environment's image if it asks for that itself, or if it has no camera and the setting is
    // on. So row two renders because the setting is off, row three does not although it has a
    // camera, and row five renders although it has none.
    const struct {
        bool hasCamera, forceEnvironment, settingOn, forceRender;
        bool rendered;
    } cases[] = {
        {false, false, true, false, false}, {false, false, false, false, true}, {true, true, true, false, false},
        {true, false, true, false, true},   {false, false, true, true, true},
    };
    for (const auto &c : cases) {
        // Cleared for each row, so that a thumbnail found afterwards comes from this row's batch
        // and not from the one before.
        cool->setThumbnail({}, false);
        // A camera of -1 stands for a studio without one.
        cool->setCamera(c.hasCamera ? int32_t(kCamera2) : -1);
        cool->setForceEnvironmentThumbnail(c.forceEnvironment);
        settings.setValue(QStringLiteral("useEnvironmentThumbnailForStudiosWithoutCameras"), c.settingOn);
        ThumbnailRenderOptions options;
        options.force = c.forceRender;
        const size_t callsBefore = renderer.calls.size();
        renderThumbnails({cool->id()}, &doc.manager(), options);
        // The renderer is called in each row, including those where no rendered picture is to be
        // stored. Whether one was stored is therefore read from the studio and not from the call
        // count.
        ASSERT_EQ(renderer.calls.size(), callsBefore + 1);
        const bool rendered = cool->hasThumbnail() && (cool->flags() & StudioRenderedThumbnail);
        EXPECT_EQ(rendered, c.rendered) << c.hasCamera << c.forceEnvironment << c.settingOn << c.forceRender;
        // Otherwise the environment's image once it is painted, never a rendered one.
        if (!c.rendered) {
            EXPECT_FALSE(cool->flags() & StudioRenderedThumbnail);
        }
    }
    // Takes the local renderer out of the manager before it is destroyed.
    doc.manager().setThumbnailRenderer(nullptr);
}

// Environment switches are carried out when the engine's events are pumped;
// the batch lands each studio's own before its render and the way back
// before it returns. Two studios that differ only in their light look
// different, and the scene is back in its environment at once.
TEST_F(StudioThumbnails, EachStudioIsRenderedInItsOwnLightAndTheLightComesBack)
{
    // Gives cool the same camera and sub-material as warm. Any difference between the two pictures
    // can then come from the light alone.
    cool->setCamera(kCamera1);
    cool->setMultiMaterials({multiMaterialChoice(kPaint, kRed)});
    doc.settle();
    const vyr::EnvironmentId before = doc.environments().currentEnvironmentId();
    ASSERT_EQ(before, light) << "the fixture's history leaves the cool light on";
    const vyr::StudioId studioBefore = doc.manager().activeStudioId();

    // The warm studio last: the way back is a switch of its own.
    ThumbnailRenderOptions options;
    options.force = true;
    renderThumbnails({cool->id(), warm->id()}, &doc.manager(), options);

    // Checked before any settle(): the way back must already be complete when the call returns,
    // not merely queued.
    EXPECT_FALSE(doc.environments().switchPending());
    EXPECT_EQ(doc.environments().currentEnvironmentId(), before);
    // The environment manager follows the module, so it is checked separately to show that it has
    // caught up as well.
    ASSERT_TRUE(doc.scene->environmentManager()->currentEnvironment());
    EXPECT_EQ(doc.scene->environmentManager()->currentEnvironment()->id(), before) << "without waiting";
    EXPECT_EQ(doc.manager().activeStudioId(), studioBefore);
    const QImage first = storedThumbnail(warm), second = storedThumbnail(cool);
    ASSERT_EQ(first.size(), QSize(256, 144));
    ASSERT_EQ(second.size(), QSize(256, 144));
    EXPECT_GT(meanDifference(first, second), 0.02) << "the light differs";

    // Now lets late events through. A leftover environment switch arriving here would change the
    // light again or end the active studio.
    doc.settle();
    EXPECT_EQ(doc.environments().currentEnvironmentId(), before);
    EXPECT_EQ(doc.manager().activeStudioId(), studioBefore) << "no late landing ends the studio";
}
