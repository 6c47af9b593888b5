/*
 * Shows one file as a row of title, shortened name and buttons, and turns clicks and file drops
 * into signals. The constructor builds the buttons from a fixed table, and button() finds them
 * again by the same index. setFilename() keeps the full path, from which the shown name is cut
 * again whenever the row is resized. A drop only emits filenameDropped(); the shown file changes
 * when setFilename() is called.
 */
#include "vyrwidgets/editors/kfilenamedisplay.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include "vyrwidgets/basic/ktoolbutton.h"

namespace {

struct ButtonKind {
    KFileNameDisplay::Button flag;
    const char *text;
    const char *icon;
    void (KFileNameDisplay::*signal)();
};

// An entry's position here is also its index in m_buttons, and the loops run to 4, so the table,
// that array and the loops must change together.
const ButtonKind kButtons[4] = {
    {KFileNameDisplay::Open, "Open...", ":ui/project/open_icon", &KFileNameDisplay::openClicked},
    {KFileNameDisplay::Refresh, "Reload", ":ui/project/refresh_icon", &KFileNameDisplay::refreshClicked},
    {KFileNameDisplay::Remove, "Remove", "", &KFileNameDisplay::removeClicked},
    {KFileNameDisplay::Replace, "Replace...", "", &KFileNameDisplay::replaceClicked},
};

} // namespace

KFileNameDisplay::KFileNameDisplay(const QString &title, int buttons, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_title = new QLabel(title, this);
    row->addWidget(m_title, 0, Qt::AlignLeft);
    m_name = new QLabel(this);
    // Ignored keeps a long name from setting the row's width: the label takes the room left over
    // and showName() fits the text to it.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_name, 1);
    for (int i = 0; i < 4; ++i) {
        const ButtonKind &kind = kButtons[i];
        if (!(buttons & kind.flag))
            continue;
        auto *b = new KToolButton(1, this);
        b->setText(tr(kind.text));
        b->setToolTip(tr(kind.text));
        b->setObjectName(QLatin1String("file_") + QString::number(int(kind.flag)));
        if (kind.icon[0]) {
            b->setIcon(QString::fromLatin1(kind.icon));
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
        connect(b, &QToolButton::clicked, this, kind.signal);
        row->addWidget(b, 0, Qt::AlignRight);
        m_buttons[i] = b;
    }
    setAcceptDrops(true);
}

KToolButton *KFileNameDisplay::button(Button which) const
{
    for (int i = 0; i < 4; ++i)
        if (kButtons[i].flag == which)
            return m_buttons[i];
    return nullptr;
}

void KFileNameDisplay::setFilename(const QString &file)
{
    m_file = file;
    m_name->setToolTip(file);
    showName();
}

void KFileNameDisplay::showName()
{
    const QString name = QFileInfo(m_file).fileName();
    // Cuts from the full name, not from the shown text, so widening the row brings letters back.
    m_name->setText(m_name->fontMetrics().elidedText(name, Qt::ElideMiddle, qMax(20, m_name->width())));
}

void KFileNameDisplay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showName();
}

void KFileNameDisplay::setDropPattern(const QString &pattern)
{
    m_patterns.clear();
    // "Images (*.png *.jpg);;All Files (*)" is cut to "Images (*.png *.jpg)", then to "*.png
    // *.jpg", which gives two patterns. Text without brackets is split as it stands.
    QString first = pattern.section(QStringLiteral(";;"), 0, 0);
    const int open = first.indexOf(QLatin1Char('(')), close = first.lastIndexOf(QLatin1Char(')'));
    if (open >= 0 && close > open)
        first = first.mid(open + 1, close - open - 1);
    // Catch-all patterns are left out, so a filter of "*" alone leaves the list empty, which
    // acceptsFile() takes as any file.
    for (const QString &p : first.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (p != QLatin1String("*") && p != QLatin1String("*.*"))
            m_patterns << p;
}

bool KFileNameDisplay::acceptsFile(const QString &file) const
{
    if (file.isEmpty())
        return false;
    if (m_patterns.isEmpty())
        return true;
    // The pattern must fit the whole name, without the folder and ignoring case: *.png takes A.PNG
    // but not a.png.bak.
    const QString name = QFileInfo(file).fileName();
    for (const QString &p : m_patterns)
        if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(p),
                               QRegularExpression::CaseInsensitiveOption)
                .match(name)
                .hasMatch())
            return true;
    return false;
}

void KFileNameDisplay::setOpenToolTip(const QString &tip)
{
    if (KToolButton *b = button(Open))
        b->setToolTip(tip);
}

void KFileNameDisplay::setRefreshToolTip(const QString &tip)
{
    if (KToolButton *b = button(Refresh))
        b->setToolTip(tip);
}

void KFileNameDisplay::setEnabled(bool enabled) { QWidget::setEnabled(enabled); }

// Gives the local path when exactly one acceptable file is dragged, else an empty string, which
// both handlers read as a refusal.
QString KFileNameDisplay::droppedFile(const QMimeData *data) const
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return QString();
    const QUrl url = data->urls().first();
    return url.isLocalFile() && acceptsFile(url.toLocalFile()) ? url.toLocalFile() : QString();
}

void KFileNameDisplay::dragEnterEvent(QDragEnterEvent *event)
{
    if (isEnabled() && !droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void KFileNameDisplay::dropEvent(QDropEvent *event)
{
    // The enabled state is tested again because it may have changed since the drag entered.
    const QString file = isEnabled() ? droppedFile(event->mimeData()) : QString();
    if (file.isEmpty())
        return;
    event->acceptProposedAction();
    emit filenameDropped(file);
}
