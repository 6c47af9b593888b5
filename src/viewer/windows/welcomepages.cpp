/*
 * Builds the pages a user passes through before a package is shown: choosing a file, typing its
 * password and watching the load. The pages load nothing themselves. The open and password pages
 * write the path and the password into the BundleLoader they are given and then emit proceed(), so
 * the loader must be filled before the signal goes out. The progress page only shows what its
 * setters receive. Free functions make the tiles, scale their pictures and compare the stored
 * update version with the program's own.
 */
#include "viewer/windows/welcomepages.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QFontMetrics>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <array>

#include "viewer/package/bundleloader.h"
#include "viewer/windows/mainwindow.h"
#include "viewer/update/updatedialog.h"
#include "viewer/app/viewerconstants.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/basic/kwidgets.h"

namespace viewer {

// The header's extern declaration gives this constant external linkage; a const pointer at
// namespace scope would otherwise be private to this source file.
const char *const kVideoTourUrl = "https://www.tovrin.com/solvane-viewer/video-tour";

namespace {

constexpr std::array<int, 3> kOwnVersion = {8, 2, 80};

QString availableVersion()
{
    return KSettings(QStringLiteral("update")).value(QStringLiteral("versionAvailable")).toString();
}

} // namespace

bool isNewerVersion(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() < 3)
        return false;
    std::array<int, 3> other{};
    for (int i = 0; i < 3; ++i)
        other[i] = parts.at(i).toInt(); // no number reads as 0
    return std::lexicographical_compare(kOwnVersion.begin(), kOwnVersion.end(), other.begin(), other.end());
}

