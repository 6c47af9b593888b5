/*
 * Draws one gizmo and finds which of its parts lies under a point, using the same shapes for both.
 * drawParts() issues the shapes, and applyPartColor() gives each one its display colour or, while
 * picking_ is set, its channel number. pick() draws in that second mode, reads the id at the point
 * and keeps it in channel_, which later draws consult through isLit() to choose between colour and
 * grey. Both passes use the matrix frame the caller has set up, so a caller must set the same
 * frame for both.
 */
#include "kscene/manipulators/handles/kmanipulatorhandle.h"

#include "kscene/manipulators/handles/kmanipulator.h"
#include "libs/opengl_utility/core/glpicker.h"
#include "libs/opengl_utility/core/iglcontext.h"
#include "libs/opengl_utility/shader/iglshadercontext.h"

#include <memory>

namespace {

constexpr float kHalfPi = 1.5707963705062866f;
constexpr KManipulatorHandle::Colour kCubeColour{0.9f, 0.9f, 0.2f, 0.65f};
constexpr KManipulatorHandle::Colour kGrey{0.5f, 0.5f, 0.5f, 0.65f};

void rotate(opengl::IGLContext *c, float angle, float x, float y, float z)
{
    const opengl::float3 axis{x, y, z};
    c->rotate(angle, &axis);
}

void translate(opengl::IGLContext *c, float x, float y, float z)
{
    const opengl::float3 t{x, y, z};
    c->translate(&t);
}

void scale(opengl::IGLContext *c, float x, float y, float z)
{
    const opengl::float3 s{x, y, z};
    c->scale(&s);
}

// Restores a GL capability to what it was.
class CapabilityGuard {
public:
    explicit CapabilityGuard(GLenum cap) : cap_(cap), was_(glIsEnabled(cap)) {}
    // Runs at the end of the scope, so the capability also comes back when the scope is left
    // early.
    ~CapabilityGuard() { was_ ? glEnable(cap_) : glDisable(cap_); }

private:
    GLenum cap_;
    GLboolean was_;
};

} // namespace

KManipulatorHandle::KManipulatorHandle(KManipulator *manipulator, int parts_)
    : parts(parts_), manipulator_(manipulator)
{
    const Colour red{0.9f, 0.2f, 0.2f, 0.65f}, green{0.2f, 0.9f, 0.2f, 0.65f}, blue{0.2f, 0.2f, 0.9f, 0.65f};
    // Only rings and arrows have entries. The cube uses kCubeColour, and each plane square borrows
    // two of these axis colours.
    colours_.insert(RingX, red);
    colours_.insert(ArrowX, red);
    colours_.insert(RingY, green);
    colours_.insert(ArrowY, green);
    colours_.insert(RingZ, blue);
    colours_.insert(ArrowZ, blue);
}

bool KManipulatorHandle::isLit(int id) const
{
    // A part is lit when its bits all lie within the hot channel. With PlaneXY (48 = 16 + 32) hot,
    // ArrowX (16) and ArrowY (32) light up too. With ArrowX hot, PlaneXY stays grey because its
    // bit 32 is outside 16. Suppressed (8192) shares no bit with a part, so the whole gizmo goes
    // grey.
    return channel_ == None || ((id & channel_) != 0 && (id & ~channel_) == 0);
}

bool KManipulatorHandle::showsArrows() const { return (parts & Arrows) && manipulator_->isTranslationVisible(); }

bool KManipulatorHandle::showsRings() const { return (parts & Rings) && manipulator_->isRotationVisible(); }

bool KManipulatorHandle::showsChannel(int channel) const
{
    // These conditions mirror the ones in drawParts(). Keep the two in step, or pick() will reject
    // a part that is on screen.
    switch (channel) {
    case RingX: case RingY: case RingZ: return showsRings();
    case ArrowX: case ArrowY: case ArrowZ: return showsArrows();
    case PlaneXY: case PlaneXZ: case PlaneYZ: return (parts & PlaneSquares) && manipulator_->isTranslationVisible();
    case Cube: return parts & CentreCube;
    default: return false;
    }
}

void KManipulatorHandle::applyPartColor(opengl::IGLContext *context, int channel, const Colour &colour)
{
    opengl::IGLShaderContext *shaders = context->shaderContext();
    // Picking comes first, so neither the hot channel nor the display colours can alter the ids
    // being drawn.
    if (picking_)
        shaders->setColor(channel);
    else if (isLit(channel))
        shaders->setColor(colour[0], colour[1], colour[2], colour[3]);
    else
        shaders->setColor(kGrey[0], kGrey[1], kGrey[2], kGrey[3]);
}

void KManipulatorHandle::drawParts(opengl::IGLContext *context)
{
    if (!context->shaderContext())
        return;
    context->shaderContext()->useNoProgram();
    context->shaderContext()->useFlatColor();
    if (showsArrows())
        drawArrows(context);
    if (showsRings())
        drawRings(context);
    if (parts & CentreCube)
        drawCentreBox(context);
    if ((parts & PlaneSquares) && manipulator_->isTranslationVisible())
        drawPlaneHandles(context);
}

void KManipulatorHandle::draw(opengl::IGLContext *context)
{
    if (!context)
        return;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_CULL_FACE);
    drawParts(context);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
}

