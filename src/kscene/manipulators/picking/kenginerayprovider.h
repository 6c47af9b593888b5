// Rays through the render library's current camera, so the manipulator's
// drags follow the rendered image exactly.
#pragma once

#include "kscene/manipulators/picking/irayprovider.h"

class vyrRT_api;

class KEngineRayProvider : public IRayProvider {
public:
    explicit KEngineRayProvider(vyrRT_api *api = nullptr) : api_(api) {}

    void setApi(vyrRT_api *api) { api_ = api; }
    vyrRT_api *api() const { return api_; }

    bool rayThrough(const KManipulator &manipulator, int x, int y, int dx, int dy, vyrVector &origin,
                    vyrVector &direction) const override;
    vyrVector eyePosition(const KManipulator &manipulator) const override;

private:
    vyrRT_api *api_;
};
