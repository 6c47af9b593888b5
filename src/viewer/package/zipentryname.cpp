#include "viewer/package/zipentryname.h"

#include <QtCore/QStringList>

namespace viewer {

namespace {

bool hasDrive(const QString &name)
{
    return name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter();
}

bool hasForbiddenCharacters(const QString &name)
{
    return name.contains(QLatin1Char('\\')) || name.contains(QChar(0));
}

// The components after "." and empty ones are dropped; false when a ".."
// climbs out of the start.
bool resolve(const QStringList &parts, QStringList &out)
{
    for (const QString &p : parts) {
        if (p.isEmpty() || p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            if (out.isEmpty())
                return false;
            out.removeLast();
            continue;
        }
        out << p;
    }
    return true;
}

} // namespace

bool isSafeZipEntryName(const QString &name) { return !cleanZipEntryName(name).isEmpty(); }

QString cleanZipEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || hasDrive(name) || hasForbiddenCharacters(name))
        return {};
    QStringList parts;
    for (const QString &p : name.split(QLatin1Char('/'))) {
        // Even a ".." that would stay inside is refused: no archive this
        // program writes holds one, and it hides what the entry names.
        if (p == QLatin1String(".."))
            return {};
        if (!p.isEmpty() && p != QLatin1String("."))
            parts << p;
    }
    if (parts.isEmpty())
        return {};
    QString clean = parts.join(QLatin1Char('/'));
    // "./C:/x" must not turn into a drive once its "." is gone.
    if (hasDrive(clean))
        return {};
    if (name.endsWith(QLatin1Char('/')))
        clean += QLatin1Char('/');
    return clean;
}

bool isSafeZipLinkTarget(const QString &linkEntryName, const QString &target)
{
    const QString link = cleanZipEntryName(linkEntryName);
    if (link.isEmpty() || link.endsWith(QLatin1Char('/')))
        return false;
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')) || hasDrive(target) ||
        hasForbiddenCharacters(target))
        return false;
    QStringList base = link.split(QLatin1Char('/'));
    base.removeLast();
    QStringList resolved;
    if (!resolve(base + target.split(QLatin1Char('/')), resolved))
        return false;
    // A link to the folder itself would let a later entry write through it
    // into the same place under another name; there is no use for one.
    return !resolved.isEmpty();
}

} // namespace viewer
