// EXR through OpenEXR: every channel as 32-bit float, read from memory.
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <Iex.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <exception>

#include "vyrrender/images/vyrimageio_internal.h"

namespace {

using vyrimageio::fail;

class MemoryStream : public Imf::IStream {
public:
    MemoryStream(const uint8_t *data, size_t size) : Imf::IStream("memory"), m_data(data), m_size(size) {}

    bool read(char c[], int n) override
    {
        if (n < 0 || m_pos + size_t(n) > m_size)
            throw Iex::InputExc("Unexpected end of file");
        std::memcpy(c, m_data + m_pos, size_t(n));
        m_pos += size_t(n);
        return m_pos < m_size;
    }
    uint64_t tellg() override { return m_pos; }
    void seekg(uint64_t pos) override { m_pos = std::min<uint64_t>(pos, m_size); }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Colour channels first in the usual order, then the rest as the file lists them.
std::vector<std::string> channelOrder(const Imf::ChannelList &list)
{
    static constexpr const char *kPreferred[] = {"R", "G", "B", "A"};
    std::vector<std::string> names;
    for (const char *name : kPreferred)
        if (list.findChannel(name))
            names.push_back(name);
    for (auto it = list.begin(); it != list.end(); ++it)
        if (std::find(names.begin(), names.end(), it.name()) == names.end())
            names.push_back(it.name());
    return names;
}

// The EXR library reads typed attributes by their own layout, whatever
// size the file declares, and allocates what the file claims before reading
// it. The headers are walked here first: every attribute must fit the data,
// fixed-layout types must declare their true size, and the channel list and
// preview must fill exactly what they declare.
struct ExrWalker {
    ExrWalker(const uint8_t *bytes, size_t length) : data(bytes), size(length) {}

    const uint8_t *data;
    size_t size;
    size_t at = 8;

    // What the first header says about the memory a read takes.
    struct Layout {
        bool window = false;
        int32_t box[4] = {0, 0, 0, 0};
        int compression = -1;
        // Bytes of one pixel of every channel as stored, and the channel count.
        uint64_t storedPixel = 0;
        uint64_t channels = 0;
        bool tiled = false;
        uint32_t tile[2] = {0, 0};
        int levels = 0;
    } layout;
    bool firstHeader = true;

    uint32_t word(size_t from) const
    {
        return uint32_t(data[from]) | uint32_t(data[from + 1]) << 8 | uint32_t(data[from + 2]) << 16 |
               uint32_t(data[from + 3]) << 24;
    }

    // A null-terminated text of at most 255 characters at `from`; its length.
    bool text(size_t from, size_t end, size_t &length) const
    {
        length = 0;
        while (from + length < end && length < 256 && data[from + length] != 0)
            ++length;
        return from + length < end && data[from + length] == 0;
    }

    static int fixedSize(const std::string &type)
    {
        static const struct { const char *type; int size; } kSizes[] = {
            {"box2i", 16}, {"box2f", 16}, {"compression", 1}, {"lineOrder", 1}, {"int", 4}, {"float", 4},
            {"double", 8}, {"v2i", 8}, {"v2f", 8}, {"v2d", 16}, {"v3i", 12}, {"v3f", 12}, {"v3d", 24},
            {"m33f", 36}, {"m33d", 72}, {"m44f", 64}, {"m44d", 128}, {"chromaticities", 32}, {"envmap", 1},
            {"keycode", 28}, {"timecode", 8}, {"rational", 8}, {"tiledesc", 9}, {"deepImageState", 1},
        };
        for (const auto &entry : kSizes)
            if (type == entry.type)
                return entry.size;
        return -1;
    }

    bool channelsFill(size_t from, size_t length) const
    {
        const size_t end = from + length;
        for (size_t pos = from;;) {
            size_t name = 0;
            if (!text(pos, end, name))
                return false;
            pos += name + 1;
            if (name == 0)
                return pos == end;
            if (end - pos < 16)
                return false;
            pos += 16;
        }
    }

