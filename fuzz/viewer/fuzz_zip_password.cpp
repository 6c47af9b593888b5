// The password question over any archive: the input's first byte says how
// many of its lines are answers, the rest is the archive. Whatever the
// bytes, the question ends: with the password that opens the archive, or
// when the answers run out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <QtCore/QString>
#include <QtWidgets/QApplication>

#include "scratchfolder.h"
#include "viewer/package/zip.h"
#include "viewer/windows/zipprompts.h"
#include "vyrcore/ksettings.h"

namespace {

std::string g_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);
    g_folder = makeScratchFolder("fuzz_zip_password");
    KSettings::setFilePath(QString::fromStdString(g_folder + "/settings.ini"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    const int count = data[0] % 8;
    QList<QByteArray> lines = bytes.split('\n');
    QStringList answers;
    for (int i = 0; i < count && !lines.isEmpty(); ++i)
        answers << QString::fromUtf8(lines.takeFirst());
    const std::string path = g_folder + "/archive.zvp";
    const QByteArray archive = lines.join('\n');
    writeScratchFile(path, archive.constData(), size_t(archive.size()));
    Zip zip(QString::fromStdString(path));
    int asked = 0;
    const bool ok = viewer::askZipPassword(zip, nullptr, [&]() -> std::optional<QString> {
        if (asked > answers.size())
            __builtin_trap();  // asked again after giving up
        return asked < answers.size() ? std::optional<QString>(answers.at(asked++)) : (++asked, std::nullopt);
    });
    if (ok && zip.isEncrypted() && !zip.checkPassword(answers.value(asked - 1)))
        __builtin_trap();
    return 0;
}
