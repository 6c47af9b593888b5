/*
 * Decodes an environment file into a colour or RGBE image, a colour adjustment and a list of pins,
 * and turns these into brushes and a tree of groups. Loading runs from read through readBytes,
 * which checks the header, decodes the image blocks, parses the XML and then fetches the pin
 * images the XML announced. Each step leaves its results in members that the next one uses, and a
 * shared byte position walks through the data. When images are present, explode has to run before
 * toBackgroundBrush and toRootGroup, because these find images only through the file paths it
 * stores.
 */
#include "kscene/hdri/files/hdzfile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vyr {
namespace hdri {

namespace {

// Pixel data starts right after these bytes, so this is also the first position readBytes decodes
// from.
constexpr size_t kHeaderSize = 64;
// A whole file is read into memory: larger ones are refused.
constexpr uint64_t kMaxFileBytes = uint64_t(1) << 31;

// Puts the number together from its lowest byte up, so neither the byte order nor the alignment
// rules of the machine matter. The bytes 0, 2, 0, 0 give 512.
int32_t int32At(const uint8_t *p)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return int32_t(v);
}

// Takes the size from the end position and compares it with the limit before the buffer grows. An
// empty file succeeds with an empty buffer and is turned down later by the header check.
bool readFile(const std::string &path, std::vector<uint8_t> &out, uint64_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    // tellg gives -1 on failure, which the test for a negative size catches before the cast to
    // unsigned.
    const std::streamoff size = in.tellg();
    if (size < 0 || uint64_t(size) > limit)
        return false;
    in.seekg(0);
    out.resize(size_t(size));
    return size == 0 || bool(in.read(reinterpret_cast<char *>(out.data()), size));
}

} // namespace

// The three components share one exponent, biased by 128, with 8 more taken off because the
// mantissas are whole bytes. With e = 129 the factor is 2^-7, so a component of 128 becomes 1.0.
// An exponent of 0 means black whatever the mantissas hold.
vyrColor rgbeToRgb(const rgbe &p)
{
    if (p.e == 0)
        return vyrColor(0.f);
    const float f = std::ldexp(1.f, int(p.e) - (128 + 8));
    return vyrColor(p.r * f, p.g * f, p.b * f);
}

// Returns false so that a caller can store the reason and leave in one statement.
bool HdzFile::fail(const std::string &text)
{
    m_error = text;
    return false;
}

// Members other than the error text change only once their checks have passed, so a refused header
// leaves the earlier size and mode in place. The length test comes first because the fixed offsets
// below rely on it.
bool HdzFile::parseHeader(const uint8_t *h, size_t size)
{
    if (size < kHeaderSize)
        return fail("hdz header truncated");
    if (std::memcmp(h, "hdzvyr", 6) != 0 || h[6] != 0 || h[7] != 2)
        return fail("not an hdz file");
    const int32_t w = int32At(h + 16), hgt = int32At(h + 20);
    // The product is taken in 64 bits. Both sides may be legal while the area is not: 32768 by
    // 4096 is exactly 2^27 pixels and passes, 32768 by 4097 does not.
    if (w <= 0 || hgt <= 0 || w > kMaxSide || hgt > kMaxSide || uint64_t(w) * uint64_t(hgt) > kMaxPixels)
        return fail("hdz image size out of range");
    // Byte 24 tells whether there is an XML part, and for value 1 byte 25 gives its mode. The mode
    // later decides how readBytes finds the end of the XML and whether pin images follow it.
    switch (h[24]) {
    case 0: m_hasXml = true; m_xmlMode = 0; break;
    case 1:
        if (h[25] > 3)
            return fail("hdz XML mode out of range");
        m_hasXml = true;
        m_xmlMode = h[25];
        break;
    case 0x33: m_hasXml = false; m_xmlMode = -1; break;
    default: return fail("hdz storage mode unknown");
    }
    m_width = w;
    m_height = hgt;
    return true;
}

