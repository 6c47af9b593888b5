// The product scene file the build writes (tests/data/scenes/make_product.py)
// reads back as the finely tessellated scene the path tracer benchmark
// renders.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/testsupport.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "vyrrender/render/vyrscenetopt.h"

TEST(ProductSceneFile, ReadsAsAboutAHundredThousandShadedTriangles)
{
    const std::unique_ptr<vyrScene, void (*)(vyrScene *)> scene(vyr_scene_new(), vyr_scene_delete);
    const std::string path = testsupport::binaryDir() + "/scenes/product.qsn";
    std::string error;
    ASSERT_TRUE(vyr_scene_parse_file(scene.get(), path.c_str(), error)) << path << ": " << error;

    const vyr::pt::SceneDesc desc = vyr_scene_to_pt(scene.get(), 640, 480);
    size_t triangles = 0;
    for (const vyr::pt::Instance &instance : desc.instances) {
        ASSERT_LT(instance.mesh, desc.meshes.size());
        const vyr::pt::Mesh &mesh = desc.meshes[instance.mesh];
        triangles += mesh.indices.size() / 3;
        EXPECT_EQ(mesh.normals.size(), mesh.positions.size()) << "smooth normals on every mesh";
    }
    EXPECT_NEAR(double(triangles), 100000.0, 1000.0);
    EXPECT_EQ(desc.instances.size(), 2u);
    // The default grey, then the knot's lacquer and the ground.
    ASSERT_EQ(desc.materials.size(), 3u);
    EXPECT_FLOAT_EQ(desc.materials[1].roughness, 0.25f);
    EXPECT_GT(desc.environment.color.b, 0.f) << "the sky lights the scene";
    EXPECT_DOUBLE_EQ(desc.camera.cameraToWorld.m[13], 2.4);
}