    int32_t signedWord(size_t from) const { return int32_t(word(from)); }

    // Notes the attributes of the first header that size a read.
    void note(const std::string &name, const std::string &type, size_t from, size_t length)
    {
        if (!firstHeader)
            return;
        if (name == "dataWindow" && type == "box2i") {
            layout.window = true;
            for (int i = 0; i < 4; ++i)
                layout.box[i] = signedWord(from + 4 * size_t(i));
        } else if (name == "compression" && type == "compression") {
            layout.compression = data[from];
        } else if (name == "tiles" && type == "tiledesc") {
            layout.tiled = true;
            layout.tile[0] = word(from);
            layout.tile[1] = word(from + 4);
            layout.levels = data[from + 8] & 0x0F;
        } else if (name == "channels" && type == "chlist") {
            layout.storedPixel = layout.channels = 0;
            const size_t end = from + length;
            for (size_t pos = from; pos < end && data[pos] != 0;) {
                while (data[pos] != 0)
                    ++pos;
                ++pos;
                const int32_t pixelType = signedWord(pos);
                // UINT and FLOAT take four bytes, HALF two; anything else is refused later.
                layout.storedPixel += pixelType == 1 ? 2 : 4;
                ++layout.channels;
                pos += 16;
            }
        }
    }

    bool valueFits(const std::string &type, size_t length) const
    {
        const int fixed = fixedSize(type);
        if (fixed >= 0)
            return length == size_t(fixed);
        if (type == "chlist")
            return channelsFill(at, length);
        if (type == "preview")
            return length >= 8 && uint64_t(word(at)) * word(at + 4) * 4 + 8 == length;
        return true;
    }

