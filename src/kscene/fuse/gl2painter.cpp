/*
 * Runs image operations as GL fragment programs, each drawing one textured quad into a pooled
 * texture or onto the screen. A frame goes begin(), then for each pass useProgram(), perhaps
 * bindTexture(), and a draw, then end(). The texture id a draw returns is the input of a later
 * pass, and releaseTexture() hands it back to the pool once it has been read. useProgram() leaves
 * its program in m_current and the draw clears that again, so one useProgram() serves one draw.
 * Uploaded images, lookup tables and scratch targets last until the image size changes, while
 * compiled programs stay for the painter's life.
 */
#include "kscene/fuse/gl2painter.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtGui/QOpenGLShaderProgram>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libs/opengl_utility/core/glfence.h"
#include "libs/opengl_utility/core/iglcontext.h"
#include "libs/opengl_utility/core/luttexture3d.h"
#include "libs/opengl_utility/core/texture.h"
#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/core/vyrrender.h"

// Stands outside the namespaces because Q_INIT_RESOURCE declares a function that has to be found
// at global scope; inside vyr::fusegl it would not link.
static void initFuseGlResources()
{
    Q_INIT_RESOURCE(fusegl);
}

namespace vyr::fusegl {

namespace {

constexpr unsigned kScratchFlags = opengl::TEXTURE_ALPHA;
constexpr unsigned kUploadFlags = opengl::TEXTURE_ALPHA;
constexpr int kBlueNoiseSide = 128;
// Bounds the memory of a table read from a file: a cube of side 256 with three floats per cell
// already takes 192 MiB.
constexpr int kMaxLutSide = 256;

// One value per texel. A table with too few values would still compile and leave zeros at its end,
// so the include must match kBlueNoiseSide squared.
const float kBlueNoise[kBlueNoiseSide * kBlueNoiseSide] = {
#include "kscene/fuse/gl2bluenoise.inc"
};

// Indexed by program id, so the order must be that of the ids in the header; a new program needs
// its name at the matching place.
const char *const kProgramFiles[ProgramCount] = {
    "rationalcubic", "curves", "liftgammagain", "vibrance", "chromatic", "vignette", "separableblur",
    "bloomcomposite", "highpass", "lookup", "filmgrain", "alphaover", "alphaovercolor", "display",
    "colortransform", "histogramsample",
};

// A resource that cannot be opened gives an empty array. program() takes that as a failed compile,
// and chainedShaderSource() refuses an empty body because it lacks the sampler declaration.
QByteArray resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Flips rows: files and read-backs are top row first, GL bottom row first.
std::vector<float> flippedRows(const float *pixels, int width, int height, int channels)
{
    // The size is widened before it is multiplied, so a large image does not overflow int. Row y
    // lands at height - 1 - y: of three rows, 0 goes to 2 and 1 stays.
    std::vector<float> out(size_t(width) * height * channels);
    const size_t row = size_t(width) * channels;
    for (int y = 0; y < height; ++y)
        std::memcpy(out.data() + size_t(height - 1 - y) * row, pixels + size_t(y) * row, row * sizeof(float));
    return out;
}

// Mesa's rasterisers on the CPU: a texture upload there reads the caller's
// memory as directly as it would a pixel buffer's.
bool softwareGl()
{
    // Needs a current context. Without a renderer name the GL counts as hardware, and uploads go
    // through pixel buffers.
    const auto *name = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    if (!name)
        return false;
    // Searched as substrings, because the renderer string usually carries more than the bare name.
    for (const char *word : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (std::strstr(name, word))
            return true;
    return false;
}

} // namespace

Gl2Painter::Gl2Painter(vyrScene *scene, opengl::IGLContext *context) : m_scene(scene), m_context(context)
{
    // Has to come before the first program(), which reads its shader text from these resources.
    initFuseGlResources();
    m_context->makeCurrent();
    // The display program ends every graph: it tells whether this GL
    // compiles the programs at all. The others compile at first use, so that
    // a style holds the driver's code of the programs it runs only.
    m_compiled = program(DisplayProgram) != nullptr;
    m_pixelBuffers = !softwareGl();
    // A result of 0 means success here; otherwise m_framebuffer is left as it was and the
    // destructor has nothing to delete.
    GLuint fb = 0;
    if (m_context->createFramebuffer(&fb) == 0)
        m_framebuffer = fb;
}

// The context is made current first because deleting textures, programs and the framebuffer are GL
// calls. Members would otherwise be destroyed after this body, when another context might be
// current.
Gl2Painter::~Gl2Painter()
{
    m_context->makeCurrent();
    m_textures.clear();
    m_luts.clear();
    m_pool.clear();
    if (m_framebuffer)
        m_context->deleteFramebuffer(m_framebuffer);
    m_programs.clear();
    m_chains.clear();
    m_histogramTarget.reset();
}

// Joins the bodies of per-pixel programs into one shader, so that several operations cost one
// pass. Body i becomes a function si_main(vec4 fuse_in) that returns its colour. For two bodies
// the new main reads texA once, runs c = s0_main(c), then c = s1_main(c), and writes c. The result
// is empty when a body does not have the expected shape, and the caller then has to run the passes
// one by one.
QByteArray chainedShaderSource(const std::vector<QByteArray> &bodies)
{
    // Matched as exact text: a body that spells this read with other spacing is not chained.
    static const QString kRead = QStringLiteral("texture2D(texA, gl_TexCoord[0].st)");
    static const QRegularExpression kSampler(QStringLiteral("^\\s*uniform\\s+sampler2D\\s+texA\\s*;[^\\n]*\\n?"),
                                             QRegularExpression::MultilineOption);
    // Finds the names of uniforms, constants, functions and variables declared at the start of a
    // line. A list such as "float a, b;" does not match, so what must be renamed has to be
    // declared one name to a line.
    static const QRegularExpression kNames(
        QStringLiteral("^\\s*(?:uniform\\s+|const\\s+)?(?:void|bool|int|float|[bi]?vec[234]|mat[234])\\s+(\\w+)\\s*"
                       "(?:\\[[^\\]]*\\])?\\s*[;(=]"),
        QRegularExpression::MultilineOption);
    // The capture stops at the first ");" that ends a line, so inner brackets survive: from
    // toTarget(vec4(rgb, 1.0)); it takes vec4(rgb, 1.0).
    static const QRegularExpression kWrite(QStringLiteral("gl_FragColor\\s*=\\s*toTarget\\(((?:.|\\n)*?)\\);[ \\t]*\\n"));
    if (bodies.size() < 2)
        return {};
    QString out = QStringLiteral("uniform sampler2D texA;\n");
    for (size_t i = 0; i < bodies.size(); ++i) {
        QString body = QString::fromUtf8(bodies[i]);
        // The counts prove that the body depends on its own input pixel alone. One sampler rules
        // out lookup tables, two uses of texA are its declaration and the single read, and two
        // uses of gl_ are that read's coordinate and the output. A body that samples neighbours,
        // as a blur does, fails here, since its input would not exist as a texture inside a chain.
        if (body.count(kSampler) != 1 || body.count(QStringLiteral("sampler")) != 1 || body.count(kRead) != 1 ||
            body.count(QStringLiteral("texA")) != 2 || body.count(QStringLiteral("gl_FragColor")) != 1 ||
            body.count(QStringLiteral("gl_")) != 2 || !body.contains(QStringLiteral("void main()")))
            return {};
        // The joined source declares texA once at its top; a second declaration per body would
        // clash.
        body.remove(kSampler);
        // Numbered by position, so the same program may occur twice in a chain. Uniforms are
        // renamed too: "gain" of the second body has to be set as "s1_gain".
        const QString prefix = QStringLiteral("s%1_").arg(i);
        QStringList names;
        for (auto it = kNames.globalMatch(body); it.hasNext();) {
            const QString name = it.next().captured(1);
            // main keeps its name here because its whole header is replaced as literal text
            // further down.
            if (name != QLatin1String("main") && !names.contains(name))
                names.append(name);
        }
        for (const QString &name : names)
            // Not after a dot: "rgb" may name a swizzle as well as a variable.
            body.replace(QRegularExpression(QStringLiteral("(?<![.\\w])%1\\b").arg(name)), prefix + name);
        body.replace(kRead, QStringLiteral("fuse_in"));
        body.replace(QStringLiteral("void main()"), QStringLiteral("vec4 %1main(vec4 fuse_in)").arg(prefix));
        const QRegularExpressionMatch write = kWrite.match(body);
        // The write must be the last statement of main. It turns into a return, and anything after
        // it would no longer run.
        if (!write.hasMatch() || !body.mid(write.capturedEnd()).trimmed().startsWith(QLatin1Char('}')))
            return {};
        // toTarget falls away inside the chain; the joined main applies it once, to the final
        // colour.
        body.replace(write.capturedStart(), write.capturedLength(),
                     QStringLiteral("return %1;\n").arg(write.captured(1)));
        out += body + QLatin1Char('\n');
    }
    out += QStringLiteral("void main()\n{\n    vec4 c = %1;\n").arg(kRead);
    for (size_t i = 0; i < bodies.size(); ++i)
        out += QStringLiteral("    c = s%1_main(c);\n").arg(i);
    out += QStringLiteral("    gl_FragColor = toTarget(c);\n}\n");
    return out.toUtf8();
}

// Gives the id under which useProgram() finds the chain, or -1 when the programs cannot be joined.
// Either answer is remembered, so a chain is built at most once and a caller may ask again each
// frame.
int Gl2Painter::chainedProgram(const std::vector<int> &programs)
{
    // Ids past the files' own: one per chain, kept with the painter.
    constexpr int kFirstChain = 1000;
    auto known = m_chains.find(programs);
    if (known != m_chains.end())
        return known->second;
    // The entry is made and set to -1 before any work, so that each early return below leaves the
    // failure on record.
    int &id = m_chains[programs];
    id = -1;
    std::vector<QByteArray> bodies;
    for (int program : programs) {
        if (program < 0 || program >= ProgramCount)
            return id;
        bodies.push_back(resourceText(QStringLiteral(":/fusegl/glsl/%1.frag").arg(QLatin1String(kProgramFiles[program]))));
    }
    const QByteArray source = chainedShaderSource(bodies);
    if (source.isEmpty())
        return id;
    m_context->makeCurrent();
    auto program = std::make_unique<QOpenGLShaderProgram>();
    const QByteArray prelude = resourceText(QStringLiteral(":/fusegl/glsl/prelude.glsl"));
    if (!program->addShaderFromSourceCode(QOpenGLShader::Fragment, prelude + "\n" + source) || !program->link()) {
        qWarning() << "Failed to build a chained image-processing program";
        return id;
    }
    // The size already counts this chain, so the first one gets 1000. Failed chains take a place
    // as well: if the second fails, the third gets 1002, and ids stay distinct.
    id = kFirstChain + int(m_chains.size()) - 1;
    m_programs[id] = std::move(program);
    return id;
}

// Compiles a program at its first use, which needs a current context. Chains are found in the map
// before the range check, as their ids lie beyond ProgramCount. A failure goes into m_failed, so
// it is reported once and not compiled again on each frame; callers get null.
QOpenGLShaderProgram *Gl2Painter::program(int id)
{
    if (auto it = m_programs.find(id); it != m_programs.end())
        return it->second.get();
    if (id < 0 || id >= ProgramCount || m_failed.count(id))
        return nullptr;
    const QByteArray prelude = resourceText(QStringLiteral(":/fusegl/glsl/prelude.glsl"));
    const QByteArray body = resourceText(QStringLiteral(":/fusegl/glsl/%1.frag").arg(QLatin1String(kProgramFiles[id])));
    auto compiled = std::make_unique<QOpenGLShaderProgram>();
    if (prelude.isEmpty() || body.isEmpty() ||
        !compiled->addShaderFromSourceCode(QOpenGLShader::Fragment, prelude + "\n" + body)) {
        qWarning() << "Failed to compile fragment shader" << kProgramFiles[id];
        m_failed.insert(id);
        return nullptr;
    }
    if (!compiled->link()) {
        qWarning() << "Failed to link color adjust shader" << kProgramFiles[id];
        m_failed.insert(id);
        return nullptr;
    }
    return (m_programs[id] = std::move(compiled)).get();
}

unsigned Gl2Painter::scratchFlags() const
{
    return m_halfFloatTargets ? kScratchFlags | opengl::TEXTURE_HALF_FLOAT : kScratchFlags;
}

// Scratch targets keep the format they were made with, and drawInto() does not compare it, so the
// old ones have to go. Ids of earlier results die with them. Uploaded images stay: uploadImage()
// sees the changed flags and replaces its texture then.
void Gl2Painter::setHalfFloatTargets(bool on)
{
    if (on == m_halfFloatTargets)
        return;
    m_halfFloatTargets = on;
    m_context->makeCurrent();
    m_pool.clear();
    m_histogramTarget.reset();
}

int Gl2Painter::scratchInUse() const
{
    return int(std::count_if(m_pool.begin(), m_pool.end(), [](const Scratch &s) { return s.inUse; }));
}

// Makes every texture id handed out before invalid. The caller has to have made the context
// current.
void Gl2Painter::dropAll()
{
    m_textures.clear();
    m_luts.clear();
    m_pool.clear();
}

void Gl2Painter::setImageSize(int width, int height)
{
    // The same size keeps everything, the uploads and also a region set earlier.
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    m_context->makeCurrent();
    // Comes after the new size is stored, because the region is clipped to it and scaled by it.
    setRegion(0, 0, width, height);
    // The blue noise lives among the textures and goes with them, so it is made again right after.
    dropAll();
    makeBlueNoise();
}

void Gl2Painter::imageSize(int &width, int &height) const
{
    width = m_width;
    height = m_height;
}

void Gl2Painter::setRegion(int x0, int y0, int x1, int y1)
{
    // A rectangle empty in one direction only is taken as given and draws nothing; it does not
    // fall back to the whole image.
    if (x0 < x1 || y0 < y1) {
        x0 = std::max(0, x0);
        y0 = std::max(0, y0);
        x1 = std::min(m_width, x1);
        y1 = std::min(m_height, y1);
    } else {
        x0 = 0;
        y0 = 0;
        x1 = m_width;
        y1 = m_height;
    }
    m_wholeImage = x0 <= 0 && y0 <= 0 && x1 >= m_width && y1 >= m_height;
    // Before the first setImageSize() the size may be zero; dividing by 1 instead keeps the
    // corners finite.
    const float w = m_width > 0 ? float(m_width) : 1.0f, h = m_height > 0 ? float(m_height) : 1.0f;
    const float s0 = float(x0) / w, s1 = float(x1) / w;
    // Rows count from the top but t from the bottom. In an image 100 high, rows 25 to 50 give t0 =
    // 0.75 and t1 = 0.5, and the vertices 2t - 1 lie at 0.5 and 0. Texture and vertex corners come
    // from the same numbers, so a pass leaves each pixel in its place.
    const float t0 = 1.0f - float(y0) / h, t1 = 1.0f - float(y1) / h;
    const float corners[8] = {s0, t0, s0, t1, s1, t1, s1, t0};
    for (int i = 0; i < 8; ++i) {
        m_texCoords[i] = corners[i];
        m_vertices[i] = 2.0f * corners[i] - 1.0f;
    }
}

void Gl2Painter::makeBlueNoise()
{
    std::vector<float> rgb(size_t(kBlueNoiseSide) * kBlueNoiseSide * 3);
    for (size_t i = 0; i < size_t(kBlueNoiseSide) * kBlueNoiseSide; ++i)
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = kBlueNoise[i];
    auto texture = std::make_unique<opengl::FloatTexture>(0);
    texture->upload(kBlueNoiseSide, kBlueNoiseSide, 3, rgb.data());
    texture->bind();
    // Repeating lets the small tile cover an image of any size, and nearest filtering returns the
    // table's own values; blending neighbours would change the noise.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The colon marks a built-in name, which textureInfo() does not try to open as a file.
    m_textures[":bluenoise"] = std::move(texture);
}

std::unique_ptr<opengl::Texture> Gl2Painter::loadTexture(const std::string &path)
{
    vyrImage_data image;
    std::string error;
    if (!vyr_image_load(path, image, &error) || !image.valid()) {
        vyr_critical("Unable to load %s\n", path.c_str());
        return nullptr;
    }
    std::unique_ptr<opengl::FloatTexture> texture;
    // Other channel counts leave the texture null and end in the upload error below.
    if (image.channels == 3 || image.channels == 4) {
        m_context->makeCurrent();
        texture = std::make_unique<opengl::FloatTexture>(image.channels == 4 ? opengl::TEXTURE_ALPHA : 0u);
        const std::vector<float> rows = flippedRows(image.pixels.data(), image.width, image.height, image.channels);
        texture->upload(image.width, image.height, image.channels, rows.data());
    }
    if (!texture || !texture->textureId()) {
        vyr_critical("Unable to upload %s\n", path.c_str());
        return nullptr;
    }
    return texture;
}

bool Gl2Painter::loadImage(const char *path, const char *name)
{
    if (!path)
        return false;
    const std::string key = name ? name : path;
    // A known key answers without touching the file. To pick up a changed file, call dropImage()
    // first.
    if (m_textures.count(key))
        return true;
    std::unique_ptr<opengl::Texture> texture = loadTexture(path);
    if (!texture)
        return false;
    m_textures[key] = std::move(texture);
    return true;
}

// Marks a scratch target as free but keeps its texture, which a later draw may overwrite. Release
// an input only after the pass that reads it has been drawn, or that pass could get it as its own
// target. Ids of uploaded images are not in the pool and give false.
bool Gl2Painter::releaseTexture(int id)
{
    for (Scratch &s : m_pool)
        if (int(s.texture->textureId()) == id && id != 0) {
            s.inUse = false;
            return true;
        }
    return false;
}

void Gl2Painter::dropImage(const std::string &name)
{
    m_context->makeCurrent();
    m_textures.erase(name);
    m_luts.erase(name);
}

// Searches images and scratch targets but not lookup tables, whose ids therefore give null.
opengl::Texture *Gl2Painter::textureById(int id) const
{
    if (id == 0)
        return nullptr;
    for (const auto &entry : m_textures)
        if (int(entry.second->textureId()) == id)
            return entry.second.get();
    for (const Scratch &s : m_pool)
        if (int(s.texture->textureId()) == id)
            return s.texture.get();
    return nullptr;
}

// Expects m_framebuffer to be bound. GL delivers the bottom row first, so row i goes straight to
// image row h - 1 - i and no second buffer is needed for the flip.
void Gl2Painter::readInto(opengl::Texture &texture, fuse::RgbaImage &image)
{
    glActiveTexture(GL_TEXTURE0);
    texture.bind();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.textureId(), 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const int h = image.height();
    for (int i = 0; i < h; ++i)
        glReadPixels(0, i, image.width(), 1, GL_RGBA, GL_FLOAT, image.row(h - 1 - i));
    // Detached again, because sampling a texture that is still attached to the framebuffer being
    // drawn has undefined results.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
}

// Leaves the default framebuffer bound: between begin() and end(), call begin() again before the
// next pass.
fuse::RgbaImagePtr Gl2Painter::readTexture(int id)
{
    opengl::Texture *texture = textureById(id);
    if (!texture)
        return nullptr;
    m_context->makeCurrent();
    fuse::RgbaImagePtr image = fuse::RgbaImage::create(texture->width(), texture->height());
    if (!image)
        return nullptr;
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    readInto(*texture, *image);
    // The widget draws into a framebuffer object of its own: give it back.
    m_context->bindDefaultFramebuffer();
    return image;
}

TextureInfo Gl2Painter::uploadImage(const std::string &name, int width, int height, int alpha,
                                    const float *pixels, bool topRowFirst)
{
    // Sources must have the size of the output image, so setImageSize() comes first; another size
    // gives an empty record.
    if (width != m_width || height != m_height || width < 1 || height < 1)
        return {};
    m_context->makeCurrent();
    const unsigned flags = kUploadFlags | (m_pixelBuffers ? opengl::TEXTURE_PIXEL_BUFFER : 0u) |
                           (m_halfFloatTargets ? opengl::TEXTURE_HALF_PIXELS : 0u);
    auto &slot = m_textures[name];
    // The name may hold a half-float image from uploadHalfImage() or a texture with older flags.
    // Either is replaced, and the texture id may change, so use the id returned here and not one
    // kept from before.
    if (!slot || !dynamic_cast<opengl::FloatTexture *>(slot.get()) || slot->flags() != flags)
        slot = std::make_unique<opengl::FloatTexture>(flags);
    opengl::Texture &texture = *slot;
    const int channels = alpha == 1 ? 4 : 3;
    // Storage is made anew only when size or channels change; a stream of equal frames reuses it.
    // Null pixels reserve the texture without filling it.
    if (texture.width() != width || texture.height() != height || texture.channels() != channels)
        texture.upload(width, height, channels, nullptr);
    if (pixels) {
        if (texture.pixelBuffer()) {
            // An update through a pixel buffer may still be under way when update() returns;
            // synchronous mode waits for it here.
            if (texture.update(pixels, topRowFirst) && m_synchronous)
                texture.waitForUpdate();
        } else {
            texture.write(pixels, topRowFirst);
        }
    }
    // Depth 1 makes Uniform::makeTexture() bind it as a 2D texture.
    return {int(texture.textureId()), width, height, 1};
}

// Works like uploadImage() for half floats with four channels, and shares its names: switching a
// name between the two replaces the texture.
TextureInfo Gl2Painter::uploadHalfImage(const std::string &name, int width, int height, const uint16_t *pixels)
{
    if (width != m_width || height != m_height || width < 1 || height < 1)
        return {};
    m_context->makeCurrent();
    const unsigned flags = kUploadFlags | (m_pixelBuffers ? opengl::TEXTURE_PIXEL_BUFFER : 0u);
    auto &slot = m_textures[name];
    if (!slot || !dynamic_cast<opengl::HalfTexture *>(slot.get()) || slot->flags() != flags)
        slot = std::make_unique<opengl::HalfTexture>(flags);
    opengl::Texture &texture = *slot;
    if (texture.width() != width || texture.height() != height || texture.channels() != 4)
        texture.upload(width, height, 4, nullptr);
    if (pixels) {
        if (texture.pixelBuffer()) {
            if (texture.update(pixels) && m_synchronous)
                texture.waitForUpdate();
        } else {
            texture.write(pixels);
        }
    }
    return {int(texture.textureId()), width, height, 1};
}

// Takes n * n * n cells of three floats. A table of the same name is filled again in place. The
// names are shared with lookupTableInfo(), so a table uploaded under a file's path is used instead
// of that file.
TextureInfo Gl2Painter::uploadLookupTable(const std::string &name, int n, const float *rgb)
{
    if (n < 1 || !rgb) {
        vyr_warning("Invalid lookup table\n");
        return {};
    }
    m_context->makeCurrent();
    auto &slot = m_luts[name];
    if (!slot)
        slot = std::make_unique<LutTexture3D>();
    if (!slot->upload(n, n, n, rgb))
        vyr_critical("Failed uploading %s LUT\n", name.c_str());
    return {int(slot->id), n, n, n};
}

// An unknown name is taken as a path and loaded on the spot. A failed load leaves no entry, so the
// next query tries the file again.
TextureInfo Gl2Painter::textureInfo(const std::string &name)
{
    auto it = m_textures.find(name);
    if (it == m_textures.end()) {
        if (name.empty() || name[0] == ':' || !loadImage(name.c_str(), nullptr))
            return {};
        it = m_textures.find(name);
    }
    const opengl::Texture &t = *it->second;
    return {int(t.textureId()), t.width(), t.height(), 1};
}

TextureInfo Gl2Painter::lookupTableInfo(const char *file)
{
    if (!file)
        return {};
    const std::string key = file;
    auto it = m_luts.find(key);
    if (it != m_luts.end())
        return {int(it->second->id), it->second->width, it->second->height, it->second->depth};
    vyrImage_data image;
    if (!vyr_image_load(key, image, nullptr) || !image.valid()) {
        vyr_critical("Failed to load %s\n", file);
        return {};
    }
    const int n = image.height;
    // The image is a strip of n tiles, each n by n, side by side: a table of side 32 comes as 1024
    // by 32 pixels. The product is taken in size_t so that a tall image cannot overflow it.
    if (image.channels != 3 || size_t(image.width) != size_t(n) * size_t(n)) {
        vyr_critical("Invalid lookup table image\n");
        return {};
    }
    // A table that failed here holds no record, so the next query tries the
    // file again instead of answering with a dead texture name.
    if (n > kMaxLutSide) {
        vyr_critical("Invalid lookup table image\n");
        return {};
    }
    std::vector<float> cells(size_t(n) * n * n * 3);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // k picks the tile, i the column in it and j the row counted from the bottom,
                // while the file starts at the top. For n = 32 and (i, j, k) = (1, 0, 2) this
                // reads row 31, column 65, and writes cell 2049.
                const float *px = image.pixels.data() + (size_t(n - 1 - j) * image.width + size_t(k) * n + i) * 3;
                float *cell = cells.data() + ((size_t(k) * n + j) * n + i) * 3;
                cell[0] = px[0];
                cell[1] = px[1];
                cell[2] = px[2];
            }
    m_context->makeCurrent();
    auto table = std::make_unique<LutTexture3D>();
    if (!table->upload(n, n, n, cells.data()) || !table->id) {
        vyr_critical("Invalid lookup table image\n");
        return {};
    }
    const TextureInfo info{int(table->id), n, n, n};
    m_luts[key] = std::move(table);
    return info;
}

// The clear colour set here is what passInto() leaves outside the region: transparent black.
void Gl2Painter::begin()
{
    m_context->makeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glClearColor(0, 0, 0, 0);
}

void Gl2Painter::end()
{
    m_context->bindDefaultFramebuffer();
}

void Gl2Painter::bindSampler(const char *name, GLenum target, GLuint id)
{
    // A uniform the shader compiler dropped as unused is also reported as not found; then no
    // texture unit is taken.
    const int location = m_current->uniformLocation(name);
    if (location == -1) {
        qWarning() << "Uniform not found " << name;
        return;
    }
    glActiveTexture(GLenum(GL_TEXTURE0 + m_nextUnit));
    glBindTexture(target, id);
    m_current->setUniformValue(location, GLint(m_nextUnit));
    ++m_nextUnit;
}

void Gl2Painter::useProgram(int program, const Uniform *uniforms, int count)
{
    // Unit 0 is kept for the target, which passInto() binds there; an input on that unit would be
    // displaced before the quad is drawn.
    m_nextUnit = 1;
    // On failure m_current is null, bindTexture() then does nothing and the draw returns 0, so
    // callers need to check only the draw's result.
    m_current = this->program(program);
    if (!m_current)
        return;
    m_current->bind();
    for (int n = 0; n < count; ++n) {
        const Uniform &u = uniforms[n];
        if (!u.name)
            continue;
        if (u.type == UniformType::Texture2D || u.type == UniformType::Texture3D) {
            bindSampler(u.name, u.type == UniformType::Texture2D ? GL_TEXTURE_2D : GL_TEXTURE_3D, u.texture);
            continue;
        }
        const int location = m_current->uniformLocation(u.name);
        if (location == -1) {
            qWarning() << "Uniform not found " << u.name;
            continue;
        }
        switch (u.type) {
        case UniformType::Float:
            m_current->setUniformValue(location, u.f[0]);
            break;
        case UniformType::Float2:
            // The last two arguments are one element of two components, not two elements.
            m_current->setUniformValueArray(location, u.f, 1, 2);
            break;
        case UniformType::Float3:
            m_current->setUniformValueArray(location, u.f, 1, 3);
            break;
        case UniformType::Float4:
            m_current->setUniformValueArray(location, u.f, 1, 4);
            break;
        case UniformType::FloatArray:
            if (u.array)
                m_current->setUniformValueArray(location, u.array.get(), u.arrayCount, 1);
            break;
        case UniformType::Int:
            m_current->setUniformValue(location, GLint(u.i[0]));
            break;
        case UniformType::Int2:
            // Sent as floats, so the shader has to declare a vec2 and not an ivec2.
            m_current->setUniformValue(location, GLfloat(u.i[0]), GLfloat(u.i[1]));
            break;
        case UniformType::Int3:
            break;
        case UniformType::Bool:
            m_current->setUniformValue(location, GLint(u.b ? 1 : 0));
            break;
        default:
            break;
        }
    }
}

// Adds an input after useProgram() and takes the next free unit, so it must come before the draw.
void Gl2Painter::bindTexture(const char *sampler, int id)
{
    if (!m_current)
        return;
    bindSampler(sampler, GL_TEXTURE_2D, GLuint(id));
}

// Draws the current program's quad into the target, with m_framebuffer bound by the caller. The
// inputs must already sit on units 1 and up.
bool Gl2Painter::passInto(opengl::Texture &target)
{
    glActiveTexture(GL_TEXTURE0);
    target.bind();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.textureId(), 0);
    const GLenum buffers[1] = {GL_COLOR_ATTACHMENT0};
    glDrawBuffers(1, buffers);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return false;
    // A quad for a part of the image leaves the rest untouched, and a pooled target still holds an
    // older result there.
    glClear(GL_COLOR_BUFFER_BIT);
    // The quad's corners are relative, so the same region fits a target of another size, as the
    // histogram's.
    drawQuad(target.width(), target.height());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    return true;
}

