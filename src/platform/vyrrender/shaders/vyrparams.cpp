/*
 * Keeps typed values under their keys in the order they were first set, each in a heap slot that
 * its entry owns. Copying and merging go through set, which makes a zeroed slot that
 * vyr_value_copy then fills. Replacing, clearing and destruction release the value first and its
 * slot after.
 */
#include "vyrrender/shaders/vyrparams.h"

#include <cstring>
#include <utility>

#include "vyrrender/core/vyrrender.h"

namespace {

void *newSlot(int32_t type)
{
    const size_t size = size_t(vyr_type_size(type));
    void *slot = vyr_malloc(size);
    std::memset(slot, 0, size);
    return slot;
}

void releaseEntry(vyrParam_list::Entry &entry)
{
    vyr_value_release(entry.type, entry.slot);
    vyr_free(entry.slot);
    entry.slot = nullptr;
}

} // namespace

vyrParam_list::~vyrParam_list()
{
    clear();
}

vyrParam_list::vyrParam_list(const vyrParam_list &other)
{
    merge(other);
}

vyrParam_list &vyrParam_list::operator=(const vyrParam_list &other)
{
    // Clearing first would empty the source of a self-assignment.
    if (this != &other) {
        clear();
        merge(other);
    }
    return *this;
}

vyrParam_list::vyrParam_list(vyrParam_list &&other) noexcept : m_entries(std::move(other.m_entries))
{
    other.m_entries.clear();
}

vyrParam_list &vyrParam_list::operator=(vyrParam_list &&other) noexcept
{
    if (this != &other) {
        clear();
        m_entries = std::move(other.m_entries);
        // Moving an entry copies its raw slot pointer, so one left behind here would be freed
        // twice.
        other.m_entries.clear();
    }
    return *this;
}

vyrParam_list::Entry *vyrParam_list::set(const std::string &key, int32_t type, bool list)
{
    // Tested before anything changes: a refused type leaves an existing key and its value alone.
    if (vyr_type_size(type) == 0)
        return nullptr;
    Entry *entry = nullptr;
    for (Entry &known : m_entries)
        if (known.key == key)
            entry = &known;
    if (entry) {
        releaseEntry(*entry);
    } else {
        // Growth can move the entries, so Entry pointers from earlier calls may dangle; the slots
        // themselves stay put.
        m_entries.emplace_back();
        entry = &m_entries.back();
        entry->key = key;
    }
    entry->type = type;
    entry->list = list;
    entry->slot = newSlot(type);
    return entry;
}

const vyrParam_list::Entry *vyrParam_list::find(const std::string &key) const
{
    for (const Entry &entry : m_entries)
        if (entry.key == key)
            return &entry;
    return nullptr;
}

vyrParam_list::Entry *vyrParam_list::find(const std::string &key)
{
    for (Entry &entry : m_entries)
        if (entry.key == key)
            return &entry;
    return nullptr;
}

void vyrParam_list::merge(const vyrParam_list &other)
{
    // Merging a list into itself would release each slot just before copying from it.
    if (&other == this)
        return;
    for (const Entry &entry : other.m_entries) {
        Entry *copy = set(entry.key, entry.type, entry.list);
        vyr_value_copy(entry.type, copy->slot, entry.slot);
    }
}

void vyrParam_list::clear()
{
    for (Entry &entry : m_entries)
        releaseEntry(entry);
    m_entries.clear();
}
