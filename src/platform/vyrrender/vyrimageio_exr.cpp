// EXR through OpenEXR: every channel as 32-bit float, read from memory.
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <Iex.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "vyrrender/vyrimageio_internal.h"

namespace {

using vyrimageio::fail;

// Reads from the caller's bytes without copying or owning them, so they must outlive the stream.
// The position never passes the size: read checks before it advances and seekg clamps.
class MemoryStream : public Imf::IStream {
public:
    MemoryStream(const uint8_t *data, size_t size) : Imf::IStream("memory"), m_data(data), m_size(size) {}

    bool read(char c[], int n) override
    {
        // A negative count is refused before the cast, which would turn it into a huge size.
        if (n < 0 || m_pos + size_t(n) > m_size)
            throw Iex::InputExc("Unexpected end of file");
        std::memcpy(c, m_data + m_pos, size_t(n));
        m_pos += size_t(n);
        // Tells whether bytes remain: a read that ends exactly at the last byte succeeds and
        // returns false.
        return m_pos < m_size;
    }
    uint64_t tellg() override { return m_pos; }
    // A seek beyond the end stops at the end, and the next read of one byte or more throws.
    void seekg(uint64_t pos) override { m_pos = std::min<uint64_t>(pos, m_size); }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Colour channels first in the usual order, then the rest as the file lists them.
std::vector<std::string> channelOrder(const Imf::ChannelList &list)
{
    // A file listing A, B, G, R, Z gives R, G, B, A, Z.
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

// The EXR library allocates each header attribute at the size the file
// claims before reading it: the headers are walked here first, so a claim
// beyond the data is refused instead of allocated.
bool headersFit(const uint8_t *data, size_t size)
{
    constexpr uint32_t kMultiPart = 0x1000;
    constexpr size_t kMaxName = 256;
    if (size < 8)
        return false;
    // Bytes 4 to 7 hold the version and flags, low byte first; they are joined by hand so the
    // host's byte order does not matter. The first four bytes are not compared here.
    const uint32_t version = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24;
    size_t at = 8;
    // Measures the zero-terminated string at the current position and steps past its terminator.
    // It fails when the data ends or 256 bytes pass without one. An empty string succeeds with
    // length 0, which is how the end of a header shows up.
    auto text = [&](size_t &length) {
        length = 0;
        while (at + length < size && length < kMaxName && data[at + length] != 0)
            ++length;
        if (at + length >= size || data[at + length] != 0)
            return false;
        at += length + 1;
        return true;
    };
    // Starts true so that a first header without attributes ends the walk, even in a multi-part
    // file.
    bool headerEmpty = true;
    for (;;) {
        size_t nameLength = 0;
        if (!text(nameLength))
            return false;
        if (nameLength == 0) {
            // One header ends; a multi-part file ends with an empty header.
            if (!(version & kMultiPart) || headerEmpty)
                return true;
            // Set again for the next part: a second empty name directly after this one ends the
            // walk.
            headerEmpty = true;
            continue;
        }
        headerEmpty = false;
        size_t typeLength = 0;
        if (!text(typeLength) || at + 4 > size)
            return false;
        // An attribute is its name, its type name, a 4-byte length with the low byte first, then
        // that many bytes of value.
        const int32_t length = int32_t(uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                                       uint32_t(data[at + 3]) << 24);
        at += 4;
        // Comparing with the bytes left avoids an overflowing sum, and the check above keeps the
        // position within the size. With 100 bytes and position 60, a length of 40 passes and 41
        // is refused.
        if (length < 0 || size_t(length) > size - at)
            return false;
        at += size_t(length);
    }
}

} // namespace

namespace vyrimageio {

// Fills the output only after the whole image has been read, so a failure leaves it as it was.
// Exceptions derived from std::exception, including those of MemoryStream, become a false return
// with a message.
bool decodeExr(const uint8_t *data, size_t size, vyrImage_data &out, std::string *error)
{
    if (!headersFit(data, size))
        return fail(error, "Unreadable EXR image: header runs past the data");
    try {
        MemoryStream stream(data, size);
        // The stream is declared before the file that reads from it, so it is destroyed after it.
        Imf::InputFile file(stream, 1);
        const Imath::Box2i window = file.header().dataWindow();
        // Window bounds are inclusive, so 0 to 1919 is 1920 pixels. Widening before the
        // subtraction keeps extreme bounds from overflowing an int.
        const long long width = (long long)window.max.x - window.min.x + 1;
        const long long height = (long long)window.max.y - window.min.y + 1;
        if (!sizeAllowed(width, height))
            return fail(error, "EXR image size out of range");
        std::vector<std::string> names = channelOrder(file.header().channels());
        // The size check covers width and height alone; this limit bounds the third factor of the
        // allocation below.
        if (names.empty() || names.size() > 64)
            return fail(error, "EXR image without usable channels");
        vyrImage_data image;
        image.width = int(width);
        image.height = int(height);
        image.channels = int(names.size());
        image.channel_names = names;
        image.pixels.assign(size_t(width) * size_t(height) * names.size(), 0.f);
        Imf::FrameBuffer frame;
        // Channels are interleaved. With 4 channels and a width of 100, a pixel step is 16 bytes
        // and a row step 1600. For a window starting at (10, 20) the base moves back by 160 +
        // 32000 bytes, which the library's own offset for that corner adds again.
        const size_t xStride = sizeof(float) * names.size();
        const size_t yStride = xStride * size_t(width);
        for (size_t c = 0; c < names.size(); ++c) {
            // The base is shifted so that the data window's corner lands on pixel 0.
            char *base = reinterpret_cast<char *>(image.pixels.data() + c) - ptrdiff_t(window.min.x) * ptrdiff_t(xStride) -
                         ptrdiff_t(window.min.y) * ptrdiff_t(yStride);
            // Asking for FLOAT makes the library convert half and integer channels while it reads.
            frame.insert(names[c].c_str(), Imf::Slice(Imf::FLOAT, base, xStride, yStride, 1, 1, 0.0));
        }
        file.setFrameBuffer(frame);
        // Rows are given in the file's coordinates, not counted from 0.
        file.readPixels(window.min.y, window.max.y);
        out = std::move(image);
        return true;
    } catch (const std::exception &e) {
        return fail(error, std::string("Unreadable EXR image: ") + e.what());
    }
}

// Writes to a temporary path and commits it only once the file is complete. The pixels must hold
// width * height * channels floats.
bool saveExr(const std::string &path, const vyrImage_data &image, std::string *error)
{
    static const char *const kDefaultNames[] = {"R", "G", "B", "A"};
    std::vector<std::string> names = image.channel_names;
    // A name list that does not match the channel count is dropped as a whole: six channels become
    // R, G, B, A, C4, C5.
    if (int(names.size()) != image.channels) {
        names.clear();
        for (int c = 0; c < image.channels; ++c)
            names.push_back(c < 4 ? kDefaultNames[c] : "C" + std::to_string(c));
    }
    vyrTemp_file temporary(path);
    try {
        Imf::Header header(image.width, image.height);
        for (const std::string &name : names)
            header.channels().insert(name.c_str(), Imf::Channel(Imf::FLOAT));
        Imf::FrameBuffer frame;
        const size_t xStride = sizeof(float) * size_t(image.channels);
        // Slice takes a non-const pointer even for output; writing only reads through it, so the
        // const_cast does not lead to a change of the image.
        for (int c = 0; c < image.channels; ++c)
            frame.insert(names[size_t(c)].c_str(),
                         Imf::Slice(Imf::FLOAT, const_cast<char *>(reinterpret_cast<const char *>(image.pixels.data() + c)),
                                    xStride, xStride * size_t(image.width)));
        {
            // The inner scope destroys the file before the commit, because OpenEXR completes the
            // file in the destructor.
            Imf::OutputFile file(temporary.temp_path().c_str(), header);
            file.setFrameBuffer(frame);
            file.writePixels(image.height);
        }
    } catch (const std::exception &e) {
        return fail(error, "Cannot write " + path + ": " + e.what());
    }
    return commitTemporary(temporary, error);
}

} // namespace vyrimageio
