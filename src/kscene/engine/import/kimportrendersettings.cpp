/*
 * Takes a snapshot of a fixed list of render settings and writes it back later. Records that point
 * at outside data are redirected to copies owned by the object, so a snapshot stays usable after
 * the originals change. The records and those copies belong together: they are filled, and
 * dropped, as a pair.
 */
#include "kscene/engine/import/kimportrendersettings.h"

#include <list>
#include <string>

#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/math/vyrmath.h"

namespace words = vyrRT_settings_words;

namespace {

constexpr int32_t kMeterScale = 40;

// How a flag's record points outside itself: at word 0, with a count of
// names at word 2 for the name list.
enum class Pointer { None, Matrix, Text, Names };

// Pairs a setting with the way its record must be copied. A wrong pointer kind would leave a saved
// record aimed at the facade's own data.
struct SavedFlag {
    int32_t flag;
    Pointer pointer;
};

constexpr SavedFlag kSaved[] = {
    {1, Pointer::None},  {2, Pointer::None},   {3, Pointer::None},  {21, Pointer::None}, {22, Pointer::None},
    {23, Pointer::None}, {24, Pointer::None},  {18, Pointer::None}, {25, Pointer::None}, {26, Pointer::None},
    {27, Pointer::None}, {28, Pointer::None},  {20, Pointer::None}, {29, Pointer::None}, {60, Pointer::None},
    {31, Pointer::Matrix}, {32, Pointer::Text}, {33, Pointer::None}, {38, Pointer::None}, {36, Pointer::None},
    {49, Pointer::Names}, {37, Pointer::Text}, {40, Pointer::None}, {39, Pointer::None}, {43, Pointer::None},
    {42, Pointer::None}, {50, Pointer::None},  {45, Pointer::None}, {78, Pointer::None}, {52, Pointer::None},
    {54, Pointer::Text}, {44, Pointer::None},
};

} // namespace

// Stable storage: records keep pointers into it.
struct KImportRenderSettings::Copies {
    // Lists are used because adding an element does not move the earlier ones, whose addresses are
    // already in saved records.
    std::list<vyrMatrix> matrices;
    std::list<std::string> texts;
    std::list<std::vector<std::string>> names;
    std::list<std::vector<const char *>> nameViews;
};

KImportRenderSettings::KImportRenderSettings() : m_copies(std::make_unique<Copies>()) {}

KImportRenderSettings::~KImportRenderSettings() = default;

const std::vector<int32_t> &KImportRenderSettings::savedFlags()
{
    // Built on the first call and shared afterwards, so the returned reference stays good.
    static const std::vector<int32_t> flags = [] {
        std::vector<int32_t> out;
        for (const SavedFlag &saved : kSaved)
            if (saved.flag != kMeterScale)
                out.push_back(saved.flag);
        return out;
    }();
    return flags;
}

void KImportRenderSettings::clear()
{
    // The records go together with the copies, because their pointers would otherwise lead into
    // freed storage.
    m_entries.clear();
    m_copies = std::make_unique<Copies>();
}

namespace {

// Aims the record's pointer at a copy of what it points at; a null pointer
// stays null.
template <class Copies>
void copyPointee(Pointer pointer, vyrRT_settings &record, Copies &copies)
{
    switch (pointer) {
    case Pointer::Matrix:
        if (const auto *m = words::get<const vyrMatrix *>(record, 0)) {
            copies.matrices.push_back(*m);
            words::put<const vyrMatrix *>(record, 0, &copies.matrices.back());
        }
        break;
    case Pointer::Text:
        if (const auto *text = words::get<const char *>(record, 0)) {
            copies.texts.emplace_back(text);
            words::put<const char *>(record, 0, copies.texts.back().c_str());
        }
        break;
    case Pointer::Names: {
        const auto *names = words::get<const char *const *>(record, 0);
        const auto count = words::get<uint64_t>(record, 2);
        if (!names)
            break;
        copies.names.emplace_back();
        // A null entry becomes an empty string, so the count in the record still matches the list.
        for (uint64_t i = 0; i < count; ++i)
            copies.names.back().emplace_back(names[i] ? names[i] : "");
        copies.nameViews.emplace_back();
        // The views are made after the last name is in place. While the vector of names grows, its
        // strings may move, and a c_str() taken earlier would dangle.
        for (const std::string &name : copies.names.back())
            copies.nameViews.back().push_back(name.c_str());
        // For the same reason the array's address is taken after its last push_back.
        words::put<const char *const *>(record, 0, copies.nameViews.back().data());
        break;
    }
    case Pointer::None:
        break;
    }
}

} // namespace

void KImportRenderSettings::save(vyrRT_api &api)
{
    clear();
    for (const SavedFlag &saved : kSaved) {
        Entry entry;
        entry.flag = saved.flag;
        // The setting is read before the flag is compared, so the meter scale is still fetched and
        // then left out.
        if (!api.settings_get(saved.flag, &entry.record) || saved.flag == kMeterScale)
            continue;
        // The pointers are redirected before the entry is stored, so the stored record already
        // refers to the copies.
        copyPointee(saved.pointer, entry.record, *m_copies);
        m_entries.push_back(entry);
    }
}

void KImportRenderSettings::restore(vyrRT_api &api) const
{
    // The snapshot is left as it is, so it can be written back more than once. Its pointers refer
    // to this object's copies, which must exist during the calls.
    for (const Entry &entry : m_entries)
        api.settings_set(entry.flag, &entry.record);
}
