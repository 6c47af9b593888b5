// The operation table of vyrRT_api in its fixed order, with whether each
// entry is built in this program yet.
#pragma once

#include <cstddef>

struct vyrRT_operation {
    const char *name;
    bool available;
};

namespace vyrRT_operations {

constexpr size_t kCount = 105;

// All entries in table order.
const vyrRT_operation *table();
// Position of the named entry, or kCount.
size_t index_of(const char *name);
// Warns that the entry is not available; used by the entries not built yet.
void report_unavailable(const char *name);

} // namespace vyrRT_operations
