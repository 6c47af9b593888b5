// Through the real engine and the viewer's document: switching between two
// studios that differ in camera, environment and a sub-material changes the
// rendered picture to that studio's, and undo brings the first one back.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/map.h"
#include "kscene/realtime/kframehandler.h"
#include "kscene/realtime/kresolutioncontext.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "support/sanitizerslowdown.h"
#include "kscene/studios/submaterials.h"
#include "viewerfixture.h"
#include "vyrrender/core/vyrrender.h"

using namespace studios;
using namespace studiofixture;

namespace {

// Renders two studios through the real engine and compares the pictures as numbers. The test
// activates a studio, lets grab() wait until the renderer has gathered enough fresh passes, and
// keeps the float pixels; it does so for the first studio, the second, and the first again after
// an undo. Rendering is noisy, so the way back is judged against the size of the change and not
// for equality. The frame size set on the document must be this one, because grab() discards
// frames of any other size.
constexpr int kWidth = 96, kHeight = 54;

// Pixels as packed RGB triples without alpha. distance() needs two non-empty pictures of equal
// size, so callers check for an empty one first.
struct Picture {
    std::vector<float> rgb;
    // Mean of |a - b| over every channel.
    double distance(const Picture &o) const
    {
        double sum = 0;
        for (size_t i = 0; i < rgb.size(); ++i)
            sum += std::fabs(double(rgb[i]) - double(o.rgb[i]));
        return sum / double(rgb.size());
    }
};

// The number of passes gathered so far. It drops when the renderer starts over, and grab() relies
// on that.
int32_t passes(ViewerDocument &doc)
{
    vyrRT_settings samples{};
    doc.scene->renderApi()->settings_get(48, &samples);
    return vyrRT_settings_words::get<int32_t>(samples, 0);
}

// A picture of `wanted` more passes once the renderer runs freely again: a
// switch to an environment not painted yet holds it while the map paints.
Picture grab(ViewerDocument &doc, int wanted)
{
    Picture p;
    // One deadline for both loops, stretched for slow sanitizer builds. If it passes, the picture
    // stays empty and the caller reports it.
    const double limit = vyr_get_time() + 120.0 * testsupport::kSanitizerSlowdown;
    int flowing = 0;
    while (vyr_get_time() < limit && flowing < 3) {
        const int before = passes(doc);
        doc.settle(150 * testsupport::kSanitizerSlowdown);
        // Three windows in a row must show progress: at least 8 new passes, or a lower count,
        // which means a restart. Going from 40 to 48 counts, while 40 to 45 sets the tally back to
        // 0.
        flowing = passes(doc) - before >= 8 || passes(doc) < before ? flowing + 1 : 0;
    }
    const int from = passes(doc);
    while (vyr_get_time() < limit) {
        QTest::qWait(20);
        FrameHandle frame = doc.scene->frameHandler()->takeFrame();
        if (!frame.isValid() || !frame.floatData() || frame.size() != QSize(kWidth, kHeight))
            continue;
        const int now = passes(doc);
        // Refuses a picture that is too raw or may predate the switch. With from = 100 and wanted
        // = 16, a count of 110 is refused and 116 accepted; after a restart 5 is refused and 20
        // accepted.
        if (now < wanted || (now >= from && now < from + wanted))
            continue;
        // The step between pixels depends on alpha, but three values are kept either way.
        const int channels = frame.hasAlpha() ? 4 : 3;
        const float *f = frame.floatData();
        for (int i = 0; i < kWidth * kHeight; ++i, f += channels)
            p.rgb.insert(p.rgb.end(), {f[0], f[1], f[2]});
        break;
    }
    return p;
}

} // namespace

TEST(StudioSwitchRender, SwitchingShowsTheStudioAndUndoBringsTheFirstBack)
{
    ViewerDocument doc;
    ASSERT_TRUE(doc.load(sceneText()));
    doc.scene->frameHandler()->setFrameMode(true);
    doc.scene->resolutionContext()->setResolution(kWidth, kHeight);

    StudioPtr warm = doc.module().createStudio();
    warm->setName("Warm");
    warm->setCamera(kCamera1);
    // Taken before the second environment is created, so this studio holds the scene's own light.
    warm->setEnvironment(doc.environments().currentEnvironmentId().value);
    warm->setMultiMaterials({multiMaterialChoice(kPaint, kRed)});

    // A brighter, warmer environment of its own.
    const auto env = doc.environments().createEnvironment();
    ASSERT_TRUE(env);
    const vyr::EnvironmentId light = env->id();
    auto map = vyr::hdri::Map::create(doc.scene->engine()->environmentModule());
    map->setBackground(vyr::hdri::BrushColor::create(1.6f, 1.4f, 1.1f));
    env->setMap(map);
    StudioPtr cool = doc.module().createStudio();
    cool->setName("Cool");
    cool->setCamera(kCamera2);
    cool->setEnvironment(light.value);
    cool->setMultiMaterials({multiMaterialChoice(kPaint, kBlue)});
    doc.manager().initialize();

    doc.manager().activateStudio(warm->id());
    const Picture first = grab(doc, 16);
    ASSERT_FALSE(first.rgb.empty()) << "no frame in time";
    EXPECT_EQ(activeSubMaterial(doc.scene->renderApi(), kPaint), int64_t(kRed));

    doc.manager().activateStudio(cool->id());
    const Picture second = grab(doc, 16);
    ASSERT_FALSE(second.rgb.empty());
    EXPECT_EQ(activeSubMaterial(doc.scene->renderApi(), kPaint), int64_t(kBlue));
    EXPECT_EQ(doc.environments().currentEnvironmentId(), light);

    doc.undo().undo();
    EXPECT_EQ(doc.manager().activeStudioId(), warm->id());
    const Picture back = grab(doc, 16);
    ASSERT_FALSE(back.rgb.empty());
    // The same studio rendered twice still differs by noise. With a change of 0.1 the way back may
    // differ by less than 0.025.
    const double changed = first.distance(second), noise = first.distance(back);
    EXPECT_GT(changed, 0.02) << "switching changed the picture";
    EXPECT_LT(noise, 0.25 * changed) << "undo brought the first picture back (" << noise << " vs " << changed << ")";
    EXPECT_EQ(activeSubMaterial(doc.scene->renderApi(), kPaint), int64_t(kRed));
    doc.scene->reset();
}

