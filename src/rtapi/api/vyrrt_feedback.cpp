/*
 * A first-in, first-out list linked through the events' own next pointers, with a spin lock
 * guarding head and tail.
 */
#include "rtapi/api/vyrrt_feedback.h"

vyrRT_feedback_queue::~vyrRT_feedback_queue()
{
    while (vyrRT_feedback_event *event = pop())
        delete event;
}

void vyrRT_feedback_queue::push(vyrRT_feedback_event *event)
{
    if (!event)
        return;
    event->next = nullptr;
    m_lock.lock();
    if (m_tail)
        m_tail->next = event;
    else
        m_head = event;
    m_tail = event;
    m_lock.unlock();
}

vyrRT_feedback_event *vyrRT_feedback_queue::pop()
{
    m_lock.lock();
    vyrRT_feedback_event *event = m_head;
    if (event) {
        m_head = event->next;
        // Without clearing the tail here, the next push would link onto an event that its new
        // owner may already have deleted.
        if (event == m_tail)
            m_head = m_tail = nullptr;
        event->next = nullptr;
    }
    m_lock.unlock();
    return event;
}
