/*
 * Shows a frameless, translucent window of fixed size whose background is a picture from the
 * resources. The constructor lays out the label and button and centres the window on the
 * reference; painting loads the picture when first needed and again when the pixel ratio changes.
 */
#include "viewer/dialogs/aboutdialog.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <cmath>

namespace viewer {

AboutDialog::AboutDialog(QWidget *reference) : QDialog(nullptr)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(350, 220);

    m_version = new QLabel(tr("Version %1.%2.%3").arg(8).arg(2).arg(80), this);
    m_version->setObjectName(QStringLiteral("AboutDialog"));
    auto *homepage = new QPushButton(tr("Homepage"), this);
    homepage->setObjectName(QStringLiteral("AboutDialog"));

    auto *layout = new QVBoxLayout(this);
    layout->addSpacing(20);
    layout->addStretch();
    layout->addWidget(m_version, 0, Qt::AlignHCenter);
    layout->addWidget(homepage, 0, Qt::AlignHCenter);
    layout->addStretch();

    // The offset (175, 110) is half the fixed size of 350 x 220 and must change with it.
    if (reference)
        move(reference->frameGeometry().center() - QPoint(175, 110));
    connect(homepage, &QPushButton::clicked, this, &AboutDialog::openHomepage);
}

QString AboutDialog::pictureFor(qreal devicePixelRatio)
{
    return QStringLiteral(":/res/about_solvane-viewer%1.png")
        .arg(devicePixelRatio > 1 ? QStringLiteral("@2x") : QString());
}

void AboutDialog::openHomepage()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kHomepage)));
}

void AboutDialog::mousePressEvent(QMouseEvent *)
{
    // A press on the homepage button is handled by the button and does not arrive here.
    close();
}

void AboutDialog::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    const qreal ratio = devicePixelRatioF();
    if (ratio != m_ratio || std::isnan(m_ratio)) {
        m_ratio = ratio;
        m_picture = QPixmap(pictureFor(ratio), "PNG");
        // The picture is marked 2.0 for ratios above 1, not with the ratio itself, to match the
        // double-size file: at 1.5 it still covers half its pixel width.
        m_picture.setDevicePixelRatio(ratio > 1 ? 2.0 : 1.0);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

} // namespace viewer
