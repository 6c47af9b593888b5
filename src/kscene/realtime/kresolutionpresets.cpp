/*
 * Loads the user's presets from the settings, turns them into menu actions, and saves them after
 * editing. They are stored as one byte array that the writer fills through QDataStream and the
 * reader takes apart partly by hand, so the two must agree on field order and stream version. The
 * list in memory and the stored one are separate: setCustomPresets() changes only the first, until
 * saveCustomPresets() is called.
 */
#include "kscene/realtime/kresolutionpresets.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDataStream>
#include <QtCore/QVariant>
#include <QtWidgets/QAction>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>

#include "kscene/realtime/kcustomresolutiondialog.h"
#include "vyrcore/ksettings.h"

namespace {

constexpr int kStreamVersion = 17;
constexpr qint32 kMaximumSize = 65535;

// Separators pass whatever their size, as they carry none that matters.
bool validSize(const ResolutionPreset &p)
{
    if (p.isSeparator)
        return true;
    return p.width >= 1 && p.width <= kMaximumSize && p.height >= 1 && p.height <= kMaximumSize;
}

} // namespace

KResolutionPresets::KResolutionPresets() : QObject(nullptr)
{
    const QVariant stored = KSettings(QStringLiteral("misc")).value(QStringLiteral("custompresets"), QByteArray());
    m_custom = readCustomPresets(stored.toByteArray());
}

std::vector<ResolutionPreset> KResolutionPresets::readCustomPresets(const QByteArray &data)
{
    std::vector<ResolutionPreset> out;
    QDataStream in(data);
    in.setVersion(kStreamVersion);
    while (!in.atEnd()) {
        // The name's byte count is checked against the data left before
        // anything is allocated for it.
        quint32 bytes = 0;
        in >> bytes;
        if (in.status() != QDataStream::Ok)
            break;
        ResolutionPreset preset;
        // QDataStream writes this length for a null string. No characters follow it, so the name
        // keeps its default.
        if (bytes != 0xFFFFFFFFu) {
            const qint64 left = data.size() - in.device()->pos();
            // Names are stored as two-byte UTF-16 units, so an odd count cannot be a name. The
            // bound by the data left also keeps the conversions to int below in range.
            if ((bytes & 1u) || qint64(bytes) > left)
                break;
            QByteArray raw(int(bytes), Qt::Uninitialized);
            if (in.readRawData(raw.data(), int(bytes)) != int(bytes))
                break;
            QString name(int(bytes / 2), Qt::Uninitialized);
            // QDataStream is big-endian by default, so the high byte comes first: 0x00 0x41
            // becomes U+0041, the letter A.
            for (int i = 0; i < name.size(); ++i)
                name[i] = QChar(ushort((uchar(raw[2 * i]) << 8) | uchar(raw[2 * i + 1])));
            preset.name = name;
        }
        qint32 w = 0, h = 0;
        bool ratio = false, separator = false;
        in >> w >> h >> ratio >> separator;
        if (in.status() != QDataStream::Ok)
            break;
        preset.width = w;
        preset.height = h;
        preset.isRatio = ratio;
        preset.isSeparator = separator;
        // A bad size drops this record alone. Its bytes have all been read, so the next record
        // still starts in the right place.
        if (validSize(preset))
            out.push_back(preset);
    }
    return out;
}

QByteArray KResolutionPresets::writeCustomPresets(const std::vector<ResolutionPreset> &presets)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    for (const ResolutionPreset &p : presets)
        out << p.name << qint32(p.width) << qint32(p.height) << p.isRatio << p.isSeparator;
    return data;
}

void KResolutionPresets::saveCustomPresets() const
{
    KSettings(QStringLiteral("misc")).setValue(QStringLiteral("custompresets"), writeCustomPresets(m_custom),
                                               QString());
}

// Appends to the menu without clearing it.
void KResolutionPresets::fillMenu(QMenu *menu, const std::vector<ResolutionPreset> &presets, bool showSizes)
{
    if (!menu)
        return;
    if (presets.empty()) {
        menu->addAction(QCoreApplication::translate("KResolutionPresets", "Empty"))->setEnabled(false);
        return;
    }
    for (const ResolutionPreset &p : presets) {
        if (p.isSeparator) {
            menu->addSeparator();
            continue;
        }
        QString text = p.name;
        // The numbers go into the suffix alone, before it joins the name, so a percent sign in a
        // name is not taken for a place marker. The result reads like "Name (1920 x 1080)", or
        // "Name (16 : 9)" for a ratio.
        if (showSizes)
            text += (p.isRatio ? QStringLiteral(" (%1 : %2)") : QStringLiteral(" (%1 x %2)"))
                        .arg(p.width)
                        .arg(p.height);
        QAction *action = menu->addAction(text);
        // Points into the caller's vector, which has to outlive the actions and stay unchanged.
        // Menus filled from customPresets() must be filled again after the list is replaced.
        action->setData(QVariant::fromValue(static_cast<void *>(const_cast<ResolutionPreset *>(&p))));
    }
}

void KResolutionPresets::editCustomPresets(QWidget *parent)
{
    KCustomResolutionDialog dialog(m_custom, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_custom = dialog.presets();
    saveCustomPresets();
}
