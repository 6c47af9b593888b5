// Parse speed of a large bop document beside a plain copy of its bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "kscene/bop/bop.h"

namespace {

// Read-only and seekable over memory, so the document is parsed in place.
class MemoryBuf : public std::streambuf {
public:
    MemoryBuf(const char *data, size_t size)
    {
        // setg takes non-const pointers. No put area is set, so nothing is written through this
        // cast.
        char *p = const_cast<char *>(data);
        // The get area spans the whole document. underflow is not overridden, so running out of
        // bytes reads as end of file. The caller's bytes must outlive the buffer.
        setg(p, p, p + size);
    }

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override
    {
        const off_type end = egptr() - eback();
        const off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback() : end;
        const off_type target = base + off;
        // Seeking to the very end is allowed, one past it is not. With 100 bytes, -10 from the end
        // gives 90, while +1 from the end gives 101 and fails, leaving the read position where it
        // was.
        if (!(which & std::ios_base::in) || target < 0 || target > end)
            return pos_type(off_type(-1));
        setg(eback(), eback() + target, egptr());
        return pos_type(target);
    }
    // The base class fails every absolute seek, so without this override seekg(pos) would not work
    // on this buffer.
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override
    {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }
};

// Writes the length and then the bare characters, with no terminator. A value has to follow at
// once, so this serves the fields whose value is an object or an array.
void writeKey(bop::Writer &w, const char *key)
{
    bop::writeLength(w, std::strlen(key));
    w.stream() << key;
}

// One studio-like record of about 5 KB: scalar fields of several types,
// strings, nested objects and lists, a tone curve, a palette and a thumbnail.
void writeRecord(bop::Writer &w, int i)
{
    static const char *intKeys[] = {"id", "width", "height", "mode", "flags", "order", "layer", "samples"};
    static const char *floatKeys[] = {"exposure", "gamma", "contrast", "saturation", "vignette", "bloom",
                                      "rotation", "intensity", "blur", "threshold"};
    // Objects and lists are closed by hand through this stream. Each writeObjectBegin needs its
    // own '}' and each '[' its ']', innermost first.
    std::ostream &s = w.stream();
    bop::writeObjectBegin(w, bop::KindCustom, "studio");
    bop::writeStringField(w, "name", "Studio " + std::to_string(i));
    bop::writeStringField(w, "path", "textures/studio_" + std::to_string(i) + ".hdz");
    // The bounds 8 and 10 in these loops equal the lengths of the key tables, so change them
    // together.
    for (int k = 0; k < 8; ++k)
        bop::writeInt32Field(w, intKeys[k], i + k);
    for (int k = 0; k < 10; ++k)
        bop::writeFloatField(w, floatKeys[k], float(i) * 0.01f + float(k));
    const bool on = i % 2 == 0;
    bop::writeBoolField(w, "visible", on);
    bop::writeBoolField(w, "locked", on);
    // Unsigned multiplication wraps modulo 2^32: i = 2 gives 5308871522 - 4294967296 = 1013904226.
    // The factor is odd, so different records get different values.
    const uint32_t uid = uint32_t(i) * 2654435761u;
    bop::writeUInt32Field(w, "uid", uid);
    const uint8_t version = 3;
    bop::writeUInt8Field(w, "version", version);
    const vyrColor tint(0.9f, 0.8f, 0.7f);
    bop::writeColorField(w, "tint", tint);
    bop::writeColorField(w, "background", tint);

    writeKey(w, "camera");
    bop::writeObjectBegin(w, bop::KindCamera, "camera");
    // Reuses the first six float keys, "exposure" to "bloom", with the values 0 to 5.
    for (int k = 0; k < 6; ++k)
        bop::writeFloatField(w, floatKeys[k], float(k));
    bop::writeColorField(w, "clear", tint);
    s << '}';

    writeKey(w, "environment");
    bop::writeObjectBegin(w, bop::KindEnvironment, "environment");
    bop::writeStringField(w, "file", "env/sky.hdz");
    writeKey(w, "pins");
    s << '[';
    for (int p = 0; p < 6; ++p) {
        bop::writeObjectBegin(w, bop::KindHdriElement, "pin");
        bop::writeInt32Field(w, "id", p);
        bop::writeFloatField(w, "u", 0.1f * float(p));
        bop::writeFloatField(w, "v", 0.2f);
        bop::writeColorField(w, "colour", tint);
        s << '}';
    }
    s << ']' << '}';

    writeKey(w, "tags");
    s << '[';
    for (const char *tag : {"product", "day", "outdoor", "hero"})
        bop::writeStringValue(w, tag, std::strlen(tag));
    s << ']';

    // Built once and written into every record. The ramp runs from 0 to 1, so entry 51 is 0.2.
    static const std::vector<float> curve = [] {
        std::vector<float> c(256);
        for (size_t k = 0; k < c.size(); ++k)
            c[k] = float(k) / 255.f;
        return c;
    }();
    static const std::vector<vyrColor> palette(64, vyrColor(0.2f, 0.4f, 0.6f));
    static const std::vector<uint8_t> thumbnail(2048, 0x5A);
    writeKey(w, "curve");
    bop::writeFloatArrayValue(w, curve.data(), curve.size());
    writeKey(w, "palette");
    bop::writeColorArrayValue(w, palette.data(), palette.size());
    writeKey(w, "thumbnail");
    bop::writeByteArrayValue(w, thumbnail.data(), thumbnail.size());
    s << '}';
}

std::string makeDocument(size_t targetBytes)
{
    std::ostringstream s;
    bop::Writer w(s);
    bop::writeObjectBegin(w, bop::KindDocument, "studios");
    const int32_t version = 2;
    bop::writeInt32Field(w, "version", version);
    writeKey(w, "records");
    s << '[';
    // The size is tested before each record, so the document passes the target by less than one
    // record plus the closing brackets. A target of 0 gives an empty list.
    for (int i = 0; size_t(s.tellp()) < targetBytes; ++i)
        writeRecord(w, i);
    s << ']' << '}';
    return s.str();
}

const std::string &document()
{
    // 50 << 20 is 52,428,800 bytes. Both benchmarks call this before their loops, so building the
    // document is not timed, and they work on the same bytes.
    static const std::string doc = makeDocument(size_t(50) << 20);
    return doc;
}

void BM_BopParse(benchmark::State &state)
{
    const std::string &doc = document();
    for (auto _ : state) {
        // Parsing moves the read position, so each iteration needs a fresh buffer and stream.
        // Neither copies the document.
        MemoryBuf buffer(doc.data(), doc.size());
        std::istream in(&buffer);
        std::unique_ptr<bop::Object> root = bop::parse(in);
        if (!root) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(root.get());
        // Freeing the tree is not part of reading it.
        state.PauseTiming();
        // Without this reset the tree would be destroyed at the end of the loop body, after timing
        // has resumed.
        root.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
    state.counters["document_MB"] = double(doc.size()) / (1 << 20);
}
BENCHMARK(BM_BopParse)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State &state)
{
    const std::string &doc = document();
    // The vector zeroes its memory here, so the first touch of the destination pages stays out of
    // the timed loop.
    std::vector<char> copy(doc.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), doc.data(), doc.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
