/*
 * Keeps a tree of folders and studio entries and converts it to and from nested "studio_item"
 * objects. Entries refer to studios by id only. Each item owns its children through raw pointers
 * and deletes them with itself, so inserting and removing a child also hands over ownership. The
 * hierarchy class holds the root folder, wraps it in a "studio_hierarchy" object and can merge
 * another tree into its own.
 */
#include "kscene/studios/studiohierarchy.h"

#include <algorithm>

#include "kscene/bop/boptags.h"
#include "kscene/bop/bopvariant.h"
#include "kscene/bop/bopwriter.h"
#include "kscene/studios/bopfields.h"

namespace studios {

using namespace bopfields;

// Given a parent, the new item is appended to it and owned by it, so it must be created with new.
StudioHierarchyItem::StudioHierarchyItem(StudioHierarchyItem *parent)
{
    if (parent)
        parent->insertChild(this, parent->childCount());
}

StudioHierarchyItem::~StudioHierarchyItem()
{
    // Deletes the whole subtree but does not unlink this item from its own parent; call
    // removeChild() there before deleting an item by hand.
    for (StudioHierarchyItem *c : m_children)
        delete c;
}

StudioHierarchyItem *StudioHierarchyItem::createFolder(const std::string &name, StudioHierarchyItem *parent)
{
    auto *item = new StudioHierarchyItem(parent);
    item->m_type = Folder;
    item->m_folderName = name;
    return item;
}

StudioHierarchyItem *StudioHierarchyItem::createStudioItem(vyr::StudioId id, StudioHierarchyItem *parent)
{
    auto *item = new StudioHierarchyItem(parent);
    item->m_type = StudioItem;
    item->m_studioId = id;
    return item;
}

StudioHierarchyItem *StudioHierarchyItem::child(int32_t index) const
{
    return index < 0 || index >= childCount() ? nullptr : m_children[size_t(index)];
}

bool StudioHierarchyItem::insertChild(StudioHierarchyItem *item, int32_t index)
{
    if (!item)
        return false;
    // Out-of-range positions are clamped: with three children, index -1 inserts at the front and
    // index 10 at position 3, the end.
    const size_t at = index < 0 ? 0 : std::min(size_t(index), m_children.size());
    m_children.insert(m_children.begin() + std::ptrdiff_t(at), item);
    // The former parent's list is not touched. An item must be removed there first, or two parents
    // would own and delete it.
    item->m_parent = this;
    return true;
}

bool StudioHierarchyItem::removeChild(StudioHierarchyItem *item)
{
    // A null item is never found, since insertChild() refuses null, so the item is not
    // dereferenced below unless it was a child.
    const auto end = std::remove(m_children.begin(), m_children.end(), item);
    if (end == m_children.end())
        return false;
    m_children.erase(end, m_children.end());
    // From here on the caller owns the item.
    item->m_parent = nullptr;
    return true;
}

int32_t StudioHierarchyItem::indexInParent() const
{
    // A result of 0 can mean either the first child or an item without a parent.
    if (!m_parent)
        return 0;
    const auto &siblings = m_parent->m_children;
    return int32_t(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

StudioHierarchyItem *StudioHierarchyItem::findStudio(vyr::StudioId id)
{
    if (m_type == StudioItem)
        return m_studioId == id ? this : nullptr;
    if (m_type != Folder)
        return nullptr;
    // Searches depth first in child order, so with duplicate ids the first entry in that order
    // wins.
    for (StudioHierarchyItem *c : m_children)
        if (StudioHierarchyItem *found = c->findStudio(id))
            return found;
    return nullptr;
}

bool StudioHierarchyItem::mergeFrom(StudioHierarchyItem *other)
{
    if (!other)
        return false;
    if (other == this)
        return true;
    std::vector<StudioHierarchyItem *> moved;
    // Emptying the other item before inserting means that no child has two owners. The other item
    // itself stays alive, without children.
    moved.swap(other->m_children);
    for (StudioHierarchyItem *c : moved) {
        c->m_parent = nullptr;
        // Appending keeps the order: A, B merged with C, D gives A, B, C, D. Folders of the same
        // name stay separate.
        insertChild(c, childCount());
    }
    return true;
}

void StudioHierarchyItem::remapStudioIds(const std::function<vyr::StudioId(vyr::StudioId)> &map)
{
    // Replaces the id in every studio entry below this item, hidden ones included; folders only
    // pass the call on.
    if (m_type == StudioItem)
        m_studioId = map(m_studioId);
    else if (m_type == Folder)
        for (StudioHierarchyItem *c : m_children)
            c->remapStudioIds(map);
}

void StudioHierarchyItem::write(std::ostream &out) const
{
    bop::Writer w(out);
    bop::writeObjectBegin(w, bop::KindCustom, "studio_item");
    bop::writeUInt32Field(w, "studio_item_type", uint32_t(m_type));
    if (m_type == Folder) {
        bop::writeStringField(w, "studio_item_folder_name", m_folderName);
        writeKey(w, "studio_item_list");
        put(w, bop::tag::ListBegin);
        // A hidden child is left out together with everything below it. The test is made by the
        // parent, so the item on which write() is first called is written even if hidden.
        for (const StudioHierarchyItem *c : m_children)
            if (!c->m_hidden)
                c->write(out);
        put(w, bop::tag::ListEnd);
    } else if (m_type == StudioItem) {
        bop::writeUInt32Field(w, "studio_item_studio_id", uint32_t(m_studioId));
    }
    put(w, bop::tag::ObjectEnd);
}

bool StudioHierarchyItem::read(const bop::Object &object)
{
    m_type = int32_t(scalarOr<uint32_t>(object, "studio_item_type", 0));
    if (m_type == StudioItem) {
        m_studioId = vyr::StudioId(scalarOr<uint32_t>(object, "studio_item_studio_id", 0xFFFFFFFFu));
        return true;
    }
    // Any other type is refused, and the folder reading its list then drops the entry.
    if (m_type != Folder)
        return false;
    const std::string *name = stringField(object, "studio_item_folder_name");
    const bop::List *list = object.findList("studio_item_list");
    // A folder needs both its name and its list; an empty list is fine.
    if (!name || !list)
        return false;
    m_folderName = *name;
    m_studioId = -1;
    for (const bop::VariantPtr &element : *list) {
        const bop::Object *sub = element ? element->asObject() : nullptr;
        if (!sub || sub->typeName() != "studio_item")
            continue;
        // The unique_ptr frees an entry that fails to read. Ownership passes to this folder only
        // after success, so one bad entry costs its own subtree and the rest still loads.
        auto item = std::make_unique<StudioHierarchyItem>();
        if (item->read(*sub))
            insertChild(item.release(), childCount());
    }
    return true;
}

// -------------------------------------------------------------- hierarchy

StudioHierarchy::StudioHierarchy(uint32_t chunkId, StudioHierarchyItem *root)
    : m_chunkId(chunkId), m_root(root ? root : StudioHierarchyItem::createFolder("root", nullptr))
{
}

StudioHierarchy::~StudioHierarchy() = default;

void StudioHierarchy::mergeFrom(StudioHierarchy &other)
{
    // Moves the children over, which leaves the other hierarchy with an empty root.
    if (&other != this)
        m_root->mergeFrom(other.m_root.get());
}

void StudioHierarchy::write(std::ostream &out) const
{
    bop::Writer w(out);
    bop::writeObjectBegin(w, bop::KindCustom, "studio_hierarchy");
    writeKey(w, "root_studio_item");
    m_root->write(out);
    put(w, bop::tag::ObjectEnd);
}

bool StudioHierarchy::read(const bop::Object &object)
{
    if (object.typeName() != "studio_hierarchy")
        return false;
    const bop::Object *root = object.findObject("root_studio_item");
    if (!root)
        return false;
    // Item reading appends to the children already there, so it has to start from a fresh root.
    // The old tree is gone from here on, even if reading the new one fails; the name "root" gives
    // way to the stored one.
    m_root.reset(StudioHierarchyItem::createFolder("root", nullptr));
    return m_root->read(*root);
}

StudioHierarchyPtr StudioHierarchy::load(uint32_t chunkId, const bop::Object &object)
{
    auto hierarchy = std::make_shared<StudioHierarchy>(chunkId, nullptr);
    // A hierarchy that failed part-way is discarded here, so callers get a fully read one or null.
    return hierarchy->read(object) ? hierarchy : nullptr;
}

StudioHierarchyPtr StudioHierarchy::fromStudios(const std::vector<StudioPtr> &studios, uint32_t chunkId)
{
    auto hierarchy = std::make_shared<StudioHierarchy>(chunkId, nullptr);
    // Builds a flat tree: one entry per non-null studio, directly under the root and in the given
    // order. The created item needs no handling, as the root already owns it.
    for (const StudioPtr &studio : studios)
        if (studio)
            StudioHierarchyItem::createStudioItem(studio->id(), hierarchy->root());
    return hierarchy;
}

} // namespace studios
