/*
 * Lets the user move, turn and resize a rectangle through nine handles kept in one list. The
 * handle offsets are the only store of the size: setSize() writes them, and width() and height()
 * measure them back. press() records size and pivot, then marks the handle that was hit and greys
 * out the others. drag() sends a hit on a cube to resize(), which works from the recorded values,
 * and leaves the centre gizmo to the shared drag code of the base class.
 */
#include "kscene/manipulators/handles/kmanipulatorplanar.h"

#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/manipulators/handles/kmanipulatorhandle.h"
#include "libs/opengl_utility/core/glgeometry.h"
#include "libs/opengl_utility/core/glpicker.h"
#include "libs/opengl_utility/core/iglcontext.h"
#include "libs/opengl_utility/shader/iglshadercontext.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr float kMinimumSize = 1e-5f;

// Relies on the four corners being consecutive in HandleIndex, as isEdge() does for the edges.
bool isCorner(int index) { return index >= KManipulatorPlanar::Corner0 && index <= KManipulatorPlanar::Corner3; }
bool isEdge(int index) { return index >= KManipulatorPlanar::Edge5 && index <= KManipulatorPlanar::Edge8; }

// Sign changes (and zeroed components) that turn a move of one handle into
// a growth of the rectangle: positive z grows the width, negative x the
// height.
struct Orientation {
    double x, z;
};
// In the order of HandleIndex. Corner0 lies at +x, -z, so both signs flip there: moving it
// outwards, to more x and less z, becomes negative x and positive z, which means growth. An edge
// has a 0 for the direction it can't resize.
constexpr Orientation kOrientations[KManipulatorPlanar::HandleCount] = {
    {-1, -1}, {-1, 1}, {1, -1}, {1, 1}, {1, 1}, {-1, 0}, {1, 0}, {0, -1}, {0, 1},
};

} // namespace

KManipulatorPlanar::KManipulatorPlanar(KManipulator *manipulator, IRayProvider *rayProvider)
    : KManipulatorTool(manipulator, rayProvider)
{
    for (int i = 0; i < HandleCount; ++i) {
        // Only the centre has arrows, rings and squares, and the rest have only a cube. drag()
        // depends on this split, as it takes the Cube channel to mean a resize.
        const int parts = i == Centre ? KManipulatorHandle::Arrows | KManipulatorHandle::Rings |
                                            KManipulatorHandle::PlaneSquares
                                      : KManipulatorHandle::CentreCube;
        handles_.push_back(std::make_unique<KManipulatorHandle>(manipulator, parts));
    }
}

// Defined here because the handles' type has to be complete where the unique_ptr members are
// destroyed.
KManipulatorPlanar::~KManipulatorPlanar() = default;

void KManipulatorPlanar::setSize(float w, float h)
{
    const double hw = w / 2.0, hh = h / 2.0;
    // For a width of 4 and a height of 2, Corner0 is at (1, 0, -2) and Corner3 at (-1, 0, 2).
    handles_[Corner0]->offset = {hh, 0, -hw};
    handles_[Corner1]->offset = {hh, 0, hw};
    handles_[Corner2]->offset = {-hh, 0, -hw};
    handles_[Corner3]->offset = {-hh, 0, hw};
    handles_[Edge5]->offset = {hh, 0, 0};
    handles_[Edge6]->offset = {-hh, 0, 0};
    handles_[Edge7]->offset = {0, 0, -hw};
    handles_[Edge8]->offset = {0, 0, hw};
    handles_[Centre]->offset = {};
}

float KManipulatorPlanar::width() const
{
    // A distance between two corners, so the result is never negative.
    return float((handles_[Corner1]->offset - handles_[Corner0]->offset).length());
}

float KManipulatorPlanar::height() const
{
    return float((handles_[Corner2]->offset - handles_[Corner0]->offset).length());
}

int KManipulatorPlanar::indexOf(const KManipulatorHandle *handle) const
{
    for (size_t i = 0; i < handles_.size(); ++i)
        if (handles_[i].get() == handle)
            return int(i);
    return -1;
}

void KManipulatorPlanar::resetChannels()
{
    for (auto &h : handles_)
        h->resetChannel();
}

void KManipulatorPlanar::suppressAllBut(const KManipulatorHandle *kept)
{
    for (auto &h : handles_)
        if (h.get() != kept)
            h->setChannel(KManipulatorHandle::Suppressed);
}

