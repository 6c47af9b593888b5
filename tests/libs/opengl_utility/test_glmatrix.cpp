/*
 * Checks the 4x4 matrix helpers and the context object that applies them, using results small
 * enough to work out by hand. Some tests call free functions on plain arrays; others drive a fresh
 * context, whose translate, scale, push and pop calls change a model-view matrix that is read back
 * through a pointer. Matrices are column-major, so a translation sits in elements 12 to 14.
 */
#include <gtest/gtest.h>

#include "libs/opengl_utility/core/glmatrix.h"
#include "libs/opengl_utility/core/opengl_utility.h"

#include <cmath>
#include <memory>

using namespace opengl;

namespace {
std::array<float, 4> apply(const float *m, float x, float y, float z)
{
    const float v[4] = {x, y, z, 1.f};
    return transformVector(m, v);
}
} // namespace

TEST(GLMatrix, TranslateThenScaleKeepsOriginAtTranslation)
{
    std::unique_ptr<OpenGL_Utility> ctx(OpenGL_Utility::create());
    const float3 t{1, 2, 3}, s{2, 2, 2};
    ctx->translate(&t);
    // Fetched once and read again after scale(), so the test also relies on the pointer following
    // the context's current matrix.
    const float *m = ctx->modelViewMatrix();
    EXPECT_FLOAT_EQ(m[12], 1.f);
    EXPECT_FLOAT_EQ(m[13], 2.f);
    EXPECT_FLOAT_EQ(m[14], 3.f);
    ctx->scale(&s);
    EXPECT_FLOAT_EQ(m[0], 2.f);
    EXPECT_FLOAT_EQ(m[5], 2.f);
    // The scale must act on points before the translation. In the opposite order the origin would
    // land at (2, 4, 6) instead of (1, 2, 3).
    const auto p = apply(m, 0, 0, 0);
    EXPECT_FLOAT_EQ(p[0], 1.f);
    EXPECT_FLOAT_EQ(p[1], 2.f);
    EXPECT_FLOAT_EQ(p[2], 3.f);
}

TEST(GLMatrix, RotationIsRightHandedAndIgnoresAxisLength)
{
    const Matrix id = identityMatrix();
    const Matrix a = rotateMatrix(id.data(), 1.5707964f, {0, 0, 1});
    const Matrix b = rotateMatrix(id.data(), 1.5707964f, {0, 0, 5});
    // A quarter turn about +z takes +x to +y; a left-handed rotation would give y = -1.
    const auto p = apply(a.data(), 1, 0, 0);
    EXPECT_NEAR(p[0], 0.f, 1e-6);
    EXPECT_NEAR(p[1], 1.f, 1e-6);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(a[i], b[i]);
}

TEST(GLMatrix, StackRestoresModelViewAndLeavesProjection)
{
    std::unique_ptr<OpenGL_Utility> ctx(OpenGL_Utility::create());
    const Matrix proj = scaleMatrix(identityMatrix().data(), {3, 3, 3});
    ctx->setProjectionMatrix(proj.data());
    // Copies the values, since the pointer would show later changes too.
    const Matrix before(*reinterpret_cast<const Matrix *>(ctx->modelViewMatrix()));
    ctx->pushMatrix();
    const float3 t{4, 5, 6};
    ctx->translate(&t);
    ctx->popMatrix();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(ctx->modelViewMatrix()[i], before[i]);
        EXPECT_EQ(ctx->projectionMatrix()[i], proj[i]);
    }
    // An unmatched pop changes nothing.
    ctx->translate(&t);
    // The stack is empty here, so the x offset of 4 must survive.
    ctx->popMatrix();
    EXPECT_FLOAT_EQ(ctx->modelViewMatrix()[12], 4.f);
    ctx->loadIdentity();
    EXPECT_FLOAT_EQ(ctx->projectionMatrix()[0], 1.f);
    EXPECT_FLOAT_EQ(ctx->modelViewMatrix()[12], 0.f);
}

TEST(GLMatrix, SingularMatricesAreRefused)
{
    float out[16] = {};
    const Matrix zero{};
    EXPECT_FALSE(invertMatrix(zero.data(), out));
    const Matrix flat = scaleMatrix(identityMatrix().data(), {1, 0, 1});
    EXPECT_FALSE(invertMatrix(flat.data(), out));
    // With no inverse to build from, the normal matrix falls back to identity.
    const auto n = normalMatrix(flat.data());
    EXPECT_EQ(n, (std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    const Matrix twice = scaleMatrix(identityMatrix().data(), {2, 2, 2});
    EXPECT_FLOAT_EQ(normalMatrix(twice.data())[0], 0.5f);
    ASSERT_TRUE(invertMatrix(twice.data(), out));
    EXPECT_FLOAT_EQ(out[0], 0.5f);
}

TEST(GLMatrix, PackAndUnpackColours)
{
    std::unique_ptr<OpenGL_Utility> ctx(OpenGL_Utility::create());
    EXPECT_EQ(ctx->packColor(255, 0, 0), 0xFF0000);
    EXPECT_EQ(ctx->packColor(0, 0, 255), 255);
    unsigned char r, g, b;
    // The top byte, 0x7F, must not leak into red.
    ctx->unpackColor(0x7F123456, &r, &g, &b);
    EXPECT_EQ(r, 0x12);
    EXPECT_EQ(g, 0x34);
    EXPECT_EQ(b, 0x56);
    EXPECT_FALSE(ctx->isReady());
}
