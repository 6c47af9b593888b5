// Records the render thread, the library's plug-ins and the engine modules
// leave for the engine host, and the queue that carries them.
#pragma once

#include <cstdint>

#include "rtapi/events/vyrrt_event_queue.h"

class vyrRT_feedback_event {
public:
    explicit vyrRT_feedback_event(int32_t type_ = 0) : type(type_) {}
    virtual ~vyrRT_feedback_event() = default;

    vyrRT_feedback_event *next = nullptr;
    int32_t type = 0;
};

// Oldest first; any thread may push or pop.
class vyrRT_feedback_queue {
public:
    vyrRT_feedback_queue() = default;
    // Deletes the events nobody took.
    ~vyrRT_feedback_queue();
    vyrRT_feedback_queue(const vyrRT_feedback_queue &) = delete;
    vyrRT_feedback_queue &operator=(const vyrRT_feedback_queue &) = delete;

    void push(vyrRT_feedback_event *event);
    // The caller owns the event; null when the queue is empty.
    vyrRT_feedback_event *pop();

private:
    vyrRT_feedback_event *m_head = nullptr;
    vyrRT_feedback_event *m_tail = nullptr;
    vyrRT_spin_lock m_lock;
};
