// An ordered list of named, typed values: the keys of a plug-in section, of
// the image and options sections, of an output and of an installer item.
// Each entry owns its slot (see vyrtype.h); copies are deep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyrrender/shaders/vyrtype.h"

class vyrParam_list {
public:
    struct Entry {
        std::string key;
        int32_t type = VYR_TYPE_NONE;
        // Written as a list rather than as an array.
        bool list = false;
        // vyr_type_size(type) bytes of vyr_malloc memory; owned.
        void *slot = nullptr;
    };

    vyrParam_list() = default;
    ~vyrParam_list();
    vyrParam_list(const vyrParam_list &other);
    vyrParam_list &operator=(const vyrParam_list &other);
    vyrParam_list(vyrParam_list &&other) noexcept;
    vyrParam_list &operator=(vyrParam_list &&other) noexcept;

    // The entry for `key` with a zeroed slot of the type: a key already
    // present keeps its place and loses its old value. Null for a type that
    // holds no value.
    Entry *set(const std::string &key, int32_t type, bool list = false);
    const Entry *find(const std::string &key) const;
    Entry *find(const std::string &key);
    // Copies every entry of `other` in, key by key.
    void merge(const vyrParam_list &other);
    void clear();

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const Entry &operator[](size_t i) const { return m_entries[i]; }
    std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_entries.end(); }

private:
    std::vector<Entry> m_entries;
};
