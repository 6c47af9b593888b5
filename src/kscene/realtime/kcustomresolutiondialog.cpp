/*
 * Shows the presets in two editable tables, one for pixel sizes and one for aspect ratios, and
 * collects them again when the dialog is accepted. Each table picks its own kind from the shared
 * list, and edits live only in its tree until accept reads the rows back. Cancelling therefore
 * leaves the dialog's list as it was passed in.
 */
#include "kscene/realtime/kcustomresolutiondialog.h"

#include <QtGui/QIntValidator>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include "vyrwidgets/basic/ktoolbutton.h"

namespace {

// Without the drop flag a dragged row can land between rows but not on one. It would become a
// child there, and rows() reads top-level items only.
constexpr Qt::ItemFlags kRowFlags =
    Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;

// The item has no parent yet; the tree takes ownership when the row is added to it.
QTreeWidgetItem *makeRow(const QString &name, const QString &w, const QString &h)
{
    auto *item = new QTreeWidgetItem(QStringList{name, w, h});
    item->setFlags(kRowFlags);
    return item;
}

QToolButton *makeButton(const QString &tooltip, const QString &iconBase, QWidget *parent)
{
    auto *button = new KToolButton(0, parent);
    button->setToolTip(tooltip);
    button->findIcons(iconBase);
    return button;
}

} // namespace

KResolutionItemDelegate::KResolutionItemDelegate(bool aspectMode, QObject *parent)
    : QStyledItemDelegate(parent), m_aspectMode(aspectMode)
{
}

QWidget *KResolutionItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                               const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The name column takes free text, the number columns only whole numbers up to 10000, from 1
    // for ratios and from 50 for pixels. This limits what is typed, not the values a preset brings
    // along. The validator is a child of the editor and goes with it.
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        if (index.column() != 0)
            line->setValidator(new QIntValidator(m_aspectMode ? 1 : 50, 10000, line));
    return editor;
}

KCustomResolutionWidget::KCustomResolutionWidget(const std::vector<ResolutionPreset> &presets, bool aspectMode,
                                                 QWidget *parent)
    : QWidget(parent), m_tree(new QTreeWidget(this)), m_aspectMode(aspectMode)
{
    m_tree->setColumnCount(3);
    m_tree->setHeaderLabels({tr("Name"), tr("Width"), tr("Height")});
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setAlternatingRowColors(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setEditTriggers(QAbstractItemView::DoubleClicked);
    // A view does not own its delegate, so the tree is made its parent to have it deleted.
    m_tree->setItemDelegate(new KResolutionItemDelegate(aspectMode, m_tree));
    m_tree->setColumnWidth(0, 200);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tree->setDragDropMode(QAbstractItemView::InternalMove);
    m_tree->setDropIndicatorShown(true);
    m_tree->setMinimumWidth(400);

    m_add = makeButton(tr("Add entry"), QStringLiteral(":ui/project/add_icon"), this);
    m_delete = makeButton(tr("Delete entry"), QStringLiteral(":ui/project/trash_icon"), this);
    // Nothing is selected at first; the selection handler below enables the button again.
    m_delete->setEnabled(false);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(aspectMode ? tr("Define custom aspect ratios") : tr("Define custom pixel dimensions"),
                              this));
    row->addStretch();
    row->addWidget(m_add);
    row->addWidget(m_delete);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_tree);

    // Presets of the other kind and separators are left out, so rows() does not return them
    // either.
    for (const ResolutionPreset &p : presets)
        if (p.isRatio == aspectMode && !p.isSeparator)
            m_tree->addTopLevelItem(makeRow(p.name, QString::number(p.width), QString::number(p.height)));

    connect(m_add, &QToolButton::clicked, this, &KCustomResolutionWidget::addRow);
    connect(m_delete, &QToolButton::clicked, this, &KCustomResolutionWidget::deleteSelectedRows);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_delete->setEnabled(!m_tree->selectedItems().isEmpty()); });
}

void KCustomResolutionWidget::addRow()
{
    QTreeWidgetItem *item = m_aspectMode ? makeRow(tr("Custom"), QStringLiteral("16"), QStringLiteral("9"))
                                         : makeRow(tr("Custom"), QStringLiteral("800"), QStringLiteral("600"));
    m_tree->addTopLevelItem(item);
    // The item has to be in the tree before its name can be opened for editing.
    m_tree->editItem(item, 0);
}

// Deleting an item also takes it out of its tree. The selection comes as a separate list, so it is
// not disturbed meanwhile.
void KCustomResolutionWidget::deleteSelectedRows() { qDeleteAll(m_tree->selectedItems()); }

// Follows the order on screen, including rows moved by dragging. Text that is not a number gives
// 0. A new ratio row, left as it is, returns width 16, height 9 and isRatio true.
std::vector<ResolutionPreset> KCustomResolutionWidget::rows() const
{
    std::vector<ResolutionPreset> out;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_tree->topLevelItem(i);
        ResolutionPreset p;
        p.name = item->text(0);
        p.width = item->text(1).toInt();
        p.height = item->text(2).toInt();
        p.isRatio = m_aspectMode;
        p.isSeparator = false;
        out.push_back(p);
    }
    return out;
}

KCustomResolutionDialog::KCustomResolutionDialog(const std::vector<ResolutionPreset> &presets, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint), m_presets(presets),
      m_pixels(new KCustomResolutionWidget(presets, false, this)),
      m_aspects(new KCustomResolutionWidget(presets, true, this))
{
    setWindowTitle(tr("Custom Resolution"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("<h3>") + tr("Add and Edit Custom Resolution Presets") +
                                     QStringLiteral("</h3>"),
                                 this));
    layout->addWidget(m_pixels);
    layout->addWidget(m_aspects);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // The OK button leads to the override below, which gathers the rows before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &KCustomResolutionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &KCustomResolutionDialog::reject);
}

void KCustomResolutionDialog::accept()
{
    // The list is rebuilt from nothing: pixel sizes first, then ratios, each in table order.
    // Separators from the original list are gone afterwards, as neither table holds them.
    m_presets.clear();
    for (const ResolutionPreset &p : m_pixels->rows())
        m_presets.push_back(p);
    for (const ResolutionPreset &p : m_aspects->rows())
        m_presets.push_back(p);
    // Comes last so that whoever reacts to the accepted signal already finds the new list in
    // presets().
    QDialog::accept();
}