// The programs have no vertex shader: the fixed pipeline hands the coordinates on as
// gl_TexCoord[0]. With both matrices at identity the vertices are clip coordinates, -1 to 1 across
// the viewport.
void Gl2Painter::drawQuad(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    for (int c = 0; c < 4; ++c) {
        glTexCoord2f(m_texCoords[2 * c], m_texCoords[2 * c + 1]);
        glVertex2f(m_vertices[2 * c], m_vertices[2 * c + 1]);
    }
    glEnd();
}

int Gl2Painter::draw()
{
    return drawInto(false);
}

void Gl2Painter::setDrawsToScreen(bool on)
{
    m_toScreen = on;
    if (!on)
        return;
    // The screen pass had a target of its own before: it goes, since the
    // screen takes that pass now.
    m_pool.erase(std::remove_if(m_pool.begin(), m_pool.end(), [](const Scratch &s) { return s.bytes && !s.inUse; }),
                 m_pool.end());
}

int Gl2Painter::drawForScreen()
{
    if (!m_toScreen)
        // Half floats are kept for the screen's 8 bits only.
        return drawInto(m_halfFloatTargets);
    if (!m_current)
        return 0;
    // Every pixel is drawn: nothing to clear first. A part of the picture
    // would be a patch over what the screen shows: it is drawn with nothing
    // let through, which still has the pass compiled for the screen.
    m_context->bindDefaultFramebuffer();
    if (!m_wholeImage) {
        // Saves the scissor state, so that the pop below restores whatever the surrounding code
        // had set.
        glPushAttrib(GL_SCISSOR_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 0, 0);
    }
    drawQuad(m_width, m_height);
    if (!m_wholeImage)
        glPopAttrib();
    // Back to the painter's framebuffer, so that further passes of the same frame can follow.
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    m_current->release();
    m_current = nullptr;
    // Stands in for a texture id: the picture went to the screen and there is no target to
    // release.
    return kScreen;
}

