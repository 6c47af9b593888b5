// The way from a render-thread call-back to the scene manager: a record the
// call-backs share, which outlives the manager and knows whether it lives.
#pragma once

#include <mutex>
#include <vector>

#include "rtapi/values/vyrids.h"

class vyrScene_manager;

struct KTransformRelay {
    explicit KTransformRelay(vyrScene_manager *manager) : m_manager(manager) {}

    // From any thread: the manager's thread emits transformationUpdated for
    // the node of the id (the root for an invalid id) when it still has one.
    void post(vyr::ObjectId id);
    // The manager's destructor: later posts do nothing.
    void detach();
    // The manager's thread: the ids posted since the last call, in order.
    std::vector<vyr::ObjectId> take();

private:
    std::mutex m_mutex;
    vyrScene_manager *m_manager;
    // Ids travel here, under the mutex, rather than in Qt's queued call.
    std::vector<vyr::ObjectId> m_pending;
};
