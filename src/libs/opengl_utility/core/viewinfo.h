// What the draws need of the host view: the eye, an up direction and the
// world-size of a screen unit at a point.
#pragma once

#include "libs/opengl_utility/core/glmatrix.h"

#include <QObject>

namespace opengl {

class ViewInfo : public QObject {
public:
    using QObject::QObject;
    virtual float3 eyePosition() const = 0;
    virtual float3 upDirection() const = 0;
    virtual float scaleAt(const float3 &point) const = 0;
};

} // namespace opengl
