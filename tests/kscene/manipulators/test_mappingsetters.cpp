// The shape tools' setters as a mapping's move controller uses them: the
// values it pushes into the tools come back from the tools into the
// material's texture mapping, which the render facade then reports.
#include <gtest/gtest.h>

#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/manipulators/handles/kmanipulatorbox.h"
#include "kscene/manipulators/handles/kmanipulatorcylinder.h"
#include "kscene/manipulators/handles/kmanipulatorplanar.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "support/qtapp.h"
#include "support/rtapistart.h"
#include "support/testsupport.h"
#include "vyrrender/core/vyrrender.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

// One material per projection kind; each surface is its mapping's record.
const char *kScene = R"(//---tovrin:oss:010---
// Solvane Scene File - Solvane [64 bit] v9.0.0
image {
  width 64
  height 48
}
shader "vyr_box_mapping" 1 {
  uv_scale_u 3.0
  uv_scale_v 4.0
  uv_angle 10.0
}
shader "vyr_cylinder_mapping" 2 {
  uv_scale_u 1.0
  uv_scale_v 2.0
  uv_angle 0.0
  uv_diameter 1.0
}
shader "vyr_planar_mapping" 3 {
  uv_scale_u 4.0
  uv_scale_v 2.0
  uv_lock_aspect 0
}
material "Box label" {
  slot 0 @1
  id 0
}
material "Can label" {
  slot 0 @2
  id 1
}
material "Sticker" {
  slot 0 @3
  id 2
}
camera "Camera 1" {
  position vec(0, 0.5, 3)
  direction vec(0, 0, -1)
  up vec(0, 1, 0)
  fov 30.0
  "id" 13
}
)";

// The part of a move controller that these tests need: read a mapping's
// values from the facade, and write them back.
class MappingRecord {
public:
    // The engine is held by reference and must outlive this object. The number is the material's
    // id in the scene text above, from 0 to 2.
    MappingRecord(vyrRT_api &api, uint32_t material) : api_(api), material_(material) {}

    // Each call fetches a fresh edit record, so the value is what the facade reports now and not
    // what set() wrote into its own copy. Integers are converted to float. A missing record or
    // name gives -1, which no mapping in the scene uses.
    float get(const char *name) const
    {
        vyrShader_edit *edit = api_.material_edit_get(material_);
        float value = -1.f;
        if (vyrShader_edit_parm *p = find(edit, name))
            value = p->type == VYR_TYPE_INT ? float(*reinterpret_cast<int32_t *>(p->value))
                                            : *reinterpret_cast<float *>(p->value);
        api_.material_edit_free(edit);
        return value;
    }

    // All values go into one edit record and are submitted together. An unknown name does not stop
    // the loop, but it clears `all`, and the && below then skips the submission, so the material
    // gets either every value or none.
    bool set(std::initializer_list<std::pair<const char *, float>> values)
    {
        vyrShader_edit *edit = api_.material_edit_get(material_);
        bool all = edit != nullptr;
        for (const auto &v : values) {
            vyrShader_edit_parm *p = find(edit, v.first);
            if (!p) {
                all = false;
                continue;
            }
            // The value's storage has the type that the record declares, so an integer must be
            // converted before its bytes are copied. Copying a float's bytes into it would turn
            // 1.0 into a huge number.
            if (p->type == VYR_TYPE_INT) {
                const int32_t i = int32_t(v.second);
                std::memcpy(p->value, &i, sizeof i);
            } else {
                std::memcpy(p->value, &v.second, sizeof v.second);
            }
        }
        all = all && api_.material_edit_set(edit);
        // The queue is flushed and the engine synchronised before returning, so that a get()
        // straight afterwards sees the new values.
        api_.events_flush(true);
        api_.sync();
        api_.material_edit_free(edit);
        return all;
    }

private:
    // The result points into the edit record's own array, so it must not be used after
    // material_edit_free(). A null record counts as one without parameters.
    static vyrShader_edit_parm *find(vyrShader_edit *edit, const char *name)
    {
        if (!edit)
            return nullptr;
        for (int32_t i = 0; i < edit->count; ++i)
            if (std::strcmp(edit->parms[size_t(i)].name, name) == 0)
                return &edit->parms[size_t(i)];
        return nullptr;
    }

    vyrRT_api &api_;
    uint32_t material_;
};

