// The built-in shapes of the drawing context as CPU arrays; the context
// uploads them on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace opengl {

struct MeshData {
    int mode = 0; // GL primitive mode
    std::vector<float> positions; // 3 per vertex
    std::vector<float> uvs;       // 2 per vertex, empty when none
    std::vector<uint32_t> indices; // empty for plain arrays

    size_t vertexCount() const { return positions.size() / 3; }
};

MeshData arrowMesh();
MeshData tubeMesh(float radius);
MeshData scaleHandleMesh();
MeshData ringMesh(float tubeRadius, float ringRadius, int tubeSegments, int ringSegments);
MeshData dashedRingMesh(float tubeRadius, float ringRadius, int tubeSegments, int ringSegments);
MeshData circleMesh();
MeshData lineMesh();
MeshData wireCylinderMesh();
MeshData wireSphereMesh();
MeshData wireBoxMesh();
MeshData boxMesh();
MeshData cubeMesh();
MeshData cylinderMesh();
MeshData sphereMesh();
MeshData skyCubeMesh();
MeshData cameraMesh();
// A finer camera of the same size class; no draw operation uses it.
MeshData detailedCameraMesh();

} // namespace opengl
