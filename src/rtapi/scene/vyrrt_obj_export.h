// Wavefront OBJ export of the scene's visible triangle meshes, with the
// companion MTL file holding one colour entry per exported object.
#pragma once

#include <cstdint>
#include <string>

#include "vyrrender/scene/vyrscene.h"

class vyrTemp_file;

class vyrRT_obj_export {
public:
    vyrRT_obj_export(vyrScene *scene, vyrRay *ray);

    // Writes both files; false (after logging, both files as they were)
    // when either cannot be written.
    bool write(const char *path);

    // "car.obj" gives "car.mtl"; any other name gets ".mtl" appended.
    static std::string mtl_path(const std::string &path);

private:
    uint32_t count(const vyrGroup *group) const;
    void walk(const vyrGroup *group, const vyrMatrix &group_to_world);
    void export_object(vyrObject *object, const vyrMatrix &transform);
    void write_material(vyrObject *object, vyrMaterial *material);

    vyrScene *m_scene;
    vyrRay *m_ray;
    std::string m_obj;
    std::string m_mtl;
    vyrTemp_file *m_obj_file = nullptr;
    vyrTemp_file *m_mtl_file = nullptr;
    uint32_t m_total = 0;
    uint32_t m_count = 0;
};
