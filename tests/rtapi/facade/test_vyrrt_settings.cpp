// Render settings by flag number: stores, clamps and the events they post,
// and the environment settings in the frames of the render loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "facadetest.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "rtapi/settings/vyrrt_settings_events.h"
#include "vyrrender/pt/ptframeexchange.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/render/vyrtraceworld.h"

namespace {

using namespace facadetest;
using testsupport::MessageCapture;
namespace words = vyrRT_settings_words;

// Reads and writes settings by flag number on an API object whose scene holds a cube. A failed
// call is reported with its flag, and the test goes on.
class Settings : public CubeApi {
protected:
    // The block starts as a copy of seed, so words that the flag does not fill keep the seed's
    // values.
    vyrRT_settings read(int32_t flag, const vyrRT_settings &seed = {})
    {
        vyrRT_settings s = seed;
        EXPECT_TRUE(m_api->settings_get(flag, &s)) << "flag " << flag;
        return s;
    }

    // Writes and lets the queued events take effect.
    void write(int32_t flag, const vyrRT_settings &s)
    {
        // Storing may just queue an event, so the flush runs the batch here and a read right after
        // sees the result. Tests that want to look at the queued event call settings_set directly
        // instead.
        EXPECT_TRUE(m_api->settings_set(flag, &s)) << "flag " << flag;
        m_api->events_flush(true);
    }

};

// Chooses how word 0 is written and read back. Bool is written as a whole int32 but read with
// getBool.
enum class Kind { Bool, Int, Float };

// A value written to `value` and what reading the flag (or `read_flag`)
// gives back there.
struct Case {
    // read_flag is for flags that can be written but not read: 41 is checked through 40. Zero
    // means the same flag and cannot clash, because flag 0 is refused both for reading and for
    // writing.
    int32_t flag;
    Kind kind;
    double written;
    double expected;
    int32_t read_flag = 0;
};

// clang-format off
constexpr Case kCases[] = {
    {3, Kind::Int, 5, 5},            // real-time trace level
    {4, Kind::Bool, 0, 0},           // ground shadows
    {5, Kind::Bool, 1, 1},           // ground reflection
    {6, Kind::Bool, 0, 0},           // ground format
    {8, Kind::Float, 3.5, 3.5},      // ground size
    {13, Kind::Bool, 0, 0},          // environment visibility
    {14, Kind::Float, 0.2, 1},       // radius clamped below
    {14, Kind::Float, 5000000, 1000000},
    {14, Kind::Float, 50, 50},
    {15, Kind::Float, 0.25, 0.25},   // brightness
    {16, Kind::Float, 2.2, 2.2},     // gamma
    {17, Kind::Float, 0.3, 0.3},     // environment height
    {18, Kind::Bool, 1, 1},          // adjust backplate
    {20, Kind::Bool, 1, 1},          // background visibility
    {21, Kind::Float, 9, 5},         // shadow quality clamped
    {21, Kind::Float, 0.1, 0.5},
    {21, Kind::Float, 2, 2},
    {22, Kind::Bool, 0, 0},          // detailed shadows
    {23, Kind::Bool, 1, 1},          // global illumination
    {24, Kind::Bool, 1, 1},          // fast update
    {25, Kind::Bool, 1, 1},          // ground illumination
    {26, Kind::Bool, 1, 1},          // real-time RGBA
    {27, Kind::Bool, 1, 1},          // real-time float
    {28, Kind::Bool, 1, 1},          // keep aspect ratio
    {29, Kind::Bool, 1, 1},          // camera above ground
    {38, Kind::Bool, 1, 1},          // lock resolution
    {42, Kind::Bool, 1, 1},          // focused caustics
    {43, Kind::Float, 2.5, 2.5},     // caustics quality
    {44, Kind::Int, 3, 3},           // indirect trace level
    {45, Kind::Bool, 1, 1},          // motion blur
    {50, Kind::Bool, 1, 1},          // animation ordering
    {52, Kind::Int, 7, 7},           // revision
    {53, Kind::Float, 1.5, 1.5},     // real-time time limit
    {62, Kind::Int, 3, 3},           // scene option byte
    {64, Kind::Int, 2, 2},           // real-time motion blur mode
    {65, Kind::Int, 40, 40},         // animation end frame
    {70, Kind::Int, 12, 12},         // real-time pass limit
    {72, Kind::Bool, 1, 1},          // ambient-occlusion shadows
    {76, Kind::Bool, 1, 1},          // render-loop hold
    {77, Kind::Int, 2, 2},           // environment sampler
    {41, Kind::Float, 2.0, 2.0, 40}, // meter scale, direct
    {57, Kind::Bool, 1, 1},          // performance mode
    {57, Kind::Bool, 0, 0},
    {66, Kind::Int, 2, 2},           // renderer mode bits
    {78, Kind::Int, 2, 2},           // render engine
};
// clang-format on

void putValue(vyrRT_settings &s, Kind kind, double v)
{
    // Bool takes the integer branch too, so true is stored as a full word of 1.
    if (kind == Kind::Float)
        words::put<float>(s, 0, float(v));
    else
        words::put<int32_t>(s, 0, int32_t(v));
}

double getValue(const vyrRT_settings &s, Kind kind)
{
    switch (kind) {
    // Brings the flag to exactly 1 or 0, so it compares with the expected column like a number.
    case Kind::Bool: return words::getBool(s, 0) ? 1 : 0;
    case Kind::Int: return words::get<int32_t>(s, 0);
    default: return words::get<float>(s, 0);
    }
}

// The rows run in order on one API object, so a later row for the same flag overwrites the earlier
// one. Flag 14 goes from 0.2, raised to 1, through 5000000, cut to 1000000, to 50, which is kept;
// that last row shows the clamps leave values in range alone.
TEST_F(Settings, EveryFlagStoresAndClampsWhatItIsGiven)
{
    for (const Case &c : kCases) {
        vyrRT_settings s{};
        putValue(s, c.kind, c.written);
        write(c.flag, s);
        const int32_t flag = c.read_flag ? c.read_flag : c.flag;
        // The tolerance covers floats widened to double: 0.3f is not exactly 0.3.
        EXPECT_NEAR(getValue(read(flag), c.kind), c.expected, 1e-5) << "flag " << c.flag << " with " << c.written;
    }
    // The row for flag 76 turned the hold on, and it must not stay on for the teardown.
    m_api->session()->render_loop_hold.store(false);
}

TEST_F(Settings, EnvironmentValuesReachTheEnvironmentShader)
{
    vyrRT_settings s{};
    words::put<float>(s, 0, 2.5f);
    write(15, s);
    words::put<float>(s, 0, 0.1f);
    write(21, s);
    // Another camera switch re-reads the shader: what it reports is what the
    // settings handed it.
    vyrRT_session &session = *m_api->session();
    // Zeroed so that the values found afterwards can have come from the shader alone, not from
    // what the settings stored here.
    session.environment_values[1] = session.environment_values[3] = 0.f;
    vyrShader *environment = vyr_camera_get(m_api->scene_get())->environment_shader;
    ASSERT_NE(environment, nullptr);
    vyrRT_environment_reread(session, m_api->ray_get(), environment);
    EXPECT_EQ(session.environment_values[1], 2.5f);
    // Flag 21 was given 0.1 and is clamped to 0.5 before it reaches the shader.
    EXPECT_EQ(session.environment_values[3], 0.5f);
}

// Settings that use more than word 0. Each block is written, flushed and read back, and mostly a
// later word is checked, since a copy of the first word alone would pass otherwise.
TEST_F(Settings, MultiWordSettings)
{
    vyrRT_settings s{};
    words::put<float>(s, 0, 1.5f);
    words::put<float>(s, 1, 2.2f);
    write(2, s);
    const vyrRT_settings gain = read(2);
    EXPECT_EQ(words::get<float>(gain, 0), 1.5f);
    EXPECT_EQ(words::get<float>(gain, 1), 2.2f);
    EXPECT_TRUE(m_api->session()->pending_flags.load() == 0) << "the batch took the background values";

    vyrRT_settings colour{};
    // Flag 7 travels in color2 and flag 19 in color, not in numbered words.
    colour.color2[0] = 0.2f, colour.color2[1] = 0.3f, colour.color2[2] = 0.4f;
    write(7, colour);
    EXPECT_EQ(read(7).color2[1], 0.3f);
    colour.color[0] = 0.7f;
    write(19, colour);
    EXPECT_EQ(read(19).color[0], 0.7f);

    // 30 leaves the vignetting colour alone, 60 stores it.
    vyrRT_settings effects{};
    // Words 0 to 5 get 0.1 to 0.6, so word 2 holds 0.3 and word 4 holds 0.5; word 6 is the switch.
    for (int i = 0; i < 6; ++i)
        words::put<float>(effects, i, 0.1f * float(i + 1));
    words::put<uint32_t>(effects, 6, 1);
    write(30, effects);
    vyrRT_settings got = read(30);
    EXPECT_FLOAT_EQ(words::get<float>(got, 2), 0.3f);
    // Word 4 was sent as 0.5 but flag 30 did not store it, so it still reads 0. The same block
    // through flag 60 brings the 0.5 in.
    EXPECT_EQ(words::get<float>(got, 4), 0.0f);
    EXPECT_TRUE(words::getBool(got, 6));
    write(60, effects);
    EXPECT_FLOAT_EQ(words::get<float>(read(60), 4), 0.5f);

    vyrRT_settings region{};
    // Four different numbers, so swapped or shifted words would show: word 1 must give 9 and word
    // 3 must give 8.
    const int32_t box[4] = {1, 9, 2, 8};
    for (int i = 0; i < 4; ++i)
        words::put<int32_t>(region, i, box[i]);
    *words::at(region, 4) = 1;
    write(36, region);
    got = read(36);
    EXPECT_EQ(*words::at(got, 4), 1);
    EXPECT_EQ(words::get<int32_t>(got, 1), 9);
    EXPECT_EQ(words::get<int32_t>(got, 3), 8);

    vyrRT_settings areas{};
    // The words hold 0.5, 1.5, 2.5 and 3.5, and the last one is checked.
    for (int i = 0; i < 4; ++i)
        words::put<float>(areas, i, float(i) + 0.5f);
    write(56, areas);
    EXPECT_EQ(words::get<float>(read(56), 3), 3.5f);

    vyrRT_settings fps{};
    // The rate sits in word 6 for this flag, behind words left at zero.
    words::put<float>(fps, 6, 24.0f);
    write(33, fps);
    EXPECT_EQ(words::get<float>(read(33), 6), 24.0f);
}

TEST_F(Settings, TextsAndMatricesAreCopied)
{
    // Flags 32, 37 and 63 keep their own copies: the caller's buffer may go.
    for (int32_t flag : {32, 37, 63}) {
        char text[] = "caller's text";
        vyrRT_settings s{};
        words::put<const char *>(s, 0, text);
        write(flag, s);
        // Both texts have 13 characters, so the copy fits the buffer exactly. If the setting had
        // kept the caller's pointer, the read would now give the new text.
        std::strcpy(text, "overwritten!!");
        const char *kept = words::get<const char *>(read(flag), 0);
        ASSERT_NE(kept, nullptr) << flag;
        EXPECT_STREQ(kept, "caller's text") << flag;
        EXPECT_NE(kept, text) << flag;
    }

    vyrMatrix m;
    m.translate(1, 2, 3);
    vyrRT_settings s{};
    words::put<const vyrMatrix *>(s, 0, &m);
    write(31, s);
    // The matrix is compared by value; where the API keeps its copy does not matter here.
    EXPECT_EQ(*words::get<const vyrMatrix *>(read(31), 0), m);

    const char *names[] = {"beauty", "shadows"};
    vyrRT_settings layers{};
    words::put<const char *const *>(layers, 0, names);
    // The count is in word 2 because the pointer before it takes words 0 and 1 on a 64-bit
    // platform. The array itself carries no length.
    words::put<uint64_t>(layers, 2, 2);
    write(49, layers);
    const vyrRT_settings got = read(49);
    ASSERT_EQ(words::get<uint64_t>(got, 2), 2u);
    EXPECT_STREQ(words::get<const char *const *>(got, 0)[1], "shadows");
}

// Word 2 of flag 10 chooses between replacing the environment matrix and multiplying onto it.
TEST_F(Settings, EnvironmentTransformAndBackplate)
{
    vyrMatrix turn;
    turn.rotate_deg(0, 30, 0);
    vyrRT_settings s{};
    words::put<const vyrMatrix *>(s, 0, &turn);
    *words::at(s, 2) = 1; // absolute
    write(10, s);
    const vyrMatrix *first = words::get<const vyrMatrix *>(read(10), 0);
    ASSERT_NE(first, nullptr);
    // Compared before the second write, because the pointer leads to the API object's one matrix
    // and will show the new value afterwards.
    EXPECT_EQ(*first, turn);
    EXPECT_EQ(m_api->session()->environment_matrix, turn);
    // Relative: the session's matrix times the given one.
    *words::at(s, 2) = 0;
    write(10, s);
    const vyrMatrix *second = words::get<const vyrMatrix *>(read(10), 0);
    EXPECT_EQ(second, first) << "one matrix in the API object";
    // The second write multiplies the stored 30 degree turn by another one, giving 60 degrees in
    // all.
    EXPECT_EQ(*second, turn * turn);

    vyrMatrix plate;
    plate.translate(0, 4, 0);
    words::put<const vyrMatrix *>(s, 0, &plate);
    write(69, s);
    // Flag 69 hands the matrix address back as a 64-bit integer, although it was written as a
    // pointer into the same words, hence the casts.
    const auto *kept = reinterpret_cast<const vyrMatrix *>(static_cast<intptr_t>(words::get<int64_t>(read(69), 0)));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, plate);
}

