// The element tree of one environment map as the editor lists it: the
// groups and pins nested as in the document, each group's children last
// first, and the map's background as the last top-level row. Every row
// stands for an element controller, whose serial is the index's internal
// id; renaming and showing or hiding go through the controller's undoable
// setters. Element rows dragged within the list move elements between and
// within groups; files dragged in become image pins. Asking for indexes
// makes controllers as a side effect; nothing is cached.
#pragma once

#include <QtCore/QAbstractItemModel>

#include "kscene/hdri/hdrifwd.h"

namespace vyr {
namespace hdri {

class KElementCtrl;
class KMapCtrl;

class ElementItemModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The effective lock of a row's element (bool).
    static constexpr int LockedRole = Qt::UserRole + 1;

    explicit ElementItemModel(KMapCtrl *parent);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    KElementCtrl *controllerAt(const QModelIndex &index) const;
    ConstElementPtr elementAt(const QModelIndex &index) const;
    // Invalid for null, the root group and elements the tree does not hold.
    QModelIndex indexOf(const ConstElementPtr &element) const;
    QModelIndex backgroundIndex() const;

private:
    void onElementAdded(const vyr::hdri::ConstDrawElementPtr &element);
    void onElementRemoved(const vyr::hdri::ConstGroupPtr &group, int index,
                          const vyr::hdri::ConstDrawElementPtr &element);
    void onElementChanged(const vyr::hdri::ConstElementPtr &element);
    void onBackgroundReplaced();

    KMapCtrl *m_mapCtrl;
};

} // namespace hdri
} // namespace vyr