// Takes a free target of the wanted kind or adds one, so the pool grows to the number of results
// held at once. A chain of passes that each release their input after drawing needs two targets,
// used in turn. The target stays in use until releaseTexture().
int Gl2Painter::drawInto(bool bytes)
{
    if (!m_current)
        return 0;
    glActiveTexture(GL_TEXTURE0);
    Scratch *target = nullptr;
    for (Scratch &s : m_pool)
        if (!s.inUse && s.bytes == bytes) {
            target = &s;
            break;
        }
    if (!target) {
        Scratch s;
        s.bytes = bytes;
        if (bytes)
            s.texture = std::make_unique<opengl::ByteTexture>(kScratchFlags);
        else
            s.texture = std::make_unique<opengl::FloatTexture>(scratchFlags());
        s.texture->upload(m_width, m_height, 4, nullptr);
        m_pool.push_back(std::move(s));
        // Taken after the push, since growing the pool may move its entries.
        target = &m_pool.back();
    }
    target->inUse = true;
    const bool ok = passInto(*target->texture);
    m_current->release();
    m_current = nullptr;
    if (!ok) {
        // A failed frame must not keep a target out of the pool.
        target->inUse = false;
        return 0;
    }
    return int(target->texture->textureId());
}

// Draws the image into a small target, reads it back and sorts the samples into bins. It needs the
// framebuffer that begin() binds, and must not come between useProgram() and its draw, because it
// binds a program of its own. Counts are added to what the histogram already holds, so the caller
// clears it for a new picture.
bool Gl2Painter::computeHistogram(int id, bool perceptual, Histogram &histogram)
{
    if (m_width < 1 || m_height < 1 || histogram.counts.empty())
        return false;
    QOpenGLShaderProgram *const sampler = program(HistogramSampleProgram);
    if (!sampler)
        return false;
    if (!m_histogramTarget)
        m_histogramTarget = std::make_unique<opengl::FloatTexture>(scratchFlags());
    const int bins = int(histogram.counts.size());
    // Fits the picture into bins by bins and keeps its shape. For 256 bins, 1920 by 1080 first
    // gives a width of 455, too wide, so it becomes 256 by 144; 1080 by 1920 stays at 144 by 256.
    int w = m_width * bins / m_height, h = bins;
    if (w > bins) {
        w = bins;
        h = m_height * bins / m_width;
    }
    // A very long, thin image would round down to a side of 0.
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (m_histogramTarget->width() != w || m_histogramTarget->height() != h) {
        glActiveTexture(GL_TEXTURE0);
        m_histogramTarget->upload(w, h, 4, nullptr);
    }
    // Unit 1, because passInto() binds the target on unit 0.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, GLuint(id));
    sampler->bind();
    sampler->setUniformValue("size", GLfloat(m_width), GLfloat(m_height));
    sampler->setUniformValue("perceptual", GLint(perceptual ? 1 : 0));
    sampler->setUniformValue("texA", GLint(1));
    const bool ok = passInto(*m_histogramTarget);
    sampler->release();
    if (!ok)
        return false;
    fuse::RgbaImagePtr samples = fuse::RgbaImage::create(w, h);
    readInto(*m_histogramTarget, *samples);
    const int last = bins - 1;
    for (size_t i = 0; i < samples->pixelCount(); ++i) {
        const double l = samples->data()[i][0];
        // With min 0 and width 1/256, a value of 0.5 falls in bin 128, 2.0 would be 512 and counts
        // in the last, and -1 counts in the first. The limits are tested as doubles, since
        // converting an infinite or huge value to int is undefined. A width of zero or less puts
        // all samples in bin 0.
        const double b = histogram.width > 0 ? std::floor((l - histogram.min) / histogram.width) : 0.0;
        // A NaN sample has no bin of its own: it counts in the first.
        const int bin = !(b >= 0.0) ? 0 : (b > double(last) ? last : int(b));
        ++histogram.counts[size_t(bin)];
        ++histogram.total;
    }
    return true;
}