// One capture spans the whole test and each text is expected exactly once, so a message repeated
// by a later call would fail the counts made after it.
TEST_F(Settings, ReadOnlyWriteOnlyAndUnknownFlags)
{
    MessageCapture messages;
    vyrRT_settings s{};
    // These flags cannot be read. Some of them, such as 41, 73 and 75, do accept writes.
    for (int32_t flag : {0, 41, 47, 51, 58, 67, 73, 75, 79}) {
        EXPECT_FALSE(m_api->settings_get(flag, &s)) << flag;
        char text[64];
        // The flag appears in hexadecimal and then in decimal: 41 gives "(29) [41]".
        std::snprintf(text, sizeof text, "Unknown settings flag (%x) [%u]\n", unsigned(flag), unsigned(flag));
        EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, text), 1) << text;
    }
    // Flags 34, 55 and 61 can be read but not written; 0, 47, 51 and 79 are refused both ways.
    for (int32_t flag : {0, 34, 47, 51, 55, 61, 79}) {
        EXPECT_FALSE(m_api->settings_set(flag, &s)) << flag;
        char text[64];
        std::snprintf(text, sizeof text, "Ignore settings flag (%x)\n", unsigned(flag));
        EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, text), 1) << text;
    }
    EXPECT_TRUE(m_api->settings_set(75, &s)) << "accepted, does nothing";
    // Accepted with a warning: the return value alone does not tell that nothing was set.
    EXPECT_TRUE(m_api->settings_set(48, &s));
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "Cannot set frame number\n"), 1);
    EXPECT_TRUE(m_api->settings_get(68, &s));
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Cannot extract custom lens name yet\n"), 1);

    // Flag 68 takes the camera id in word 4. An id that does not exist and an id of something
    // other than a camera fail with different messages.
    words::put<uint32_t>(s, 4, 999);
    EXPECT_FALSE(m_api->settings_set(68, &s));
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Invalid id [999] specified for camera_get\n"), 1);
    words::put<uint32_t>(s, 4, 11); // the cube, no camera
    EXPECT_FALSE(m_api->settings_set(68, &s));
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "The id specified [11] is not a camera\n"), 1);

    // Flag 59 takes the object id in word 0. The text is the same for both directions, but reading
    // reports it as critical and writing as a warning, so the two counts stay apart.
    words::put<uint32_t>(s, 0, 4242);
    EXPECT_FALSE(m_api->settings_get(59, &s));
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Cannot find object with id 4242\n"), 1);
    EXPECT_FALSE(m_api->settings_set(59, &s));
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "Cannot find object with id 4242\n"), 1);
}

