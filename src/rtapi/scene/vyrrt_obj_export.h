// Wavefront OBJ export of the scene's visible triangle meshes, with the
// companion MTL file holding one colour entry per exported object; the
// session's obj_export writes both (vyrrt_obj_export.cpp).
#pragma once

#include <string>

// "car.obj" gives "car.mtl"; any other name gets ".mtl" appended.
std::string vyrRT_obj_mtl_path(const std::string &path);
