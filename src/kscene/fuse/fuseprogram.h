// What every back end of the image-processing graph offers: a state the
// programs run against, the compiled program and the builder that compiles
// a graph.
#pragma once

#include <memory>
#include <string>

#include "vyrrender/images/vyrkimage.h"
#include "kscene/fuse/simdtype.h"

namespace vyr::fuse {

class Graph;

using RgbaImage = KImage<float4>;
using RgbaImagePtr = std::shared_ptr<RgbaImage>;

class ProgramState {
public:
    virtual ~ProgramState() = default;
    ProgramState(const ProgramState &) = delete;
    ProgramState &operator=(const ProgramState &) = delete;

    // Pixels of the whole output image; the region becomes all of it.
    virtual void setImageSize(int width, int height) = 0;
    virtual void imageSize(int &width, int &height) const = 0;
    // End-exclusive; a rectangle empty both ways stands for the whole image.
    virtual void setRegion(int x0, int y0, int x1, int y1) = 0;
    // Loads an image file under `name` (or under the path when name is null).
    virtual bool loadImage(const char *path, const char *name) = 0;

protected:
    ProgramState() = default;
};

class Program {
public:
    virtual ~Program() = default;
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    virtual ProgramState *state() const = 0;
    // The output of that name as an image; null when there is none.
    virtual RgbaImagePtr readOutput(const std::string &name) = 0;
    virtual bool run() = 0;

protected:
    Program() = default;
};

class Builder {
public:
    virtual ~Builder() = default;
    Builder(const Builder &) = delete;
    Builder &operator=(const Builder &) = delete;

    // A new program owned by the caller, or null.
    virtual std::unique_ptr<Program> build(const Graph &graph) = 0;

protected:
    Builder() = default;
};

} // namespace vyr::fuse