// Reads just the first 64 bytes, which is enough for the size and the storage mode, without
// loading or decoding pixels.
bool HdzFile::readHeader(const std::string &path)
{
    std::vector<uint8_t> bytes;
    std::ifstream in(path, std::ios::binary);
    uint8_t header[kHeaderSize];
    if (!in || !in.read(reinterpret_cast<char *>(header), kHeaderSize))
        return fail("hdz header truncated");
    return parseHeader(header, kHeaderSize);
}

// When the file cannot be loaded, only the error text changes. Earlier results are dropped once
// readBytes starts.
bool HdzFile::read(const std::string &path)
{
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes, kMaxFileBytes))
        return fail("cannot read '" + path + "'");
    return readBytes(bytes.data(), bytes.size());
}

// The caller must pass a pos no greater than size, since the remaining bytes are computed as an
// unsigned difference. On failure pos may already have moved and rows may already be written. A
// null error pointer means that the caller does not want the reason.
bool HdzFile::readRgbe(const uint8_t *data, size_t size, size_t &pos, RgbeImage &image, std::string *error)
{
    const auto bad = [&](const char *text) {
        if (error)
            *error = text;
        return false;
    };
    const size_t w = size_t(image.width()), h = size_t(image.height());
    // A row marker has 15 bits for the width, so 32768 cannot be written in it, and rows under 8
    // pixels are stored flat as well.
    if (w < 8 || w > 32767) {
        const uint64_t need = uint64_t(w) * uint64_t(h) * 4;
        // Comparing with the bytes that are left, rather than adding to pos, keeps the test free
        // of overflow.
        if (need > size - pos)
            return bad("hdz image block truncated");
        std::memcpy(image.data(), data + pos, size_t(need));
        pos += size_t(need);
        return true;
    }
    // Holds one row with its components apart: w bytes of r, then w of g, w of b and w of e.
    std::vector<uint8_t> plane(w * 4);
    for (size_t y = 0; y < h; ++y) {
        if (size - pos < 4)
            return bad("hdz scanline truncated");
        const uint8_t *m = data + pos;
        // The third byte is the high part of the width, so below 128 it fits the 15-bit limit. A
        // row of 1024 pixels starts with 2, 2, 4, 0.
        const bool marker = m[0] == 2 && m[1] == 2 && m[2] < 128;
        if (!marker) {
            // Files of flat pixels at a run-length width; a row without its
            // marker after run-length rows is malformed.
            if (y != 0)
                return bad("hdz scanline marker missing");
            const uint64_t need = uint64_t(w) * uint64_t(h) * 4;
            if (need > size - pos)
                return bad("hdz image block truncated");
            std::memcpy(image.data(), data + pos, size_t(need));
            pos += size_t(need);
            return true;
        }
        if (((size_t(m[2]) << 8) | m[3]) != w)
            return bad("hdz scanline width differs from the image");
        pos += 4;
        // A plane may end early, and without this the pixels it leaves out would show values of
        // the row before.
        std::fill(plane.begin(), plane.end(), uint8_t(0));
        // When a plane ends early, pos stays on the count byte that was not accepted, and the next
        // component starts reading there.
        for (size_t c = 0; c < 4; ++c) {
            size_t x = 0;
            // A zero count, a run beyond the row or the end of the data
            // ends the plane early, as stored files expect.
            while (x < w && pos < size) {
                size_t count = data[pos];
                // Counts above 128 repeat one byte: 131 followed by 7 writes three sevens. Counts
                // from 1 to 128 are followed by that many bytes to copy.
                if (count > 128) {
                    count -= 128;
                    // A run needs two bytes, its count and its value, so both must be there before
                    // either is used.
                    if (count > w - x || size - pos < 2)
                        break;
                    std::memset(&plane[c * w + x], data[pos + 1], count);
                    pos += 2;
                } else {
                    // The loop condition keeps pos below size, so taking off one more for the
                    // count byte cannot wrap around.
                    if (count == 0 || count > w - x || count > size - pos - 1)
                        break;
                    std::memcpy(&plane[c * w + x], data + pos + 1, count);
                    pos += 1 + count;
                }
                x += count;
            }
        }
        // The planes are woven back into pixels only after all four are done, so a row is complete
        // when it reaches the image.
        rgbe *row = image.row(int32_t(y));
        for (size_t x = 0; x < w; ++x)
            row[x] = rgbe{plane[x], plane[w + x], plane[2 * w + x], plane[3 * w + x]};
    }
    return true;
}