TEST_F(Settings, ReadsFromTheSession)
{
    vyr_scene_options(m_api->scene_get())->threads = 0;
    // With threads at 0 the flag reports the machine's thread count. hardware_concurrency may
    // return 0 when it cannot tell, so at least 1 is expected.
    EXPECT_EQ(words::get<int32_t>(read(39), 0), int32_t(std::max(1u, std::thread::hardware_concurrency())));

    vyrRT_session &session = *m_api->session();
    // While paused the time stands still, so two reads in a row must give exactly the accumulated
    // 12.5. Flag 55 reads this same paused state.
    session.paused.store(true);
    session.accumulated_time = 12.5;
    const double first = words::get<double>(read(61), 0);
    EXPECT_EQ(first, 12.5);
    EXPECT_EQ(words::get<double>(read(61), 0), first);
    EXPECT_TRUE(words::getBool(read(55), 0));
    session.paused.store(false);

    EXPECT_STREQ(words::get<const char *>(read(9), 0), "none");

    vyrRT_settings block = read(34);
    EXPECT_EQ(block.switches[1], 1);
    EXPECT_EQ(words::get<int32_t>(block, 4), -1);
    EXPECT_EQ(words::get<float>(block, 6), 30.0f);
    vyrRT_settings reset{};
    // Flag 35 writes the block that flag 34 reads. Switch 4 arrives, and the first value of the
    // pair reads -1.
    reset.switches[4] = 1;
    write(35, reset);
    block = read(34);
    EXPECT_EQ(block.switches[4], 1);
    EXPECT_EQ(block.pair[0], -1.0f);
}

