#include "vyrwidgets/basic/kiconcheckbox.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "vyrcore/kglobaliconcache.h"

KIconCheckBox::KIconCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent) {}

void KIconCheckBox::setSvgButtonIcon(const QString &path)
{
    QString file = path;
    if (QFileInfo(path).suffix().isEmpty())
        file = QFile::exists(path + QStringLiteral(".svg")) ? path + QStringLiteral(".svg") : path + QStringLiteral(".png");
    if (!QFile::exists(file)) {
        m_iconPath.clear();
        setIcon(QIcon());
        return;
    }
    m_iconPath = file;
    setIcon(file.endsWith(QLatin1String(".svg")) ? KGlobalIconCache::getSvg(file) : KGlobalIconCache::get(file));
}
