#pragma once

#include "rtapi/api/vyrrt_api.h"

// Holds the api's scene lock for a scope; `take` false leaves it to a
// caller that already holds it (inside a hierarchy update). The lock does
// not nest, so a caller that may already hold it passes its answer here.
class vyrRT_api_lock {
public:
    explicit vyrRT_api_lock(vyrRT_api &api, bool take = true) : vyrRT_api_lock(&api, take) {}
    ~vyrRT_api_lock() { release(); }
    vyrRT_api_lock(const vyrRT_api_lock &) = delete;
    vyrRT_api_lock &operator=(const vyrRT_api_lock &) = delete;

    void release()
    {
        if (m_held)
            m_api->unlock();
        m_held = false;
    }

protected:
    // Nothing to hold without an api.
    vyrRT_api_lock(vyrRT_api *api, bool take) : m_api(api), m_held(api && take)
    {
        if (m_held)
            m_api->lock();
    }

private:
    vyrRT_api *m_api;
    bool m_held;
};

// The scene lock for a reader or writer of what the render thread changes
// too, unless there is no api or the caller holds the lock already (an edit
// under it or a hierarchy update).
class vyrRT_api_lock_unless_held : public vyrRT_api_lock {
public:
    explicit vyrRT_api_lock_unless_held(vyrRT_api *api)
        : vyrRT_api_lock(api, api && !api->scene_locked_here() && !api->in_hierarchy_update())
    {
    }
};
