// Drawing through a real GL context (xcb with GLX, e.g. under xvfb-run).
#include <gtest/gtest.h>

#include "libs/opengl_utility/core/glinclude.h"
#include "libs/opengl_utility/core/glgeometry.h"
#include "libs/opengl_utility/core/glpicker.h"
#include "libs/opengl_utility/core/halffloat.h"
#include "libs/opengl_utility/core/kdisplayimages.h"
#include "libs/opengl_utility/core/kimagepainter.h"
#include "libs/opengl_utility/core/matcap.h"
#include "libs/opengl_utility/core/opengl_utility.h"
#include "libs/opengl_utility/core/texture.h"
#include "libs/opengl_utility/kopenglwidget.h"
#include "libs/opengl_utility/shader/glshader120.h"
#include "libs/opengl_utility/shader/glshadercontext.h"
#include "kscene/realtime/kimagedisplay.h"
#include "vyrrender/scene/vyrscene.h"

#include "support/qtapp.h"
#include "support/testsupport.h"

#include <QtGui/QOpenGLShaderProgram>

#include <QtTest/QTest>

#include <array>
#include <cmath>
#include <algorithm>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <functional>
#include <memory>

using namespace opengl;

namespace {

// Draws through a real context and compares the pixels that come back. The fixture makes the
// utility, a shown 64 x 64 widget and an offscreen framebuffer, which stays bound and cleared to
// zero for the test. The early tests cover shader styles, picking, textures and cached geometry,
// which mostly means choosing a style, drawing and reading back. The later ones put the image
// painter and the real-time display on top of the same utility. The test for an old GL version
// does without the fixture, because there the initialisation is meant to fail.
class GLRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::glWidgetApp();
        // Made before the widget, which takes a pointer to it.
        ctx.reset(OpenGL_Utility::create());
        widget = std::make_unique<KOpenGLWidget>(ctx.get());
        widget->resize(64, 64);
        widget->show();
        // An unexposed window or a status of -1 is reported as a missing display, separately from
        // a context that exists but failed to initialise.
        if (!QTest::qWaitForWindowExposed(widget.get(), 5000) || widget->initializeStatus() == -1)
            FAIL() << testsupport::kNeedsDisplay;
        // The framebuffer below is created in whichever context is current.
        widget->makeCurrent();
        if (widget->initializeStatus() != 0)
            FAIL() << "the GL context did not initialise: " << widget->initializeStatus();
        fbo = std::make_unique<QOpenGLFramebufferObject>(64, 64, QOpenGLFramebufferObject::Depth);
        fbo->bind();
        glViewport(0, 0, 64, 64);
        // Transparent black makes an untouched pixel read as 0 in all four channels, which
        // litPixels relies on.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp gave up early, so the objects may be partly missing. GL
        // objects have to be deleted with their context current, and the widget that provides it
        // is released last.
        if (widget)
            widget->makeCurrent();
        fbo.reset();
        ctx.reset();
        widget.reset();
    }
    int litPixels()
    {
        glFinish();
        const QImage image = fbo->toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) != 0u;
        return n;
    }

    std::unique_ptr<OpenGL_Utility> ctx;
    std::unique_ptr<KOpenGLWidget> widget;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
};

// With no transformation set these are clip coordinates: the triangle covers the centre of the
// view and leaves the corners free.
const float3 kA{-0.8f, -0.8f, 0}, kB{0.8f, -0.8f, 0}, kC{0, 0.8f, 0};

} // namespace

TEST_F(GLRender, FlatTriangleReadsBackItsColour)
{
    ASSERT_TRUE(ctx->isReady());
    ASSERT_EQ(ctx->shaderContext()->useFlatColor(), 0);
    // The colour goes to the current style, so a style has to be chosen first. Without one,
    // setColor returns 4, as the next test shows.
    ASSERT_EQ(ctx->shaderContext()->setColor(0xFF8000), 0);
    ASSERT_EQ(ctx->drawTriangle(&kA, &kB, &kC), 0);
    glFinish();
    const QImage image = fbo->toImage();
    // The mask removes alpha, leaving the colour in the same RRGGBB order as it was set.
    EXPECT_EQ(image.pixel(32, 32) & 0xFFFFFFu, 0xFF8000u);
    EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFFu, 0u);
    EXPECT_TRUE(ctx->checkError(__LINE__, __FILE__));
}

