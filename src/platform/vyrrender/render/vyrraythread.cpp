/*
 * Runs a derived class's run() once per index, normally each on its own thread. start_threads()
 * first joins the previous batch, then launches entry() with a start record, and entry() builds
 * the ray on the thread that will use it.
 */
#include "vyrrender/render/vyrraythread.h"

#include <algorithm>

#include "vyrrender/render/vyrraycontext.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscene.h"

void vyrRay_thread::entry(void *data)
{
    const Start *start = static_cast<const Start *>(data);
    start->self->run_on_this_thread(start->index);
}

void vyrRay_thread::run_on_this_thread(int32_t index)
{
    vyrRay ray;
    ray.scene = m_scene;
    ray.context = vyr_ray_context();
    run(&ray, index);
}

void vyrRay_thread::start_threads(vyrScene *scene, int32_t count)
{
    wait_for_threads();
    m_scene = scene;
    count = std::max(1, std::min(count, kMaxThreads));
    for (int32_t i = 0; i < count; ++i) {
        // The record lives in the object because the new thread may read it after this loop has
        // moved on.
        m_starts[i] = {this, i};
        uint64_t handle = 0;
        if (vyr_thread_start(&vyrRay_thread::entry, &m_starts[i], &handle, 0) == 0)
            m_handles[m_count++] = handle;
        else
            run_on_this_thread(i);
    }
}

void vyrRay_thread::wait_for_threads()
{
    for (int32_t i = 0; i < m_count; ++i)
        vyr_thread_join(m_handles[i]);
    m_count = 0;
}
