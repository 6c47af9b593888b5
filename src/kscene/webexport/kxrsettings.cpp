/*
 * Turns the web export's settings into one XML element of attributes and back. Writing goes from
 * the fields through documentXml, with small helpers that format numbers and flags; reading goes
 * from hex text through fromHex to an XML reader, where the Attributes wrapper parses values back
 * into the fields. A read begins with setDefaults, so text that is missing or rejected leaves the
 * defaults rather than earlier values. The attribute names in documentXml and readDocumentText are
 * the contract between the two and must change together.
 */
#include "kscene/webexport/kxrsettings.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <cstring>

#include "rtapi/settings/vyrrt_settings.h"

namespace {

// Six significant digits: -180 is written as "-180" but 123.4567 as "123.457", so a value can lose
// its last digits over a write and a read.
QString number(float value) { return QString::number(double(value), 'g', 6); }
QString number(int value) { return QString::number(value); }
QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Strict: an odd length or any other character is no stored document.
QByteArray fromHex(const char *text)
{
    const size_t length = std::strlen(text);
    if (length % 2)
        return QByteArray();
    // QByteArray::fromHex skips characters that are not hex digits instead of failing, so they are
    // looked for first. A text such as "3g" gives an empty array, which the caller takes as no
    // document.
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return QByteArray();
    }
    return QByteArray::fromHex(QByteArray(text, int(length)));
}

// Reads one element's attributes by name and type. An absent or unparsable attribute is not
// reported but comes back as 0, false or empty text, so a caller that wants to keep a default must
// ask has() first. Only a reference is held, so the attribute list must outlive this object.
class Attributes {
public:
    explicit Attributes(const QXmlStreamAttributes &a) : m_a(a) {}
    bool has(const char *name) const { return m_a.hasAttribute(QLatin1String(name)); }
    QString text(const char *name) const { return m_a.value(QLatin1String(name)).toString(); }
    int integer(const char *name) const { return m_a.value(QLatin1String(name)).toInt(); }
    // Unsigned in the document, kept inside the int range.
    int uinteger(const char *name) const
    {
        // 3000000000 parses and is cut to 2147483647, where a plain cast could turn it negative.
        // Text that is no number, or needs more than 32 bits, gives 0.
        const unsigned v = m_a.value(QLatin1String(name)).toUInt();
        return v > 2147483647u ? 2147483647 : int(v);
    }
    float real(const char *name) const { return m_a.value(QLatin1String(name)).toFloat(); }
    // Only the exact text "true" counts, which is what the free function flag() writes; "1" or
    // "True" read as false.
    bool flag(const char *name) const { return m_a.value(QLatin1String(name)) == QLatin1String("true"); }
    // A value above 65535 does not wrap: toUShort fails and gives 0.
    uint16_t port(const char *name) const { return m_a.value(QLatin1String(name)).toUShort(); }

private:
    const QXmlStreamAttributes &m_a;
};

} // namespace

// Sets every field, because a read relies on it to clear what an earlier document left; a new
// field needs its default here as well. imageType and background have no attribute in the
// document, so after a read they hold the values given here.
void KXRSettings::setDefaults()
{
    name.clear();
    folder.clear();
    divName = QStringLiteral("SolvaneXR");
    imageType = QStringLiteral("jpg");
    loadingIcon.clear();
    hFrames = 18;
    vFrames = 9;
    quality = 80;
    width = viewportWidth = 800;
    height = viewportHeight = 450;
    rotationDamping = 96;
    mouseSensitivity = 100;
    zoomOut = 20;
    zoomIn = 200;
    vrType = 0;
    vrCenterType = 0;
    uAngleBegin = -180.f;
    uAngleEnd = 180.f;
    vAngleBegin = -90.f;
    vAngleEnd = 90.f;
    background[0] = background[1] = background[2] = 1.f;
    azimuth = inclination = 0.f;
    addDownScaleGUIButton = false;
    downloadOnInteraction = false;
    downScale = true;
    zoomOutEnabled = false;
    zoomInEnabled = false;
    preserveQuality = true;
    enabled = false;
    cameraSettingsChanged = false;
    showLoading = true;
    allowFullscreen = true;
    lockEnvironmentHorizontal = true;
    reverseHorizontal = false;
    reverseVertical = false;
    cameraOrientationSet = false;
    iBooksWidget = false;
    iBooksShowDialog = true;
    iBooksViewportWidth = 2048;
    iBooksViewportHeight = 1536;
    animTimeRange = 0;
    animLoop = true;
    centerNodeId = -1;
    resetUpload();
}