TEST_F(GLRender, SetColorBeforeAnyStyleAndPlainQueries)
{
    EXPECT_EQ(ctx->shaderContext()->setColor(1.f, 0.f, 0.f, 1.f), 4);
    EXPECT_EQ(ctx->supports(5), 5);
    EXPECT_EQ(ctx->supports(0), 0);
    EXPECT_EQ(ctx->glInfo(10), QVariant(false));
    EXPECT_EQ(ctx->glInfo(6).toString(), ctx->glInfo(4).toString() + " " + ctx->glInfo(5).toString());
    EXPECT_FALSE(ctx->glInfo(9).toStringList().isEmpty());
    // Filled with 7, so a call that reported success without writing the point would be noticed.
    double3 p{7, 7, 7};
    // The centre of the 64-pixel view at half depth: 32 / 64 * 2 - 1 = 0 on both axes and 0.5 * 2
    // - 1 = 0 in depth, hence the origin.
    ASSERT_TRUE(ctx->unproject(32, 32, 0.5f, &p));
    EXPECT_NEAR(p.x, 0.0, 1e-6);
    EXPECT_NEAR(p.y, 0.0, 1e-6);
    EXPECT_NEAR(p.z, 0.0, 1e-6);
}

TEST_F(GLRender, PickerReturnsTheNearerItem)
{
    std::unique_ptr<IGLPicker> picker(ctx->createPicker());
    // Creating a picker binds the widget's own pick framebuffer in place of the fixture's. The
    // viewport and the clearing are therefore repeated for it.
    EXPECT_EQ(widget->currentFramebuffer(), widget->pickFramebuffer()->handle());
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    ctx->shaderContext()->useFlatColor();
    // Far quad on the left drawn first, the near one on the right.
    const double3 farLo{-1, -1, 0.5}, farHi{0, 1, 0.5}, nearLo{0, -1, -0.5}, nearHi{1, 1, -0.5};
    ctx->shaderContext()->setColor(0x0000FF);
    ctx->drawBox(&farLo, &farHi, false);
    ctx->shaderContext()->setColor(0x00FF00);
    ctx->drawBox(&nearLo, &nearHi, false);
    glDisable(GL_DEPTH_TEST);
    float depth = 0;
    // Column 32 is the border between the two quads, so the searched area covers both and the
    // nearer one has to win. Its depth of 0.25 lies below the limit of 0.5.
    EXPECT_EQ(picker->pickIn(32, 32, &depth, 8, 4), 0x00FF00);
    EXPECT_LT(depth, 0.5f);
    EXPECT_EQ(picker->pick(4, 32), 0x0000FF);
    // Made while the first is still alive, so the pick framebuffer has two users. Dropping one
    // leaves it in use, and dropping the last binds the default framebuffer again.
    std::unique_ptr<IGLPicker> second(ctx->createPicker());
    picker.reset();
    EXPECT_EQ(widget->pickUsers(), 1);
    second.reset();
    EXPECT_EQ(widget->pickUsers(), 0);
    EXPECT_EQ(widget->currentFramebuffer(), widget->defaultFramebufferObject());
}

