/*
 * Pins the values a freshly built vyrRT_render_options and vyrRT_opt carry, and how the first
 * copies itself and answers layer queries. The tests need no session or scene: each one builds the
 * structs on the stack and reads their fields directly. A change to a default in either header has
 * to be matched here, and the scene options carry a nested render_defaults block whose values are
 * pinned separately from those of the render options.
 */
#include <gtest/gtest.h>

#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/api/vyrrt_render_options.h"

namespace {

TEST(RenderOptions, DefaultsAreTheDocumentedOnes)
{
    const vyrRT_render_options o;
    EXPECT_STREQ(o.output_driver, "qtgui");
    EXPECT_EQ(o.tonemap_driver, nullptr);
    EXPECT_STREQ(o.output_format, "rgb");
    EXPECT_EQ(o.samples, 16);
    EXPECT_EQ(o.ray_bounces, 6);
    EXPECT_EQ(o.indirect_bounces, -1);
    EXPECT_EQ(o.anti_aliasing_level, 1);
    EXPECT_FLOAT_EQ(o.shadow_quality, 1.0f);
    EXPECT_FLOAT_EQ(o.gi_quality, 1.0f);
    EXPECT_FLOAT_EQ(o.caustics_quality, 1.0f);
    EXPECT_FLOAT_EQ(o.dof_quality, 1.0f);
    EXPECT_FLOAT_EQ(o.filter_size, 1.5f);
    EXPECT_TRUE(o.sharp_shadows);
    EXPECT_FLOAT_EQ(o.fps, 25.0f);
    EXPECT_FLOAT_EQ(o.animation_end_time, 1.0f);
    EXPECT_EQ(o.animation_number_of_frames, 10);
    EXPECT_EQ(o.animation_last_frame, 10);
    EXPECT_EQ(o.animation_filenames, "frame.%d.jpg");
    EXPECT_EQ(o.video_filename, "default.mp4");
    EXPECT_EQ(o.layer_output_type, 5);
    EXPECT_EQ(o.region_sx, -1);
    EXPECT_EQ(o.region_sy, -1);
    EXPECT_EQ(o.region_ex, -1);
    EXPECT_EQ(o.region_ey, -1);
    EXPECT_TRUE(o.render_folder.empty());
    EXPECT_TRUE(o.render_layer_selection.empty());
    EXPECT_FALSE(o.background_process);
    EXPECT_EQ(o.raw_block, nullptr);
}

// Changes the source after copying: b must keep its own folder and layer bits, while the driver
// name stays the same pointer in a, b and c.
TEST(RenderOptions, CopySharesPointersAndDeepCopiesOwnedValues)
{
    // A named static array has one fixed address, so the pointer comparisons below can tell a
    // shared pointer from duplicated text.
    static const char kDriver[] = "file";
    vyrRT_render_options a;
    a.output_driver = kDriver;
    a.render_folder = "C:\\out";
    a.set_layer_selected(3, false);
    a.samples = 99;

    vyrRT_render_options b(a);
    EXPECT_EQ(b.output_driver, kDriver); // the same text, not a duplicate
    EXPECT_EQ(b.samples, 99);
    a.render_folder = "elsewhere";
    a.set_layer_selected(3, true);
    EXPECT_EQ(b.render_folder, "C:\\out");
    EXPECT_FALSE(b.layer_selected(3));

    vyrRT_render_options c;
    c = b;
    // Going through a reference makes the next line a self-assignment, which must leave the
    // folder, layer bits and driver pointer intact.
    const vyrRT_render_options &same = c;
    c = same;
    EXPECT_EQ(c.render_folder, "C:\\out");
    EXPECT_FALSE(c.layer_selected(3));
    EXPECT_EQ(c.output_driver, kDriver);
}

TEST(RenderOptions, LayersBeyondTheSelectionCountAsSelected)
{
    vyrRT_render_options o;
    EXPECT_TRUE(o.layer_selected(0));
    EXPECT_TRUE(o.layer_selected(1000));
    // Deselecting layer 40 grows the selection to two entries, which fits 32 layers per entry: 40
    // / 32 = 1, bit 8. The entries added by growing must start out selected, or layers 0 and 39
    // would turn off as a side effect. Layer 64 lies beyond both entries and so still counts as
    // selected.
    o.set_layer_selected(40, false);
    ASSERT_EQ(o.render_layer_selection.size(), 2u);
    EXPECT_TRUE(o.layer_selected(0));
    EXPECT_TRUE(o.layer_selected(39));
    EXPECT_FALSE(o.layer_selected(40));
    EXPECT_TRUE(o.layer_selected(64));
}

TEST(SceneOptions, DefaultsAreTheDocumentedOnes)
{
    const vyrRT_opt o;
    EXPECT_EQ(o.version, 0);
    EXPECT_EQ(o.revision, 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(o.import_transform[i], 0.0) << i;
    EXPECT_EQ(o.meter_scale, 0.0f);
    EXPECT_TRUE(o.active_scene_set.empty());
    EXPECT_FLOAT_EQ(o.work_area_end_time, 1.0f);
    EXPECT_FLOAT_EQ(o.animation_work_area_begin_time, -1.0f);
    EXPECT_FLOAT_EQ(o.animation_work_area_end_time, -1.0f);
    EXPECT_EQ(o.realtime_region_sx, -1);
    EXPECT_EQ(o.realtime_region_ey, -1);
    EXPECT_EQ(o.realtime_motion_blur_mode, 1);
    EXPECT_FLOAT_EQ(o.render_caustics_quality, 1.0f);
    EXPECT_FLOAT_EQ(o.bloom_radius, 4.0f);
    EXPECT_FLOAT_EQ(o.bloom_intensity, 0.5f);
    EXPECT_EQ(o.chromatic_aberration_color, vyrColor(1.0f, 0.1f, -0.5f));
    EXPECT_EQ(o.vignetting_color, vyrColor(0.0f));
    EXPECT_EQ(o.realtime_trace_level, 6);
    EXPECT_EQ(o.indirect_trace_level, 1);
    EXPECT_EQ(o.ext, 1);
    EXPECT_TRUE(o.vyr_paths.empty());
    // The time limit and the renderer switch are read through load(), unlike the plain fields
    // around them.
    EXPECT_FLOAT_EQ(o.max_render_time.load(), 0.0f);
    EXPECT_FALSE(o.use_realtime_renderer.load());

    const vyrRT_render_defaults &d = o.render_defaults;
    EXPECT_EQ(d.samples, 16);
    EXPECT_FLOAT_EQ(d.filter_size, 1.5f);
    // The frame rate here is 30, while a plain vyrRT_render_options starts at 25; the two defaults
    // are independent.
    EXPECT_FLOAT_EQ(d.fps, 30.0f);
    EXPECT_EQ(d.layer_output_type, 5);
    EXPECT_EQ(d.animation_number_of_frames, 10);
    EXPECT_EQ(d.animation_last_frame, 10);
    EXPECT_EQ(d.animation_filenames, "frame.%d.jpg");
    EXPECT_EQ(d.video_filename, "default.mp4");
}

} // namespace