KManipulatorHandle *KManipulatorPlanar::handleAt(const QPoint &pos)
{
    opengl::IGLContext *c = context();
    if (!c)
        return nullptr;
    std::unique_ptr<opengl::IModelViewMemento> saved(c->saveMatrices());
    const QPoint d = toDevice(pos);
    // The first hit in list order wins, not the one nearest to the viewer. Where handles overlap,
    // corners therefore go before the centre, and the centre before the edges.
    for (auto &h : handles_)
        if (pickHandle(d.x(), d.y(), *h))
            return h.get();
    return nullptr;
}

bool KManipulatorPlanar::press(const QPoint &pos, Qt::MouseButtons, Qt::KeyboardModifiers)
{
    // The drag depth is measured to the centre, whichever handle is then hit.
    beginPress(pos, *handles_[Centre]);
    // resize() changes the live size and pivot on each step, so these copies have to be taken
    // before the first one.
    pressWidth_ = width();
    pressHeight_ = height();
    pressPivot_ = manipulator_->pivot();
    KManipulatorHandle *hit = handleAt(pos);
    if (hit)
        suppressAllBut(hit);
    else
        resetChannels();
    return finishPress(hit);
}

void KManipulatorPlanar::hover(const QPoint &pos)
{
    // Needed even though each pick resets its own handle: without a context handleAt() returns
    // before it picks anything, and old highlights would stay.
    resetChannels();
    if (KManipulatorHandle *hit = handleAt(pos))
        suppressAllBut(hit);
    emit manipulator_->requestUpdate();
}

bool KManipulatorPlanar::drag(const QPoint &pos, Qt::MouseButtons, Qt::KeyboardModifiers modifiers)
{
    if (!activeHandle_)
        return false;
    const int c = activeHandle_->channel();
    // commonDrag() moves lastPos_ on after each step, while the resize path leaves it at the
    // press.
    if (c != KManipulatorHandle::Cube)
        return commonDrag(pos, modifiers);
    // The size always follows the pointer from the press, so the last
    // position stays where the press left it.
    resize(pos, modifiers == Qt::AltModifier);
    emitChanged();
    return true;
}

bool KManipulatorPlanar::release()
{
    commonRelease();
    return false;
}

vyrVector KManipulatorPlanar::orientDelta(vyrVector d, int index) const
{
    if (index < 0 || index >= HandleCount)
        return d;
    d.x *= kOrientations[index].x;
    d.z *= kOrientations[index].z;
    // No negative zeros from the sign changes.
    d.x += 0.0;
    d.z += 0.0;
    return d;
}

void KManipulatorPlanar::resize(const QPoint &pos, bool symmetric)
{
    // Leaves before worldAxes_ is touched, so the flag needs no restoring on this path.
    const int index = indexOf(activeHandle_);
    if (index < 0)
        return;
    const bool world = worldAxes_;
    // Makes dragDelta() answer in the rectangle's own axes, where x is height and z is width. The
    // user's choice is put back at the end.
    worldAxes_ = false;
    vyrVector d = dragDelta(pos);
    if (symmetric) {
        // The centre stays put in this mode, so both sides move. The size has to grow by twice the
        // pointer's move for the grabbed side to keep up with it.
        d.x *= 2;
        d.z *= 2;
    }
    d.y = 0;
    d = orientDelta(d, index);
    // Width over height at the press. The 0 for a flat rectangle turns the aspect lock off below,
    // which avoids dividing by it.
    const double r = pressHeight_ > 0.f ? double(pressWidth_) / pressHeight_ : 0.0;
    if (lockAspect_ && r > 0.0) {
        if (isCorner(index)) {
            // Averages the growth asked for on each axis. From 4 by 2 (r = 2) with d = (-1, 0, 0)
            // this gives (-0.5, 0, 1), so the size becomes 5 by 2.5.
            d = {(d.x - d.z / r) * 0.5, 0, (d.z - r * d.x) * 0.5};
        } else if (isEdge(index)) {
            // An edge drag has one axis zeroed by orientDelta(), so the longer candidate is the
            // one built from the real move. From 4 by 2, d.z = 2 gives (-1, 0, 2) and a size of 6
            // by 3.
            const vyrVector a{d.x, 0, -r * d.x}, b{-d.z / r, 0, d.z};
            d = a.length() > b.length() ? a : b;
        }
    }
    // Stops the rectangle from collapsing or turning inside out. It is done on d rather than on
    // the size, so the pivot shift below stops as well.
    if (pressWidth_ + d.z <= 0)
        d.z = kMinimumSize - pressWidth_;
    if (pressHeight_ - d.x <= 0)
        d.x = pressHeight_ - kMinimumSize;
    setSize(float(pressWidth_ + d.z), float(pressHeight_ - d.x));
    // The factors are 1, -1 or 0, so a second pass undoes the sign changes. For an edge it also
    // drops the growth added by the aspect lock, and the pivot moves only along the edge's own
    // direction.
    d = orientDelta(d, index);
    // Without symmetry the pivot moves by half the growth, which keeps the opposite side still.
    // Growing a width of 4 by 2 at Edge8 puts the centre at z = 1 and the far edge at 1 - 3 = -2,
    // where it was.
    if (symmetric)
        manipulator_->setPivot(pressPivot_);
    else
        manipulator_->setPivot(pressPivot_ + manipulator_->orientation().transform_dir(d) * 0.5);
    worldAxes_ = world;
}