// ---- Uniform ----

Uniform::Uniform(Uniform &&o) noexcept
    : name(o.name), type(o.type), b(o.b), texture(o.texture), array(std::move(o.array)), arrayCount(o.arrayCount)
{
    std::copy(o.f, o.f + 4, f);
    std::copy(o.i, o.i + 3, i);
    // The values have moved away, so the count must go too; count() and the stream output would
    // otherwise promise elements of a null array.
    o.arrayCount = 0;
}

Uniform &Uniform::operator=(Uniform &&o) noexcept
{
    // Without this test, moving a uniform onto itself would set its own count to 0.
    if (this != &o) {
        name = o.name;
        type = o.type;
        std::copy(o.f, o.f + 4, f);
        std::copy(o.i, o.i + 3, i);
        b = o.b;
        texture = o.texture;
        array = std::move(o.array);
        arrayCount = o.arrayCount;
        o.arrayCount = 0;
    }
    return *this;
}

// The name is held as a pointer, here and in the other makers, so the string must outlive the
// uniform; a literal does.
Uniform Uniform::makeFloat(const char *name, float x)
{
    Uniform u(name, UniformType::Float);
    u.f[0] = x;
    return u;
}

Uniform Uniform::makeFloat2(const char *name, float x, float y)
{
    Uniform u(name, UniformType::Float2);
    u.f[0] = x;
    u.f[1] = y;
    return u;
}

