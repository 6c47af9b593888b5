// The view object that interactive tools draw with: besides what every draw
// needs (ViewInfo), the size of a screen unit at a point, a sink for the
// tools' bounds and the step that loads the view's matrices into the context.
#pragma once

#include "libs/opengl_utility/core/viewinfo.h"

namespace opengl {

class IViewInfo : public ViewInfo {
public:
    using ViewInfo::ViewInfo;
    // World length of one screen unit at the point (world units).
    virtual float unitSizeAt(const float3 &point) const = 0;
    // The bounding box of what a tool is about to draw: minimum x, y, z,
    // maximum x, y, z (world units).
    virtual void setSceneBounds(const double *bounds) = 0;
    // Device pixels of the viewport the next frame draws into.
    virtual void setViewportSize(int width, int height) = 0;
    // Loads the view's projection and model-view matrices into its context.
    virtual void apply() = 0;
};

} // namespace opengl
