// The texture-space mappings, one per centring choice: "Legacy" (the
// texture group's space centred on the model group), "Model" (the model
// group's rotation, centred on its centre) and "Part" (the object's own
// rotation, centred on the object or on its body group).
//
// "Model" and "Part" work in metres: their result is scaled by
// 1 / the scene's meter scale.
#pragma once

#include <cstdint>
#include <memory>

#include "rtapi/geometry/vyrtexturespacecache.h"

struct vyrScene;

// The scene options' meter scale when above 0, else 1 (also for no scene).
float vyr_meter_scale(vyrScene *scene);
// value * vyr_meter_scale of the ray's scene when the material the ray hit
// is meter-scaled, else value.
float vyr_meter_scaled(float value, const vyrRay &ray);

class vyr_mapping_legacy : public vyr_texture_space_cache {
public:
    vyr_mapping_legacy() = default;
    // The matrix scaled uniformly by the factor.
    vyr_mapping_legacy(double factor, const vyrMatrix &m);

    vyrMatrix matrix;

protected:
    void compute(const vyrObject *item, vyrMapping_transform &out) override;
};

// The "Model" and "Part" mappings: a matrix in metres of the scene.
class vyr_mapping_metric : public vyr_texture_space_cache {
public:
    double meter_scale;
    vyrMatrix matrix;

protected:
    vyr_mapping_metric(vyrScene *scene, const vyrMatrix &m);
};

class vyr_mapping_model : public vyr_mapping_metric {
public:
    explicit vyr_mapping_model(vyrScene *scene);
    vyr_mapping_model(vyrScene *scene, const vyrMatrix &m);

protected:
    void compute(const vyrObject *item, vyrMapping_transform &out) override;
};

class vyr_mapping_part : public vyr_mapping_metric {
public:
    explicit vyr_mapping_part(vyrScene *scene);
    vyr_mapping_part(vyrScene *scene, const vyrMatrix &m);

protected:
    void compute(const vyrObject *item, vyrMapping_transform &out) override;
};

// Kinds of vyr_mapping_create.
enum vyrMappingCentring : int32_t {
    VYR_MAPPING_LEGACY = 0,
    VYR_MAPPING_MODEL = 1,
    VYR_MAPPING_PART = 2,
};

// Kind 0 legacy, kind 2 part, any other kind model; null when memory runs
// out.
std::unique_ptr<vyr_texture_space_cache> vyr_mapping_create(int32_t kind, vyrScene *scene,
                                                            const vyrMatrix &m);
std::unique_ptr<vyr_texture_space_cache> vyr_mapping_create_identity(int32_t kind, vyrScene *scene);