Uniform Uniform::makeFloat3(const char *name, float x, float y, float z)
{
    Uniform u(name, UniformType::Float3);
    u.f[0] = x;
    u.f[1] = y;
    u.f[2] = z;
    return u;
}

Uniform Uniform::makeFloat4(const char *name, float x, float y, float z, float w)
{
    Uniform u(name, UniformType::Float4);
    u.f[0] = x;
    u.f[1] = y;
    u.f[2] = z;
    u.f[3] = w;
    return u;
}

Uniform Uniform::makeFloatArray(const char *name, const float *values, int n)
{
    Uniform u(name, UniformType::FloatArray);
    // The values are copied, so the caller's array may go at once. With no values the array stays
    // null and useProgram() sends nothing for it.
    if (n >= 1 && values) {
        u.array.reset(new float[size_t(n)]);
        std::copy(values, values + n, u.array.get());
        u.arrayCount = n;
    }
    return u;
}

Uniform Uniform::makeInt(const char *name, int x)
{
    Uniform u(name, UniformType::Int);
    u.i[0] = x;
    return u;
}

Uniform Uniform::makeInt2(const char *name, int x, int y)
{
    Uniform u(name, UniformType::Int2);
    u.i[0] = x;
    u.i[1] = y;
    return u;
}

Uniform Uniform::makeInt3(const char *name, int x, int y, int z)
{
    Uniform u(name, UniformType::Int3);
    u.i[0] = x;
    u.i[1] = y;
    u.i[2] = z;
    return u;
}