TEST_F(Settings, WritesThatOnlyPost)
{
    vyrRT_session &session = *m_api->session();
    vyrRT_settings s{};
    // The renderer mode already in place: no pause, no refresh.
    words::put<int32_t>(s, 0, m_api->options()->render_mode);
    // Uses settings_set without a flush, since a flush would empty the queue and hide an event
    // posted by mistake.
    EXPECT_TRUE(m_api->settings_set(66, &s));
    EXPECT_TRUE(session.events.empty());

    // Pairs each flag with the event type it must post.
    const struct {
        int32_t flag;
        uint32_t type;
    } posts[] = {{11, RT_environment_reload}, {12, RT_environment_refresh}, {54, RT_set_scene_set}};
    for (const auto &p : posts) {
        // The buffer ends with this round of the loop, so the scene set event has to carry its own
        // copy of the text.
        char name[] = "set A";
        words::put<const char *>(s, 0, name);
        EXPECT_TRUE(m_api->settings_set(p.flag, &s));
        // Peek leaves the event in the queue and still owned by it; type and text are checked
        // before the flush handles it.
        vyrRT_event *event = session.events.peek();
        ASSERT_NE(event, nullptr) << p.flag;
        EXPECT_EQ(event->type, p.type) << p.flag;
        if (p.type == RT_set_scene_set) {
            const char *copy = event->get<const char *>(0);
            EXPECT_NE(copy, name);
            EXPECT_STREQ(copy, "set A");
        }
        // Empties the queue, so the next round's peek finds its own event and not this one.
        m_api->events_flush(true);
    }

    // Flag 73 raises the session's flag directly, visible without a flush.
    EXPECT_TRUE(m_api->settings_set(73, &s));
    EXPECT_TRUE(session.reprocess.load());

    vyrRT_settings aberration{};
    // The words hold 0.25, 0.5, 0.75 and 1.0. The same block then goes to flag 71, where word 1
    // must read 0.5.
    for (int i = 0; i < 4; ++i)
        words::put<float>(aberration, i, 0.25f * float(i + 1));
    write(74, aberration);
    EXPECT_EQ(words::get<float>(read(74), 3), 1.0f);
    write(71, aberration);
    EXPECT_EQ(words::get<float>(read(71), 1), 0.5f);
}

