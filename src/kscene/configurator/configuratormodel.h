// The configurator of one open scene: a Qt item model over the product item
// tree that owns the material sets, layout and script settings, turns a
// click on a product or component into the undoable activation of the
// right model sets, and follows the scene, its multi-materials and the
// material sets. The queries and reactions over the tree are in
// configuratorqueries.cpp.
#pragma once

#include <QtCore/QAbstractItemModel>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtGui/QIcon>
#include <QtWidgets/QActionGroup>

#include <memory>
#include <vector>

#include "kscene/configurator/layoutsettings.h"
#include "kscene/configurator/materialsets.h"
#include "kscene/configurator/multimaterial.h"
#include "kscene/configurator/productitem.h"
#include "kscene/configurator/scriptsettings.h"
#include "kscene/realtime/kscenecontroller.h"

class KModelSetNode;
class KUndoStack;
class QAction;
class vyrScene_manager;

namespace Configurator {

class ProductGroup;
class Product;
class ProductOptionsGroup;
class ProductOption;

// The model sets that stay active besides the configurator's own (the
// active studio's).
class IActiveModelSetInterface {
public:
    virtual ~IActiveModelSetInterface() = default;
    virtual QList<KModelSetNode *> activeModelSets() { return {}; }
};

class Model : public QAbstractItemModel, public IConfigurationLookup {
    Q_OBJECT
public:
    struct Statistics {
        int32_t products = 0;
        int32_t productMaterials = 0;
        int32_t componentGroups = 0;
        int32_t components = 0;
        int32_t componentMaterials = 0;
        int32_t studios = 0;
    };

    explicit Model(vyrScene_manager *sceneManager, QObject *parent = nullptr);
    ~Model() override;

    // ---- QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // ---- the tree
    // Invalid for the root and for an item the configuration mode hides.
    QModelIndex indexOf(ProductItem *item) const;
    ProductItem *itemAt(const QModelIndex &index) const;
    ProductGroup *root() const { return m_root.get(); }
    Product *addProduct(const QString &name, KModelSetNode *modelSet, ProductGroup *parent);
    ProductOptionsGroup *addProductOptionsGroup(const QString &name, Product *product);
    ProductOption *addProductOption(const QString &name, KModelSetNode *modelSet, ProductOptionsGroup *group);
    void removeItem(ProductItem *item);
    bool moveUp(const QModelIndex &index);
    bool moveDown(const QModelIndex &index);
    bool canMoveUp(const QModelIndex &index) const;
    bool canMoveDown(const QModelIndex &index) const;
    void reset();
    QString rootName() const;
    void setRootName(const QString &name);
    void clear();

    // ---- activation
    void activateProduct(Product *product);
    void activateProductOption(ProductOption *option);
    // False when the scene refused the activation; the check flags then
    // return to what they were.
    bool applyActiveModelSets();
    QList<KModelSetNode *> activeModelSets() const;
    void setActiveModelSetInterface(IActiveModelSetInterface *source);

    void connectSignals();
    void disconnectSignals();
    int listeningDepth() const { return m_depth; }

    // ---- presentation action groups (actions carry item ids, never pointers)
    QPointer<QActionGroup> productActions();
    QPointer<QActionGroup> productOptionActions(ProductOptionsGroup *group);
    void onProductAction(QAction *action);
    void onProductOptionAction(QAction *action);
    // The product or component an action stands for; null when it is gone.
    ProductItem *itemForAction(QAction *action) const;

    // ---- queries and reactions
    QList<ProductItem *> checkedItems();
    Statistics getStatistics();
    Statistics configurationCounts() { return getStatistics(); }
    QSet<int32_t> getUsedMultiMaterials();
    QSet<int32_t> configuredMultiMaterials() { return getUsedMultiMaterials(); }
    bool areModelSetsUsed(const QList<KModelSetNode *> &modelSets);
    bool usesModelSets(const std::vector<KModelSetNode *> &modelSets) const override;
    QList<KModelSetNode *> getAvailableModelSets();
    QList<KModelSetNode *> getUsedProductOptions(ProductOptionsGroup *group);
    void updateModel();
    void followActiveModelSets();
    void materialsUpdated();
    void addedMultiMaterial(vyr::MaterialId id);
    void removedMultiMaterial(vyr::MaterialId id);

    // ---- parts
    LayoutSettings &layoutSettings() { return m_layout; }
    const LayoutSettings &layoutSettings() const { return m_layout; }
    ScriptSettings *scriptSettings() const { return m_scripts.get(); }
    MaterialSets &materialSets() { return m_materialSets; }
    MultiMaterials &multiMaterials() { return *m_multiMaterials; }
    vyrScene_manager *sceneManager() const { return m_sceneManager; }
    // Where material switches are pushed; none applies them directly.
    void setUndoStack(KUndoStack *stack);

    // For the items: the model's change notifications.
    void emitDataChanged(const QModelIndex &index, const QVector<int> &roles);
    void beginInsert(const QModelIndex &parent, int row) { beginInsertRows(parent, row, row); }
    void endInsert() { endInsertRows(); }
    void beginRemove(const QModelIndex &parent, int row) { beginRemoveRows(parent, row, row); }
    void endRemove() { endRemoveRows(); }
    void emitLayoutAboutToBeChanged() { emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint); }
    void emitLayoutChanged() { emit layoutChanged({}, QAbstractItemModel::VerticalSortHint); }
    void changePersistent(const QModelIndexList &from, const QModelIndexList &to)
    {
        changePersistentIndexList(from, to);
    }
    void announceMaterialGroup(MaterialGroup *group);

    // A stable id of a product or component for the life of the model.
    int itemId(ProductItem *item);
    ProductItem *itemForId(int id) const;
    // Items leave the id table when they are deleted.
    void forgetItem(ProductItem *item);

signals:
    void modelCleared();
    void modelLoaded();
    void expand(QModelIndex index);
    void materialGroupAdded(Configurator::MaterialGroup *materialGroup);
    void hasConfiguration(bool val);
    void rebuildConfigurator();
    void aboutToActivateProduct(Configurator::Product *product);
    void aboutToActivateProductOption(Configurator::ProductOption *productOption);
    void saveEmptyConfiguration();

private:
    // One row of `index` down or up among its siblings; the caller checked it may.
    bool moveRow(const QModelIndex &index, bool down);
    struct CheckState;
    CheckState checkState() const;
    void restoreCheckState(const CheckState &state);
    void activateProductFrom(Product *product, const CheckState &before);
    void updateMaterialNames();
    void materialSetAdded(MaterialSetPtr set);
    void materialSetRemoved(const QString &name);
    void removeCollected(const QList<ProductItem *> &items);

    int m_columns = 1;
    vyrScene_manager *m_sceneManager;
    std::unique_ptr<ProductGroup> m_root;
    std::unique_ptr<IActiveModelSetInterface> m_activeSource;
    QIcon m_materialIcon;
    LayoutSettings m_layout;
    int m_depth = 0;
    std::unique_ptr<ScriptSettings> m_scripts;
    MaterialSets m_materialSets;
    std::unique_ptr<MultiMaterials> m_multiMaterials;
    QList<QMetaObject::Connection> m_connections;
    QHash<ProductItem *, int> m_ids;
    QHash<int, ProductItem *> m_items;
    int m_nextId = 1;
    QSet<MaterialSet *> m_followedSets;
};

} // namespace Configurator