class MappingSetters : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.file("mappings.qsn");
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before startApi() reads it.
        std::ofstream(path_) << kScene;
        exe_ = testsupport::binaryDir() + "/test_kscene_manipulators";
        api_.reset(vyr_rt_api_init());
        ASSERT_NO_FATAL_FAILURE(testsupport::startApi(*api_, exe_, path_));
        manipulator_.setUserData(api_.get());
    }

    // Members are built in the order of their declaration. This one comes first so that the
    // application exists when manipulator_ is constructed, which happens before SetUp() runs.
    struct App {
        App() { testsupport::widgetApp(); }
    } app_;
    testsupport::TempDir dir_;
    std::string path_, exe_;
    testsupport::ApiPtr api_;
    // Declared after api_ and so destroyed before it, as it holds the raw engine pointer given in
    // SetUp().
    KManipulator manipulator_;
};

} // namespace

TEST_F(MappingSetters, BoxAngleReachesTheMapping)
{
    MappingRecord mapping(*api_, 0);
    KManipulatorBox box(&manipulator_, nullptr);
    box.setSize(mapping.get("uv_scale_u"), mapping.get("uv_scale_v"));
    box.setAngle(mapping.get("uv_angle"));
    // The mapping's 3 by 4 has come through the facade into the tool, whose edge is the diagonal
    // 5.
    EXPECT_FLOAT_EQ(box.edge(), 5.f);

    box.setAngle(37.5f);
    // The size is written back unchanged next to the new angle, as a move controller would do with
    // all of the tool's values.
    ASSERT_TRUE(mapping.set({{"uv_angle", box.angle()}, {"uv_scale_u", box.width()}, {"uv_scale_v", box.height()}}));
    EXPECT_FLOAT_EQ(mapping.get("uv_angle"), 37.5f);
    EXPECT_FLOAT_EQ(mapping.get("uv_scale_u"), 3.f) << "a box's size is never changed by the tool";
}

TEST_F(MappingSetters, CylinderRadiusLengthAndAngleReachTheMapping)
{
    MappingRecord mapping(*api_, 1);
    KManipulatorCylinder cylinder(&manipulator_, nullptr);
    cylinder.setSize(mapping.get("uv_scale_u"), mapping.get("uv_scale_v"));
    // The mapping stores a diameter and the tool a radius, so 1.0 becomes 0.5 here. The check
    // below shows that the length of 2.236 leaves the texture height at the 2 from uv_scale_v.
    cylinder.setRadiusAndLength(mapping.get("uv_diameter") / 2, 2.236f);
    EXPECT_FLOAT_EQ(cylinder.textureHeight(), 2.f);

    cylinder.setRadiusAndLength(0.75f, 3.f);
    cylinder.setAngle(-20.f);
    // On the way back the radius is doubled, 0.75 to 1.5. The length is not among the values
    // written.
    ASSERT_TRUE(mapping.set({{"uv_diameter", 2 * cylinder.radius()}, {"uv_angle", cylinder.angle()}}));
    EXPECT_FLOAT_EQ(mapping.get("uv_diameter"), 1.5f);
    EXPECT_FLOAT_EQ(mapping.get("uv_angle"), -20.f);
}

TEST_F(MappingSetters, PlanarSizeAndAspectLockReachTheMapping)
{
    MappingRecord mapping(*api_, 2);
    KManipulatorPlanar planar(&manipulator_, nullptr);
    planar.setSize(mapping.get("uv_scale_u"), mapping.get("uv_scale_v"));
    planar.setLockAspect(mapping.get("uv_lock_aspect") != 0.f);
    EXPECT_FALSE(planar.lockAspect());

    planar.setLockAspect(true);
    // The lock is already on and the old size was 4 by 2, yet 5 by 3 is taken as given: the setter
    // does not force the old ratio.
    planar.setSize(5, 3);
    ASSERT_TRUE(mapping.set({{"uv_scale_u", planar.width()}, {"uv_scale_v", planar.height()},
                             {"uv_lock_aspect", planar.lockAspect() ? 1.f : 0.f}}));
    EXPECT_FLOAT_EQ(mapping.get("uv_scale_u"), 5.f);
    EXPECT_FLOAT_EQ(mapping.get("uv_scale_v"), 3.f);
    EXPECT_EQ(mapping.get("uv_lock_aspect"), 1.f);
}
