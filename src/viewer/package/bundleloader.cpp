/*
 * Opens a package in stages: setFilePath() creates the archive reader and wires its progress,
 * extract() unpacks into a fresh temporary folder, and commit() makes that folder the one on show.
 * Two folders can exist at once, m_pending for the package being opened and m_shown for the
 * current one, so a failed open leaves the shown files alone. The stop flag may be set from
 * another thread during an extraction; the next setFilePath() resets it.
 */
#include "viewer/package/bundleloader.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <system_error>
#include <utility>

#include "viewer/package/packagesettings.h"
#include "viewer/package/zip.h"

namespace viewer {

namespace {

QString entryFileName(const QString &name)
{
    // Without a slash lastIndexOf() gives -1, so mid(0) keeps the whole name. "a/b.qsn" gives
    // "b.qsn", and a folder entry "a/" gives an empty name.
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

bool isSceneEntry(const QString &name)
{
    return QFileInfo(entryFileName(name)).suffix().toLower() == QLatin1String("qsn");
}

// The end record of a zip archive without entries, and nothing else.
bool isEmptyArchive(const QString &path)
{
    QFile file(path);
    // The end record is 22 bytes long when it carries no comment, so a size check and the
    // signature are enough.
    if (!file.open(QIODevice::ReadOnly) || file.size() != 22)
        return false;
    return file.read(4) == QByteArray("PK\x05\x06", 4);
}

} // namespace

BundleLoader::BundleLoader(QObject *parent) : QObject(parent) {}

BundleLoader::~BundleLoader()
{
    // Destroying a std::thread that is still joinable would end the program.
    if (m_removal.joinable())
        m_removal.join();
}

void BundleLoader::setFilePath(const QString &path)
{
    m_path = path;
    m_stopRequested = false;
    m_zip = std::make_unique<Zip>(path, true, true);
    // The page moves by entries: a package of many small ones moves too.
    auto overall = [this](int percent) {
        // With entry index 1 of 4 and 50 percent of that entry done, this gives (100 + 50) / 4 =
        // 37. The 64-bit product cannot overflow for large entry counts.
        return m_entryCount > 0 ? int((qint64(m_entryIndex) * 100 + percent) / m_entryCount) : percent;
    };
    connect(m_zip.get(), &Zip::entryStarted, this, [this, overall](int index, int count, const QString &name) {
        m_entryIndex = index;
        m_entryCount = count;
        m_currentEntry = name;
        emit unzipProgress(m_currentEntry, overall(0));
    });
    connect(m_zip.get(), &Zip::unzipProgress, this,
            [this, overall](int percent) { emit unzipProgress(m_currentEntry, overall(percent)); });
}

void BundleLoader::requestStop()
{
    m_stopRequested = true;
    if (m_zip)
        m_zip->requestStop();
}

void BundleLoader::setPassword(const QString &password)
{
    // The password reaches only the Zip that exists now. setFilePath() makes a new one without
    // passing it on, so set the password after the path.
    m_password = password;
    if (m_zip)
        m_zip->setPassword(password);
}

bool BundleLoader::isEncrypted()
{
    return m_zip && m_zip->isEncrypted();
}

bool BundleLoader::checkPassword(const QString &password)
{
    return m_zip && m_zip->checkPassword(password);
}

int BundleLoader::findSceneEntry()
{
    if (!m_zip || !QFileInfo(m_path).isFile())
        return PackageMissing;
    const QList<QuaZipFileInfo64> entries = m_zip->entries();
    for (const QuaZipFileInfo64 &info : entries)
        if (isSceneEntry(info.name))
            return Ok;
    // No entries at all: an archive that holds nothing, or no archive.
    if (entries.isEmpty() && !isEmptyArchive(m_path))
        return NotAPackage;
    return NoSceneFile;
}

BundleLoader::ExtractResult BundleLoader::extract()
{
    ExtractResult result;
    result.status = findSceneEntry();
    if (result.status != Ok)
        return result;
    const QList<QuaZipFileInfo64> entries = m_zip->entries();
    m_sceneName.clear();
    m_hasSettings = false;
    for (const QuaZipFileInfo64 &info : entries) {
        if (isSceneEntry(info.name)) {
            m_sceneName = entryFileName(info.name);
            break;
        }
        if (entryFileName(info.name) == kPackageSettingsFileName)
            m_hasSettings = true;
    }
    if (m_sceneName.isEmpty()) {
        result.status = NoSceneFile;
        return result;
    }
    // Replacing m_pending also deletes the folder of an earlier extraction that was never
    // committed, since QTemporaryDir removes its folder when destroyed.
    m_pending = std::make_unique<QTemporaryDir>();
    if (!m_pending->isValid()) {
        m_pending.reset();
        result.status = NoTemporaryFolder;
        return result;
    }
    if (m_stopRequested)
        m_zip->requestStop();
    if (!m_zip->extractEach(m_pending->path(), result.failedEntries)) {
        // A requested stop wins over a limit that was reached. After either failure the partly
        // filled folder stays in m_pending until clear() or the next extraction.
        result.status = m_stopRequested ? Stopped : ExtractionFailed;
        if (!m_stopRequested && m_zip->limitReached() != Zip::Limit::None) {
            result.status = TooLarge;
            result.limit = m_zip->limitReached();
            result.limitBytes = m_zip->activeLimit();
            result.declaredBytes = m_zip->declaredSize();
        }
    }
    m_currentEntry.clear();
    m_entryIndex = m_entryCount = 0;
    m_zip->close();
    return result;
}

QString BundleLoader::extractFolder() const
{
    return m_pending ? m_pending->path() : QString();
}

QString BundleLoader::shownFolder() const
{
    return m_shown ? m_shown->path() : QString();
}

QString BundleLoader::scenePath() const
{
    return m_pending ? m_pending->filePath(m_sceneName) : QString();
}

QString BundleLoader::settingsPath() const
{
    return m_pending && m_hasSettings ? m_pending->filePath(kPackageSettingsFileName) : QString();
}

void BundleLoader::commit()
{
    if (!m_pending)
        return;
    // m_pending is null from here on, so extractFolder() and scenePath() return empty strings and
    // a second commit() does nothing.
    std::unique_ptr<QTemporaryDir> previous = std::exchange(m_shown, std::move(m_pending));
    if (!previous)
        return;
    // A large package's files take long to remove, and nothing reads them
    // any more; the folder's name is its own, so no later extraction meets
    // it. One removal at a time.
    if (m_removal.joinable())
        m_removal.join();
    try {
        // The lambda owns the folder and is mutable so that it can reset its captured pointer,
        // which makes the deletion run on the new thread.
        m_removal = std::thread([folder = std::move(previous)]() mutable { folder.reset(); });
    } catch (const std::system_error &) {
        // The refused thread's copy of the folder is gone, and the folder with it.
    }
}

void BundleLoader::clear()
{
    m_zip.reset();
    m_pending.reset();
    m_path.clear();
    m_sceneName.clear();
    m_password.clear();
    // The stop flag keeps its value here; only setFilePath() lowers it.
    m_hasSettings = false;
}

} // namespace viewer
