// Cameras for the tracer: placement, projection and lens; and taking a
// camera out of its scene.
#include "vyrrender/render/vyrscenetopt_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenemodel.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double toRadians(double degrees) { return degrees * kPi / 180.0; }

// Vertical field of view from the camera's stated angle and its kind.
float verticalFov(const vyrCamera &camera, double aspect)
{
    // The tangent is half the picture's extent at distance 1, and extents scale with the aspect
    // where angles do not. For 90 degrees horizontal at aspect 2, 1 / 2 = 0.5 gives about 53.1
    // degrees vertical. A diagonal extent is sqrt(1 + aspect squared) times the vertical one. The
    // horizontal flag wins if both are set, and the aspect must be above 0.
    const double half = std::tan(toRadians(camera.fov) * 0.5);
    double vertical = half;
    if (camera.flags & VYR_CAMERA_FOV_HORIZONTAL)
        vertical = half / aspect;
    else if (camera.flags & VYR_CAMERA_FOV_DIAGONAL)
        vertical = half / std::sqrt(1.0 + aspect * aspect);
    return float(2.0 * std::atan(vertical) * 180.0 / kPi);
}

// The frame the camera's local values give: rows right, up, back, then the
// eye. A degenerate direction or up keeps the canonical axes.
vyrMatrix localFrame(const vyrCamera &camera)
{
    vyrMatrix frame;
    vyrVector back = camera.direction * -1.0;
    // Looking along -z with +y up, `back` is +z and `right` comes out as +x.
    vyrVector right = camera.up.cross(back);
    // The cross product has no length when up is parallel to the direction, and normalizing it
    // would divide by zero.
    if (back.length() > 0 && right.length() > 0) {
        back.normalize();
        right.normalize();
        // Computed anew because the camera's own up need not be square to its direction; this
        // keeps the axes orthonormal.
        const vyrVector up = back.cross(right);
        const vyrVector rows[3] = {right, up, back};
        for (int r = 0; r < 3; ++r) {
            frame.m[4 * r] = rows[r].x;
            frame.m[4 * r + 1] = rows[r].y;
            frame.m[4 * r + 2] = rows[r].z;
        }
    }
    // Written even when the axes were degenerate, so the eye still stands at its position.
    frame.m[12] = camera.position.x;
    frame.m[13] = camera.position.y;
    frame.m[14] = camera.position.z;
    return frame;
}

bool isLens(const vyrShader *shader, const char *definition)
{
    return shader && shader->definition && shader->definition->name &&
           std::strcmp(shader->definition->name, definition) == 0;
}

// The thin lens of a depth-of-field shader: aperture diameter is the focal
// length over the f-number, in scene units.
void applyDofLens(vyrShader *lens, vyr::pt::Camera &out)
{
    vyrLens_settings settings;
    // With no settings, or a disabled lens, aperture and focal distance keep the values they came
    // with.
    if (vyr_call_info_shader(nullptr, lens, VYR_INFO_LENS_GET, &settings) == 0 || !settings.enabled)
        return;
    // The focal length is in millimetres: 50 at f/2 with a meter scale of 1 gives an aperture of
    // 0.05 / 2 = 0.025.
    const float metres = settings.focal_length * 0.001f;
    const float scale = settings.meter_scale > 0 ? float(settings.meter_scale) : 1.f;
    if (settings.fstop > 0 && metres > 0)
        out.aperture = metres * scale / settings.fstop;
    out.focalDistance = settings.focus_distance;
}