bool KManipulatorHandle::pick(opengl::IGLContext *context, int x, int y)
{
    if (!context)
        return false;
    // Must be set before drawParts() and cleared after it, as it is what makes applyPartColor()
    // write ids.
    picking_ = true;
    std::unique_ptr<opengl::IGLPicker> picker(context->createPicker());
    {
        CapabilityGuard multisample(GL_MULTISAMPLE), depth(GL_DEPTH_TEST);
        GLfloat clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        // Multisampling would mix the ids of neighbouring parts at their edges into numbers that
        // belong to neither.
        glDisable(GL_MULTISAMPLE);
        glEnable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        // Wipes the colour and depth of the current target, so a pick has to come before the
        // visible drawing of a frame. It also keeps an earlier handle's pick from showing up in
        // this one.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawParts(context);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
    }
    picking_ = false;
    // Cleared before the result is known, so a miss leaves no old channel behind.
    channel_ = None;
    // Without a picker the id is -1, which the test for a positive id below turns into a miss.
    const int id = picker ? picker->pick(x, y) : -1;
    // A colour that is none of the parts drawn (a blend at an edge, another
    // tool's leftovers) picks nothing.
    if (id > 0 && showsChannel(id))
        channel_ = id;
    picker.reset();
    return channel_ != None;
}

void KManipulatorHandle::drawArrows(opengl::IGLContext *c)
{
    c->pushMatrix();
    applyPartColor(c, ArrowX, colours_.value(ArrowX));
    translate(c, 0.5f, 0, 0);
    // The arrow shape points along +y, as the Y arrow below needs no turn. A quarter turn of -90
    // degrees about z brings it to +x, and +90 degrees about x brings it to +z for the Z arrow.
    rotate(c, -kHalfPi, 0, 0, 1);
    c->drawArrow();
    c->popMatrix();

    c->pushMatrix();
    applyPartColor(c, ArrowY, colours_.value(ArrowY));
    translate(c, 0, 0.5f, 0);
    c->drawArrow();
    c->popMatrix();

    c->pushMatrix();
    applyPartColor(c, ArrowZ, colours_.value(ArrowZ));
    translate(c, 0, 0, 0.5f);
    rotate(c, kHalfPi, 1, 0, 0);
    c->drawArrow();
    c->popMatrix();
}

void KManipulatorHandle::drawRings(opengl::IGLContext *c)
{
    // Beside the arrows the rings are flat dashed bands, so they do not
    // hide the arrows.
    const bool flat = showsArrows();
    // Scales the ring along its own axis: 0.01 presses it almost flat, 1 leaves its shape alone.
    const float z = flat ? 0.01f : 1.0f;
    auto ring = [&] { flat ? c->drawDashedRing() : c->drawRing(); };

    c->pushMatrix();
    applyPartColor(c, RingX, colours_.value(RingX));
    // The ring's own axis is z, as RingZ needs no turn. This turn sends z to x, and the one for
    // RingY sends z to y.
    rotate(c, kHalfPi, 0, 1, 0);
    scale(c, 1, 1, z);
    ring();
    c->popMatrix();

    c->pushMatrix();
    applyPartColor(c, RingY, colours_.value(RingY));
    rotate(c, -kHalfPi, 1, 0, 0);
    scale(c, 1, 1, z);
    ring();
    c->popMatrix();

    c->pushMatrix();
    applyPartColor(c, RingZ, colours_.value(RingZ));
    scale(c, 1, 1, z);
    ring();
    c->popMatrix();
}

void KManipulatorHandle::drawCentreBox(opengl::IGLContext *c)
{
    applyPartColor(c, Cube, kCubeColour);
    const opengl::double3 low{-0.05, -0.05, -0.05}, high{0.05, 0.05, 0.05};
    c->drawBox(&low, &high, false);
}

void KManipulatorHandle::drawPlaneHandles(opengl::IGLContext *c)
{
    struct Plane {
        int channel;
        float angle;
        opengl::float3 axis;
        int colourA, colourB;
    };
    // Each row turns the local x-y square into its plane. colourA belongs to the axis that local y
    // lands on and colourB to the one local x lands on, so each half has the colour of the axis it
    // lies beside.
    static constexpr Plane kPlanes[] = {
        {PlaneXY, 0.f, {0, 0, 1}, RingY, RingX},
        {PlaneXZ, kHalfPi, {1, 0, 0}, RingZ, RingX},
        {PlaneYZ, -kHalfPi, {0, 1, 0}, RingY, RingZ},
    };
    static const opengl::float3 kA[3] = {{0, 0, 0}, {0, 0.5f, 0}, {0.5f, 0.5f, 0}};
    static const opengl::float3 kB[3] = {{0, 0, 0}, {0, 0.5f, 0}, {-0.5f, 0.5f, 0}};

    // The squares are flat and must show from both sides. They come last in drawParts(), so no
    // other part of this gizmo is drawn with culling off.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pulls the squares slightly towards the viewer in depth, so they win over surfaces lying in
    // the same plane.
    glPolygonOffset(-0.0f, -1.5f);
    for (const Plane &p : kPlanes) {
        c->pushMatrix();
        if (p.angle != 0.f)
            c->rotate(p.angle, &p.axis);

        c->pushMatrix();
        // Both halves carry the plane's channel, so they pick as one part and light up together.
        applyPartColor(c, p.channel, colours_.value(p.colourA));
        translate(c, 0.3f, 0.3f, 0);
        c->drawTriangle(&kA[0], &kA[1], &kA[2]);
        c->popMatrix();

        c->pushMatrix();
        applyPartColor(c, p.channel, colours_.value(p.colourB));
        translate(c, 0.3f, 0.3f, 0);
        // The turn by -90 degrees maps (x, y) to (y, -x), so kB becomes (0, 0), (0.5, 0), (0.5,
        // 0.5). With the shift of 0.3 the two triangles fill the square from 0.3 to 0.8 on both
        // axes.
        rotate(c, -kHalfPi, 0, 0, 1);
        c->drawTriangle(&kB[0], &kB[1], &kB[2]);
        c->popMatrix();

        c->popMatrix();
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}
