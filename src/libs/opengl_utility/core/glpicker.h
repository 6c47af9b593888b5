// Colour-coded picking in the widget's pick framebuffer, and a scope guard
// for the model-view matrix.
#pragma once

#include "libs/opengl_utility/core/glmatrix.h"

#include <QImage>

namespace opengl {

class IGLContext;

class IGLPicker {
public:
    virtual ~IGLPicker() = default;
    virtual int pickIn(int x, int y, float *depth, int size, int offset) = 0;
    virtual int pick(int x, int y) = 0;
    virtual QImage image() = 0;
};

class GLPicker : public IGLPicker {
public:
    explicit GLPicker(IGLContext *context);
    ~GLPicker() override;
    int pickIn(int x, int y, float *depth, int size, int offset) override;
    int pick(int x, int y) override;
    QImage image() override;

private:
    // Not owned. The destructor still calls it, so the context must outlive the picker.
    IGLContext *context_;
};

class IModelViewMemento {
public:
    // The restoring happens in the derived destructor, so deleting through this base needs it to
    // be virtual.
    virtual ~IModelViewMemento() = default;
};

class ModelViewMemento : public IModelViewMemento {
public:
    explicit ModelViewMemento(IGLContext *context);
    ~ModelViewMemento() override;

private:
    IGLContext *context_;
    // The sixteen values found at construction, written back at destruction; nested guards must
    // therefore end in reverse order.
    Matrix saved_;
};

} // namespace opengl
