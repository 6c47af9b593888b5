// What a real-time view host provides to build manipulators and image-click
// modes inside its graphics scene.
#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>

class IRayProvider;
class KGraphicsScene;
class KImageClickContext;
class KImageClickController;
class KManipulator;
class KManipulatorController;

class KManipulatorFactory {
public:
    explicit KManipulatorFactory(KImageClickContext *clickContext);
    virtual ~KManipulatorFactory();

    virtual IRayProvider *rayProvider() = 0;
    virtual KGraphicsScene *graphicsScene() = 0;

    // The four shape tools, added to the scene; a null controller gives the
    // manipulator its own panel.
    std::shared_ptr<KManipulator> createTextureMappingManipulator(KManipulatorController *controller);
    // The point tool alone.
    std::shared_ptr<KManipulator> createPointManipulator(KManipulatorController *controller);
    void removeManipulator(const std::shared_ptr<KManipulator> &manipulator);

    // The scene's proxy owns the panel.
    QPointer<KImageClickController> createImageClickController(const QString &prompt, bool withDone);
    QPointer<KImageClickController> createHiddenImageClickController();

    KImageClickContext *clickContext() const { return clickContext_; }

protected:
    // A host without a graphics scene of its own places the panel of a new
    // click mode here.
    virtual void adoptPanel(KImageClickController *) {}
    // And draws and feeds a new manipulator here, until it is released.
    virtual void adoptRenderTool(const std::shared_ptr<KManipulator> &) {}
    virtual void releaseRenderTool(const std::shared_ptr<KManipulator> &) {}

    KManipulatorFactory(const KManipulatorFactory &) = delete;
    KManipulatorFactory &operator=(const KManipulatorFactory &) = delete;

private:
    std::shared_ptr<KManipulator> makeManipulator(KManipulatorController *controller);

    KImageClickContext *clickContext_;
};