// Starts from a fresh object, so nothing of an earlier file survives. The order is fixed: the
// colour test must precede the XML, whose adjustment may be applied to that colour, and the XML
// must precede the pin images, whose sizes and order it gives. An empty buffer fails on its size
// before the data is touched.
bool HdzFile::readBytes(const uint8_t *data, size_t size)
{
    *this = HdzFile();
    if (!parseHeader(data, size))
        return false;
    size_t pos = kHeaderSize;
    // Before allocating: even run-length blocks take 4 bytes per row and
    // flat ones 4 per pixel.
    const bool flat = m_width < 8 || m_width > 32767;
    // For 1024 by 512 pixels this asks for at least 512 * 4 = 2048 bytes. It is only a lower
    // bound, and readRgbe still checks each row.
    const uint64_t least = flat ? uint64_t(m_width) * uint64_t(m_height) * 4 : uint64_t(m_height) * 4;
    if (least > size - pos)
        return fail("hdz image block truncated");
    RgbeImagePtr image = RgbeImage::create(m_width, m_height);
    // Files with XML carry two blocks of the same size, decoded into the same image, so the second
    // one stays. The first still has to be decoded, because a run-length block does not tell its
    // length.
    const int blocks = m_hasXml ? 2 : 1;
    for (int i = 0; i < blocks; ++i)
        if (!readRgbe(data, size, pos, *image, &m_error))
            return false;
    // There is at least one pixel, since the header check refuses sizes of zero.
    const rgbe first = *image->data();
    const size_t count = size_t(m_width) * size_t(m_height);
    m_singleColor = true;
    for (size_t i = 0; i < count && m_singleColor; ++i) {
        const rgbe &p = image->data()[i];
        m_singleColor = p.r == first.r && p.g == first.g && p.b == first.b && p.e == first.e;
    }
    // A uniform image is reduced to its colour and m_image stays null, which is how later methods
    // tell the two cases apart.
    if (m_singleColor)
        m_color = rgbeToRgb(first);
    else
        m_image = image;
    if (!m_hasXml)
        return true;
    // In modes 0 and 1 the XML runs to the end of the data, with no length in front and no pin
    // images behind.
    if (m_xmlMode <= 1) {
        m_xml.assign(reinterpret_cast<const char *>(data + pos), size - pos);
        return parseXml(m_xml);
    }
    if (size - pos < 4)
        return fail("hdz XML length missing");
    // The cast back to unsigned keeps a length with its top bit set large instead of negative, so
    // the test below can refuse it.
    const uint32_t length = uint32_t(int32At(data + pos));
    pos += 4;
    if (length > size - pos)
        return fail("hdz XML part truncated");
    m_xml.assign(reinterpret_cast<const char *>(data + pos), length);
    pos += length;
    // Leaves pos at the first pin image. The blocks follow in the order in which the pins were
    // added.
    if (!parseXml(m_xml))
        return false;
    // Image pins: a block that is missing or malformed makes a white pin.
    for (HdzPin &p : m_pins) {
        if (p.type != 3 || p.imageWidth <= 0 || p.imageHeight <= 0)
            continue;
        // Checks the announced size before memory is taken for it. The last test is the same lower
        // bound of 4 bytes per row as for the background.
        const bool fits = p.imageWidth <= kMaxSide && p.imageHeight <= kMaxSide &&
                          uint64_t(p.imageWidth) * uint64_t(p.imageHeight) <= kMaxPixels &&
                          uint64_t(p.imageHeight) * 4 <= size - pos;
        RgbeImagePtr image = fits ? RgbeImage::create(p.imageWidth, p.imageHeight) : nullptr;
        // No error text is passed because a bad pin image does not fail the load.
        if (image && readRgbe(data, size, pos, *image, nullptr)) {
            p.image = image;
        } else {
            p.type = 0;
            p.color = vyrColor(1, 1, 1);
        }
    }
    return true;
}

} // namespace hdri
} // namespace vyr

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QXmlStreamReader>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/element.h"

