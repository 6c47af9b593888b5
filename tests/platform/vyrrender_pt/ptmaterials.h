// The two materials the energy tests light: neither absorbs nor emits, so
// whatever light they lose is the renderer's fault.
#pragma once

#include "vyrrender/pt/ptscene.h"

namespace ptmaterials {

// White and purely diffuse.
inline vyr::pt::Material whiteDiffuse()
{
    vyr::pt::Material m;
    m.baseColor = vyrColor(1.f);
    m.specularWeight = 0.f;
    return m;
}

// Clear, smooth glass.
inline vyr::pt::Material clearGlass()
{
    vyr::pt::Material m;
    m.baseColor = vyrColor(1.f);
    m.transmission = 1.f;
    return m;
}

} // namespace ptmaterials
