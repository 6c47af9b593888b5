// The settings of one import. Fields the import itself does not read are
// carried for the importers of other formats.
#pragma once

#include <cstdint>
#include <set>
#include <string>

struct KImportOptions {
    std::string file_name;
    float tessellation_quality = 0.2f;
    // Up axis of the source program; selects vyr_matrix_up_axis_rotation.
    int32_t up_vector = 1;
    int32_t frame = 0;
    int32_t group_by = 2;
    // Metres per unit for formats without units; used when above 0.
    float geometry_units = 0.f;
    bool restore_render_settings = false;
    bool center_geometry = true;
    bool snap_to_ground = true;
    bool adjust_camera_look_at = true;
    bool adjust_environment = true;
    bool separate_parts = false;
    bool merge_groups = false;
    bool merge_objects = false;
    bool camera_import = true;
    bool live_link = false;
    // Update the live geometry in place instead of adding the import.
    bool update_mode = false;
    bool use_file_settings = false;
    // Message level for importers.
    std::string message_level = "WARNING";
    // Live model sets an update may replace.
    std::set<uint32_t> update_item_ids;
    bool match_by_name = true;
};