namespace vyr {
namespace hdri {

namespace {

// Consumes the element up to its end tag; text that is no number counts as 0.
float number(QXmlStreamReader &xml) { return xml.readElementText().toFloat(); }

// Two attributes by name, else the first two by position (x, y on an 800
// by 400 canvas); missing values count as 0.
void position(QXmlStreamReader &xml, float &theta, float &phi, bool source)
{
    // The attributes are fetched first because skipping the element moves the reader past them.
    const QXmlStreamAttributes a = xml.attributes();
    if (a.hasAttribute("theta") && a.hasAttribute("phi")) {
        theta = a.value("theta").toFloat();
        phi = a.value("phi").toFloat();
    } else {
        const float x = a.size() > 0 ? a[0].value().toFloat() : 0.f;
        const float y = a.size() > 1 ? a[1].value().toFloat() : 0.f;
        // x = 400 gives theta 0. y = 100 gives phi 45 for a pin and -45 for a source, whose
        // vertical axis runs the other way.
        theta = x / 800.f * 360.f - 180.f;
        phi = source ? y / 400.f * 180.f - 90.f : 90.f - y / 400.f * 180.f;
    }
    xml.skipCurrentElement();
}

// Takes the first three attributes by position, whatever their names, and leaves missing ones at
// 0. With a scale of 1/255 the value 255 becomes 1.
vyrColor colorAttributes(QXmlStreamReader &xml, float scale)
{
    const QXmlStreamAttributes a = xml.attributes();
    float c[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < a.size(); ++i)
        c[i] = a[i].value().toFloat() * scale;
    xml.skipCurrentElement();
    return vyrColor(c[0], c[1], c[2]);
}

// Shape 0 maps to 16 to 20 and shape 1 to 32 to 37, with the first number of each range standing
// in for unknown types. Shape 1 with type 3 gives 35, with type 9 it gives 32.
int falloffFromHdz(int shape, int n)
{
    if (shape == 0)
        return n >= 1 && n <= 4 ? 16 + n : 16;
    if (shape == 1)
        return n >= 1 && n <= 5 ? 32 + n : 32;
    return 16;
}

} // namespace

// Keeps the ids in m_pins unique. Two pins without an id both come in as 0: the first keeps it,
// the second gets 0 * 1664525 + 1013904223 = 1013904223.
void HdzFile::addPin(HdzPin pin)
{
    const uint32_t old = pin.id;
    // The generator runs through every 32-bit value, so a free id is found.
    while (m_ids.count(pin.id))
        pin.id = pin.id * 1664525u + 1013904223u;
    m_ids.insert(pin.id);
    // Pins already stored refer to a group by its old id, so they have to follow when the group
    // gets a new one.
    if (pin.type == 4 && pin.id != old)
        for (HdzPin &p : m_pins)
            if (p.groupId == old)
                p.groupId = pin.id;
    m_pins.push_back(std::move(pin));
}

// Walks the text once and handles attributes and pins elements wherever they occur, stepping
// through the rest. Each inner loop must consume the elements it meets, or the reader would lose
// its depth. Pins found before an error stay in m_pins.
bool HdzFile::parseXml(const std::string &text)
{
    // The bytes are not copied, so the text has to outlive the reader. The size is capped because
    // it is passed as an int.
    QXmlStreamReader xml(QByteArray::fromRawData(text.data(), int(std::min<size_t>(text.size(), INT32_MAX))));
    bool ok = true;
    // Groups are accepted only in modes 2 and 3; the lower modes also override some pin values
    // further down.
    const bool current = m_xmlMode >= 2;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("attributes")) {
            while (xml.readNextStartElement()) {
                const auto n = xml.name();
                // Hue is stored as a fraction of the circle: 180 becomes 0.5.
                if (n == QLatin1String("hue"))
                    m_modifier.hue = number(xml) / 360.f;
                else if (n == QLatin1String("saturation"))
                    m_modifier.saturation = number(xml);
                else if (n == QLatin1String("brightness"))
                    m_modifier.gain = number(xml);
                else if (n == QLatin1String("contrast"))
                    m_modifier.setContrast(number(xml));
                else if (n == QLatin1String("colorizeColor"))
                    m_modifier.colorize = colorAttributes(xml, 1.f);
                else if (n == QLatin1String("blur"))
                    m_blur = number(xml);
                else if (n == QLatin1String("tiltTheta"))
                    m_tiltTheta = number(xml);
                else if (n == QLatin1String("tiltPhi"))
                    m_tiltPhi = number(xml);
                else
                    xml.skipCurrentElement();
            }
            // The adjustment goes straight into a single colour and is then reset, so that
            // toBackgroundBrush does not apply it a second time.
            if (m_singleColor) {
                m_color = m_modifier.apply(m_color);
                m_modifier = ColorModifier();
            }
        } else if (xml.name() == QLatin1String("pins")) {
            while (xml.readNextStartElement()) {
                const bool isPin = xml.name() == QLatin1String("pin");
                if (current && xml.name() == QLatin1String("group")) {
                    HdzPin g;
                    g.type = 4;
                    while (xml.readNextStartElement()) {
                        const auto n = xml.name();
                        if (n == QLatin1String("id"))
                            g.id = xml.readElementText().toUInt();
                        else if (n == QLatin1String("name"))
                            g.name = xml.readElementText().toStdString();
                        else if (n == QLatin1String("zlevel"))
                            g.zlevel = number(xml);
                        else if (n == QLatin1String("enabled"))
                            g.enabled = xml.readElementText().toInt() != 0;
                        else
                            xml.skipCurrentElement();
                    }
                    addPin(std::move(g));
                    continue;
                }
                // In modes 0 and 1 a foreign element makes the result false, but reading goes on
                // and later pins are still collected. Modes 2 and 3 skip it.
                if (!isPin) {
                    if (!current)
                        ok = false;
                    xml.skipCurrentElement();
                    continue;
                }
                // Elements that are absent leave the defaults of HdzPin, such as a radius of 45.
                HdzPin p;
                // Kept aside because its meaning depends on the shape, which may come later in the
                // element.
                int falloffType = 0;
                while (xml.readNextStartElement()) {
                    const auto n = xml.name();
                    if (n == QLatin1String("pos"))
                        position(xml, p.theta, p.phi, false);
                    else if (n == QLatin1String("source"))
                        position(xml, p.sourceTheta, p.sourcePhi, true);
                    else if (n == QLatin1String("group"))
                        p.groupId = xml.readElementText().toUInt();
                    else if (n == QLatin1String("id"))
                        p.id = xml.readElementText().toUInt();
                    else if (n == QLatin1String("zlevel"))
                        p.zlevel = number(xml);
                    else if (n == QLatin1String("radius"))
                        p.radius = number(xml);
                    else if (n == QLatin1String("width"))
                        p.width = number(xml);
                    else if (n == QLatin1String("height"))
                        p.height = number(xml);
                    else if (n == QLatin1String("angle"))
                        p.angle = number(xml);
                    else if (n == QLatin1String("shape"))
                        p.shape = xml.readElementText().toInt();
                    else if (n == QLatin1String("intensity"))
                        p.intensity = number(xml);
                    else if (n == QLatin1String("falloff"))
                        p.falloff = number(xml);
                    else if (n == QLatin1String("falloffType"))
                        falloffType = xml.readElementText().toInt();
                    else if (n == QLatin1String("blend")) {
                        // Values outside 1 to 3 become 0, which bounds what toRootGroup casts to
                        // BlendMode.
                        const int b = xml.readElementText().toInt();
                        p.blend = b >= 1 && b <= 3 ? b : 0;
                    } else if (n == QLatin1String("enabled"))
                        p.enabled = xml.readElementText().toInt() != 0;
                    else if (n == QLatin1String("half"))
                        p.half = xml.readElementText().toInt() != 0;
                    else if (n == QLatin1String("color"))
                        p.color = colorAttributes(xml, 1.f / 255.f);
                    else if (n == QLatin1String("name"))
                        p.name = xml.readElementText().toStdString();
                    else if (n == QLatin1String("type")) {
                        const int t = xml.readElementText().toInt();
                        p.type = t == 1 || t == 3 || t == 4 ? t : 0;
                    } else if (n == QLatin1String("image")) {
                        // Only the size is known here. The pixels lie behind the XML, and
                        // readBytes fetches them; a missing size reads as 0 and means no block.
                        const QXmlStreamAttributes a = xml.attributes();
                        p.imageWidth = a.value("width").toInt();
                        p.imageHeight = a.value("height").toInt();
                        xml.skipCurrentElement();
                    } else
                        xml.skipCurrentElement();
                }
                p.falloffKind = falloffFromHdz(p.shape, falloffType);
                // Modes 0 and 1 use fixed settings for pins of type 1 and know one falloff kind
                // per shape, so values read above are replaced.
                if (!current) {
                    if (p.type == 1) {
                        p.intensity = 1;
                        p.falloff = 0.5f;
                        p.blend = 2;
                    }
                    p.falloffKind = p.shape != 0 ? 32 : 16;
                }
                addPin(std::move(p));
            }
        }
    }
    // A syntax error also ends the main loop, so it has to be told apart from a regular end here.
    if (xml.hasError())
        return fail("hdz XML part malformed: " + xml.errorString().toStdString());
    return ok ? true : fail("hdz pins hold an element that is no pin");
}