TEST_F(GLRender, EveryStyleBuildsAndDraws)
{
    IGLShaderContext *sc = ctx->shaderContext();
    std::unique_ptr<ByteTexture> mask(new ByteTexture(TEXTURE_LINEAR));
    // Left half opaque white, right half transparent. The outline styles need such an edge in
    // their input, or they would have nothing to draw.
    std::vector<unsigned char> pixels(64 * 64 * 4, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < 4; ++c)
                pixels[4 * (64 * y + x) + c] = 255;
    mask->upload(64, 64, 4, pixels.data());
    const GLuint tex = mask->textureId();
    const std::vector<float> pos{-0.8f, -0.8f, 0, 0.8f, -0.8f, 0, 0, 0.8f, 0};
    const std::vector<float> nrm{0, 0, 1, 0, 0, 1, 0, 0, 1};
    const std::vector<int> col{0xFF0000, 0x00FF00, 0x0000FF};
    // Carries normals and colours as well, so the one mesh serves lit styles and those that take
    // the colour from an attribute.
    std::unique_ptr<GLGeometryVectors> tri(ctx->createVectorGeometry(GL_TRIANGLES, pos, nrm, col));
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double3 lo{-0.8, -0.8, 0}, hi{0.8, 0.8, 0};
    auto mesh = [&] { return ctx->drawGeometry(tri.get()); };
    auto box = [&] { return ctx->drawBox(&lo, &hi, false); };
    // The quad call gives no status, so 0 is returned to fit the common signature.
    auto quad = [&] { ctx->drawFullScreenQuad(); return 0; };
    // Normals along the view axis would project to points: tilt first.
    auto tilted = [&] {
        // The push and pop keep the tilt from reaching the styles that follow.
        ctx->pushMatrix();
        const float3 axis{1, 0, 0};
        ctx->rotate(0.7f, &axis);
        const int status = mesh();
        ctx->popMatrix();
        return status;
    };
    struct Case { const char *name; std::function<int()> select; std::function<int()> draw; };
    // Styles that work on a finished image are drawn on a full-screen quad, the texture styles and
    // the manipulator on a box, and the rest on the triangle.
    const Case cases[] = {
        {"flat", [&] { return sc->useFlatColor(); }, mesh},
        {"diffuse", [&] { return sc->useDiffuseShaded(); }, mesh},
        {"diffuse wire", [&] { return sc->useDiffuseShadedWire(64, 64); }, mesh},
        {"wire", [&] { return sc->useDiffuseWire(64, 64); }, mesh},
        {"normal", [&] { return sc->useDiffuseNormalShaded(); }, mesh},
        {"normal wire", [&] { return sc->useDiffuseNormalShadedWire(64, 64); }, mesh},
        {"normal dot", [&] { return sc->useDiffuseNormalDotShaded(); }, mesh},
        {"normal dot wire", [&] { return sc->useDiffuseNormalDotShadedWire(64, 64); }, mesh},
        {"outline", [&] { return sc->useOutline(64, 64, tex); }, quad},
        {"outline merge", [&] { return sc->useOutlineMerge(tex, tex); }, quad},
        {"attrib colour", [&] { return sc->useFlatColorFromAttrib(); }, mesh},
        {"vertex normals", [&] { return sc->useVertexNormals(0.5f); }, tilted},
        {"face normals", [&] { return sc->useFaceNormals(0.5f); }, tilted},
        {"texture", [&] { return sc->useTextureColor(tex, 1.f, 1.f, 0); }, box},
        {"cube map", [&] { return sc->useCubemapTexture(tex, 1.f, 1.f, 0, 64, 64); }, box},
        {"old outline flat", [&] { return sc->useOldOutlineFlat(); }, mesh},
        {"old outline merge", [&] { return sc->useOldOutlineMerge(tex, 0, 1); }, quad},
        {"old outline texture", [&] { return sc->useOldOutlineTexture(tex, 1.f / 64, 1.f / 64); }, quad},
        {"matcap", [&] { return sc->useMatcap(tex); }, mesh},
        {"matcap colour", [&] { return sc->useMatcapColor(tex); }, mesh},
        {"manipulator", [&] { return sc->useManipulator(identity, 1, 1, 1, 1, true); }, box},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each style, so the pixels counted below come from this one.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ASSERT_EQ(c.select(), 0);
        // The style's own shader, not the flat fallback.
        EXPECT_NE(static_cast<GLShaderContext *>(sc)->currentProgram(), nullptr);
        EXPECT_EQ(c.draw(), 0);
        EXPECT_GT(litPixels(), 0);
    }
    EXPECT_EQ(sc->useNoProgram(), 0);
}

TEST_F(GLRender, TextureUpdatesNeedAPixelBuffer)
{
    std::unique_ptr<Texture> plain(ctx->createByteTexture());
    // Rows of three RGB pixels are 9 bytes long, no multiple of 4, so the upload has to change the
    // unpack alignment. The check below sees that it is back at the GL default of 4.
    const unsigned char rgb[3 * 3 * 2] = {};
    plain->upload(3, 2, 3, rgb);
    EXPECT_FALSE(plain->update(rgb));
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
    FloatTexture streamed(TEXTURE_PIXEL_BUFFER | TEXTURE_ALPHA);
    EXPECT_EQ(streamed.internalFormat(), GLenum(GL_RGBA32F));
    std::vector<float> px(4 * 4 * 4, 0.5f);
    EXPECT_FALSE(streamed.update(px.data())); // not sized yet
    // A null pointer sets the size without giving pixels. After that, update knows how much to
    // take.
    streamed.upload(4, 4, 4, nullptr);
    EXPECT_TRUE(streamed.update(px.data()));
    streamed.waitForUpdate();
    // A million pixels on each side is far beyond what GL can hold, and the answer must be no
    // instead of a failed allocation.
    EXPECT_FALSE(streamed.isSizeSupported(1 << 20, 1 << 20, 4));
}

