/*
 * Answers the information requests of the surface shader. Each handler rebuilds the shading
 * parameters from the shader's current values through surfaceOf, so nothing is cached between
 * requests.
 */
#include "vyrrender/vyrshaderinfo_dispatch.h"

#include "vyrrender/pt/ptbsdf.h"
#include "vyrrender/vyrrtrtshader.h"

using namespace vyrinfo;

namespace {

// -------------------------------------------------------------------- surface

vyr::pt::ShadingParams surfaceOf(const Request &r) { return vyr::pt::prepareMaterial(vyr_rtrt_surface(r.shader)); }

// Partial opacity does not count as passing through; it has to be 0 or below.
int64_t passThrough(const Request &r) { return surfaceOf(r).opacity <= 0.f ? 1 : 0; }

int64_t transmission(const Request &r)
{
    const vyr::pt::ShadingParams p = surfaceOf(r);
    if (!(p.glass > 0.f) || !r.data)
        return 0;
    const vyr::pt::Vec3 c = p.glassTint * p.glass;
    // The colour goes to a fixed place inside the caller's record, not to its start.
    putColor(static_cast<char *>(r.data) + kVyrTransmissionColorOffset, {c.x, c.y, c.z});
    return 1;
}

// No texture reader is built in: a textured base colour answers its plain
// value.
int64_t diffuseColor(const Request &r)
{
    if (!r.data)
        return 0;
    const vyr::pt::Vec3 c = surfaceOf(r).diffuse;
    putColor(r.data, {c.x, c.y, c.z});
    return 1;
}

constexpr Entry kSurface[] = {
    {VYR_INFO_PASS_THROUGH, passThrough},
    {VYR_INFO_TRANSMISSION, transmission},
    {VYR_INFO_DIFFUSE_EVAL, diffuseColor},
};

}  // namespace

// A null shader answers 0 here, before a handler could use it.
int64_t vyr_surface_info(vyrRay *ray, vyrShader *shader, int request, void *data)
{
    return shader ? dispatch(kSurface, {ray, shader, data}, request) : 0;
}