// Resets the upload fields alone, password included, and leaves the other settings untouched.
void KXRSettings::resetUpload()
{
    ftpEnabled = false;
    ftpHost.clear();
    ftpUsername.clear();
    ftpPassword.clear();
    ftpRemoteRoot = QStringLiteral("/");
    ftpPort = 21;
}

// The flag makes documentXml write the two angles, so assigning them directly while it is false
// would not get them stored.
void KXRSettings::setCameraOrientation(float azimuthDegrees, float inclinationDegrees)
{
    azimuth = azimuthDegrees;
    inclination = inclinationDegrees;
    cameraOrientationSet = true;
}

// Starts from the viewport size each time, so a second call does not enlarge twice. With 800 by
// 450 and zoomIn 200 the scale is 2 and the result 1600 by 900. The cast drops fractions: at
// zoomIn 125 the height 562.5 becomes 562.
void KXRSettings::applyViewportToRenderSize()
{
    width = viewportWidth;
    height = viewportHeight;
    if (zoomInEnabled && preserveQuality) {
        const float scale = float(zoomIn) / 100.f;
        width = int(float(width) * scale);
        height = int(float(height) * scale);
    }
}

// The writer escapes quotes, ampersands and angle brackets in attribute values, so names and
// folders are passed as they are.
QByteArray KXRSettings::documentXml() const
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("vr_data"));
    auto put = [&](const char *key, const QString &value) { xml.writeAttribute(QLatin1String(key), value); };
    put("vr_enabled", flag(enabled));
    put("hFrames", number(hFrames));
    put("vFrames", number(vFrames));
    put("quality", number(quality));
    put("name", name);
    put("folder", folder);
    put("width", number(width));
    put("height", number(height));
    put("uAngleBegin", number(uAngleBegin));
    put("uAngleEnd", number(uAngleEnd));
    put("vAngleBegin", number(vAngleBegin));
    put("vAngleEnd", number(vAngleEnd));
    put("addDownScaleGUIButton", flag(addDownScaleGUIButton));
    put("downloadOnInteraction", flag(downloadOnInteraction));
    put("downScale", flag(downScale));
    put("viewport_width", number(viewportWidth));
    put("viewport_height", number(viewportHeight));
    put("name_of_div", divName);
    put("rotationDamping", number(rotationDamping));
    put("mouseSensitivity", number(mouseSensitivity));
    put("zoomOutEnabled", flag(zoomOutEnabled));
    put("zoomInEnabled", flag(zoomInEnabled));
    put("zoomOut", number(zoomOut));
    put("zoomIn", number(zoomIn));
    put("preserveQuality", flag(preserveQuality));
    put("vrType", number(vrType));
    put("vrCenterType", number(vrCenterType));
    put("centerNodeId", number(centerNodeId));
    put("cameraSettingsChanged", flag(cameraSettingsChanged));
    put("showLoading", flag(showLoading));
    put("loadingIcon", loadingIcon);
    put("allowFullscreen", flag(allowFullscreen));
    put("lockEnvironmentHorizontal", flag(lockEnvironmentHorizontal));
    put("reverseHorizontal", flag(reverseHorizontal));
    put("reverseVertical", flag(reverseVertical));
    // Written as a pair or not at all. The reader takes the presence of both as the sign that an
    // orientation was set, so writing the default zeros would turn "not set" into a real
    // orientation of 0, 0.
    if (cameraOrientationSet) {
        put("azimuth", number(azimuth));
        put("inclination", number(inclination));
    }
    put("ftpEnabled", flag(ftpEnabled));
    put("ftpHost", ftpHost);
    put("ftpPort", QString::number(ftpPort));
    put("ftpRemoteRoot", ftpRemoteRoot);
    put("ftpUsername", ftpUsername);
    // The password is never stored in clear.
    put("ftpPassword", QString());
    put("iBooksWidget", flag(iBooksWidget));
    put("iBooksShowDialog", flag(iBooksShowDialog));
    put("iBooksViewportWidth", number(iBooksViewportWidth));
    put("iBooksViewportHeight", number(iBooksViewportHeight));
    put("animTimeRange", number(animTimeRange));
    put("animLoop", flag(animLoop));
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

// Parsing finishes before the call returns, so the text that word 0 points to need not live any
// longer than that.
void KXRSettings::readDocument(const vyrRT_settings &record, unsigned version)
{
    readDocumentText(vyrRT_settings_words::get<const char *>(record, 0), version);
}