// The first update after a sizing goes from the pixels, later ones through
// the pixel buffer; a texture without one is written from the pixels each
// time. Each leaves the texture holding the rows it was given, turned over
// when they came top row first; half-float pixels hold the values clamped
// to the half range, a NaN as a NaN. A half texture takes half floats
// converted elsewhere as they are.
TEST_F(GLRender, StreamedTextureUpdatesKeepTheirRows)
{
    // Unequal sides, so swapped dimensions would show up.
    constexpr int w = 3, h = 4;
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        unsigned flags;
        bool halfSource;
    } cases[] = {
        {TEXTURE_PIXEL_BUFFER | TEXTURE_ALPHA, false},
        {TEXTURE_ALPHA, false},
        {TEXTURE_PIXEL_BUFFER | TEXTURE_ALPHA | TEXTURE_HALF_PIXELS, false},
        {TEXTURE_ALPHA | TEXTURE_HALF_PIXELS, false},
        {TEXTURE_PIXEL_BUFFER | TEXTURE_ALPHA, true},
        {TEXTURE_ALPHA, true},
    };
    for (const auto &c : cases) {
        const unsigned flags = c.flags;
        SCOPED_TRACE(testing::Message() << "flags " << flags << (c.halfSource ? ", half source" : ""));
        const bool half = (flags & TEXTURE_HALF_PIXELS) || c.halfSource;
        std::unique_ptr<Texture> texture;
        if (c.halfSource)
            texture = std::make_unique<HalfTexture>(flags);
        else
            texture = std::make_unique<FloatTexture>(flags);
        Texture &streamed = *texture;
        // Updates 0 and 3 follow a sizing and the others do not, so both ways of updating are run
        // twice.
        for (int update = 0; update < 6; ++update) {
            SCOPED_TRACE(update);
            // Sized again before the fourth: its first update again.
            if (update % 3 == 0)
                streamed.upload(w, h, 4, nullptr);
            EXPECT_EQ(streamed.internalFormat(), GLenum(half ? GL_RGBA16F : GL_RGBA32F));
            const bool topRowFirst = update % 2 == 1;
            std::vector<float> px(size_t(w) * h * 4);
            for (size_t i = 0; i < px.size(); ++i)
                px[i] = float(update * 16 + int(i)) * 0.25f;
            // Above 65504, the largest finite half float.
            px[1] = 1e6f;
            px[6] = -inf;
            px[9] = std::numeric_limits<float>::quiet_NaN();
            std::vector<uint16_t> halves(px.size());
            halfFromFloats(px.data(), halves.data(), px.size());
            const void *pixels = c.halfSource ? static_cast<const void *>(halves.data()) : px.data();
            // Without a pixel buffer update refuses, and write is the way to fill the texture.
            if (flags & TEXTURE_PIXEL_BUFFER) {
                ASSERT_TRUE(streamed.update(pixels, topRowFirst));
                // The transfer may still be under way when update returns, so it is waited for
                // before the texture is read.
                streamed.waitForUpdate();
            } else {
                EXPECT_FALSE(streamed.update(pixels, topRowFirst));
                streamed.write(pixels, topRowFirst);
            }
            std::vector<float> want = px;
            if (half) {
                want[1] = 65504.f;
                want[6] = -65504.f;
            }
            // Filled with -1, which the test data never holds, so a read that wrote nothing would
            // fail the comparison.
            std::vector<float> back(px.size(), -1.0f);
            streamed.bind();
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, back.data());
            glBindTexture(GL_TEXTURE_2D, 0);
            const size_t row = size_t(w) * 4;
            for (int y = 0; y < h; ++y) {
                // GL returns the bottom row first. For data given top row first, output row 0 must
                // match input row h - 1 = 3.
                const int from = topRowFirst ? h - 1 - y : y;
                for (size_t x = 0; x < row; ++x) {
                    const float got = back[y * row + x], expected = want[from * row + x];
                    // A NaN is unequal even to itself, so it needs its own check.
                    if (std::isnan(expected))
                        EXPECT_TRUE(std::isnan(got)) << "row " << y << " value " << x;
                    else
                        EXPECT_EQ(got, expected) << "row " << y << " value " << x;
                }
            }
        }
    }
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
}

