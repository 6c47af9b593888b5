// The draw operations of the drawing context.
#include "libs/opengl_utility/core/opengl_utility.h"

#include "libs/opengl_utility/core/glgeometry.h"
#include "libs/opengl_utility/core/openglpainter.h"
#include "libs/opengl_utility/core/viewinfo.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr const char *kSource = "src/libs/opengl_utility/core/OpenGL_Draw";
constexpr float kHalfPi = 1.5707964f;
} // namespace

// Hands both matrices to the painter before each draw, so the other methods only have to change
// *modelView_ beforehand. A null geometry passes the first check and still gets the matrices set,
// which applyMatrices depends on.
int OpenGL_Utility::drawGeometry(IGLGeometry *g)
{
    if (g && !g->isValid())
        return 5;
    if (!painter_)
        return 5;
    painter_->setModelViewMatrix(modelView_->data());
    painter_->setProjectionMatrix(projection_->data());
    if (const int status = painter_->draw(g))
        return status;
    return checkResult(__LINE__, kSource);
}

// statusBuilder decides whether a failed mesh build is returned at once; when false, the result is
// that of the closing check alone.
int OpenGL_Utility::drawSlot(MeshSlot slot, bool statusBuilder)
{
    const int status = ensureMesh(slot);
    if (status && statusBuilder)
        return status;
    drawGeometry(meshes_[slot].get());
    return checkResult(__LINE__, kSource);
}

// The mesh is ensured before the matrix is touched, so the early return leaves the model-view
// matrix as it was. After the draw the saved copy is put back, so the scale does not add up over
// calls.
int OpenGL_Utility::drawSlotScaled(MeshSlot slot, float s)
{
    if (const int status = ensureMesh(slot))
        return status;
    const opengl::Matrix saved = *modelView_;
    *modelView_ = opengl::scaleMatrix(modelView_->data(), {s, s, s});
    drawGeometry(meshes_[slot].get());
    *modelView_ = saved;
    return checkResult(__LINE__, kSource);
}

// Identity matrices make the corners clip coordinates, so the quad fills the viewport. Both stacks
// are restored and the matrix mode ends as GL_MODELVIEW. Blending is off afterwards whatever it
// was before, and the blend function is the one the caller has set.
void OpenGL_Utility::drawFullScreenQuad()
{
    glEnable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Each row holds the texture coordinates, then the position: the second row puts texture point
    // (1, 0) at the lower right corner.
    constexpr float kCorners[4][4] = {{0, 0, -1, -1}, {1, 0, 1, -1}, {1, 1, 1, 1}, {0, 1, -1, 1}};
    glBegin(GL_QUADS);
    for (const auto &c : kCorners) {
        glTexCoord2f(c[0], c[1]);
        glVertex2f(c[2], c[3]);
    }
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glDisable(GL_BLEND);
}