KManipulatorTool::Bounds KManipulatorPlanar::bounds()
{
    Bounds b = handleBounds(*handles_[0]);
    for (size_t i = 1; i < handles_.size(); ++i) {
        const Bounds h = handleBounds(*handles_[i]);
        // Bounds hold the three low coordinates first, then the three high ones.
        for (int k = 0; k < 3; ++k) {
            b[size_t(k)] = std::min(b[size_t(k)], h[size_t(k)]);
            b[size_t(k) + 3] = std::max(b[size_t(k) + 3], h[size_t(k) + 3]);
        }
    }
    return b;
}

void KManipulatorPlanar::draw(void *, bool pass)
{
    opengl::IGLContext *c = context();
    if (!pass || !c)
        return;
    // This outer push also covers drawOutlineAndPreview(), which multiplies the object frame into
    // the matrix without a push of its own.
    c->pushMatrix();
    for (auto &h : handles_) {
        c->pushMatrix();
        applyHandleFrame(*h);
        h->draw(c);
        c->popMatrix();
    }
    drawOutlineAndPreview();
    c->popMatrix();
}

void KManipulatorPlanar::drawOutlineAndPreview()
{
    opengl::IGLContext *c = context();
    opengl::IGLShaderContext *shaders = c->shaderContext();
    if (!shaders)
        return;
    std::vector<float> corners;
    // Walks round the rectangle. In numeric order the loop would cross itself between Corner1 and
    // Corner2.
    for (int i : {Corner0, Corner1, Corner3, Corner2}) {
        const vyrVector &o = handles_[size_t(i)]->offset;
        corners.insert(corners.end(), {float(o.x), float(o.y), float(o.z)});
    }
    shaders->setColor(1.0f, 0.5f, 0.0f, 0.65f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GLGeometryVectors *outline = c->createVectorGeometry(GL_LINE_LOOP, corners);
    applyObjectFrame();
    glLineWidth(2.f);
    c->drawGeometry(outline);
    c->deleteGeometry(outline);

    const float w = width(), h = height();
    const float l = std::sqrt(w * w + h * h);
    // An empty rectangle has no preview, as the scale below divides by both sides.
    if (l > 0.f && w > 0.f && h > 0.f) {
        const float a = w / l, b = h / l;
        const float s = unitSizeAt(handlePosition(*handles_[Centre]));
        // The product a * l * b equals w * h / l, so a * k comes to 5 * s / (meterScale * h) and b
        // * k to the same over w. With w = 4, h = 2 and both scales 1 they are 2.5 and 1.25.
        const float k = s * (1.f / meterScale()) * 5.f / (a * l * b);
        const vyrMatrix identity;
        shaders->useManipulator(identity.m, a * k, b * k, 1.f, 1.f, false);
        const std::vector<float> uvs{0, 1, 1, 1, 1, 0, 0, 0};
        const std::vector<uint32_t> indices{0, 1, 2, 3};
        GLGeometryVectors *quad = c->createVectorGeometry(GL_QUADS, corners, uvs, indices);
        c->drawGeometry(quad);
        c->deleteGeometry(quad);
    }
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
}
