/*
 * Shows preference pages in a stack beside a list of their titles and passes saving or cancelling
 * on to them. Row numbers in the list select the stack's page of the same index, so both must keep
 * the same order. Saving first lets the pages copy their values into the settings and then writes
 * the file. The window's geometry is read in the constructor and stored in the destructor.
 */
#include "viewer/dialogs/preferencesdialog.h"

#include <QtCore/QDir>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

#include <cmath>

#include "viewer/dialogs/generalpage.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

namespace viewer {

namespace {

int roundHalfUp(double v)
{
    return int(std::floor(v + 0.5));
}

template <typename F>
void forEachPage(QStackedWidget *stack, F f)
{
    // Widgets in the stack that are not preference pages are skipped.
    for (int i = 0; i < stack->count(); ++i)
        if (auto *page = qobject_cast<PreferencesPage *>(stack->widget(i)))
            f(page);
}

} // namespace

QSize KListSizedWidget::sizeHint() const
{
    // Leaves 30 percent of room around the content: a widest entry of 100 pixels gives a width of
    // 130.
    return QSize(roundHalfUp(sizeHintForColumn(0) * 1.3), roundHalfUp(QAbstractScrollArea::sizeHint().height() * 1.3));
}

QSize KListSizedWidget::minimumSizeHint() const
{
    // The hint is also the minimum, so the layout cannot squeeze the titles.
    return sizeHint();
}

PreferencesDialog::PreferencesDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Preferences"));
    setWindowFlags(Qt::Tool);

    m_stack = new QStackedWidget(this);
    m_stack->addWidget(new GeneralPage);

    m_list = new KListSizedWidget(this);
    m_list->setSizePolicy(QSizePolicy::Fixed, m_list->sizePolicy().verticalPolicy());
    m_list->setObjectName(QStringLiteral("KDarkListWidget"));
    m_list->setSpacing(3);
    // The stack must be filled before this, since the entries come from its pages. A widget that
    // is not a page would get no entry and shift the rows after it.
    forEachPage(m_stack, [this](PreferencesPage *page) {
        auto *item = new QListWidgetItem(page->pageTitle(), m_list);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    });
    m_list->setCurrentRow(0);
    m_stack->setCurrentIndex(0);

    auto *save = new QPushButton(tr("Save Changes"), this);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    // Without this, pressing Enter in a page's text field could trigger one of the buttons.
    save->setAutoDefault(false);
    cancel->setAutoDefault(false);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 5, 0);
    outer->addWidget(m_list);
    auto *right = new QVBoxLayout;
    right->addWidget(m_stack);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    right->addLayout(buttons);
    right->addSpacing(5);
    outer->addLayout(right, 1);

    connect(m_list, &QListWidget::currentRowChanged, m_stack, &QStackedWidget::setCurrentIndex);
    connect(save, &QPushButton::clicked, this, &PreferencesDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &PreferencesDialog::reject);

    const QByteArray geometry = KSettings(QStringLiteral("preferencesdialog")).value(QStringLiteral("geometry")).toByteArray();
    // With no stored geometry the layout's own size stands.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

PreferencesDialog::~PreferencesDialog()
{
    // Runs however the dialog was closed, so the geometry is kept after a cancel too; this only
    // sets the value and does not call KSettings::save.
    KSettings(QStringLiteral("preferencesdialog")).setValue(QStringLiteral("geometry"), saveGeometry(), QString());
}

void PreferencesDialog::accept()
{
    forEachPage(m_stack, [](PreferencesPage *page) { page->applySettings(); });
    // If the file can't be written, the dialog stays open after the warning so the user can try
    // again; the new values are already set in the settings by then.
    if (KSettings::save()) {
        QDialog::accept();
        return;
    }
    KMessageBox::warning(this, tr("Save Configuration"),
                         tr("Could not save configuration to %1.\nPlease check permissions for writing to this file.")
                             .arg(QDir::toNativeSeparators(KSettings::filePath())),
                         QMessageBox::Ok, QMessageBox::NoButton);
}

// Also reached with the Escape key, which QDialog turns into a reject.
void PreferencesDialog::reject()
{
    forEachPage(m_stack, [](PreferencesPage *page) { page->cancelChanges(); });
    QDialog::reject();
}

} // namespace viewer