// A gain of 3 and a gamma of 4 are stored first, so the event's 1 and 1 can come only from
// switching the adjusted backplate on.
TEST_F(Settings, AdjustedBackplateIgnoresGainAndGamma)
{
    vyrRT_settings gain{};
    words::put<float>(gain, 0, 3.0f);
    words::put<float>(gain, 1, 4.0f);
    write(2, gain);
    vyrRT_settings on{};
    words::put<uint32_t>(on, 0, 1);
    // Not through write(), whose flush would consume the event examined below.
    EXPECT_TRUE(m_api->settings_set(18, &on));
    // The background event is still queued: look at its values.
    vyrRT_session &session = *m_api->session();
    vyrRT_event *event = session.events.peek();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->type, uint32_t(RT_background_gamma));
    // Gain is at offset 0 of the event and gamma at offset 4.
    EXPECT_EQ(event->get<float>(0), 1.0f);
    EXPECT_EQ(event->get<float>(4), 1.0f);
    m_api->events_flush(true);
}

// The call still returns true, as write() checks: the refusal shows in the message and in the
// unchanged width. skip_frame ends up raised all the same.
TEST_F(Settings, ResolutionBeforeTheRenderLoopIsRefused)
{
    const int32_t width = words::get<int32_t>(read(1), 0);
    MessageCapture messages;
    vyrRT_settings s{};
    words::put<int32_t>(s, 0, 320);
    words::put<int32_t>(s, 1, 200);
    write(1, s);
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Cannot set resolution before renderer is initialized!\n"), 1);
    EXPECT_EQ(words::get<int32_t>(read(1), 0), width);
    // Guards the test itself: if the width had been 320 from the start, an unchanged width would
    // prove nothing.
    EXPECT_NE(width, 320);
    EXPECT_TRUE(m_api->session()->skip_frame.load());
}