TEST_F(GLRender, InvalidMeshIndicesAreNotDrawn)
{
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Index 7 points past the three vertices. Drawing it would read outside the buffer, so the
    // geometry is marked invalid and drawGeometry returns 5.
    const uint32_t bad[3] = {0, 1, 7};
    vyrTrimesh mesh;
    mesh.positions = positions;
    mesh.indices = bad;
    mesh.vertex_count = 3;
    mesh.triangle_count = 1;
    auto g = ctx->geometryForMesh(mesh, 424242);
    EXPECT_FALSE(g->isValid());
    ctx->shaderContext()->useFlatColor();
    EXPECT_EQ(ctx->drawGeometry(g.get()), 5);
    const uint32_t good[3] = {0, 1, 2};
    mesh.indices = good;
    // The cache goes by the key and not by the mesh data. While someone holds the geometry, the
    // corrected indices are not looked at, and the invalid one comes back.
    auto same = ctx->geometryForMesh(mesh, 424242);
    EXPECT_EQ(same, g); // still held: the cache answers
    // Both holders have to let go before the same key leads to a new build.
    g.reset();
    same.reset();
    auto fresh = ctx->geometryForMesh(mesh, 424242);
    EXPECT_TRUE(fresh->isValid());
    EXPECT_EQ(fresh->count(), 3);
}

namespace {
// Makes a 2 x 2 image with predictable content. Passing a pixelCount below 4 leaves the pixel data
// too short for the stated size.
vyrImage engineImage(int type, int channels, size_t componentBytes, size_t pixelCount = 4)
{
    vyrImage image;
    image.width = 2;
    image.height = 2;
    image.channels = channels;
    image.component_type = type;
    image.pixels.resize(pixelCount * size_t(channels) * componentBytes);
    for (size_t i = 0; i < image.pixels.size() / componentBytes; ++i) {
        if (componentBytes == 4) {
            const float v = float(i) / 16.f;
            // Copied bytewise, because the pixels are a byte array and not floats.
            std::memcpy(&image.pixels[i * 4], &v, 4);
        } else {
            // Sets the first byte of each component; the value wraps past 255, so component 15
            // gets 258 - 256 = 2.
            image.pixels[i * componentBytes] = uint8_t(17 * i + 3);
        }
    }
    return image;
}
} // namespace

TEST_F(GLRender, EngineImagesBecomeTexturesByFormat)
{
    struct Case { int type, channels; size_t bytes; bool isFloat; unsigned flags; GLenum format; };
    const Case cases[] = {
        {1, 3, 1, false, 2, GL_RGB}, {1, 4, 1, false, 6, GL_RGBA},
        {3, 3, 4, true, 2, GL_RGB}, {3, 4, 4, true, 6, GL_RGBA},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " channels " << c.channels);
        const vyrImage image = engineImage(c.type, c.channels, c.bytes);
        std::unique_ptr<Texture> t(ctx->createTexture(image));
        ASSERT_NE(t, nullptr);
        // The cast tells which kind of texture was made: floats for 4-byte components, bytes
        // otherwise.
        EXPECT_EQ(dynamic_cast<FloatTexture *>(t.get()) != nullptr, c.isFloat);
        EXPECT_EQ(t->flags(), c.flags);
        EXPECT_EQ(t->width(), 2);
        EXPECT_EQ(t->height(), 2);
        // Read the level back as it was given: same type, tightly packed.
        std::vector<uint8_t> back(image.pixels.size(), 0xEE);
        // With the default alignment of 4, a row of two RGB byte pixels would be padded from 6 to
        // 8 bytes, and the read would run past the 12-byte buffer. The default is restored
        // afterwards.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        t->bind();
        glGetTexImage(GL_TEXTURE_2D, 0, c.format, c.isFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, back.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        EXPECT_EQ(back, image.pixels);
    }
    EXPECT_TRUE(ctx->checkError(__LINE__, __FILE__));
    // Formats outside the table, and pixels that do not cover the size.
    EXPECT_EQ(ctx->createTexture(engineImage(1, 2, 1)), nullptr);
    EXPECT_EQ(ctx->createTexture(engineImage(2, 3, 2)), nullptr);
    EXPECT_EQ(ctx->createTexture(engineImage(1, 4, 1, 3)), nullptr);
    EXPECT_EQ(ctx->createTexture(vyrImage{}), nullptr);
}