// The panorama lens; false when the shader gives no settings.
bool applyPanoramaLens(vyrShader *lens, vyr::pt::Camera &out)
{
    vyrPanorama_settings settings;
    if (vyr_call_info_shader(nullptr, lens, VYR_INFO_LENS_GET, &settings) == 0)
        return false;
    using Panorama = vyr::pt::Camera::Panorama;
    switch (settings.type) {
    case VYR_PANORAMA_SPHERICAL: out.panorama = Panorama::Spherical; break;
    case VYR_PANORAMA_CUBE: out.panorama = Panorama::Cube; break;
    case VYR_PANORAMA_STEREO_PERSPECTIVE: out.panorama = Panorama::Perspective; break;
    // Returns before the stereo fields are touched, so an unknown type leaves the camera as it
    // was.
    default: return false;
    }
    out.stereo = settings.stereo != 0;
    out.sideBySide = settings.side_by_side != 0;
    // Scene units are metres.
    out.eyeSeparation = settings.eye_separation * 0.001f;
    out.poleFade = settings.pole_fade;
    return true;
}

}  // namespace

vyrMatrix vyr_camera_placement(const vyrCamera &camera)
{
    return camera.transform;
}

vyrMatrix vyr_camera_view(const vyrCamera &camera)
{
    // The local frame applies first, then the placement, as points are row vectors.
    return localFrame(camera) * vyr_camera_placement(camera);
}

vyr::pt::Camera vyr_camera_to_pt(const vyrCamera &camera, int width, int height)
{
    vyr::pt::Camera out;
    out.cameraToWorld = vyr_camera_view(camera);
    // 0 stands for an unknown size and avoids dividing by a zero height; the stated angle is then
    // passed on unconverted.
    const double aspect = width > 0 && height > 0 ? double(width) / height : 0.0;
    out.aspect = float(aspect);
    out.fovY = aspect > 0 ? verticalFov(camera, aspect) : camera.fov;
    if (camera.orthographic) {
        out.orthographic = true;
        out.orthoHeight = std::fabs(camera.window[3] - camera.window[2]);
        // Leaves before the lens tests, so a lens shader has no effect on an orthographic camera.
        return out;
    }
    // The two named lenses are tested first, since any other lens shader is asked for
    // depth-of-field settings. For a side-by-side pair in a 2:1 image, an eye's view has aspect 1;
    // stacked, it has 4.
    if (isLens(camera.lens_shader, "lens_hdri")) {
        out.equirectangular = true;
    } else if (isLens(camera.lens_shader, "lens_panorama_map")) {
        // A stereo perspective pair: each eye's view has half the image.
        if (applyPanoramaLens(camera.lens_shader, out) && out.stereo &&
            out.panorama == vyr::pt::Camera::Panorama::Perspective && aspect > 0)
            out.fovY = verticalFov(camera, out.sideBySide ? aspect * 0.5 : aspect * 2.0);
    } else if (camera.lens_shader)
        applyDofLens(camera.lens_shader, out);
    return out;
}

// Deletes the camera on success, so the caller's pointer is dead afterwards; on false nothing has
// changed.
bool vyr_scene_remove_camera(vyrScene *scene, vyrCamera *camera)
{
    if (!scene || !camera)
        return false;
    auto &cameras = scene->model->cameras;
    const auto found = std::find(cameras.begin(), cameras.end(), camera);
    if (found == cameras.end())
        return false;
    // Taken before the erase, which invalidates the iterator.
    const size_t index = size_t(found - cameras.begin());
    cameras.erase(found);
    // The cameras are also chained through `next` in list order. Removing the middle one of three
    // links the first to the last; removing the last leaves null. The first has no predecessor to
    // mend.
    if (index > 0)
        cameras[index - 1]->next = index < cameras.size() ? cameras[index] : nullptr;
    if (vyrGroup_item *item = vyr_group_item_from_id(scene, camera->id)) {
        // The item is changed only if it still refers to this camera. It stays in its group, and
        // its null `ref` makes the scene walk pass over it.
        if (item->ref == camera) {
            item->ref = nullptr;
            item->kind = VYR_ITEM_REMOVED;
        }
    }
    // The name is a separate allocation, so it has to be released while the camera still exists.
    vyr_free(camera->name);
    delete camera;
    return true;
}
