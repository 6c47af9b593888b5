// Scenes built by code, shared by the tests and the benchmark.
#pragma once

#include "vyrrender/pt/ptscene.h"

namespace vyr::pt::fixtures {

// Axis-aligned cube centred at the origin, flat normals.
Mesh makeBox(float size = 1.f);
// Square in the xz plane at y = 0, facing +y.
Mesh makePlane(float halfSize);
// UV sphere centred at the origin, smooth normals.
Mesh makeSphere(float radius, int segments, int rings);
// (p, q) torus knot tube, smooth normals: 2 x tubular x radial triangles.
Mesh makeTorusKnot(float radius, float tube, int tubular, int radial, int p = 2, int q = 3);

// Lat-long sky: blue zenith, bright horizon, dark ground; with sun, a small
// very bright disk that only importance sampling finds quickly.
Environment makeSky(int width, int height, bool withSun);

// Camera at eye looking at target.
Camera lookAt(const vyrVector &eye, const vyrVector &target, float fovY);
vyrMatrix translation(double x, double y, double z);
// Turn about +y (degrees), then move.
vyrMatrix turnThenMove(double degreesY, double x, double y, double z);

// A red cube on a grey ground plane under the sunny sky.
SceneDesc cubeScene();
// A glossy torus knot of about 100,000 triangles on the ground plane, sky
// without its sun and a directional sun light.
SceneDesc productScene();

}  // namespace vyr::pt::fixtures