// Multiplies the logical size by the ratio and tags the result with it, so it still draws at the
// logical size: 32 x 32 at ratio 2 gives at most 64 x 64 pixels. A null pixmap comes back
// unchanged.
QPixmap scaledPixmap(const QPixmap &pixmap, const QSize &size, qreal ratio)
{
    if (pixmap.isNull())
        return pixmap;
    const QSize target(qRound(size.width() * ratio), qRound(size.height() * ratio));
    QPixmap scaled = pixmap.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

KIconButton *makeIconButton(const QString &text, const QString &iconBase)
{
    auto *button = new KIconButton;
    button->setText(text);
    button->setAlignTextToBottom(true);
    QIcon icon;
    struct State {
        const char *suffix;
        QIcon::Mode mode;
        QIcon::State state;
    };
    static constexpr State kStates[] = {
        {"_inactive.png", QIcon::Normal, QIcon::Off},
        {"_hover.png", QIcon::Active, QIcon::Off},
        {"_active.png", QIcon::Normal, QIcon::On},
    };
    if (!iconBase.isEmpty()) {
        for (const State &s : kStates) {
            const QPixmap image(iconBase + QLatin1String(s.suffix));
            if (image.isNull())
                continue;
            // Two sizes per state, 32 and 64 pixels, let QIcon pick a sharp one on screens of
            // ratio 1 and 2.
            for (qreal ratio : {1.0, 2.0})
                icon.addPixmap(scaledPixmap(image, kSmallIconSize, ratio), s.mode, s.state);
        }
    }
    button->setIcon(icon);
    button->setIconSize(kSmallIconSize);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setFixedSize(kThumbnailButtonSize);
    return button;
}

// Takes the path from "filepath" and the picture from "pixmap", a PNG in base64. The tile has no
// parent yet; it gets one when the caller's layout is in place.
KIconButton *makeRecentTile(const QVariantMap &entry)
{
    if (!entry.contains(QStringLiteral("filepath")))
        return nullptr;
    const QString path = entry.value(QStringLiteral("filepath")).toString();
    const QFileInfo info(path);
    // A package moved or deleted since it was listed gets no tile.
    if (path.isEmpty() || !info.exists())
        return nullptr;
    auto *tile = new KIconButton;
    tile->setToolTip(path);
    // openTile() reads the path back from here, since the tile's text holds only a file name that
    // may be shortened.
    tile->setUserData(path);
    tile->setAlignTextToBottom(true);
    tile->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    tile->setFixedSize(kThumbnailButtonSize);
    // The name takes one line under the picture, shortened in its middle
    // to the tile's width; the picture gets the rest of the square.
    const QFontMetrics metrics(tile->font());
    constexpr int kMargin = 6;
    const int textWidth = kThumbnailButtonSize.width() - 2 * kMargin;
    tile->setText(metrics.elidedText(info.fileName(), Qt::ElideMiddle, textWidth));
    // With a 96 pixel tile and a font 16 pixels high the picture may take 84 x 62: 96 less two
    // margins across, and 96 - 16 - 18 down.
    const QSize pictureBox(textWidth, kThumbnailButtonSize.height() - metrics.height() - 3 * kMargin);
    QPixmap picture;
    picture.loadFromData(QByteArray::fromBase64(entry.value(QStringLiteral("pixmap")).toByteArray()), "PNG");
    QIcon icon;
    QSize iconSize;
    if (!picture.isNull()) {
        const QPixmap normal = scaledPixmap(picture, pictureBox, 1.0);
        icon.addPixmap(normal, QIcon::Normal, QIcon::Off);
        icon.addPixmap(scaledPixmap(picture, pictureBox, 2.0), QIcon::Normal, QIcon::Off);
        // The icon takes the scaled picture's own size, not the box's: a 200 x 100 picture in an
        // 84 x 62 box becomes 84 x 42.
        iconSize = normal.size();
    } else {
        // A package without a picture shows the package sign, not its name
        // in the picture's place.
        icon = QIcon(QStringLiteral(":/ui/viewer/package.svg"));
        iconSize = kSmallIconSize;
    }
    tile->setIcon(icon);
    tile->setIconSize(iconSize);
    return tile;
}

KIconButton *makePlaceholderTile()
{
    KIconButton *tile = makeIconButton(QString(), QString());
    tile->setObjectName(QStringLiteral("ViewerDisabled"));
    tile->setEnabled(false);
    return tile;
}

// ------------------------------------------------------------ open page

OpenFilePage::OpenFilePage(BundleLoader *loader, QWidget *parent) : Page(parent), m_loader(loader)
{
    auto *outer = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    outer->addStretch();
    outer->addLayout(row);
    outer->addStretch();

    m_openButton = makeIconButton(tr("Open File"), QStringLiteral(":ui/viewer/open"));
    KIconButton *video = makeIconButton(tr("Video Tour"), QStringLiteral(":ui/viewer/video"));

    // Column 1 is the gap between the two buttons; rows 2 and 3 hold the update notice, hidden
    // until checkForUpdate() shows it.
    m_updateGrid = new QGridLayout;
    m_updateGrid->setVerticalSpacing(10);
    m_updateGrid->setColumnMinimumWidth(1, 10);
    m_updateGrid->addWidget(m_openButton, 0, 0);
    m_updateGrid->addWidget(video, 0, 2);
    m_banner = new QLabel(tr("There is a newer version of Solvane Viewer available."));
    m_banner->setWordWrap(true);
    m_banner->setStyleSheet(QStringLiteral("background:transparent"));
    m_updateGrid->addWidget(m_banner, 2, 0, 1, 3, Qt::AlignTop);
    m_updateButton = new QPushButton(tr("Update Now"));
    m_updateButton->setObjectName(QStringLiteral("ViewerUpdateButton"));
    m_updateGrid->addWidget(m_updateButton, 3, 2);
    m_banner->hide();
    m_updateButton->hide();
    if (!availableVersion().isEmpty())
        QTimer::singleShot(0, this, &OpenFilePage::checkForUpdate);

    auto *separator = new QWidget;
    separator->setFixedWidth(1);
    separator->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    separator->setStyleSheet(QStringLiteral("background-color: #9e9e9e;"));

    auto *recent = new QGridLayout;
    recent->setSpacing(10);
    const QVariantList entries =
        KSettings(QStringLiteral("misc")).value(QStringLiteral("recent_files"), QVariantList()).toList();
    // Entries that give no tile do not use up a place: with five entries whose second file is
    // gone, the tiles show the first, third, fourth and fifth.
    for (const QVariant &entry : entries) {
        if (m_tiles.size() == kRecentTiles)
            break;
        if (KIconButton *tile = makeRecentTile(entry.toMap())) {
            m_tiles << tile;
            connect(tile, &QAbstractButton::clicked, this, [this, tile] { openTile(tile); });
        }
    }
    while (m_tiles.size() < kRecentTiles)
        m_tiles << makePlaceholderTile();
    for (int i = 0; i < kRecentTiles; ++i)
        recent->addWidget(m_tiles.at(i), i / 2, i % 2);

    row->addStretch();
    row->addLayout(m_updateGrid);
    row->addStretch();
    row->addWidget(separator);
    row->addStretch();
    row->addLayout(recent);
    row->addStretch();

    connect(m_openButton, &QAbstractButton::clicked, this, [this] {
        const QString path = MainWindow::openFileDialog(this);
        if (path.isEmpty())
            return;
        // The path goes in first, because the welcome window reads it from the loader as soon as
        // proceed() is emitted.
        m_loader->setFilePath(path);
        emit proceed();
    });
    connect(m_updateButton, &QAbstractButton::clicked, this, [this] {
        auto *dialog = new vyrupd::UpdateDialog(this);
        dialog->run();
        dialog->deleteLater();
    });
    connect(video, &QAbstractButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kVideoTourUrl))); });
}

