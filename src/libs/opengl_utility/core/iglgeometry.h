// A drawable mesh of the GL layer: buffer objects or client memory, an
// attribute mask, a primitive mode and a count.
#pragma once

#include <cstdint>

// Attribute mask bits; 0x1-0x10 buffer objects, 0x40-0x400 client memory.
enum : int {
    GEOM_INDEXED = 0x1, GEOM_POSITIONS = 0x2, GEOM_NORMALS = 0x4, GEOM_COLOURS = 0x8, GEOM_UVS = 0x10,
    GEOM_CLIENT_POSITIONS = 0x40, GEOM_CLIENT_INDICES = 0x80, GEOM_CLIENT_ARRAYS = 0x100,
    GEOM_CLIENT_NORMALS = 0x200, GEOM_CLIENT_COLOURS = 0x400,
};

struct GeometryClientArrays {
    float *positions = nullptr;
    uint32_t *indices = nullptr;
    float *normals = nullptr;
    float *colours = nullptr;
};

struct GeometryBuffers {
    uint32_t positions = 0, indices = 0, normals = 0, colours = 0, uvs = 0;
};

class IGLGeometry {
public:
    virtual ~IGLGeometry() = default;
    virtual bool isValid() const = 0;
    virtual int attributeMask() const = 0;
    virtual void setAttributeMask(int mask) = 0;
    virtual int primitiveMode() const = 0;
    virtual const GeometryClientArrays &clientArrays() const = 0;
    virtual const GeometryBuffers &buffers() const = 0;
    virtual int count() const = 0;
    virtual void setId(int id) = 0;
    virtual int id() const = 0;
};
