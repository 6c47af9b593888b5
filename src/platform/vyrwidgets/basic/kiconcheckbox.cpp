/*
 * Sets a check box's icon from a path that may lack its extension, loading it through the shared
 * icon cache.
 */
#include "vyrwidgets/basic/kiconcheckbox.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "vyrcore/kglobaliconcache.h"

KIconCheckBox::KIconCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent) {}

void KIconCheckBox::setSvgButtonIcon(const QString &path)
{
    QString file = path;
    // For "open", "open.svg" is tried before "open.png", then the bare path.
    if (QFileInfo(path).suffix().isEmpty())
        file = QFile::exists(path + QStringLiteral(".svg"))   ? path + QStringLiteral(".svg")
               : QFile::exists(path + QStringLiteral(".png")) ? path + QStringLiteral(".png")
                                                               : path;
    // A missing file clears the old icon and its path together.
    if (!QFile::exists(file)) {
        m_iconPath.clear();
        setIcon(QIcon());
        return;
    }
    m_iconPath = file;
    // An alias without extension holds either kind; the icon engine tells.
    setIcon(file.endsWith(QLatin1String(".png")) ? KGlobalIconCache::get(file) : KGlobalIconCache::getSvg(file));
}
