/*
 * Converts the constant preset rows, in their order, into vectors with QString names. Names are
 * decoded as Latin-1, one byte per character, so a name in the row tables has to stay within that
 * character set.
 */
#include "kscene/camera/resolutionpreset.h"

namespace {

std::vector<ResolutionPreset> build(const std::array<ResolutionPresetRow, kStandardPresetRows> &rows)
{
    std::vector<ResolutionPreset> list;
    list.reserve(rows.size());
    for (const ResolutionPresetRow &r : rows)
        list.push_back({QString::fromLatin1(r.name), r.width, r.height, r.isRatio, r.isSeparator});
    return list;
}

} // namespace

const std::vector<ResolutionPreset> &standardLandscapePresets()
{
    static const std::vector<ResolutionPreset> list = build(kStandardLandscapeRows);
    return list;
}

const std::vector<ResolutionPreset> &standardPortraitPresets()
{
    static const std::vector<ResolutionPreset> list = build(kStandardPortraitRows);
    return list;
}
