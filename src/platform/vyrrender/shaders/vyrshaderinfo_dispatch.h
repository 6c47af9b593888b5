// The answer tables of the built-in shaders: one row per request number,
// walked by one function.
#pragma once

#include <cstdint>
#include <cstring>

#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

namespace vyrinfo {

struct Request {
    vyrRay *ray;
    vyrShader *shader;
    void *data;
};

using Answer = int64_t (*)(const Request &);

struct Entry {
    int request;
    Answer answer;
};

template <size_t N>
inline int64_t dispatch(const Entry (&table)[N], const Request &request, int number)
{
    for (const Entry &entry : table)
        if (entry.request == number)
            return entry.answer(request);
    return 0;
}

inline vyrScene *sceneOf(const Request &r) { return r.ray ? r.ray->scene : nullptr; }

inline void putColor(void *out, const vyrColor &c)
{
    const float rgb[3] = {c.r, c.g, c.b};
    std::memcpy(out, rgb, sizeof rgb);
}

// Accepted and kept nowhere: the shader has nothing that depends on it.
inline int64_t accept(const Request &) { return 1; }

}  // namespace vyrinfo
