// The sub-material list of one multi-material, as the graph editor makes it
// for whoever asks the material manager: its list and selection models for a
// view, and the choice the user makes in it.
#pragma once

#include <memory>
#include <vector>

#include <QtCore/QModelIndex>
#include <QtCore/QObject>
#include <QtCore/QString>

#include "rtapi/values/vyrids.h"

class QAbstractItemDelegate;
class QAbstractItemModel;
class QAction;
class QItemSelectionModel;

namespace vyrMaterialGraph {

class IMaterialModel;

class IMultiMaterialManager : public QObject {
    Q_OBJECT
public:
    ~IMultiMaterialManager() override = default;

    // The attached graph; null when none or when it is gone.
    virtual IMaterialModel *graph() const = 0;
    // Lists the sub-materials of that multi-material.
    virtual void setMaterial(vyr::MaterialId id) = 0;
    virtual QAbstractItemModel *itemModel() const = 0;
    virtual QItemSelectionModel *selectionModel() const = 0;
    // A new delegate for a view of the list; the caller owns it.
    virtual std::unique_ptr<QAbstractItemDelegate> styledItemDelegate() const = 0;
    virtual std::vector<vyr::MaterialId> selectedMaterialIds() const = 0;
    virtual vyr::MaterialId materialIdAt(const QModelIndex &index) const = 0;
    // Column 0; invalid when the material is not listed.
    virtual QModelIndex indexOf(vyr::MaterialId id) const = 0;
    // The manager's action of that object name; null when none.
    virtual QAction *action(const QString &objectName) const = 0;
    // On: a pick in the list is reported, not carried out in the scene.
    virtual void setPassiveSelection(bool passive) = 0;

signals:
    void subMaterialActivated(vyr::MaterialId base, vyr::MaterialId sub);
    void subMaterialAdded(QModelIndex index);

protected:
    explicit IMultiMaterialManager(QObject *parent = nullptr) : QObject(parent) {}
};

} // namespace vyrMaterialGraph
