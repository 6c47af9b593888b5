/*
 * Checks the conversion of vectors, colors, masks, spectra, matrices and rays to JSON. The target
 * value often starts with unrelated content, because a conversion has to replace what was there
 * and not add to it. Parsed literals are used where the numeric value matters, and dumped text
 * where the number type, the digits or the key order matters.
 */
#include <gtest/gtest.h>

#include "rtapi/values/vyrjson.h"
#include "vyrrender/scene/vyrscene.h"

using nlohmann::json;

namespace {

TEST(Json, SmallTuples)
{
    json j = "old";
    vyr_json_from_floats3(j, vyrVectorf(1.f, 2.f, 3.f));
    EXPECT_EQ(j, json::parse("[1.0, 2.0, 3.0]"));
    vyr_json_from_floats3(j, vyrColor(0.5f, 0.25f, 0.f));
    EXPECT_EQ(j, json::parse("[0.5, 0.25, 0.0]"));
    vyr_json_from_vector(j, {1, -2, 3.5});
    EXPECT_EQ(j, json::parse("[1.0, -2.0, 3.5]"));
    vyr_json_from_floats2(j, {4.f, 5.f});
    EXPECT_EQ(j, json::parse("[4.0, 5.0]"));
    vyr_json_from_ints4(j, {1, -2, 3, 4});
    EXPECT_EQ(j.dump(), "[1,-2,3,4]");
    EXPECT_TRUE(j[1].is_number_integer());
    vyr_json_from_floats4(j, {1.f, 2.f, 3.f, 4.f});
    EXPECT_TRUE(j[0].is_number_float());
    // The last lane is nonzero but has its top bit clear and comes out false, so being nonzero is
    // not enough.
    vyr_json_from_mask4(j, {0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 0x7FFFFFFFu});
    EXPECT_EQ(j.dump(), "[true,false,true,false]");
}

TEST(Json, FloatsKeepTheirExactValue)
{
    json j;
    vyr_json_from_floats2(j, {0.1f, 1.f});
    // The float is widened to double without rounding to 0.1, hence the long digits in the dump.
    EXPECT_EQ(j[0].get<double>(), double(0.1f));
    EXPECT_EQ(j.dump(), "[0.10000000149011612,1.0]");
}

TEST(Json, SpectrumInOrder)
{
    vyr::MultiLayerSpectrum s{};
    for (int i = 0; i < vyr::kMultiLayerSpectrumSize; ++i)
        s[size_t(i)] = float(i) * 0.5f;
    json j = {1, 2};
    vyr_json_from_spectrum(j, s);
    ASSERT_TRUE(j.is_array());
    ASSERT_EQ(j.size(), 42u);
    EXPECT_EQ(j[0], 0.0);
    // Index 41 times 0.5 gives 20.5.
    EXPECT_EQ(j[41], 20.5);
}

TEST(Json, MatrixColumnByColumnOrNull)
{
    json j = 5;
    // An exact identity is written as null, and the old 5 is gone.
    vyr_json_from_matrix(j, vyrMatrix());
    EXPECT_TRUE(j.is_null());

    vyrMatrix m;
    m.translate(1, 2, 3);
    vyr_json_from_matrix(j, m);
    // The translation ends up as the last number of the first three inner arrays. Integers in the
    // literal compare equal to floats of the same value.
    EXPECT_EQ(j, json::parse("[[1,0,0,1],[0,1,0,2],[0,0,1,3],[0,0,0,1]]"));

    vyrMatrix almost;
    // Even a tiny deviation counts as not identity, so there is no tolerance in that test.
    almost[7] = 1e-300;
    vyr_json_from_matrix(j, almost);
    EXPECT_TRUE(j.is_array());
}

TEST(Json, RayMembersSortedByKey)
{
    vyrRay ray;
    ray.origin = {1, 2, 3};
    ray.direction = {0, 0, -1};
    ray.min_dist = 0.5;
    ray.dist = 10;
    ray.hit_pos = {1, 2, -7};
    ray.hit_normal = {0, 0, 1};
    ray.geom_normal = {0, 1, 0};
    json j;
    vyr_json_from_ray(j, ray);
    // Byte order of the keys: "direction" sorts before "dist".
    EXPECT_EQ(j.dump(), "{\"direction\":[0.0,0.0,-1.0],\"dist\":10.0,\"geom_normal\":[0.0,1.0,0.0],"
                        "\"hit_normal\":[0.0,0.0,1.0],\"hit_pos\":[1.0,2.0,-7.0],\"min_dist\":0.5,"
                        "\"origin\":[1.0,2.0,3.0]}");
}

} // namespace
