// The scene's material side as the nodes ask it for materials of their own.
#pragma once

#include "rtapi/values/vyrids.h"

class IShaderContext {
public:
    virtual ~IShaderContext() = default;
    // The material a part should use instead of `material`; -1 for none.
    virtual vyr::MaterialId uniqueMaterial(vyr::MaterialId material, int flags) = 0;
};
