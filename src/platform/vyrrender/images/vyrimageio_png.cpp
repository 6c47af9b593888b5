// PNG files through libpng, a row at a time: an image larger than the
// caller allows is box-filtered down while its rows arrive, so that no
// full-size copy of it is ever made (Qt's reader decodes the whole image and
// scales it after, and each format conversion adds another copy).
//
// libpng reports errors by longjmp: the frames that call it hold no object
// with a destructor, and every buffer is allocated by the caller.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vyrrender/images/vyrimageio_internal.h"

namespace vyrimageio {

namespace {

// Deflate never expands data by more than about 1032 to 1; a file that
// claims more rows than its bytes could hold is cut short and is refused
// before the image is allocated.
constexpr size_t kMaxInflation = 1040;
constexpr size_t kInflationSlack = 1024;

struct Source {
    const uint8_t *data;
    size_t size;
    size_t at;
    char message[256];
};

void readData(png_structp png, png_bytep out, png_size_t length)
{
    auto *source = static_cast<Source *>(png_get_io_ptr(png));
    if (length > source->size - source->at)
        png_error(png, "file cut short");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

void onError(png_structp png, png_const_charp text)
{
    auto *source = static_cast<Source *>(png_get_error_ptr(png));
    std::snprintf(source->message, sizeof source->message, "%s", text ? text : "error");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

struct Header {
    png_uint_32 width = 0, height = 0;
    int channels = 0; // 3 or 4 after the transforms
    int depth = 8;    // 8 or 16
    bool interlaced = false;
};

// The header, with the transforms that give RGB or RGBA of 8 or 16 bits.
bool readHeader(png_structp png, png_infop info, bool dropAlpha, Header &h)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_user_limits(png, kVyrImageMaxSide, kVyrImageMaxSide);
    png_read_info(png, info);
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(png, info, &h.width, &h.height, &depth, &type, &interlace, nullptr, nullptr);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    if (dropAlpha)
        png_set_strip_alpha(png);
    h.interlaced = interlace != PNG_INTERLACE_NONE;
    if (h.interlaced)
        png_set_interlace_handling(png);
    png_read_update_info(png, info);
    h.channels = png_get_channels(png, info);
    h.depth = png_get_bit_depth(png, info);
    return true;
}

// Sums a file's rows into the output bins of a box filter: each source row
// and column falls in exactly one output row and column.
struct Shrinker {
    const Header *h;
    int outWidth, outHeight;
    const int *column; // the output column of each source column
    double *sums;      // outWidth * channels
    float *out;        // outWidth * outHeight * channels
    int row = 0;       // the output row being summed
    png_uint_32 rowEnd = 0;
    png_uint_32 rowStart = 0;
    const int *columnCount; // source columns per output column

    png_uint_32 endOf(int outRow) const
    {
        return png_uint_32((unsigned long long)(outRow + 1) * h->height / unsigned(outHeight));
    }

    void start() { rowEnd = endOf(0); }

    void add(png_uint_32 y, const png_byte *line)
    {
        const int c = h->channels;
        if (h->depth == 16) {
            for (png_uint_32 x = 0; x < h->width; ++x, line += 2 * c)
                for (int k = 0; k < c; ++k)
                    sums[column[x] * c + k] += double(line[2 * k] << 8 | line[2 * k + 1]);
        } else {
            for (png_uint_32 x = 0; x < h->width; ++x, line += c)
                for (int k = 0; k < c; ++k)
                    sums[column[x] * c + k] += double(line[k]);
        }
        if (y + 1 < rowEnd)
            return;
        const double top = h->depth == 16 ? 65535. : 255.;
        const double rows = double(rowEnd - rowStart);
        float *o = out + size_t(row) * size_t(outWidth) * size_t(c);
        for (int x = 0; x < outWidth; ++x) {
            const double scale = 1. / (top * rows * double(columnCount[x]));
            for (int k = 0; k < c; ++k)
                o[x * c + k] = float(sums[x * c + k] * scale);
        }
        std::fill(sums, sums + size_t(outWidth) * size_t(c), 0.);
        ++row;
        rowStart = rowEnd;
        rowEnd = row < outHeight ? endOf(row) : h->height;
    }
};

// Progressive files come whole into `image` (their rows fill in over
// several passes), the others a row at a time through `line`.
bool readRows(png_structp png, Shrinker &shrinker, png_bytep line, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const Header &h = *shrinker.h;
    shrinker.start();
    if (h.interlaced) {
        png_read_image(png, rows);
        for (png_uint_32 y = 0; y < h.height; ++y)
            shrinker.add(y, rows[y]);
    } else {
        for (png_uint_32 y = 0; y < h.height; ++y) {
            png_read_row(png, line, nullptr);
            shrinker.add(y, line);
        }
    }
    // What follows the pixels (text, the end mark) is not needed.
    return true;
}

struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngRead() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

} // namespace

bool isPng(const uint8_t *data, size_t size)
{
    return size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

bool decodePng(const uint8_t *data, size_t size, size_t maxPixels, bool dropAlpha, vyrImage_data &out,
               int &fileWidth, int &fileHeight, std::string *error)
{
    Source source{data, size, 0, {}};
    PngRead read;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, onError, onWarning);
    if (!read.png)
        return fail(error, "Out of memory for a PNG image");
    read.info = png_create_info_struct(read.png);
    if (!read.info)
        return fail(error, "Out of memory for a PNG image");
    png_set_read_fn(read.png, &source, readData);
    Header h;
    if (!readHeader(read.png, read.info, dropAlpha, h))
        return fail(error, std::string("Unreadable PNG image: ") + source.message);
    if (!sizeAllowed(h.width, h.height) || (h.channels != 3 && h.channels != 4) || (h.depth != 8 && h.depth != 16))
        return fail(error, "PNG image size out of range");
    fileWidth = int(h.width);
    fileHeight = int(h.height);
    const size_t lineBytes = size_t(h.width) * size_t(h.channels) * size_t(h.depth / 8);
    const size_t fileBytes = lineBytes * h.height;
    if (fileBytes / kMaxInflation > size + kInflationSlack)
        return fail(error, "Unreadable PNG image: too short for its pixels");
    int width = 0, height = 0;
    fitted(h.width, h.height, std::max<size_t>(1, maxPixels), width, height);
    const size_t outBytes = size_t(width) * size_t(height) * size_t(h.channels) * sizeof(float);
    if (outBytes + (h.interlaced ? fileBytes : lineBytes) > kVyrImageMaxBytes)
        return fail(error, "PNG image too large to read");

    std::vector<int> column(h.width), columnCount(size_t(width), 0);
    for (png_uint_32 x = 0; x < h.width; ++x) {
        column[x] = int((unsigned long long)x * unsigned(width) / h.width);
        ++columnCount[size_t(column[x])];
    }
    std::vector<double> sums(size_t(width) * size_t(h.channels), 0.);
    vyrImage_data image;
    image.width = width;
    image.height = height;
    image.channels = h.channels;
    image.srgb = true;
    image.channel_names = h.channels == 4 ? std::vector<std::string>{"R", "G", "B", "A"}
                                          : std::vector<std::string>{"R", "G", "B"};
    image.pixels.resize(size_t(width) * size_t(height) * size_t(h.channels));
    std::vector<png_byte> line(h.interlaced ? 0 : lineBytes);
    std::vector<png_byte> whole(h.interlaced ? fileBytes : 0);
    std::vector<png_bytep> rows(h.interlaced ? h.height : 0);
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = whole.data() + y * lineBytes;
    Shrinker shrinker{&h, width, height, column.data(), sums.data(), image.pixels.data(), 0, 0, 0,
                      columnCount.data()};
    if (!readRows(read.png, shrinker, line.data(), rows.data()))
        return fail(error, std::string("Unreadable PNG image: ") + source.message);
    out = std::move(image);
    return true;
}

} // namespace vyrimageio