Uniform Uniform::makeBool(const char *name, bool on)
{
    Uniform u(name, UniformType::Bool);
    u.b = on;
    return u;
}

Uniform Uniform::makeTexture(const char *name, const TextureInfo &info)
{
    // The depth decides the kind: images report 1, and a lookup table reports its side.
    Uniform u(name, info.depth < 2 ? UniformType::Texture2D : UniformType::Texture3D);
    u.texture = unsigned(info.id);
    return u;
}

int Uniform::count() const
{
    switch (type) {
    case UniformType::Float:
    case UniformType::Int:
    case UniformType::Bool:
        return 1;
    case UniformType::Float2:
    case UniformType::Int2:
        return 2;
    case UniformType::Float3:
    case UniformType::Int3:
        return 3;
    case UniformType::FloatArray:
        return arrayCount;
    default:
        return 0;
    }
}

std::ostream &operator<<(std::ostream &s, const Uniform &u)
{
    // A uniform without a name is the invalid one, which useProgram() skips as well.
    if (!u.name)
        return s << "Uniform(Invalid)";
    s << "Uniform(" << u.name << ", ";
    auto floats = [&](int n) {
        for (int k = 0; k < n; ++k)
            s << (k ? ", " : "") << u.f[k];
    };
    auto ints = [&](int n) {
        for (int k = 0; k < n; ++k)
            s << (k ? ", " : "") << u.i[k];
    };
    switch (u.type) {
    case UniformType::Float: s << "Float = "; floats(1); break;
    case UniformType::Float2: s << "Float2 = "; floats(2); break;
    case UniformType::Float3: s << "Float3 = "; floats(3); break;
    case UniformType::Float4: s << "Float4. "; floats(4); break;
    case UniformType::FloatArray:
        s << "FloatArray " << u.arrayCount << " elements = ";
        for (int k = 0; k < u.arrayCount; ++k)
            s << (k ? ", " : "") << u.array[size_t(k)];
        break;
    case UniformType::Int: s << "Int = "; ints(1); break;
    case UniformType::Int2: s << "Int2 = "; ints(2); break;
    case UniformType::Int3: s << "Int3 = "; ints(3); break;
    case UniformType::Bool: s << "Bool = " << (u.b ? "True" : "False"); break;
    case UniformType::Texture2D: s << "Texture2D. id = " << u.texture; break;
    case UniformType::Texture3D: s << "Texture3D. id = " << u.texture; break;
    }
    return s << ")";
}

} // namespace vyr::fusegl
