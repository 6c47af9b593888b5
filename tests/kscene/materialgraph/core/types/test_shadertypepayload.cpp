// The shader-type drag payload read back: what the writer makes decodes to
// the name, and every malformed byte string is refused with the name
// cleared.
#include <gtest/gtest.h>

#include <functional>

#include <QtCore/QDataStream>

#include "kscene/materialgraph/core/types/shadertypepayload.h"

using namespace vyrMaterialGraph;

namespace {

// Checks the shader type payload in both directions: encoded names must decode unchanged, and
// damaged bytes must be refused with the output name cleared. This helper builds byte strings
// through QDataStream, for cases the encoder is not asked to write.
QByteArray streamed(const std::function<void(QDataStream &)> &write)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    write(out);
    return bytes;
}

TEST(ShaderTypePayload, TheWrittenNameReadsBack)
{
    // The snowman lies outside Latin-1, so an 8-bit encoding on either side would lose it.
    for (const QString &name : {QStringLiteral("vyr_diffuse"), QStringLiteral("Ä_non_ascii_☃")}) {
        QString read;
        ASSERT_TRUE(decodeShaderTypePayload(encodeShaderTypePayload(name), read)) << name.toStdString();
        EXPECT_EQ(read, name);
    }
}

TEST(ShaderTypePayload, MalformedBytesAreRefused)
{
    // Nine characters make 22 bytes: a four-byte length of 18, then UTF-16 text. Cutting two
    // leaves 16 bytes of text against the announced 18.
    const QByteArray good = encodeShaderTypePayload(QStringLiteral("vyr_noise"));
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"two bytes", QByteArray("\0\0", 2)},
        {"length only", good.left(4)},
        {"cut inside the text", good.left(good.size() - 2)},
        {"odd byte count", good.left(good.size() - 1)},
        {"trailing byte", good + QByteArray(1, 'x')},
        {"a second string", good + good},
        {"null string", streamed([](QDataStream &o) { o << QString(); })},
        {"empty string", streamed([](QDataStream &o) { o << QString(QLatin1String("")); })},
        {"length beyond the data", QByteArray("\x7f\xff\xff\xfe\0a", 6)},
        {"odd length field", QByteArray("\0\0\0\x03\0a\0", 7)},
    };
    for (const auto &c : cases) {
        // Starts filled, so a decoder that fails without clearing the name is caught.
        QString read = QStringLiteral("left over");
        EXPECT_FALSE(decodeShaderTypePayload(c.bytes, read)) << c.what;
        EXPECT_TRUE(read.isEmpty()) << c.what;
    }
}

} // namespace
