// The pages of the welcome window: the open page with the recent packages
// and the update notice, the password page and the progress page.
#pragma once

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include "viewer/windows/kabstractprogressbar.h"

class KIconButton;
class KLineEdit;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace viewer {

class BundleLoader;

// True when the dotted version is newer than this program's 8.2.80; texts
// with fewer than three parts never are.
bool isNewerVersion(const QString &version);
// A 96 x 96 button with a 32 x 32 icon from "<iconBase>_inactive.png",
// "_hover.png" and "_active.png" where they load.
KIconButton *makeIconButton(const QString &text, const QString &iconBase);
// A tile of a recent-files entry; null when the entry names no existing file.
KIconButton *makeRecentTile(const QVariantMap &entry);
KIconButton *makePlaceholderTile();
// Scaled to `size` × `ratio`, aspect kept, for a screen of that ratio.
QPixmap scaledPixmap(const QPixmap &pixmap, const QSize &size, qreal ratio);

// The product's viewer page, opened by the Video Tour button.
extern const char *const kVideoTourUrl;

class Page : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    void proceed();
    void cancel();
};

class OpenFilePage : public Page {
    Q_OBJECT
public:
    static constexpr int kRecentTiles = 4;

    OpenFilePage(BundleLoader *loader, QWidget *parent);

    QLabel *updateBanner() const { return m_banner; }
    QPushButton *updateButton() const { return m_updateButton; }
    KIconButton *openButton() const { return m_openButton; }
    // The four tiles in grid order, placeholders included.
    QList<KIconButton *> tiles() const { return m_tiles; }

public slots:
    void checkForUpdate();

private:
    void openTile(KIconButton *tile);

    BundleLoader *m_loader;
    QGridLayout *m_updateGrid = nullptr;
    QLabel *m_banner = nullptr;
    QPushButton *m_updateButton = nullptr;
    KIconButton *m_openButton = nullptr;
    QList<KIconButton *> m_tiles;
};

class PasswordPage : public Page {
    Q_OBJECT
public:
    PasswordPage(BundleLoader *loader, QWidget *parent);

    KLineEdit *passwordField() const { return m_field; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *backButton() const { return m_back; }

public slots:
    void submit();
    // Says that the password given was wrong.
    void showIncorrect();
    // Leaves the page for the open page; what was typed is forgotten.
    void goBack();

protected:
    void showEvent(QShowEvent *event) override;

private:
    BundleLoader *m_loader;
    KLineEdit *m_field = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_back = nullptr;
};

class ProgressPage : public Page, public KAbstractProgressBar {
    Q_OBJECT
public:
    explicit ProgressPage(QWidget *parent);

    void setText(const QString &text) override;
    void setValue(float fraction) override;
    void restart() override {}

    QProgressBar *bar() const { return m_bar; }
    QLabel *textLabel() const { return m_text; }

private:
    QProgressBar *m_bar = nullptr;
    QLabel *m_text = nullptr;
};

} // namespace viewer