void OpenFilePage::openTile(KIconButton *tile)
{
    m_loader->setFilePath(tile->userData().toString());
    emit proceed();
}

// Runs after construction when a version is stored, and again when the window signals
// onUpdateAvailable. It reads the setting afresh each time and can show the notice but not hide
// it, so repeated calls change nothing more.
void OpenFilePage::checkForUpdate()
{
    if (!isNewerVersion(availableVersion()))
        return;
    m_updateGrid->setRowStretch(4, 1);
    m_banner->show();
    m_updateButton->show();
}

// ------------------------------------------------------------ password page

PasswordPage::PasswordPage(BundleLoader *loader, QWidget *parent) : Page(parent), m_loader(loader)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(80, 0, 80, 0);
    // Only the outer rows and columns stretch, which keeps the field, the buttons and the error
    // text together in the middle.
    for (int i : {0, 3}) {
        grid->setRowStretch(i, 1);
        grid->setColumnStretch(i, 1);
    }
    m_field = new KLineEdit;
    m_field->setFixedWidth(250);
    m_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_field->setStyleablePlaceholderText(tr("Enter Password"));
    m_field->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_field, 1, 1);
    m_ok = new QPushButton(tr("OK"));
    m_ok->setDefault(true);
    m_ok->setObjectName(QStringLiteral("ViewerOKButton"));
    grid->addWidget(m_ok, 1, 2);
    m_error = new QLabel;
    m_error->setStyleSheet(QStringLiteral("QLabel { color : red; background-color: rgba(0,0,0,0);}"));
    grid->addWidget(m_error, 2, 1, Qt::AlignRight | Qt::AlignTop);
    // Without it a wrong package would hold the window until the program
    // ends.
    m_back = new QPushButton(tr("Back"));
    m_back->setObjectName(QStringLiteral("ViewerBackButton"));
    m_back->setAutoDefault(false);
    grid->addWidget(m_back, 2, 2, Qt::AlignTop);

    connect(m_ok, &QAbstractButton::clicked, this, &PasswordPage::submit);
    connect(m_field, &QLineEdit::returnPressed, this, &PasswordPage::submit);
    connect(m_back, &QAbstractButton::clicked, this, &PasswordPage::goBack);
}

// A wrong password stays in the field for correction, and so does the page. A right one is stored
// in the loader before proceed(), because the window copies it from there when the load starts;
// the field is then emptied so that a later visit starts blank.
void PasswordPage::submit()
{
    const QString password = m_field->text();
    if (!m_loader->checkPassword(password)) {
        showIncorrect();
        return;
    }
    m_loader->setPassword(password);
    m_field->clear();
    m_error->clear();
    emit proceed();
}

void PasswordPage::showIncorrect()
{
    m_error->setText(tr("Incorrect password"));
}

// Besides the switch to the open page, cancel() makes the window clear the loader, so the chosen
// path is dropped too.
void PasswordPage::goBack()
{
    m_field->clear();
    m_error->clear();
    emit cancel();
}

// Runs each time the stack switches to this page, so typing can begin without a click in the
// field.
void PasswordPage::showEvent(QShowEvent *event)
{
    Page::showEvent(event);
    m_field->setFocus();
}

// ------------------------------------------------------------ progress page

ProgressPage::ProgressPage(QWidget *parent) : Page(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(80, 0, 80, 0);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(3, 1);
    m_bar = new QProgressBar;
    m_bar->setMaximum(100);
    grid->addWidget(m_bar, 1, 0);
    m_text = new QLabel;
    m_text->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,0)"));
    grid->addWidget(m_text, 2, 0, Qt::AlignRight);
}

void ProgressPage::setText(const QString &text)
{
    m_text->setText(text);
}

// Values outside 0 to 1 are clamped, and the percentage is cut off, not rounded: 0.357 shows as
// 35.
void ProgressPage::setValue(float fraction)
{
    m_bar->setValue(int(std::clamp(fraction, 0.0f, 1.0f) * 100.0f));
}

} // namespace viewer
