// The operation table of vyrRT_api in its fixed order.
#pragma once

#include <cstddef>

struct vyrRT_operation {
    const char *name;
};

namespace vyrRT_operations {

constexpr size_t kCount = 105;

// All entries in table order.
const vyrRT_operation *table();
// Position of the named entry, or kCount.
size_t index_of(const char *name);

} // namespace vyrRT_operations
