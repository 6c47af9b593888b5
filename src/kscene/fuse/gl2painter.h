// The GPU executor of the image-processing graph on OpenGL 2.0: one
// framebuffer object, float textures and the graph's fragment programs.
// GUI thread only, with the drawing context current.
#pragma once

#include <QtCore/QByteArray>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "kscene/fuse/glpainter.h"
#include "libs/opengl_utility/core/glinclude.h"

class QOpenGLShaderProgram;
struct LutTexture3D;
struct vyrScene;

namespace opengl {
class FloatTexture;
class IGLContext;
} // namespace opengl

namespace vyr::fusegl {

// The fragment shader that runs the given shader bodies (each reading its
// own pixel of texA once, through texture2D(texA, gl_TexCoord[0].st), and
// writing gl_FragColor last) one after the other: each body's names get the
// prefix "s<i>_". Empty when a body does anything else.
QByteArray chainedShaderSource(const std::vector<QByteArray> &bodies);

class Gl2Painter : public Painter {
public:
    Gl2Painter(vyrScene *scene, opengl::IGLContext *context);
    ~Gl2Painter() override;

    void setImageSize(int width, int height) override;
    void imageSize(int &width, int &height) const override;
    void setRegion(int x0, int y0, int x1, int y1) override;
    bool loadImage(const char *path, const char *name) override;

    void setSynchronousUpload(bool on) override { m_synchronous = on; }
    void setHalfFloatTargets(bool on) override;
    int chainedProgram(const std::vector<int> &programs) override;
    bool releaseTexture(int id) override;
    void dropImage(const std::string &name) override;
    fuse::RgbaImagePtr readTexture(int id) override;
    TextureInfo uploadImage(const std::string &name, int width, int height, int alpha,
                            const float *pixels, bool topRowFirst = false) override;
    TextureInfo uploadHalfImage(const std::string &name, int width, int height, const uint16_t *pixels) override;
    TextureInfo uploadLookupTable(const std::string &name, int n, const float *rgb) override;
    TextureInfo textureInfo(const std::string &name) override;
    TextureInfo lookupTableInfo(const char *file) override;
    void begin() override;
    void end() override;
    void useProgram(int program, const Uniform *uniforms, int count) override;
    void bindTexture(const char *sampler, int id) override;
    int draw() override;
    int drawForScreen() override;
    void setDrawsToScreen(bool on) override;
    bool drawsToScreen() const override { return m_toScreen; }
    bool computeHistogram(int id, bool perceptual, Histogram &histogram) override;
    opengl::Texture *textureById(int id) const override;

    // The programs compile on this GL (the display program, compiled at
    // construction, tells; the others compile at first use).
    bool hasPrograms() const { return m_compiled; }
    bool hasFramebuffer() const { return m_framebuffer != 0; }
    bool hasLookupTable(const std::string &name) const { return m_luts.count(name) != 0; }
    bool hasNamedTexture(const std::string &name) const { return m_textures.count(name) != 0; }
    // Scratch targets in the pool, and of those the ones in use.
    int scratchCount() const { return int(m_pool.size()); }
    int scratchInUse() const;
    unsigned scratchFlags() const;

private:
    struct Scratch {
        std::unique_ptr<opengl::Texture> texture;
        bool inUse = false;
        bool bytes = false;
    };
    // One of the files' programs, compiled on first use; null when it does
    // not compile (warned once).
    QOpenGLShaderProgram *program(int id);
    void makeBlueNoise();
    void dropAll();
    bool passInto(opengl::Texture &target);
    void drawQuad(int width, int height);
    int drawInto(bool bytes);
    void readInto(opengl::Texture &texture, fuse::RgbaImage &image);
    void bindSampler(const char *name, GLenum target, GLuint id);
    std::unique_ptr<opengl::Texture> loadTexture(const std::string &path);

    // Image files load by path here, without the scene.
    [[maybe_unused]] vyrScene *m_scene;
    opengl::IGLContext *m_context;
    bool m_synchronous = false;
    bool m_halfFloatTargets = false;
    bool m_toScreen = false;
    // The region is the whole image.
    bool m_wholeImage = true;
    // Uploads stream through pixel buffers (not on a software GL, where a
    // buffer would be one more copy of every frame).
    bool m_pixelBuffers = true;
    GLuint m_framebuffer = 0;
    QOpenGLShaderProgram *m_current = nullptr;
    int m_nextUnit = 1;
    std::unique_ptr<opengl::FloatTexture> m_histogramTarget;
    int m_width = 0;
    int m_height = 0;
    std::vector<Scratch> m_pool;
    std::unordered_map<std::string, std::unique_ptr<opengl::Texture>> m_textures;
    std::unordered_map<std::string, std::unique_ptr<LutTexture3D>> m_luts;
    bool m_compiled = false;
    std::set<int> m_failed;
    std::unordered_map<int, std::unique_ptr<QOpenGLShaderProgram>> m_programs;
    std::map<std::vector<int>, int> m_chains; // -1: cannot be chained
    float m_texCoords[8] = {0, 1, 0, 0, 1, 0, 1, 1};
    float m_vertices[8] = {-1, 1, -1, -1, 1, -1, 1, 1};
};

} // namespace vyr::fusegl