void KXRSettings::readDocumentText(const char *text, unsigned version)
{
    setDefaults();
    if (!text || !*text)
        return;
    const QByteArray document = fromHex(text);
    if (document.isEmpty())
        return;
    QXmlStreamReader xml(document);
    // Tokens other than the vr_data start tag are skipped. Malformed XML ends the loop without a
    // report: an error before the tag leaves the defaults, one after it keeps what was already
    // read.
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("vr_data"))
            continue;
        // Needs a named variable, since attributes() returns by value and Attributes keeps a
        // reference.
        const QXmlStreamAttributes attributes = xml.attributes();
        const Attributes a(attributes);
        // From here to cameraSettingsChanged there is no has() test, so an absent attribute
        // replaces the default with 0, false or empty text.
        enabled = a.flag("vr_enabled");
        hFrames = a.integer("hFrames");
        vFrames = a.integer("vFrames");
        quality = a.integer("quality");
        name = a.text("name");
        folder = a.text("folder");
        width = a.integer("width");
        height = a.integer("height");
        uAngleBegin = a.real("uAngleBegin");
        uAngleEnd = a.real("uAngleEnd");
        vAngleBegin = a.real("vAngleBegin");
        vAngleEnd = a.real("vAngleEnd");
        addDownScaleGUIButton = a.flag("addDownScaleGUIButton");
        downloadOnInteraction = a.flag("downloadOnInteraction");
        downScale = a.flag("downScale");
        viewportWidth = a.integer("viewport_width");
        viewportHeight = a.integer("viewport_height");
        // Must follow the reads above, which it overrides. At version 5 a width of 1024 and height
        // of 576 also become the viewport; version 0 and versions from 8 on keep the viewport
        // attributes.
        if (version >= 1 && version <= 7) {
            viewportWidth = width;
            viewportHeight = height;
        }
        divName = a.text("name_of_div");
        rotationDamping = a.integer("rotationDamping");
        mouseSensitivity = a.integer("mouseSensitivity");
        zoomOutEnabled = a.flag("zoomOutEnabled");
        zoomOut = a.integer("zoomOut");
        zoomInEnabled = a.flag("zoomInEnabled");
        zoomIn = a.integer("zoomIn");
        preserveQuality = a.flag("preserveQuality");
        vrType = a.integer("vrType");
        vrCenterType = a.integer("vrCenterType");
        centerNodeId = a.integer("centerNodeId");
        cameraSettingsChanged = a.flag("cameraSettingsChanged");
        // From here on an absent attribute, or group of attributes, keeps its default: showLoading
        // stays true instead of turning false.
        if (a.has("showLoading"))
            showLoading = a.flag("showLoading");
        if (a.has("loadingIcon"))
            loadingIcon = a.text("loadingIcon");
        if (a.has("allowFullscreen"))
            allowFullscreen = a.flag("allowFullscreen");
        if (a.has("lockEnvironmentHorizontal"))
            lockEnvironmentHorizontal = a.flag("lockEnvironmentHorizontal");
        if (a.has("reverseHorizontal"))
            reverseHorizontal = a.flag("reverseHorizontal");
        if (a.has("reverseVertical"))
            reverseVertical = a.flag("reverseVertical");
        if (a.has("inclination") && a.has("azimuth"))
            setCameraOrientation(a.real("azimuth"), a.real("inclination"));
        // ftpHost stands for the whole upload group. Without it port 21 and root "/" remain; with
        // it all six fields are replaced, and the password of a document made by documentXml comes
        // back empty.
        if (a.has("ftpHost")) {
            ftpEnabled = a.flag("ftpEnabled");
            ftpHost = a.text("ftpHost");
            ftpPort = a.port("ftpPort");
            ftpRemoteRoot = a.text("ftpRemoteRoot");
            ftpUsername = a.text("ftpUsername");
            ftpPassword = a.text("ftpPassword");
        }
        if (a.has("iBooksWidget")) {
            iBooksWidget = a.flag("iBooksWidget");
            iBooksShowDialog = a.flag("iBooksShowDialog");
            iBooksViewportWidth = a.uinteger("iBooksViewportWidth");
            iBooksViewportHeight = a.uinteger("iBooksViewportHeight");
        }
        // animTimeRange decides for animLoop too, so a document without it leaves animLoop true.
        if (a.has("animTimeRange")) {
            animTimeRange = a.integer("animTimeRange");
            animLoop = a.flag("animLoop");
        }
    }
}