TEST_F(GLRender, BuiltInMatcapsShadeByTheViewNormal)
{
    // A triangle facing +z, turned so that its normal leans up or left: the
    // fragment shows the matcap texel under the normal's x and y.
    const std::vector<float> pos{-0.8f, -0.8f, 0, 0.8f, -0.8f, 0, 0, 0.8f, 0};
    // No normals are passed, so the shading has to rely on those of the flat triangle, which point
    // along +z.
    std::unique_ptr<GLGeometryVectors> tri(ctx->createVectorGeometry(GL_TRIANGLES, pos));
    struct Tilt { const char *name; float3 axis; float nx, ny; };
    // Turning the normal (0, 0, 1) by -0.7 about x gives y = sin 0.7, about 0.64; the same turn
    // about y gives x = -0.64.
    const float lean = std::sin(0.7f);
    const Tilt tilts[] = {{"up", {1, 0, 0}, 0, lean}, {"left", {0, 1, 0}, -lean, 0}};
    for (Matcap m : {Matcap::SoftBlue, Matcap::SoftRed, Matcap::SoftWhite}) {
        std::unique_ptr<Texture> t(createMatcapTexture(*ctx, m));
        ASSERT_NE(t, nullptr);
        const QImage source(matcapResource(m));
        for (const Tilt &tilt : tilts) {
            SCOPED_TRACE(testing::Message() << matcapResource(m) << " " << tilt.name);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            // Called while the style is current: the new texture must still count.
            ASSERT_EQ(ctx->shaderContext()->useMatcap(t->textureId()), 0);
            ctx->pushMatrix();
            // The triangle still covers the centre after the turn, so the pixel read below lies on
            // it.
            ctx->rotate(-0.7f, &tilt.axis);
            EXPECT_EQ(ctx->drawGeometry(tri.get()), 0);
            ctx->popMatrix();
            glFinish();
            const QColor seen = fbo->toImage().pixelColor(32, 32);
            // The normal's -1 to 1 is mapped to 0 to 1 across the picture. Image rows count from
            // the top, so y is subtracted: leaning up by 0.64 gives 0.5 - 0.32 = 0.18 of the
            // height.
            const QColor texel = source.pixelColor(int((0.5f + 0.5f * tilt.nx) * source.width()),
                                                   int((0.5f - 0.5f * tilt.ny) * source.height()));
            // The tolerance leaves room for texture filtering and rounding.
            EXPECT_NEAR(seen.red(), texel.red(), 12);
            EXPECT_NEAR(seen.green(), texel.green(), 12);
            EXPECT_NEAR(seen.blue(), texel.blue(), 12);
        }
    }
}

TEST_F(GLRender, StyleValuesApplyWhileTheStyleIsCurrent)
{
    auto *sc = static_cast<GLShaderContext *>(ctx->shaderContext());
    // Reads a value straight from the program in use. It stays -1 if there is no program of the
    // expected kind, which matches none of the values below.
    auto uniform = [sc](const char *name) {
        const auto *program = dynamic_cast<const GLShader120 *>(sc->currentProgram());
        float value = -1.f;
        if (program)
            glGetUniformfv(program->program(), glGetUniformLocation(program->program(), name), &value);
        return value;
    };
    ASSERT_EQ(sc->useDiffuseWire(64, 64), 0);
    // The second call picks a style that is already current. It must still pass on the new size,
    // and not return early with 64 x 64 in place.
    ASSERT_EQ(sc->useDiffuseWire(8, 16), 0);
    EXPECT_EQ(uniform("width"), 8.f);
    EXPECT_EQ(uniform("height"), 16.f);
    ASSERT_EQ(sc->useVertexNormals(0.5f), 0);
    ASSERT_EQ(sc->useVertexNormals(2.f), 0);
    EXPECT_EQ(uniform("scale"), 2.f);
}

// Run with MESA_GL_VERSION_OVERRIDE=1.4 (its own ctest entry).
TEST(GLOld, InitializeRefusesOpenGL14)
{
    // The variable has to be set before the GL library loads, so it cannot be changed here and the
    // test skips itself in a normal run.
    if (qgetenv("MESA_GL_VERSION_OVERRIDE") != "1.4")
        GTEST_SKIP() << "needs MESA_GL_VERSION_OVERRIDE=1.4";
    testsupport::glWidgetApp();
    QString seen = "none";
    // The handler is shared by all widgets and refers to a local variable, so it is removed again
    // at the end of the test.
    KOpenGLWidget::setOldGLHandler([&seen](const QString &version) { seen = version; });
    std::unique_ptr<OpenGL_Utility> ctx(OpenGL_Utility::create());
    KOpenGLWidget widget(ctx.get());
    widget.resize(32, 32);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, 5000));
    // An old version gives status 3, leaves the utility not ready and passes the version text to
    // the handler.
    EXPECT_EQ(widget.initializeStatus(), 3);
    EXPECT_FALSE(ctx->isReady());
    EXPECT_TRUE(seen.startsWith("1.4")) << seen.toStdString();
    EXPECT_NE(KOpenGLWidget::kNoOpenGL2ExitCode, 0);
    KOpenGLWidget::setOldGLHandler(nullptr);
}