bool HdzFile::needsPainting() const
{
    if (!m_singleColor && m_image)
        return true;
    return std::any_of(m_pins.begin(), m_pins.end(), [](const HdzPin &p) { return p.type == 3 && p.image; });
}

// The steps depend on their order: separators go first, then double dots, then the length, and the
// test for an empty name comes last. "a/../b" turns into "a_.._b" and then "a___b".
std::string HdzFile::safeFileName(const std::string &name)
{
    std::string out;
    for (unsigned char c : name)
        out += (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') ? '_' : char(c);
    // Each replacement shortens the text by one byte, so the loop ends.
    while (out.find("..") != std::string::npos)
        out.replace(out.find(".."), 2, "_");
    if (out.size() > 100)
        out.resize(100);
    if (out.empty() || out == ".")
        out = "pin";
    return out;
}

// Tries "name.hdz", then "name (1).hdz" and so on up to 99999. It only looks for existing files
// and reserves nothing, so a path must be written before the next one is asked for.
std::string HdzFile::uniqueHdzPath(const std::string &name, const std::string &folder)
{
    const QString dir = QDir(QString::fromStdString(folder)).absolutePath();
    const QString base = QString::fromStdString(safeFileName(name));
    QString path = QStringLiteral("%1/%2.hdz").arg(dir, base);
    for (int n = 1; QFileInfo::exists(path) && n < 100000; ++n)
        path = QStringLiteral("%1/%2 (%3).hdz").arg(dir, base).arg(n);
    return path.toStdString();
}

namespace {

bool saveRgbe(const std::string &path, const RgbeImage &image)
{
    RgbeFile file(path);
    const bool ok = file.isOpen() && file.writeHdzHeader(image.width(), image.height()) &&
                    file.writePixels(image.data());
    // close comes first in the expression so that it runs even after a failed write, and its own
    // failure counts too.
    return file.close() && ok;
}

} // namespace

// Stores the path of each image it writes, for the brushes built later. One failed file does not
// stop the others, since saveRgbe stands before ok and is called regardless.
bool HdzFile::explode(const std::string &baseName, const std::string &folder)
{
    if (!QFileInfo(QString::fromStdString(folder)).isDir())
        return fail("folder '" + folder + "' does not exist");
    bool ok = true;
    if (!m_singleColor && m_image) {
        m_backgroundPath = uniqueHdzPath(baseName, folder);
        ok = saveRgbe(m_backgroundPath, *m_image) && ok;
    }
    for (HdzPin &p : m_pins) {
        if (p.type != 3 || !p.image)
            continue;
        // Base name "sky" and pin name "lamp" give "sky lamp.hdz". Equal pin names get different
        // files because each is written before the next path is chosen.
        p.imagePath = uniqueHdzPath(baseName + " " + p.name, folder);
        ok = saveRgbe(p.imagePath, *p.image) && ok;
    }
    return ok ? true : fail("hdz images could not all be written");
}

// The image brush is used only when explode has set a background path; otherwise the brush takes
// m_color.
BrushPtr HdzFile::toBackgroundBrush() const
{
    BrushPtr brush;
    if (m_singleColor || m_backgroundPath.empty())
        brush = BrushColor::create(m_color.r, m_color.g, m_color.b);
    else
        brush = BrushImage::create(m_backgroundPath);
    brush->setColorModifier(m_modifier);
    brush->setBlur(m_blur);
    brush->setTilt(m_tiltTheta, m_tiltPhi);
    return brush;
}

// Works in two passes, first creating the elements and then linking them, because a pin may name a
// group that comes later in the list.
GroupPtr HdzFile::toRootGroup() const
{
    struct Entry {
        DrawElementPtr element;
        uint32_t id, groupId;
    };
    std::vector<Entry> entries;
    for (const HdzPin &r : m_pins) {
        DrawElementPtr element;
        if (r.type == 4) {
            GroupPtr g = Group::create();
            g->setName(r.name);
            g->setEnabled(r.enabled);
            element = g;
        } else {
            BrushPtr brush;
            // An image pin without a stored path falls through to the plain colour brush.
            if (r.type == 3 && !r.imagePath.empty())
                brush = BrushImage::create(r.imagePath);
            else if (r.type == 1)
                brush = BrushCopy::createAt(r.sourceTheta, r.sourcePhi);
            else
                brush = BrushColor::create(r.color.r, r.color.g, r.color.b);
            brush->setColorModifier(ColorModifier(ColorModifier::Gain{r.intensity}));
            brush->setBlendMode(BlendMode(r.blend));
            PinPtr pin = Pin::create(brush, r.shape == 0 ? PinShape::Circle : PinShape::Rectangle);
            pin->setPosition(r.theta, r.phi);
            pin->setRadius(r.radius);
            pin->setSize(r.width, r.height);
            pin->setFalloff(r.falloff);
            pin->setFalloffType(normalizeFalloff(r.falloffKind));
            pin->setRotation(r.angle);
            pin->setEnabled(r.enabled);
            pin->setHalf(r.half);
            pin->setName(r.name);
            element = pin;
        }
        // Inserting at the front reverses the order: pins read as A, B, C are appended as C, B, A.
        entries.insert(entries.begin(), Entry{element, r.id, r.groupId});
    }
    GroupPtr root = Group::create();
    for (const Entry &e : entries) {
        GroupPtr parent;
        // Id 0 means no group. An id without a matching group also leaves the parent null, which
        // puts the element under the root.
        if (e.groupId != 0)
            for (const Entry &g : entries)
                if (g.id == e.groupId && g.element->kind() == 0 && g.element != e.element) {
                    // The cast checks nothing itself and relies on the kind() test in the
                    // condition, which also keeps an element from becoming its own parent.
                    parent = std::static_pointer_cast<Group>(g.element);
                    break;
                }
        (parent ? parent : root)->append(e.element);
    }
    return root;
}

} // namespace hdri
} // namespace vyr