TEST_F(Settings, WithoutSessionNothingIsDone)
{
    ApiPtr bare = newApi();
    MessageCapture messages;
    vyrRT_settings s{};
    EXPECT_FALSE(bare->settings_get(3, &s));
    EXPECT_FALSE(bare->settings_set(3, &s));
    // Reading and writing each warn once, and neither touches the block's flag any further.
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "API not initialized\n"), 2);
}

// Mean of the colour channels of a float frame.
double meanOf(const vyr::pt::FloatFrame &frame)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < frame.rgba.size(); ++i) {
        // Every fourth value is alpha. A single pixel of 0.2, 0.4, 0.6, 1 gives a mean of 0.4.
        if (i % 4 == 3)
            continue;
        sum += frame.rgba[i];
        ++n;
    }
    // A frame without pixels gives 0 instead of dividing by zero.
    return n ? sum / double(n) : 0.0;
}

// A new size and a new frame layout reach the frames, and the world built
// for the first frame stays: neither changes the meshes or their BVHs.
TEST_F(Settings, ResolutionWhileRenderingReachesTheFrames)
{
    ASSERT_EQ(m_api->render_begin(), 1);
    // The waits poll against a 60 second deadline, so a renderer that delivers nothing fails the
    // test instead of hanging it.
    const double first = vyr_get_time() + 60.0;
    while (vyr_get_time() < first && !m_api->realtime_frame_take2(true, nullptr, nullptr))
        vyr_sleep(2);
    // Holding the pointer keeps this world alive, so a rebuilt world cannot land at the same
    // address and pass the comparison at the end.
    const std::shared_ptr<const vyrTrace_world> built = vyr_scene_trace_world(m_api->scene_get());
    ASSERT_NE(built, nullptr);
    vyrRT_settings s{};
    words::put<int32_t>(s, 0, 24);
    words::put<int32_t>(s, 1, 20);
    ASSERT_TRUE(m_api->settings_set(1, &s));
    // The render loop is running and takes the queue itself, so this waits for it rather than
    // flushing on the test thread.
    m_api->sync();
    const vyrRT_settings got = read(1);
    EXPECT_EQ(words::get<int32_t>(got, 0), 24);
    EXPECT_EQ(words::get<int32_t>(got, 1), 20);
    vyr::pt::FloatFrame frame;
    const double limit = vyr_get_time() + 60.0;
    // Frames of the old size may still arrive after the change, so they are skipped until one is
    // 24 wide.
    while (vyr_get_time() < limit && !(m_api->realtime_frame_take2(true, &frame, nullptr) && frame.width == 24))
        vyr_sleep(2);
    EXPECT_EQ(frame.width, 24);
    EXPECT_EQ(frame.height, 20);

    vyrRT_settings on{};
    *words::at(on, 0) = 1;
    // Flag 27 asks for floats and 26 for alpha; they are separate settings, so a frame may come
    // with one of them first.
    ASSERT_TRUE(m_api->settings_set(27, &on));
    ASSERT_TRUE(m_api->settings_set(26, &on));
    m_api->sync();
    vyrImage_block block;
    bool laidOut = false;
    const double later = vyr_get_time() + 60.0;
    while (vyr_get_time() < later && !laidOut) {
        block = vyrImage_block();
        if (m_api->realtime_image_get(&block, nullptr)) {
            // Both bits must be set together: a float block without alpha gives a non-zero mask
            // but is not equal to it.
            laidOut = (block.flags & (VYR_IMAGE_BLOCK_FLOAT | VYR_IMAGE_BLOCK_RGBA)) ==
                      (VYR_IMAGE_BLOCK_FLOAT | VYR_IMAGE_BLOCK_RGBA);
            m_api->realtime_sampler_query(0, &block, nullptr);
        }
        if (!laidOut)
            vyr_sleep(2);
    }
    EXPECT_TRUE(laidOut) << "the frames come as floats with alpha";
    EXPECT_EQ(vyr_scene_trace_world(m_api->scene_get()), built) << "the world is not built again";
    m_api->render_stop();
}

