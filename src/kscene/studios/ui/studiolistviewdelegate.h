// Paints a row of the studio list: the active or inactive icon, the elided
// name, a badge for each part the studio stores and its thumbnail; checks
// renames before they reach the model.
#pragma once

#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QStyledItemDelegate>

namespace studios {

class KFilteredStudiosHierarchyModel;
class StudioManager;

class StudioListViewDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kMargin = 4;
    static constexpr int kBadgeExtent = 12;
    static constexpr int kBadgeSpacing = 3;

    // `view` parents the warnings.
    StudioListViewDelegate(KFilteredStudiosHierarchyModel *model, StudioManager *manager, QWidget *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    int thumbnailHeight() const { return m_thumbnailHeight; }
    void setThumbnailHeight(int pixels);

    // The row's geometry in logical pixels (see paint).
    struct Geometry {
        QSize badge;      // S
        int checkOffset;  // C
        int vertical;     // V
        int stripLeft;    // X0
        int top;          // Y
        int baseHeight;   // the base size hint's height
    };
    Geometry geometry(const QStyleOptionViewItem &initialised, const QModelIndex &index) const;

private:
    QStyle *styleOf(const QStyleOptionViewItem &option) const;

    KFilteredStudiosHierarchyModel *m_model;
    StudioManager *m_manager;
    QWidget *m_view;
    QIcon m_blank;
    QPixmap m_environment, m_camera, m_modelSet, m_multiMaterial, m_imageStyle;
    int m_thumbnailHeight;
};

} // namespace studios
