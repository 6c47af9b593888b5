// The render settings an import may change, taken before it and put back
// after. Settings that hand out pointers into the facade's own state (a
// matrix, texts, a list of names) are copied deeply when taken: the import's
// parse may replace what those pointers point at.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rtapi/settings/vyrrt_settings.h"

class vyrRT_api;

class KImportRenderSettings {
public:
    struct Entry {
        int32_t flag = 0;
        vyrRT_settings record{};
    };

    KImportRenderSettings();
    ~KImportRenderSettings();
    KImportRenderSettings(const KImportRenderSettings &) = delete;
    KImportRenderSettings &operator=(const KImportRenderSettings &) = delete;

    // Reads the saved flags in their order; a flag the facade refuses is
    // left out.
    void save(vyrRT_api &api);
    // Writes every saved record back in the order taken, with its pointers
    // aimed at the copies.
    void restore(vyrRT_api &api) const;
    // The records as taken, pointers aimed at the copies.
    const std::vector<Entry> &entries() const { return m_entries; }
    void clear();

    // The flags saved, in order (the meter scale, 40, is read but kept by
    // the session itself).
    static const std::vector<int32_t> &savedFlags();

private:
    struct Copies;
    std::vector<Entry> m_entries;
    std::unique_ptr<Copies> m_copies;
};