// Compares the mean colour of a frame before and after the brightness is lowered, with the render
// loop running throughout.
TEST_F(Settings, EnvironmentBrightnessDarkensTheNextFrames)
{
    ASSERT_EQ(m_api->render_begin(), 1);
    // A small frame gathers its samples quickly, and the mean needs no detail.
    m_api->realtime_sampler()->set_resolution(16, 16);
    // Takes frames until one has at least the given number of samples, so that noise from the
    // first passes does not decide the mean. Returns false after 60 seconds.
    auto take = [&](vyr::pt::FloatFrame &frame, uint32_t samples) {
        const double limit = vyr_get_time() + 60.0;
        while (vyr_get_time() < limit) {
            if (m_api->realtime_frame_take2(true, &frame, nullptr) && frame.info.samples >= samples)
                return true;
            vyr_sleep(2);
        }
        return false;
    };
    vyr::pt::FloatFrame before;
    ASSERT_TRUE(take(before, 8));
    vyrRT_settings s{};
    words::put<float>(s, 0, 0.1f);
    ASSERT_TRUE(m_api->settings_set(15, &s));
    m_api->sync();
    // A frame finished before the change may still be waiting to be taken. This one is fetched and
    // discarded so that it cannot pass for the new brightness.
    vyr::pt::FloatFrame stale;
    m_api->realtime_frame_take2(true, &stale, nullptr);
    vyr::pt::FloatFrame after;
    ASSERT_TRUE(take(after, 8));
    m_api->render_stop();
    // The first frame must be visibly lit; with a black one, comparing against half its mean would
    // say nothing.
    ASSERT_GT(meanOf(before), 0.05);
    // The bound is half, far looser than a brightness of 0.1 suggests, which leaves room for
    // sampling noise.
    EXPECT_LT(meanOf(after), 0.5 * meanOf(before));
}

} // namespace
