/*
 * Gives a flat tool button its frame, its pictures and its icon size. Both find methods run
 * through findStateIcons, which merges the state files into one QIcon, while setIcon with a path
 * loads a single picture. The border style given at construction is kept because icon-only mode
 * replaces the style sheet and needs it to go back. Icon sizing is opt-in: after the first call to
 * setupSizeAdjustedIcons, changeEvent repeats it on font changes.
 */
#include "vyrwidgets/basic/ktoolbutton.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QFontInfo>
#include <QtGui/QIcon>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

#include <algorithm>
#include <cmath>

namespace {

// Suffix of the picture file and the icon mode and state it stands for.
struct StatePicture {
    const char *suffix;
    QIcon::Mode mode;
    QIcon::State state;
};

constexpr StatePicture kPictures[] = {
    {"", QIcon::Normal, QIcon::Off},
    {"_hover", QIcon::Active, QIcon::Off},
    {"_pressed", QIcon::Normal, QIcon::On},
    {"_disabled", QIcon::Disabled, QIcon::Off},
};

const char *styleSheetFor(int borderStyle)
{
    return borderStyle == 1 ? "KToolButton { border: 1px solid palette(mid); border-radius: 3px; padding: 2px; }"
                              "KToolButton:hover { background: palette(midlight); }"
                            : "KToolButton { border: none; padding: 2px; }"
                              "KToolButton:hover { background: palette(midlight); }";
}

} // namespace

KToolButton::KToolButton(int borderStyle, QWidget *parent) : QToolButton(parent), borderStyle_(borderStyle)
{
    setAutoRaise(true);
    setStyleSheet(QString::fromLatin1(styleSheetFor(borderStyle_)));
}

bool KToolButton::findIcons(const QString &base) { return findStateIcons(base, ".png"); }

bool KToolButton::findSvgIcons(const QString &base) { return findStateIcons(base, ".svg"); }

void KToolButton::setIcon(const QString &path)
{
    QString file = path;
    // Only a path without a suffix is probed. When neither file exists the path is passed on
    // unchanged.
    if (QFileInfo(path).suffix().isEmpty())
        file = QFile::exists(path + QStringLiteral(".svg"))   ? path + QStringLiteral(".svg")
               : QFile::exists(path + QStringLiteral(".png")) ? path + QStringLiteral(".png")
                                                               : path;
    // This is the base class overload taking a QIcon, which the header's using declaration keeps
    // visible beside the one taking a path.
    setIcon(QIcon(file));
}

void KToolButton::setIconOnlyMode(bool on)
{
    iconOnly_ = on;
    setToolButtonStyle(on ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    setStyleSheet(on ? QStringLiteral("KToolButton { border: none; padding: 0px; }")
                     : QString::fromLatin1(styleSheetFor(borderStyle_)));
}

void KToolButton::setupSizeAdjustedIcons()
{
    sizeAdjusted_ = true;
    const int base = style()->pixelMetric(QStyle::PM_ToolBarIconSize, nullptr, this);
    // The icon grows with the text: a base of 24 with a button font of 18 pixels against 12 for
    // the application gives 1.5, so a side of 36. The side never falls below 8.
    const double scale = double(QFontInfo(font()).pixelSize()) / QFontInfo(QApplication::font()).pixelSize();
    const int side = std::max(8, int(std::lround(base * scale)));
    setIconSize(QSize(side, side));
}

void KToolButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (sizeAdjusted_ && event->type() == QEvent::FontChange)
        setupSizeAdjustedIcons();
}

bool KToolButton::findStateIcons(const QString &base, const char *extension)
{
    QIcon icon;
    bool found = false;
    for (const StatePicture &p : kPictures) {
        // Resources often alias a picture without its extension.
        QString path = base + QLatin1String(p.suffix) + QLatin1String(extension);
        if (!QFile::exists(path))
            path = base + QLatin1String(p.suffix);
        // The name without extension may be that of a folder, which also exists but is no picture.
        if (!QFile::exists(path) || QFileInfo(path).isDir())
            continue;
        icon.addFile(path, QSize(), p.mode, p.state);
        // Only the entry with the empty suffix counts: a lone "_hover" file still sets the icon
        // below, yet the result is false.
        found = found || p.suffix[0] == '\0';
    }
    // When no file matched, the button keeps the icon it had.
    if (!icon.isNull())
        setIcon(icon);
    return found;
}