    bool headersFit()
    {
        constexpr uint32_t kMultiPart = 0x1000;
        if (size < 8)
            return false;
        const bool multiPart = word(4) & kMultiPart;
        bool headerEmpty = true;
        for (;;) {
            size_t nameLength = 0;
            if (!text(at, size, nameLength))
                return false;
            at += nameLength + 1;
            if (nameLength == 0) {
                // One header ends; a multi-part file ends with an empty header.
                if (!multiPart || headerEmpty)
                    return true;
                headerEmpty = true;
                firstHeader = false;
                continue;
            }
            headerEmpty = false;
            const std::string attribute(reinterpret_cast<const char *>(data + at - nameLength - 1), nameLength);
            size_t typeLength = 0;
            if (!text(at, size, typeLength))
                return false;
            const std::string type(reinterpret_cast<const char *>(data + at), typeLength);
            at += typeLength + 1;
            if (size - at < 4)
                return false;
            const int32_t length = int32_t(word(at));
            at += 4;
            if (length < 0 || size_t(length) > size - at || !valueFits(type, size_t(length)))
                return false;
            note(attribute, type, at, size_t(length));
            at += size_t(length);
        }
    }
};

// What a tile reaching past its image may take: a small image's worth.
constexpr double kSpareTileBytes = 16 << 20;

// Scan lines one compressed block holds, by compression code; -1 for codes
// this reader does not know.
int linesPerBlock(int compression)
{
    static constexpr int kLines[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
    return compression >= 0 && compression < int(std::size(kLines)) ? kLines[compression] : -1;
}

// The most one stored byte can grow to when its block is decoded, by
// compression code: deflate's limit for the zlib codecs (PXR24 widens 24-bit
// floats as well), the longest run for RLE, B44's flat blocks, and generous
// bounds for PIZ's and DWA's run-length stages.
double expansionLimit(int compression)
{
    static constexpr double kLimit[] = {1, 64, 1040, 1040, 1e4, 1400, 16, 16, 1e5, 1e5};
    return compression >= 0 && compression < int(std::size(kLimit)) ? kLimit[compression] : 1e5;
}

// Empty when the image the header describes may be read: its size, its
// channels, and all it takes in memory (the pixels as floats, the library's
// two block buffers with their decompression scratch, the cached tile row
// and the chunk offsets) within kVyrImageMaxBytes. Worked out in doubles,
// which hold every product here without overflow.
std::string readRefused(const ExrWalker::Layout &l, size_t tableRoom)
{
    if (!l.window || l.compression < 0 || l.channels == 0)
        return "EXR header lacks its data window, compression or channels";
    const double width = double(l.box[2]) - double(l.box[0]) + 1;
    const double height = double(l.box[3]) - double(l.box[1]) + 1;
    if (!(width >= 1 && height >= 1) || !vyrimageio::sizeAllowed((long long)width, (long long)height))
        return "EXR image size out of range";
    if (l.channels > 64)
        return "EXR image without usable channels";
    const int lines = linesPerBlock(l.compression);
    if (lines < 0)
        return "EXR image with an unknown compression";
    // DWA and PIZ keep planar copies besides the packed block.
    const double scratch = l.compression >= 8 || l.compression == 4 ? 3 : 2;
    const double pixels = width * height * double(l.channels) * sizeof(float);
    // `offsets`: what the library allocates for the chunk table; `table`: the
    // part of it every sound file holds right after its header.
    double buffers, offsets, table;
    if (l.tiled) {
        if (l.tile[0] == 0 || l.tile[1] == 0 || l.levels > 2)
            return "EXR image with a malformed tile description";
        const double tileX = l.tile[0], tileY = l.tile[1];
        // The library sets aside whole tiles whatever the image's size.
        // Writers keep their usual tile size for small images; a tile past its
        // image that takes more than a small image only claims memory.
        if ((tileX > width || tileY > height) && tileX * tileY * double(l.storedPixel) > kSpareTileBytes)
            return "EXR image with a malformed tile description";
        const double tiles = std::ceil(width / tileX) * std::ceil(height / tileY);
        // Mip levels add a third, rip levels three times the top level at most.
        table = tiles * 8;
        offsets = table * (l.levels == 0 ? 1 : l.levels == 1 ? 4.0 / 3 : 4);
        buffers = 2 * scratch * tileX * tileY * double(l.storedPixel) +
                  width * std::min(tileY, height) * double(l.channels) * sizeof(float);
    } else {
        offsets = table = std::ceil(height / lines) * 8;
        // A whole block's lines, however few the image has: so the library
        // sizes its buffers.
        buffers = 2 * scratch * width * double(lines) * double(l.storedPixel);
    }
    if (table > double(tableRoom))
        return "Unreadable EXR image: the file is too short for its chunk table";
    if (pixels + buffers + offsets > double(kVyrImageMaxBytes))
        return "EXR image would take more than " + std::to_string(kVyrImageMaxBytes >> 20) + " MB to read";
    // A header claiming more pixels than its chunks could ever decode to
    // fails before its blocks are allocated and filled one after another.
    if (width * height * double(l.storedPixel) > (double(tableRoom) - table) * expansionLimit(l.compression))
        return "Unreadable EXR image: the file is too short for the pixels its header claims";
    return std::string();
}

} // namespace

namespace vyrimageio {

bool decodeExr(const uint8_t *data, size_t size, vyrImage_data &out, std::string *error)
{
    ExrWalker walker{data, size};
    if (!walker.headersFit())
        return fail(error, "Unreadable EXR image: header runs past the data");
    // Checked before the library sees the file: it allocates its block
    // buffers from the header as soon as the file is opened.
    const std::string refused = readRefused(walker.layout, size - walker.at);
    if (!refused.empty())
        return fail(error, refused);
    try {
        MemoryStream stream(data, size);
        Imf::InputFile file(stream, 1);
        const Imath::Box2i window = file.header().dataWindow();
        const long long width = (long long)window.max.x - window.min.x + 1;
        const long long height = (long long)window.max.y - window.min.y + 1;
        if (!sizeAllowed(width, height))
            return fail(error, "EXR image size out of range");
        std::vector<std::string> names = channelOrder(file.header().channels());
        if (names.empty() || names.size() > 64)
            return fail(error, "EXR image without usable channels");
        vyrImage_data image;
        image.width = int(width);
        image.height = int(height);
        image.channels = int(names.size());
        image.channel_names = names;
        // Read a block (or a row of tiles) at a time into a buffer that grows
        // with what was read: a small file claiming a large image fails at
        // its first missing block, not after the whole image was allocated.
        const ExrWalker::Layout &layout = walker.layout;
        const long long band = std::max<long long>(
            1, std::min<long long>(height, layout.tiled ? layout.tile[1] : linesPerBlock(layout.compression)));
        const size_t lineFloats = size_t(width) * names.size();
        const size_t total = lineFloats * size_t(height);
        const size_t xStride = sizeof(float) * names.size();
        const size_t yStride = xStride * size_t(width);
        std::vector<float> &pixels = image.pixels;
        for (long long y = window.min.y; y <= window.max.y; y += band) {
            const long long last = std::min<long long>(y + band - 1, window.max.y);
            const size_t at = pixels.size();
            const size_t need = at + size_t(last - y + 1) * lineFloats;
            if (need > pixels.capacity())
                pixels.reserve(std::min(total, std::max(need, 2 * pixels.capacity())));
            pixels.resize(need, 0.f);
            Imf::FrameBuffer frame;
            for (size_t c = 0; c < names.size(); ++c) {
                // The base is shifted so that the band's first line lands at
                // `at`; far from the origin it points outside any object, so
                // it is worked out on addresses, not pointers.
                const uintptr_t first = reinterpret_cast<uintptr_t>(pixels.data() + at + c);
                char *base = reinterpret_cast<char *>(first - uintptr_t(ptrdiff_t(window.min.x) * ptrdiff_t(xStride) +
                                                                        ptrdiff_t(y) * ptrdiff_t(yStride)));
                frame.insert(names[c].c_str(), Imf::Slice(Imf::FLOAT, base, xStride, yStride, 1, 1, 0.0));
            }
            file.setFrameBuffer(frame);
            file.readPixels(int(y), int(last));
        }
        out = std::move(image);
        return true;
    } catch (const std::exception &e) {
        return fail(error, std::string("Unreadable EXR image: ") + e.what());
    }
}

bool saveExr(const std::string &path, const vyrImage_data &image, std::string *error)
{
    static const char *const kDefaultNames[] = {"R", "G", "B", "A"};
    std::vector<std::string> names = image.channel_names;
    if (int(names.size()) != image.channels) {
        names.clear();
        for (int c = 0; c < image.channels; ++c)
            names.push_back(c < 4 ? kDefaultNames[c] : "C" + std::to_string(c));
    }
    vyrTemp_file temporary(path);
    if (!temporary.is_open())
        return fail(error, "Cannot write " + path + ": " + temporary.error_text());
    try {
        Imf::Header header(image.width, image.height);
        for (const std::string &name : names)
            header.channels().insert(name.c_str(), Imf::Channel(Imf::FLOAT));
        Imf::FrameBuffer frame;
        const size_t xStride = sizeof(float) * size_t(image.channels);
        for (int c = 0; c < image.channels; ++c)
            frame.insert(names[size_t(c)].c_str(),
                         Imf::Slice(Imf::FLOAT, const_cast<char *>(reinterpret_cast<const char *>(image.pixels.data() + c)),
                                    xStride, xStride * size_t(image.width)));
        {
            Imf::OutputFile file(temporary.open_name().c_str(), header);
            file.setFrameBuffer(frame);
            file.writePixels(image.height);
        }
    } catch (const std::exception &e) {
        return fail(error, "Cannot write " + path + ": " + e.what());
    }
    return commitTemporary(temporary, error);
}

} // namespace vyrimageio
