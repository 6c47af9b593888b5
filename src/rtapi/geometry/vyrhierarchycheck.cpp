/*
 * Walks a group tree and reports broken links: wrong parents, mismatching ids, misplaced items and
 * animations with a wrong target. Along the way it counts the instances of each source object, and
 * vyr_reference_count_check compares these totals with the stored reference counts. Problems are
 * reported, not repaired.
 */
#include "rtapi/geometry/vyrhierarchycheck.h"

uint32_t &vyrObject_counts::operator[](const vyrObject *object)
{
    // The map holds positions in m_entries, which therefore keeps the order of first sight.
    // Entries must not be removed or reordered, or the positions would point to the wrong object.
    const auto [it, added] = m_index.emplace(object, m_entries.size());
    if (added)
        m_entries.emplace_back(object, 0);
    return m_entries[it->second].second;
}

uint32_t vyrObject_counts::count(const vyrObject *object) const
{
    // Looks up without adding, unlike operator[], so asking for an unknown object leaves the
    // entries alone.
    const auto it = m_index.find(object);
    return it == m_index.end() ? 0 : m_entries[it->second].second;
}

namespace {

const char *nameOf(const char *name)
{
    return name ? name : "(null)";
}

const char *nameOf(const vyrGroup *g)
{
    return g ? nameOf(g->name) : "(null)";
}

const char *nameOf(const vyrObject *o)
{
    return nameOf(o->name);
}

void checkInstance(const vyrGroup *g, const vyrGroup_item *item, vyrObject_counts &counts)
{
    vyrObject *p = static_cast<vyrObject *>(item->ref);
    if (!p)
        return;
    if (!p->material)
        vyr_critical("Instance \"%s\" does not have a material\n", nameOf(p));
    if (!p->parent)
        vyr_critical("Missing parent group for instance \"%s\" in group \"%s\"\n", nameOf(p), nameOf(g));
    else if (p->parent != g)
        vyr_critical("Instance %s has different parent group %s (in %s)\n", nameOf(p), nameOf(p->parent),
                     nameOf(g));
    if (item->id != p->id)
        vyr_critical("Found instance \"%s\" with mismatching id (%u != %u)\n", nameOf(p), p->id, item->id);
    // The source gains one count per instance, in whichever group the instance sits. An instance
    // without a source is not counted and its animations are not checked.
    if (const vyrObject *source = p->instance_source()) {
        ++counts[source];
        vyr_animation_parent_check(item, p->first_animation);
    }
}

void checkObject(const vyrGroup *g, const vyrGroup_item *item)
{
    const vyrObject *o = static_cast<const vyrObject *>(item->ref);
    if (!o)
        return;
    if (item->id != o->id)
        vyr_critical("Found object \"%s\" with mismatching id (%u != %u)\n", nameOf(o), o->id, item->id);
    // A plain object may have no parent; for an instance that is an error.
    if (o->parent && o->parent != g)
        vyr_critical("Object %s has different parent group %s (in %s)\n", nameOf(o), nameOf(o->parent),
                     nameOf(g));
    if (item->flags & VYR_ITEM_FLAG_NOT_IN_PLAIN_GROUP)
        vyr_critical("Found object \"%s\" in group \"%s\"\n", nameOf(o), nameOf(g));
    vyr_animation_parent_check(item, o->first_animation);
}

void checkGroup(const vyrGroup *g, const vyrGroup_item *item, vyrObject_counts &counts)
{
    const vyrGroup *c = static_cast<const vyrGroup *>(item->ref);
    if (!c)
        return;
    if (c->parent != g)
        vyr_critical("Bad parent group for group \"%s\" (should be \"%s\")\n", nameOf(c), nameOf(g));
    if (g->flags & VYR_GROUP_BODY)
        vyr_critical("Found group in body group \"%s\"\n", nameOf(g));
    // A group without own_item passes; if it is set, it must be the very item that led here.
    if (c->own_item && c->own_item != item)
        vyr_critical("Group_item IDS for this group \"%s\" does not match reference [%u != %u]\n", nameOf(c),
                     item->id, c->own_item->id);
    // The same counts go down the tree, so instances in different branches add up.
    vyr_hierarchy_check(c, counts);
}

} // namespace

void vyr_reference_count_check(const vyrGroup *root)
{
    vyrObject_counts counts;
    vyr_hierarchy_check(root, counts);
    // Covers only objects with at least one instance below root. A ref_count of 3 with two
    // instances found is reported as 3 (actual is 2).
    for (const auto &[object, count] : counts.entries())
        if (count != object->ref_count)
            vyr_critical("Mismatching reference count for object \"%s\" %u (actual is %u)\n", nameOf(object),
                         object->ref_count, count);
}

void vyr_hierarchy_check(const vyrGroup *g, vyrObject_counts &counts)
{
    if (!g)
        return;
    for (const vyrGroup_item *item = g->first_item; item; item = item->next) {
        switch (item->kind) {
        case VYR_ITEM_OLD_ACCELERATION:
            // Tolerated in a group without a parent, and only a warning elsewhere.
            if (g->parent)
                vyr_warning("Check hierarchy. Found old style acceleration structure in group \"%s\"\n",
                            nameOf(g));
            break;
        case VYR_ITEM_INSTANCE:
            checkInstance(g, item, counts);
            break;
        case VYR_ITEM_OBJECT:
            checkObject(g, item);
            break;
        case VYR_ITEM_GROUP:
            checkGroup(g, item, counts);
            break;
        default:
            break;
        }
    }
}

void vyr_animation_parent_check(const vyrGroup_item *item, const vyrGroup_item *first)
{
    for (const vyrGroup_item *a = first; a; a = a->next) {
        if (a->kind != VYR_ITEM_ANIMATION)
            continue;
        // The target has to be the group's item that refers to the animated object, not the object
        // itself.
        const vyrAnimation *animation = static_cast<const vyrAnimation *>(a->ref);
        if (!animation || animation->target != item)
            vyr_critical("Wrong parent for animation\n");
    }
}
