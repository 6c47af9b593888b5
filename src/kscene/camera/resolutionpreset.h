// The standard render-resolution presets: landscape and portrait lists of
// screen and video sizes, paper sizes (in points) and aspect ratios, in
// groups divided by separator rows.
#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <vector>

// One row; also the record of the user's custom presets.
struct ResolutionPreset {
    QString name;          // empty on a separator
    int width = -1;        // pixels, or the first term of a ratio
    int height = -1;       // pixels, or the second term of a ratio
    bool isRatio = false;
    bool isSeparator = false;
};

// A row as plain constant data.
struct ResolutionPresetRow {
    const char *name;
    int width;
    int height;
    bool isRatio;
    bool isSeparator;
};

constexpr size_t kStandardPresetRows = 24;

namespace presetrows {
inline constexpr ResolutionPresetRow kSeparator{"", -1, -1, false, true};
constexpr ResolutionPresetRow pixels(const char *name, int w, int h) { return {name, w, h, false, false}; }
constexpr ResolutionPresetRow ratio(const char *name, int w, int h) { return {name, w, h, true, false}; }
} // namespace presetrows

// Paper sizes in points (1/72 inch): Letter 11 x 8.5 in, Tabloid 17 x 11 in,
// A4 and A3 rounded to the nearest point.
inline constexpr std::array<ResolutionPresetRow, kStandardPresetRows> kStandardLandscapeRows = {{
    presetrows::pixels("800 x 600", 800, 600),
    presetrows::pixels("1024 x 768", 1024, 768),
    presetrows::pixels("1280 x 1024", 1280, 1024),
    presetrows::pixels("1600 x 1200", 1600, 1200),
    presetrows::kSeparator,
    presetrows::pixels("640 x 480", 640, 480),
    presetrows::pixels("720 x 480", 720, 480),
    presetrows::pixels("1280 x 720", 1280, 720),
    presetrows::pixels("1920 x 1080", 1920, 1080),
    presetrows::kSeparator,
    presetrows::pixels("1440 x 900", 1440, 900),
    presetrows::pixels("1680 x 1050", 1680, 1050),
    presetrows::pixels("1920 x 1200", 1920, 1200),
    presetrows::pixels("2560 x 1600", 2560, 1600),
    presetrows::kSeparator,
    presetrows::pixels("US Letter", 792, 612),
    presetrows::pixels("US Tabloid", 1224, 792),
    presetrows::pixels("A4", 842, 595),
    presetrows::pixels("A3", 1191, 842),
    presetrows::kSeparator,
    presetrows::ratio("1:1", 1, 1),
    presetrows::ratio("4:3", 4, 3),
    presetrows::ratio("5:4", 5, 4),
    presetrows::ratio("16:9", 16, 9),
}};

inline constexpr std::array<ResolutionPresetRow, kStandardPresetRows> kStandardPortraitRows = {{
    presetrows::pixels("600 x 800", 600, 800),
    presetrows::pixels("768 x 1024", 768, 1024),
    presetrows::pixels("1024 x 1280", 1024, 1280),
    presetrows::pixels("1200 x 1600", 1200, 1600),
    presetrows::kSeparator,
    presetrows::pixels("480 x 640", 480, 640),
    presetrows::pixels("480 x 720", 480, 720),
    presetrows::pixels("720 x 1280", 720, 1280),
    presetrows::pixels("1080 x 1920", 1080, 1920),
    presetrows::kSeparator,
    presetrows::pixels("900 x 1440", 900, 1440),
    presetrows::pixels("1050 x 1680", 1050, 1680),
    presetrows::pixels("1200 x 1920", 1200, 1920),
    presetrows::pixels("1600 x 2560", 1600, 2560),
    presetrows::kSeparator,
    presetrows::pixels("US Letter", 612, 792),
    presetrows::pixels("US Tabloid", 792, 1224),
    presetrows::pixels("A4", 595, 842),
    presetrows::pixels("A3", 842, 1191),
    presetrows::kSeparator,
    presetrows::ratio("1:1", 1, 1),
    presetrows::ratio("3:4", 3, 4),
    presetrows::ratio("4:5", 4, 5),
    presetrows::ratio("9:16", 9, 16),
}};

// Built on first use from the rows above and kept until exit; a function
// rather than a global so no static initialiser can see it half-built.
const std::vector<ResolutionPreset> &standardLandscapePresets();
const std::vector<ResolutionPreset> &standardPortraitPresets();
