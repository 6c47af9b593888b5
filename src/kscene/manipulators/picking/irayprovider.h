// How the manipulator's shape tools turn view positions into world rays.
#pragma once

#include "vyrrender/math/vyrmath.h"

class KManipulator;

class IRayProvider {
public:
    virtual ~IRayProvider() = default;
    // The eye ray through the window position (x, y) displaced by (dx, dy):
    // logical pixels, origin at the top left; world space. False when no
    // ray can be cast (no camera).
    virtual bool rayThrough(const KManipulator &manipulator, int x, int y, int dx, int dy, vyrVector &origin,
                            vyrVector &direction) const = 0;
    // The eye position in world space.
    virtual vyrVector eyePosition(const KManipulator &manipulator) const = 0;

protected:
    IRayProvider() = default;
    IRayProvider(const IRayProvider &) = delete;
    IRayProvider &operator=(const IRayProvider &) = delete;
};
