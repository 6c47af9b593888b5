// The editor of the custom resolution presets: one table of pixel sizes and
// one of aspect ratios, rows added, edited, dragged into order and deleted.
#pragma once

#include <QtWidgets/QDialog>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QWidget>

#include <vector>

#include "kscene/camera/resolutionpreset.h"

class QToolButton;
class QTreeWidget;

// Serves one table; the mode it is built with fixes the lower limit of its number editors.
class KResolutionItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    KResolutionItemDelegate(bool aspectMode, QObject *parent = nullptr);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

private:
    bool m_aspectMode;
};

// The tree holds the only copy of the rows, so rows() builds a new list at each call and later
// edits do not change a list already returned.
class KCustomResolutionWidget : public QWidget {
    Q_OBJECT
public:
    KCustomResolutionWidget(const std::vector<ResolutionPreset> &presets, bool aspectMode,
                            QWidget *parent = nullptr);

    std::vector<ResolutionPreset> rows() const;
    QTreeWidget *tree() const { return m_tree; }
    QToolButton *addButton() const { return m_add; }
    QToolButton *deleteButton() const { return m_delete; }

    void addRow();
    void deleteSelectedRows();

private:
    QTreeWidget *m_tree;
    QToolButton *m_add;
    QToolButton *m_delete;
    bool m_aspectMode;
};

// presets() returns a reference to the dialog's own list, so accept changes what a caller holding
// that reference sees. Copy it if the old state is needed.
class KCustomResolutionDialog : public QDialog {
    Q_OBJECT
public:
    KCustomResolutionDialog(const std::vector<ResolutionPreset> &presets, QWidget *parent = nullptr);

    const std::vector<ResolutionPreset> &presets() const { return m_presets; }
    KCustomResolutionWidget *pixelWidget() const { return m_pixels; }
    KCustomResolutionWidget *aspectWidget() const { return m_aspects; }

public slots:
    void accept() override;

private:
    // A copy of the list passed in, until accept replaces it.
    std::vector<ResolutionPreset> m_presets;
    // Both tables are children of the dialog and are deleted with it.
    KCustomResolutionWidget *m_pixels;
    KCustomResolutionWidget *m_aspects;
};
