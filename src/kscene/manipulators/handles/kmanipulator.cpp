/*
 * Keeps the editing frame of a texture mapping and routes mouse input and painting to the shape
 * tools. An object matrix comes in and is inverted into a frame, which is split into pivot and
 * orientation; edits change those two and a rotation delta, and inverseFrameMatrix() turns the
 * state back into a mapping matrix. A press goes either to a tool or to the image-click listeners,
 * and the drag state set there decides where moves and the release go.
 */
#include "kscene/manipulators/handles/kmanipulator.h"

#include "kscene/manipulators/overlays/kgraphicsscene.h"
#include "kscene/manipulators/tools/kmanipulatorcontroller.h"
#include "kscene/manipulators/handles/kmanipulatortool.h"
#include "kscene/manipulators/handles/manipulatormath.h"
#include "vyrrender/core/vyrrender.h"

#include <cmath>

KManipulator::KManipulator(KManipulatorController *controller) : controller_(controller) { connectController(); }

// The new panel has no parent here; the destructor schedules its deletion, as it does for a panel
// passed in by the caller.
KManipulator::KManipulator() : controller_(new KManipulatorController)
{
    connectController();
    controller_->createDefaultLayout();
}

KManipulator::~KManipulator()
{
    // The panel may be inside a scene event right now.
    if (controller_)
        controller_->deleteLater();
    // Cleared before the map, so that this pointer does not dangle while the tools are being
    // destroyed.
    activeTool_ = nullptr;
    tools_.clear();
}

void KManipulator::connectController()
{
    // The explicit constructor may be given null; the manipulator then runs without a panel.
    if (!controller_)
        return;
    connect(controller_, &KManipulatorController::doneClicked, this, &KManipulator::done);
    connect(controller_, &KManipulatorController::cancelClicked, this, &KManipulator::cancel);
    connect(controller_, &KManipulatorController::translationVisibilityChanged, this,
            &KManipulator::setTranslationVisible);
    connect(controller_, &KManipulatorController::rotationVisibilityChanged, this,
            &KManipulator::setRotationVisible);
}

// The tool must not be null, because painting, hovering and hideAllTools() call through every
// entry. If the replaced tool is being dragged, the drag state stays but further moves return
// false.
void KManipulator::setTool(int id, KManipulatorTool *tool)
{
    auto &slot = tools_[id];
    if (slot.get() == activeTool_)
        activeTool_ = nullptr;
    slot.reset(tool);
}

KManipulatorTool *KManipulator::tool(int id) const
{
    // Uses find, since operator[] would add a null entry for an unknown id.
    const auto it = tools_.find(id);
    return it == tools_.end() ? nullptr : it->second.get();
}

void KManipulator::hideAllTools()
{
    for (auto &entry : tools_)
        entry.second->setEnabled(false);
}

void KManipulator::setActive(bool active)
{
    // Sent on deactivation too, and before active_ changes. Another active manipulator that
    // receives it emits done(); this one ignores its own id.
    if (KGraphicsScene *s = scene())
        s->notifySelection(std::make_unique<ToolSelection>(ToolSelection{ToolSelection::ToolActivated, id()}));
    active_ = active;
    if (controller_)
        controller_->setVisible(active);
}

// Only emits done(). The manipulator stays active until a listener calls setActive(false).
void KManipulator::onSelectionChanged(const ToolSelection &selection)
{
    if (!active_)
        return;
    if (selection.kind == ToolSelection::SceneChange || selection.kind == ToolSelection::SceneChangeOther ||
        (selection.kind == ToolSelection::ToolActivated && selection.id != id()))
        emit done();
}

void KManipulator::setObjectMatrix(const vyrMatrix &m)
{
    // A new matrix would overwrite the pivot and orientation that the running drag is changing.
    if (moving_)
        return;
    vyrMatrix frame;
    // Inverted into a local, so a singular matrix leaves all members as they were. A mapping that
    // translates by (2, 0, 0) gives the pivot (-2, 0, 0).
    if (!manipulator::invert(m, frame)) {
        vyr_warning("Manipulator: the object matrix is singular; the frame is kept\n");
        return;
    }
    frame_ = frame;
    pivot_ = {frame_.m[12], frame_.m[13], frame_.m[14]};
    orientation_ = manipulator::withoutTranslation(frame_);
    objectNoTranslation_ = manipulator::withoutTranslation(m);
}

void KManipulator::setParentMatrix(const vyrMatrix &m)
{
    vyrMatrix inverse;
    if (!manipulator::invert(m, inverse)) {
        vyr_warning("Manipulator: the parent matrix is singular; the frame is kept\n");
        return;
    }
    const vyrMatrix rotation = manipulator::pureRotation(inverse);
    vyrMatrix inverseRotation;
    if (!manipulator::invert(rotation, inverseRotation))
        return;
    // Stored only after both inversions have succeeded, so the four matrices belong to the same
    // parent.
    parent_ = m;
    inverseParent_ = inverse;
    parentRotation_ = rotation;
    inverseParentRotation_ = inverseRotation;
}