// Draws a box whose local z axis points from the position to the eye, with its size following the
// view's scale at that point.
void OpenGL_Utility::drawBillboard(const opengl::float3 *pos, float w, float h, float d)
{
    if (!view_)
        return;
    const opengl::float3 e = view_->eyePosition();
    opengl::float3 dir{e.x - pos->x, e.y - pos->y, e.z - pos->z};
    const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    // An eye exactly at the position has length 0; the check avoids dividing by it.
    if (len > 0.f)
        dir = {dir.x / len, dir.y / len, dir.z / len};
    const opengl::float3 u0 = view_->upDirection();
    auto cross = [](const opengl::float3 &a, const opengl::float3 &b) {
        return opengl::float3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    // The order of the factors gives a right-handed basis: up (0, 1, 0) and direction (0, 0, 1)
    // give right (1, 0, 0) and up (0, 1, 0) again.
    const opengl::float3 right = cross(u0, dir), up = cross(dir, right);
    const opengl::Matrix saved = *modelView_;
    // Column-major: the first three columns are the box's axes and the last is its origin.
    const float basis[16] = {right.x, right.y, right.z, 0, up.x, up.y, up.z, 0,
                             dir.x, dir.y, dir.z, 0, pos->x, pos->y, pos->z, 1};
    multMatrix(basis);
    // At a view scale of 1, a width of 100 becomes 0.8. The box starts at 0, so its corner, not
    // its centre, lies at the position.
    const double k = double(view_->scaleAt(*pos)) * 0.008;
    const opengl::double3 lo{0, 0, 0}, hi{w * k, h * k, d * k};
    drawBox(&lo, &hi, false);
    setModelViewMatrix(saved.data());
}

int OpenGL_Utility::drawPointMarker(float size)
{
    const opengl::Matrix saved = *modelView_;
    // A size of 2 scales the sphere mesh by 0.2; drawSphere then adds its own factor of 1 on top.
    const float s = 0.1f * size;
    *modelView_ = opengl::scaleMatrix(modelView_->data(), {s, s, s});
    drawSphere(1.f, true);
    *modelView_ = saved;
    return checkResult(__LINE__, kSource);
}

int OpenGL_Utility::applyMatrices()
{
    // Draws nothing of its own: the call is made for its effect of passing the current matrices to
    // the painter.
    drawGeometry(nullptr);
    return checkResult(__LINE__, kSource);
}

// Maps mesh coordinate 0 to the minimum and 1 to the maximum: from 2 to 5 in x, a mesh x becomes 2
// + 3x. The extents are subtracted in double and converted afterwards, so a small box far from the
// origin keeps its size.
int OpenGL_Utility::drawBox(const opengl::double3 *min, const opengl::double3 *max, bool wire)
{
    if (const int status = ensureMesh(Box))
        return status;
    const opengl::Matrix saved = *modelView_;
    *modelView_ = opengl::translateMatrix(modelView_->data(), opengl::toFloat3(*min));
    *modelView_ = opengl::scaleMatrix(modelView_->data(), opengl::toFloat3({max->x - min->x, max->y - min->y,
                                                                            max->z - min->z}));
    // The polygon mode is context-wide, so it goes back to filled after the draw or later meshes
    // would appear as lines.
    if (wire)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    drawGeometry(meshes_[Box].get());
    if (wire)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    *modelView_ = saved;
    return checkResult(__LINE__, kSource);
}

int OpenGL_Utility::drawCameraMesh() { return drawSlot(Camera, false); }

// Turns the mesh so that its local -z axis looks along dir, then rolls it to match up. dir must
// have unit length, because its y component is used directly as a sine; up needs neither unit
// length nor a right angle to dir.
int OpenGL_Utility::drawCamera(float size, const opengl::double3 *dir, const opengl::double3 *up,
                               const opengl::double3 *pos)
{
    const opengl::Matrix saved = *modelView_;
    const double yaw = std::atan2(dir->x, dir->z);
    // Rounding can push the component slightly past 1, where asin would return NaN.
    const double p = std::max(-1.0, std::min(1.0, -dir->y));
    // The added half turn makes -z, not z, the viewing axis: for dir (0, 0, 1) yaw is 0 and pitch
    // is pi, which carries -z to +z.
    const double pitch = std::asin(p) + 3.14159265358979323846;
    // s is dir cross the y axis, level and sideways; t is s cross dir, the upward direction of a
    // camera without roll.
    const double s[3] = {-dir->z, 0.0, dir->x};
    const double t[3] = {s[1] * dir->z - s[2] * dir->y, s[2] * dir->x - s[0] * dir->z, s[0] * dir->y - s[1] * dir->x};
    // Removes the part of up that lies along dir, leaving what the roll can follow.
    const double ud = up->x * dir->x + up->y * dir->y + up->z * dir->z;
    const double u[3] = {up->x - ud * dir->x, up->y - ud * dir->y, up->z - ud * dir->z};
    const float sf[3] = {float(s[0]), float(s[1]), float(s[2])}, tf[3] = {float(t[0]), float(t[1]), float(t[2])},
                uf[3] = {float(u[0]), float(u[1]), float(u[2])};
    // The angle of up in the plane of s and t. For dir (0, 0, 1) and up (0, 1, 0), t is (0, 1, 0),
    // the arctangent is a quarter turn, and subtracting kHalfPi leaves a roll of 0.
    const float roll = std::atan2(tf[0] * uf[0] + tf[1] * uf[1] + tf[2] * uf[2],
                                  sf[0] * uf[0] + sf[1] * uf[1] + sf[2] * uf[2]) - kHalfPi;
    // The mesh undergoes these steps in reverse: scale, roll, pitch, yaw, then the move. Another
    // order would turn the camera about the wrong axes or scale its position.
    translate(pos);
    const opengl::float3 yAxis{0, 1, 0}, xAxis{1, 0, 0}, zAxis{0, 0, 1};
    rotate(float(yaw), &yAxis);
    rotate(float(pitch), &xAxis);
    rotate(roll, &zAxis);
    scale(&size);
    drawCameraMesh();
    setModelViewMatrix(saved.data());
    return checkResult(__LINE__, kSource);
}

int OpenGL_Utility::drawRing() { return drawSlot(Ring, false); }
int OpenGL_Utility::drawDashedRing() { return drawSlot(DashedRing, false); }
int OpenGL_Utility::drawArrow() { return drawSlot(Arrow, false); }
int OpenGL_Utility::drawScaleHandle() { return drawSlot(ScaleHandle, false); }
int OpenGL_Utility::drawWireCylinder() { return drawSlot(WireCylinder, false); }
int OpenGL_Utility::drawWireSphere() { return drawSlot(WireSphere, false); }
int OpenGL_Utility::drawThinTube() { return drawSlot(ThinTube, false); }
int OpenGL_Utility::drawThickTube() { return drawSlot(ThickTube, false); }
int OpenGL_Utility::drawLongLine() { return drawSlot(LongLine, false); }
// Passes true, unlike the plain slot wrappers above, so a failed build of this mesh reaches the
// caller as its own status.
int OpenGL_Utility::drawSkyCube() { return drawSlot(SkyCube, true); }
int OpenGL_Utility::drawCircle(float radius) { return drawSlotScaled(Circle, radius); }

// Places its mesh as drawBox does, but the mesh has its own slot and the polygon mode is left
// alone.
int OpenGL_Utility::drawWireBox(const opengl::double3 *min, const opengl::double3 *max)
{
    pushMatrix();
    translate(min);
    const opengl::double3 extent{max->x - min->x, max->y - min->y, max->z - min->z};
    scale(&extent);
    ensureMesh(WireBox);
    drawGeometry(meshes_[WireBox].get());
    popMatrix();
    return checkResult(__LINE__, kSource);
}

int OpenGL_Utility::drawSphere(float radius, bool cullBackFaces)
{
    // Building comes before culling is enabled, so a failure here returns with the cull state
    // unchanged.
    if (const int status = ensureMesh(Sphere))
        return status;
    if (cullBackFaces)
        glEnable(GL_CULL_FACE);
    const int status = drawSlotScaled(Sphere, radius);
    // Culling is switched off before the status is returned, so a failed draw does not leave it
    // on; it ends off even if the caller had it on.
    if (cullBackFaces)
        glDisable(GL_CULL_FACE);
    return status ? status : checkResult(__LINE__, kSource);
}

int OpenGL_Utility::drawTriangle(const opengl::float3 *a, const opengl::float3 *b, const opengl::float3 *c)
{
    const std::vector<float> positions{a->x, a->y, a->z, b->x, b->y, b->z, c->x, c->y, c->z};
    // A temporary geometry is built on each call and freed on return, unlike the meshes kept in
    // slots.
    std::unique_ptr<GLGeometryVectors> g(createVectorGeometry(GL_TRIANGLES, positions));
    return drawGeometry(g.get());
}

int OpenGL_Utility::drawAxes(const opengl::double3 *pos)
{
    if (!view_)
        return 5;
    pushMatrix();
    translate(pos);
    const float k = view_->scaleAt(opengl::toFloat3(*pos)) * 0.5f;
    const opengl::float3 ks{k, k, k};
    scale(&ks);
    struct Step { opengl::float3 axis; bool rotate; opengl::float3 move; };
    static constexpr Step kSteps[3] = {{{0, 0, 0}, false, {0, -0.25f, 0}},
                                       {{1, 0, 0}, true, {0, -0.25f, -0.25f}},
                                       {{0, 0, 1}, true, {0.25f, -0.25f, 0}}};
    // The steps build on each other, since the matrix is not reset between them and each move runs
    // along axes already turned. Before scaling, the tubes' origins fall at (0, -0.25, 0), (0, 0,
    // -0.25) and (0.25, 0, 0), with local y pointing along y, z and -x.
    for (const Step &s : kSteps) {
        if (s.rotate)
            rotate(kHalfPi, &s.axis);
        translate(&s.move);
        drawThickTube();
    }
    popMatrix();
    return checkResult(__LINE__, kSource);
}

// Returns the status of the draw itself, as drawCylinder does, where drawSlot gives that of its
// closing check.
int OpenGL_Utility::drawCube()
{
    if (const int status = ensureMesh(Cube))
        return status;
    return drawGeometry(meshes_[Cube].get());
}

int OpenGL_Utility::drawCylinder()
{
    if (const int status = ensureMesh(Cylinder))
        return status;
    return drawGeometry(meshes_[Cylinder].get());
}
