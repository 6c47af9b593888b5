// The interactive gizmo that places a texture mapping in the real-time view:
// a set of shape tools by id, the object frame they edit, the running drag
// and the controller panel shown while it is active.
#pragma once

#include "kscene/manipulators/tools/openglrendertool.h"
#include "vyrrender/math/vyrmath.h"

#include <QtCore/QPointer>

#include <map>
#include <memory>

class KManipulatorController;
class KManipulatorTool;

// Holds the geometry and drag state that the tools share and draws nothing itself. Tools are owned
// here and given a plain pointer back to the manipulator.
class KManipulator : public OpenGLRenderTool {
    Q_OBJECT
public:
    // Tool ids of the texture-mapping manipulator.
    enum ToolId { PlanarTool = 0, CylinderTool = 4, PointTool = 5, BoxTool = 6 };
    // Set by an accepted press and reset by the release or by the next press.
    enum DragState { NoDrag = 0, ToolDrag = 1, ImageClickDrag = 2 };

    // The panel is deleted later by the destructor, so the caller must not delete it after that;
    // null means no panel.
    explicit KManipulator(KManipulatorController *controller);
    // With a panel of its own in the default layout.
    KManipulator();
    ~KManipulator() override;

    // Takes ownership; replaces (and destroys) the tool of that id.
    void setTool(int id, KManipulatorTool *tool);
    KManipulatorTool *tool(int id) const;
    void hideAllTools();
    void setActive(bool active);

    // Ignored while a handle is held.
    void setObjectMatrix(const vyrMatrix &m);
    // Unlike the object matrix, this is accepted while a handle is held. A singular matrix changes
    // nothing.
    void setParentMatrix(const vyrMatrix &m);
    // The mapping matrix of the current state; `ok` is false (and the result
    // the identity) when the frame is singular.
    vyrMatrix inverseFrameMatrix(bool *ok = nullptr) const;
    // Leaves out a rotation delta that has not been committed.
    vyrMatrix orientation() const { return orientation_; }
    vyrVector pivot() const { return pivot_; }
    void setPivot(const vyrVector &p) { pivot_ = p; }
    void movePivot(const vyrVector &d) { pivot_ += d; }
    // Replaces the delta instead of adding to it: setting 10 degrees and then 15 gives 15, so a
    // drag must pass its whole rotation since the last commit.
    void setRotationDelta(const vyrMatrix &m) { rotationDelta_ = m; }
    void commitRotationDelta();
    // Not set by the press and release events here; whoever edits the frame must set it and clear
    // it, or object matrices stay ignored.
    void setMoving(bool moving) { moving_ = moving; }
    bool isMoving() const { return moving_; }

    // The frame as of the last accepted object matrix; it does not follow pivot moves or committed
    // rotations.
    const vyrMatrix &objectFrame() const { return frame_; }
    const vyrMatrix &rotationDelta() const { return rotationDelta_; }
    const vyrMatrix &objectMatrixNoTranslation() const { return objectNoTranslation_; }
    const vyrMatrix &parentMatrix() const { return parent_; }
    const vyrMatrix &inverseParentMatrix() const { return inverseParent_; }
    const vyrMatrix &parentRotation() const { return parentRotation_; }
    const vyrMatrix &inverseParentRotation() const { return inverseParentRotation_; }

    bool isTranslationVisible() const { return translationVisible_; }
    bool isRotationVisible() const { return rotationVisible_; }
    void setTranslationVisible(bool visible);
    void setRotationVisible(bool visible);

    void *userData() const { return userData_; }
    // The active tool's channel during a tool drag, otherwise 1.
    int activeHandleChannel() const;
    int dragState() const { return dragState_; }
    int viewportWidth() const { return viewportWidth_; }
    int viewportHeight() const { return viewportHeight_; }
    float devicePixelRatio() const { return devicePixelRatio_; }
    float imageScale() const { return imageScale_; }
    opengl::IGLContext *glContext() const { return context_; }
    KManipulatorController *controller() const;

    void setGLContext(opengl::IGLContext *context) override { context_ = context; }
    void paint(void *argument, bool pass) override;
    bool isBusy() const override { return false; }
    bool isActive() const override { return active_; }
    void resize(int width, int height, float devicePixelRatio) override;
    void setImageScale(float scale) override { imageScale_ = scale; }
    void setUserData(void *data) override { userData_ = data; }
    bool mousePressEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) override;
    bool mouseReleaseEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) override;
    bool mouseMoveEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) override;
    QWidget *controllerWidget() const override;
    void onSelectionChanged(const ToolSelection &selection) override;

signals:
    // `accepted` arrives as false; a listener sets it to true to take the click and start an
    // image-click drag.
    void imageClicked(int px, int py, Qt::KeyboardModifiers modifiers, bool &accepted);
    // Comes from the panel's button, and also when another tool is activated or the scene changes
    // while this one is active.
    void done();
    void cancel();
    void updated();
    void moveStarted();
    void moveEnded();

private:
    void connectController();
    bool pressTools(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    bool pressImage(const QPoint &pos, Qt::KeyboardModifiers modifiers);
    bool emitImageClick(const QPoint &pos, Qt::KeyboardModifiers modifiers);

    void *userData_ = nullptr;
    // The inverse of the object matrix. pivot_ and orientation_ start as its parts and are then
    // edited separately.
    vyrMatrix frame_;
    vyrMatrix orientation_;
    // Taken from the object matrix itself, not from its inverse as orientation_ is.
    vyrMatrix objectNoTranslation_;
    // Applied on the left of orientation_; the identity when nothing is pending.
    vyrMatrix rotationDelta_;
    vyrMatrix parent_;
    vyrMatrix inverseParent_;
    // The rotation of the inverse parent matrix, not of parent_; the next member is the inverse of
    // this one.
    vyrMatrix parentRotation_;
    vyrMatrix inverseParentRotation_;
    vyrVector pivot_;
    bool moving_ = false;
    int viewportWidth_ = 0;
    int viewportHeight_ = 0;
    float devicePixelRatio_ = 0.f;
    float imageScale_ = 1.f;
    opengl::IGLContext *context_ = nullptr;
    int dragState_ = NoDrag;
    // Owns the tools; the id order is also the order of drawing and of offering a press.
    std::map<int, std::unique_ptr<KManipulatorTool>> tools_;
    // Points into tools_ without owning; null when no tool is held.
    KManipulatorTool *activeTool_ = nullptr;
    // Becomes null by itself if the panel is destroyed elsewhere, hence the null checks before
    // use.
    QPointer<KManipulatorController> controller_;
    bool active_ = false;
    bool translationVisible_ = true;
    bool rotationVisible_ = true;
};