// ---- image painter, displays and display images

namespace {

QRgb pixelAt(QOpenGLFramebufferObject &fbo, int x, int y)
{
    glFinish();
    // The image has its first row at the top, while GL counts from the bottom, so y = 62 lies near
    // the lower edge of the 64-pixel target.
    return fbo.toImage().pixel(x, y);
}

std::array<GLint, 4> glViewportNow()
{
    std::array<GLint, 4> v{};
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}

} // namespace

TEST_F(GLRender, ImagePainterStretchesTheFrameAndClearsToOpaqueBlack)
{
    KImagePainter painter(ctx.get());
    EXPECT_TRUE(painter.usesDisplayShaders());
    // A display image without pixels: cleared to the unset colour, opaque
    // black, and nothing drawn.
    KDefaultImage empty;
    painter.setViewportSize(QSize(64, 64));
    // Nothing is drawn, so no texture is returned, yet the view is cleared. The fixture left alpha
    // at 0, so the opaque black comes from the painter.
    EXPECT_EQ(painter.paint(&empty), nullptr);
    EXPECT_EQ(pixelAt(*fbo, 10, 10), qRgba(0, 0, 0, 255));
    EXPECT_EQ(painter.paint(nullptr), nullptr);

    // A 2 x 2 frame fills the whole viewport: row 0 at the bottom.
    const unsigned char rgb[] = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
    KFallbackImage image;
    image.setImage(rgb, 2, 2);
    EXPECT_EQ(painter.paint(&image), image.texture());
    EXPECT_EQ(pixelAt(*fbo, 1, 62), qRgb(255, 0, 0));
    EXPECT_EQ(pixelAt(*fbo, 62, 1), qRgb(0, 0, 255));

    // A real-time frame's alpha is coverage: its colour is shown as it is,
    // and the view stays as opaque as its background.
    const float frame[] = {1, 1, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1, 1, 1, 1, 1, 0.25f};
    FloatTexture streamed(TEXTURE_ALPHA);
    streamed.upload(2, 2, 4, frame);
    painter.paintFrame(&streamed);
    EXPECT_EQ(pixelAt(*fbo, 1, 62), qRgba(255, 255, 0, 255)) << "row 0 at the bottom";
    // The second pixel of row 0, green with alpha 0.5, shows at full strength and opaque.
    EXPECT_EQ(pixelAt(*fbo, 62, 62), qRgba(0, 255, 0, 255));
    EXPECT_EQ(pixelAt(*fbo, 62, 1), qRgba(255, 255, 255, 255));

    // The GL viewport follows the device pixel ratio, truncated.
    painter.setDevicePixelRatio(1.5);
    painter.setViewportSize(QSize(101, 100));
    painter.paintFrame(image.texture());
    // 101 * 1.5 = 151.5 becomes 151, while 100 * 1.5 is exactly 150. The origin stays at 0.
    EXPECT_EQ(glViewportNow(), (std::array<GLint, 4>{0, 0, 151, 150}));
}

TEST_F(GLRender, FixedAspectTransformCentresTheImageAtItsOwnSize)
{
    KFixedAspectTransform t;
    const Matrix m = t.transform(QSize(801, 600), QSize(100, 50));
    // Entries 12 and 13 hold the shift to the centre, and 0 and 5 half the image size in pixels,
    // since the quad runs from -1 to 1.
    EXPECT_EQ(m[12], 400.0f) << "integer half of 801";
    EXPECT_EQ(m[13], 300.0f);
    EXPECT_EQ(m[0], 50.0f);
    EXPECT_EQ(m[5], 25.0f);
    t.flipVertical = true;
    t.scale = 2.0f;
    t.offsetX = 5.0f;
    const Matrix f = t.transform(QSize(801, 600), QSize(100, 50));
    // The offset is added to the centre, 400 + 5. The scale doubles the half width to 100, and the
    // flip turns the half height into -50.
    EXPECT_EQ(f[12], 405.0f);
    EXPECT_EQ(f[0], 100.0f);
    EXPECT_EQ(f[5], -50.0f);

    // Drawn: a 16 x 16 image in a 64 x 64 viewport covers its centre only.
    const std::vector<unsigned char> white(16 * 16 * 3, 255);
    KFallbackImage image;
    image.setImage(white.data(), 16, 16);
    KImagePainter painter(ctx.get());
    // The transform above has been changed, so a new one is used for drawing.
    KFixedAspectTransform plain;
    painter.setTransform(&plain);
    painter.setViewportSize(QSize(64, 64));
    painter.paint(&image);
    EXPECT_EQ(pixelAt(*fbo, 32, 32), qRgb(255, 255, 255));
    // The image covers columns 24 to 39, so column 20 still shows the background.
    EXPECT_EQ(pixelAt(*fbo, 20, 32), qRgb(0, 0, 0));
}

