// One gizmo: translation arrows, rotation rings, plane squares and a centre
// cube, each with its pick id (channel). The hot channel is drawn in colour,
// the other parts grey.
#pragma once

#include "vyrrender/math/vyrmath.h"

#include <QtCore/QHash>
#include <QtCore/QObject>

#include <array>

class KManipulator;
namespace opengl { class IGLContext; }

class KManipulatorHandle : public QObject {
public:
    enum Parts { Arrows = 1, Rings = 2, CentreCube = 4, PlaneSquares = 8 };
    enum Channel {
        None = 1,
        RingX = 2, RingY = 4, RingZ = 8,
        ArrowX = 16, ArrowY = 32, ArrowZ = 64,
        PlaneXY = 48, PlaneXZ = 80, PlaneYZ = 96,
        Cube = 4096,
        Suppressed = 8192,
    };
    using Colour = std::array<float, 4>;

    KManipulatorHandle(KManipulator *manipulator, int parts);

    void draw(opengl::IGLContext *context);
    // Pick pass at (x, y), device pixels from the bottom left; true when a
    // part of this handle lies there (it becomes the channel).
    bool pick(opengl::IGLContext *context, int x, int y);

    int channel() const { return channel_; }
    void setChannel(int channel) { channel_ = channel; }
    void resetChannel() { channel_ = None; }
    bool isLit(int id) const;
    Colour colourOf(int channel) const { return colours_.value(channel); }
    // Whether the part of the channel is drawn (and so pickable) now.
    bool showsChannel(int channel) const;

    int parts;
    vyrVector offset;

private:
    void drawParts(opengl::IGLContext *context);
    void applyPartColor(opengl::IGLContext *context, int channel, const Colour &colour);
    void drawArrows(opengl::IGLContext *context);
    void drawRings(opengl::IGLContext *context);
    void drawCentreBox(opengl::IGLContext *context);
    void drawPlaneHandles(opengl::IGLContext *context);
    bool showsArrows() const;
    bool showsRings() const;

    KManipulator *manipulator_;
    bool picking_ = false;
    QHash<int, Colour> colours_;
    int channel_ = None;
};
