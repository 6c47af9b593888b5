// Library calls behind the scene document's hierarchy edits: deep group
// clones and a scene-description block that writes into existing groups of
// a live scene.
#pragma once

#include <cstdint>
#include <memory>

#include "vyrrender/scene/vyrscene.h"

class vyrScene_builder;
struct vyrScene_api;

// A registered copy of the item with copies of everything below it or
// attached to it (fresh ids, in no list): a group with its items, an
// instance with its animations. Animations of the copy that moved something
// of the copied subtree move its copy. `flag` is the caller's clone mode;
// the stand-in makes the same copy for both. Null for a null item.
vyrGroup_item *vyr_group_clone(vyrScene *scene, const vyrGroup_item *item, bool flag);

// Writes scene-description calls into a live scene. What is written between
// group_select and group_deselect ends up at the end of the selected group;
// outside a selection there is no writer. The flags are the caller's, kept
// with the block. Use while the render thread is stopped (inside the scene
// manager's hierarchy bracket).
class vyrScene_block {
public:
    vyrScene_block(vyrScene *scene, uint32_t flags);
    ~vyrScene_block();
    vyrScene_block(const vyrScene_block &) = delete;
    vyrScene_block &operator=(const vyrScene_block &) = delete;

    uint32_t flags() const { return m_flags; }
    // False, nothing selected, for a null group or while one is selected.
    bool group_select(vyrGroup *group);
    // The writer of the selection; null outside one.
    vyrScene_api *writer();
    // Ends the selection: false when its calls did not fit; the items
    // they made are deleted then and the group stays as it was.
    bool group_deselect();
    // Ends an open selection; false when any selection failed.
    bool close();

private:
    vyrScene *m_scene;
    uint32_t m_flags;
    vyrGroup *m_selected = nullptr;
    vyrGroup_item *m_mark = nullptr;
    std::unique_ptr<vyrScene_builder> m_builder;
    bool m_failed = false;
};
