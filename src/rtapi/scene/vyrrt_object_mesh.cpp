/*
 * Gives each record its own mesh, deleted along with it.
 */
#include "rtapi/scene/vyrrt_object_mesh.h"

#include "vyrrender/scene/vyrscene.h"

vyrRT_object_mesh::vyrRT_object_mesh() : mesh(new vyrTrimesh) {}

vyrRT_object_mesh::~vyrRT_object_mesh()
{
    delete mesh;
}
