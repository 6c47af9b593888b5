// Consistency checks of the scene hierarchy: parent links, ids, placement
// rules and object reference counts. They only log (one critical message
// per finding, in walk order) and never change the scene.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vyrrender/scene/vyrscene.h"

// Count per object, kept in the order the objects were first counted.
class vyrObject_counts {
public:
    // A new entry starts at 0.
    uint32_t &operator[](const vyrObject *object);
    // 0 for an object that was never counted.
    uint32_t count(const vyrObject *object) const;
    const std::vector<std::pair<const vyrObject *, uint32_t>> &entries() const { return m_entries; }

private:
    std::unordered_map<const vyrObject *, size_t> m_index;
    std::vector<std::pair<const vyrObject *, uint32_t>> m_entries;
};

// Checks the tree under the root and compares each instanced object's
// stored reference count with the number of instances found.
void vyr_reference_count_check(const vyrGroup *root);
// Checks the group's items and, recursively, its sub-groups; counts the
// objects that instances refer to.
void vyr_hierarchy_check(const vyrGroup *group, vyrObject_counts &counts);
// Every animation item in the list from `first` must animate `item`.
void vyr_animation_parent_check(const vyrGroup_item *item, const vyrGroup_item *first);
