// Identifiers of engine group items, materials and image styles.
//
// Each is a distinct 4-byte integer type so that it can be told apart (for
// instance as a Qt meta type); -1 means none.
#pragma once

#include <cstdint>
#include <functional>

namespace vyr {

template <class Tag>
struct Id {
    int32_t value = -1;

    constexpr Id() = default;
    constexpr explicit Id(int32_t v) : value(v) {}

    constexpr bool isValid() const { return value != -1; }
    constexpr bool operator==(Id o) const { return value == o.value; }
    constexpr bool operator!=(Id o) const { return value != o.value; }
    constexpr bool operator<(Id o) const { return value < o.value; }
};

using ObjectId = Id<struct ObjectIdTag>;
using GroupItemId = Id<struct GroupItemIdTag>;
using MaterialId = Id<struct MaterialIdTag>;
using ImageStyleId = Id<struct ImageStyleIdTag>;

} // namespace vyr

template <class Tag>
struct std::hash<vyr::Id<Tag>> {
    size_t operator()(vyr::Id<Tag> id) const noexcept { return std::hash<int32_t>()(id.value); }
};