void KManipulator::commitRotationDelta()
{
    // The same product as in inverseFrameMatrix(), so a commit leaves the mapping unchanged: 30
    // degrees with a delta of 15 about the same axis becomes 45 with no delta.
    orientation_ = rotationDelta_ * orientation_;
    rotationDelta_ = vyrMatrix();
}

vyrMatrix KManipulator::inverseFrameMatrix(bool *ok) const
{
    vyrMatrix m = rotationDelta_ * orientation_;
    m.translate(pivot_);
    vyrMatrix inverse;
    const bool good = manipulator::invert(m, inverse);
    if (ok)
        *ok = good;
    return good ? inverse : vyrMatrix();
}

void KManipulator::setTranslationVisible(bool visible)
{
    translationVisible_ = visible;
    emit requestUpdate();
}

void KManipulator::setRotationVisible(bool visible)
{
    rotationVisible_ = visible;
    emit requestUpdate();
}

int KManipulator::activeHandleChannel() const
{
    // The tool is checked as well, because setTool() can clear it in the middle of a drag.
    return dragState_ == ToolDrag && activeTool_ ? activeTool_->activeChannel() : 1;
}

void KManipulator::resize(int width, int height, float devicePixelRatio)
{
    viewportWidth_ = width;
    viewportHeight_ = height;
    devicePixelRatio_ = devicePixelRatio;
}

void KManipulator::paint(void *argument, bool pass)
{
    for (auto &entry : tools_)
        if (entry.second->isEnabled())
            entry.second->draw(argument, pass);
}

bool KManipulator::pressTools(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    // The map is ordered by id, so where tools overlap the lowest id that accepts the press wins
    // and later ones are not asked.
    for (auto &entry : tools_) {
        KManipulatorTool *t = entry.second.get();
        if (!t->isEnabled() || !t->press(pos, buttons, modifiers))
            continue;
        activeTool_ = t;
        dragState_ = ToolDrag;
        // Emitted after the state is set, so a listener already sees the drag and its channel.
        emit moveStarted();
        return true;
    }
    return false;
}

bool KManipulator::emitImageClick(const QPoint &pos, Qt::KeyboardModifiers modifiers)
{
    // Truncation is towards zero: at a scale of 0.5, 101 becomes 50 and -3 becomes -1.
    const int px = int(std::trunc(float(pos.x()) * imageScale_));
    const int py = int(std::trunc(float(pos.y()) * imageScale_));
    bool accepted = false;
    // The flag is read as soon as the emit returns, so only a directly connected slot can accept.
    // Without a listener the click is refused.
    emit imageClicked(px, py, modifiers, accepted);
    return accepted;
}

bool KManipulator::pressImage(const QPoint &pos, Qt::KeyboardModifiers modifiers)
{
    if (!emitImageClick(pos, modifiers))
        return false;
    dragState_ = ImageClickDrag;
    return true;
}

bool KManipulator::mousePressEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    dragState_ = NoDrag;
    // An exact comparison: Ctrl alone offers the press to the image first, while Ctrl with Shift
    // still tries the tools first.
    if (modifiers == Qt::ControlModifier)
        return pressImage(pos, modifiers) || pressTools(pos, buttons, modifiers);
    return pressTools(pos, buttons, modifiers) || pressImage(pos, modifiers);
}

bool KManipulator::mouseMoveEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    switch (dragState_) {
    case ToolDrag:
        return activeTool_ && activeTool_->drag(pos, buttons, modifiers);
    case ImageClickDrag:
        // Each move is sent as a new click. A refusal is returned for that move but does not end
        // the drag.
        return emitImageClick(pos, modifiers);
    default:
        for (auto &entry : tools_)
            if (entry.second->isEnabled())
                entry.second->hover(pos);
        return false;
    }
}

bool KManipulator::mouseReleaseEvent(const QPoint &, Qt::MouseButtons, Qt::KeyboardModifiers)
{
    const int state = dragState_;
    // Reset before the tool's release(), so code called from there or from moveEnded sees no drag.
    dragState_ = NoDrag;
    if (state == ToolDrag) {
        KManipulatorTool *t = activeTool_;
        const bool result = t && t->release();
        // Emitted even when the tool was replaced during the drag, so listeners that saw
        // moveStarted also learn of the end.
        emit moveEnded();
        activeTool_ = nullptr;
        return result;
    }
    return state == ImageClickDrag;
}

QWidget *KManipulator::controllerWidget() const { return controller_.data(); }

KManipulatorController *KManipulator::controller() const { return controller_.data(); }
