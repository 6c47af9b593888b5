// The display tree of a scene's studios: folders holding studio items. A
// hidden item (a deleted studio's) stays in the tree but is not stored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kscene/studios/studio.h"

namespace bop {
class Object;
}

namespace studios {

class StudioHierarchyItem {
public:
    enum Type : int32_t { None = 0, Folder = 1, StudioItem = 2 };

    // Appended to the parent's children when a parent is given.
    explicit StudioHierarchyItem(StudioHierarchyItem *parent = nullptr);
    ~StudioHierarchyItem();
    StudioHierarchyItem(const StudioHierarchyItem &) = delete;
    StudioHierarchyItem &operator=(const StudioHierarchyItem &) = delete;

    static StudioHierarchyItem *createFolder(const std::string &name, StudioHierarchyItem *parent);
    static StudioHierarchyItem *createStudioItem(vyr::StudioId id, StudioHierarchyItem *parent);

    int32_t type() const { return m_type; }
    vyr::StudioId studioId() const { return m_studioId; }
    std::string folderName() const { return m_folderName; }
    StudioHierarchyItem *parent() const { return m_parent; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }

    int32_t childCount() const { return int32_t(m_children.size()); }
    // None for an index out of range.
    StudioHierarchyItem *child(int32_t index) const;
    // Before `index`; past the end appends. Takes ownership; the item must
    // have been removed from any earlier parent.
    bool insertChild(StudioHierarchyItem *item, int32_t index);
    // Every occurrence; the item is not destroyed and goes to the caller.
    bool removeChild(StudioHierarchyItem *item);
    int32_t indexInParent() const;
    int32_t row() const { return indexInParent(); }
    // Depth first in child order, hidden items included.
    StudioHierarchyItem *findStudio(vyr::StudioId id);
    // Moves every child of the other item to the end; false for none.
    bool mergeFrom(StudioHierarchyItem *other);
    void remapStudioIds(const std::function<vyr::StudioId(vyr::StudioId)> &map);

    // The "studio_item" object; hidden children are left out.
    void write(std::ostream &out) const;
    bool read(const bop::Object &object);

private:
    int32_t m_type = None;
    vyr::StudioId m_studioId = -1;
    std::string m_folderName;
    std::vector<StudioHierarchyItem *> m_children;
    StudioHierarchyItem *m_parent = nullptr;
    bool m_hidden = false;
};

class StudioHierarchy;
using StudioHierarchyPtr = std::shared_ptr<StudioHierarchy>;

class StudioHierarchy {
public:
    // Takes the root; none gives a folder named "root".
    StudioHierarchy(uint32_t chunkId, StudioHierarchyItem *root);
    ~StudioHierarchy();
    StudioHierarchy(const StudioHierarchy &) = delete;
    StudioHierarchy &operator=(const StudioHierarchy &) = delete;

    uint32_t chunkId() const { return m_chunkId; }
    StudioHierarchyItem *root() const { return m_root.get(); }
    // The other's root children follow this root's; the other keeps an empty root.
    void mergeFrom(StudioHierarchy &other);

    void write(std::ostream &out) const;
    bool read(const bop::Object &object);
    // None when the object does not read.
    static StudioHierarchyPtr load(uint32_t chunkId, const bop::Object &object);
    // One studio item per studio, in the given order.
    static StudioHierarchyPtr fromStudios(const std::vector<StudioPtr> &studios, uint32_t chunkId);

private:
    uint32_t m_chunkId;
    std::unique_ptr<StudioHierarchyItem> m_root;
};

} // namespace studios
