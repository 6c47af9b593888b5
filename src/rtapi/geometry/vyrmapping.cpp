/*
 * Computes texture-space matrices for scene items under three centring rules. The texture-space
 * cache calls a mapping's compute() when it has no entry for an item; compute() finds the item's
 * group and transform, picks a centre and a rotation, and hands the matrix to
 * vyr_mapping_transform_set. An item lacking either gets the mapping's own matrix, divided by the
 * meter scale except in the legacy mapping. Matrix products read left to right, the left factor
 * applying first.
 */
#include "rtapi/geometry/vyrmapping.h"

#include "rtapi/geometry/vyrmatrixops.h"
#include "rtapi/geometry/vyrtransform.h"
#include "vyrrender/scene/vyrscene.h"

float vyr_meter_scale(vyrScene *scene)
{
    const vyrScene_options *options = scene ? vyr_scene_options(scene) : nullptr;
    return options && options->meter_scale > 0 ? options->meter_scale : 1.f;
}

float vyr_meter_scaled(float value, const vyrRay &ray)
{
    if (ray.hit_material && (ray.hit_material->flags & VYR_MATERIAL_METER_SCALED))
        return value * vyr_meter_scale(ray.scene);
    return value;
}

namespace {

// Where an item sits: its group and transform record, when it has both.
struct Placement {
    const vyrGroup *group = nullptr;
    const vyrObject_transform *transform = nullptr;

    explicit operator bool() const { return group && transform; }
};

// A null item leaves both fields null, so callers test the result instead of the item.
Placement placementOf(const vyrObject *item)
{
    Placement p;
    if (item) {
        p.group = item->parent;
        p.transform = item->transform;
    }
    return p;
}

// The top group of the item's model: the highest group below the root or
// below a model set.
const vyrGroup *modelGroup(const vyrGroup *g)
{
    // With root, A and B nested and an item in B, the walk climbs to A; if A is a model set it
    // stops at B.
    while (g->parent && g->parent->parent && !(g->parent->flags & VYR_GROUP_MODEL_SET))
        g = g->parent;
    return g;
}

vyrVector localCenter(const vyrGroup *g)
{
    return g->own_item ? g->own_item->get_local_center() : vyrVector();
}

// Centred on v, mirrored back when the transform mirrors, turned by the
// transform's rotation, in metres, then the mapping's own matrix.
vyrMatrix centredRotation(const vyrVector &v, const vyrMatrix &x, double meterScale,
                          const vyrMatrix &matrix)
{
    // The sign is taken from x itself, and the z flip goes in ahead of the rotation. Of the
    // factors only the rotation is used, so scale and shear in x do not reach the result.
    const double d = x.det4x4();
    vyrMatrix linear = x;
    const vyrPolar_factors f = vyr_polar_decompose(linear);
    vyrMatrix r = vyr_matrix_translate_new(-v);
    if (d < 0)
        r.scale(1, 1, -1);
    r = r * f.rotation;
    // With a meter scale of 100, 250 scene units become 2.5.
    r.scale(1 / meterScale);
    return r * matrix;
}

vyrMatrix metric(const vyrMatrix &matrix, double meterScale)
{
    vyrMatrix r = matrix;
    return r.scale(1 / meterScale);
}

// Creates in the render library's memory; null when it runs out.
template <class Mapping, class... Args>
std::unique_ptr<vyr_texture_space_cache> make(Args &&...args)
{
    // The cache class's operator new is noexcept, so when it returns null the constructor is
    // skipped and the pointer stays null.
    return std::unique_ptr<vyr_texture_space_cache>(new Mapping(std::forward<Args>(args)...));
}

} // namespace

vyr_mapping_legacy::vyr_mapping_legacy(double factor, const vyrMatrix &m) : matrix(m)
{
    matrix.scale(factor);
}

void vyr_mapping_legacy::compute(const vyrObject *item, vyrMapping_transform &out)
{
    const Placement p = placementOf(item);
    if (!p) {
        vyr_mapping_transform_set(out, matrix);
        return;
    }
    vyrMatrix r = p.transform->world_to_object * p.group->texture_to_world * matrix;
    // The centre is mapped by texture_to_world, then subtracted after the mapping's matrix, so
    // that matrix does not scale the offset.
    const vyrVector c = p.group->texture_to_world.transform_pos(localCenter(modelGroup(p.group)));
    r.translate(-c);
    vyr_mapping_transform_set(out, r);
}

vyr_mapping_model::vyr_mapping_model(vyrScene *scene) : vyr_mapping_model(scene, vyrMatrix(1.0)) {}

// The scale is read once, so later changes to the scene options do not reach an existing mapping.
vyr_mapping_metric::vyr_mapping_metric(vyrScene *scene, const vyrMatrix &m)
    : meter_scale(vyr_meter_scale(scene)), matrix(m)
{
}

vyr_mapping_model::vyr_mapping_model(vyrScene *scene, const vyrMatrix &m) : vyr_mapping_metric(scene, m) {}

void vyr_mapping_model::compute(const vyrObject *item, vyrMapping_transform &out)
{
    const Placement p = placementOf(item);
    if (!p) {
        vyr_mapping_transform_set(out, metric(matrix, meter_scale));
        return;
    }
    const vyrGroup *model = modelGroup(p.group);
    vyrMatrix inputs(1.0);
    // Collects input transforms from the item's group upwards, leaving out the model group's own;
    // an item directly in the model group keeps the identity.
    for (const vyrGroup *g = p.group; g && g != model; g = g->parent)
        inputs = inputs * g->input_transform;
    const vyrMatrix x = p.transform->world_to_object * inputs;
    // x leads into the model group's space, so its inverse brings the model's centre back to where
    // centredRotation subtracts it.
    const vyrVector v = vyr_matrix_inverse_copy(x).transform_pos(localCenter(model));
    vyr_mapping_transform_set(out, centredRotation(v, x, meter_scale, matrix));
}

vyr_mapping_part::vyr_mapping_part(vyrScene *scene) : vyr_mapping_part(scene, vyrMatrix(1.0)) {}

vyr_mapping_part::vyr_mapping_part(vyrScene *scene, const vyrMatrix &m) : vyr_mapping_metric(scene, m) {}

void vyr_mapping_part::compute(const vyrObject *item, vyrMapping_transform &out)
{
    const Placement p = placementOf(item);
    if (!p) {
        vyr_mapping_transform_set(out, metric(matrix, meter_scale));
        return;
    }
    vyrVector v;
    // Objects in a body group are centred on the group's centre instead of their own.
    if (p.group->flags & VYR_GROUP_BODY) {
        v = p.transform->object_to_world.transform_pos(localCenter(p.group));
    } else {
        float c[3];
        item->get_center(c);
        v = {c[0], c[1], c[2]};
    }
    vyr_mapping_transform_set(out, centredRotation(v, p.transform->world_to_object, meter_scale, matrix));
}

std::unique_ptr<vyr_texture_space_cache> vyr_mapping_create(int32_t kind, vyrScene *scene,
                                                            const vyrMatrix &m)
{
    switch (kind) {
    case VYR_MAPPING_LEGACY:
        return make<vyr_mapping_legacy>(1.0, m);
    case VYR_MAPPING_PART:
        return make<vyr_mapping_part>(scene, m);
    default:
        return make<vyr_mapping_model>(scene, m);
    }
}

std::unique_ptr<vyr_texture_space_cache> vyr_mapping_create_identity(int32_t kind, vyrScene *scene)
{
    return vyr_mapping_create(kind, scene, vyrMatrix(1.0));
}