TEST_F(GLRender, DefaultImageBindsTheColourAdjustProgramOnlyForGammaOrBrightness)
{
    KDefaultImage image;
    ASSERT_TRUE(image.hasProgram());
    image.setHue(0.25f);
    EXPECT_EQ(image.bindProgram(), nullptr) << "hue alone does not bind";
    // Gamma and brightness must be above zero. Other values are ignored, and both stay at 1; gamma
    // in particular is used as its inverse.
    image.setGamma(0.0f);
    image.setGamma(-1.0f);
    image.setBrightness(0.0f);
    EXPECT_EQ(image.gamma(), 1.0f);
    EXPECT_EQ(image.brightness(), 1.0f);
    // A negative hue is ignored too and keeps the earlier value.
    image.setHue(-0.5f);
    EXPECT_EQ(image.hue(), 0.25f);
    // A zero component is accepted and gives an inverse of 1 instead of a division by zero. A NaN
    // or a negative one refuses the whole call, or the first component would have gone back to 1.
    image.setWhitePoint(2.0f, 0.0f, 4.0f);
    image.setWhitePoint(1.0f, std::nanf(""), 1.0f);
    image.setWhitePoint(1.0f, -1.0f, 1.0f);
    float white[4];
    image.inverseWhite(white);
    EXPECT_EQ(std::vector<float>(white, white + 4), (std::vector<float>{0.5f, 1.0f, 0.25f, 1.0f}));

    // Hue and white point go back to neutral, so the drawing below shows the gamma alone.
    image.setHue(0.0f);
    image.setWhitePoint(1.0f, 1.0f, 1.0f);
    image.setGamma(2.0f);
    QOpenGLShaderProgram *program = image.bindProgram();
    ASSERT_NE(program, nullptr);
    GLfloat inverseGamma = 0;
    // Read from the program itself: the shader is given 1 / 2 = 0.5, so it can use the value as an
    // exponent.
    glGetUniformfv(program->programId(), program->uniformLocation("inv_gamma"), &inverseGamma);
    EXPECT_EQ(inverseGamma, 0.5f);
    program->release();

    // Drawn through the shader: grey 0.25 at gamma 2 shows as 0.5.
    const std::vector<float> grey(4 * 4 * 3, 0.25f);
    image.setImage(grey.data(), 4, 4);
    KImagePainter painter(ctx.get());
    painter.setViewportSize(QSize(64, 64));
    ASSERT_EQ(painter.paint(&image), image.texture());
    // 0.25 to the power of 0.5 is 0.5, which is about 128 of 255.
    EXPECT_NEAR(qRed(pixelAt(*fbo, 32, 32)), 128, 2);
}

TEST_F(GLRender, RealtimeDisplayLeavesTheOverlayState)
{
    KRealtimeImageDisplay display(ctx.get());
    display.resize(QSize(64, 32), 1.0);
    display.paint(nullptr);
    // Still the fixture's transparent black, so a null texture does not even clear the view.
    EXPECT_EQ(pixelAt(*fbo, 5, 5), qRgba(0, 0, 0, 0)) << "a null texture is ignored";
    const unsigned char rgb[] = {0, 255, 0};
    KFallbackImage image;
    image.setImage(rgb, 1, 1);
    // Switched on beforehand, so the check below shows that painting turns it off for the overlay.
    glEnable(GL_DEPTH_TEST);
    display.paint(image.texture());
    // The 64 x 32 viewport is the lower half of the target.
    EXPECT_EQ(pixelAt(*fbo, 5, 60), qRgb(0, 255, 0));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // The projection works in pixels: 64 of them span the clip range of 2 across and 32 span it
    // vertically, so overlay drawing can use pixel coordinates.
    EXPECT_FLOAT_EQ(projection[0], 2.0f / 64.0f);
    EXPECT_FLOAT_EQ(projection[5], 2.0f / 32.0f);
    EXPECT_TRUE(ctx->checkError(__LINE__, __FILE__));
}
