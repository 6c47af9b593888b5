// The scene document as a Qt item model: a tree of KSceneItems mirroring
// the scene manager's node tree under the fixed "Models", "Cameras" and
// "Model Sets" rows. It follows the manager's signals, turns check-box,
// rename and lock edits into undo commands and carries the scene drag and
// drop (kscenedragdrop.cpp). GUI thread only.
#pragma once

#include <QtCore/QAbstractItemModel>
#include <QtCore/QMimeData>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QIcon>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kscene/scene/document/ksphererenderer.h" // the vyr::MaterialId metatype the signals carry
#include "rtapi/values/vyrids.h"
#include "vyrcore/kcolor.h"

class KNode;
class KCameraNode;
class KModelSetNode;
class KSceneBaseModel;
class KUndoStack;
class vyrScene_manager;

// Item kinds beyond the node kinds of knode.h.
enum KSceneItemKind : int32_t {
    KSI_MODEL_SET = 6,
    KSI_LABEL = 7,
};

// One row of the scene tree: a node item, or one of the fixed label rows.
class KSceneItem {
public:
    // A node item; kind 6 for a model set, otherwise the node's kind.
    KSceneItem(KSceneBaseModel *model, KNode *node);
    // A label item.
    KSceneItem(KSceneBaseModel *model, const QString &label, int32_t kind);
    ~KSceneItem();
    KSceneItem(const KSceneItem &) = delete;
    KSceneItem &operator=(const KSceneItem &) = delete;

    KNode *node() const { return m_node; }
    void setNode(KNode *node) { m_node = node; }
    QString label() const { return m_label; }
    void setLabel(const QString &label) { m_label = label; }
    int32_t kind() const { return m_kind; }
    KSceneItem *parent() const { return m_parent; }
    KSceneBaseModel *model() const { return m_model; }

    // Null for a negative or too large row.
    KSceneItem *child(int row) const;
    int childCount() const { return int(m_children.size()); }
    const std::vector<KSceneItem *> &children() const { return m_children; }
    // 0 without parent, -1 when the parent does not list it.
    int row() const;
    // Whether the other item lies below this one (this one excluded).
    bool contains(const KSceneItem *other) const;

    void appendChild(KSceneItem *item);
    // Clamped to 0..childCount.
    void insertChild(int row, KSceneItem *item);
    // After the child showing the node; first when there is none.
    void insertAfter(KNode *node, KSceneItem *item);
    // Null for a bad row; the taken item has no parent and no map entry.
    KSceneItem *takeChild(int row);

    void collectNodesOfKinds(const QSet<int32_t> &kinds, QSet<KNode *> &result) const;
    void notifyChanged();

    // The label when there is one, otherwise the node's name.
    QString text() const;
    bool isCheckable() const;
    // None for an item without check box.
    std::optional<Qt::CheckState> checkState() const;
    QIcon icon() const;
    // The resource path of the icon; empty for none.
    QString iconPath() const;

    // An item for the node under the parent (or the node's children there
    // when the node is not shown in the tree), recursively.
    static void addNodeSubtree(KSceneItem *parent, KNode *node);

    // What drag payloads carry: never reused within the process, so a stale
    // payload cannot name an item that took a freed item's place.
    quint64 serial() const { return m_serial; }
    void setSerial(quint64 serial) { m_serial = serial; }

private:
    KNode *m_node = nullptr;
    quint64 m_serial = 0;
    QString m_label;
    int32_t m_kind = KSI_LABEL;
    std::vector<KSceneItem *> m_children;
    KSceneItem *m_parent = nullptr;
    KSceneBaseModel *m_model = nullptr;
};

class KSceneBaseModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int kLockRole = Qt::UserRole + 1;

    KSceneBaseModel(vyrScene_manager *sceneManager, KUndoStack *undoStack, bool showAllModelSets = false,
                    bool skipRebuild = false);
    ~KSceneBaseModel() override;

    // ---- item model
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // ---- lookups
    KSceneItem *rootItem() const { return m_root.get(); }
    KSceneItem *modelsRoot() const { return m_modelsRoot; }
    KSceneItem *camerasRoot() const { return m_camerasRoot; }
    KSceneItem *modelSetsRoot() const { return m_modelSetsRoot; }
    vyrScene_manager *sceneManager() const { return m_sceneManager; }
    QModelIndex indexForItem(const KSceneItem *item) const;
    QModelIndex indexForNode(const KNode *node) const;
    // The hidden root for an invalid index.
    KSceneItem *itemForIndex(const QModelIndex &index) const;
    KNode *nodeForIndex(const QModelIndex &index) const;
    std::vector<KSceneItem *> itemsForNodes(const std::vector<KNode *> &nodes) const;
    KSceneItem *itemForNode(const KNode *node) const;
    void appendItem(KSceneItem *item, const QModelIndex &parent);
    void removeIndexRow(const QModelIndex &index);
    static bool isFreeCamera(const KNode *camera);

    // ---- drag and drop
    // The live items of this model named by the scene-item payload, in
    // payload order; entries naming anything else are skipped.
    std::vector<KSceneItem *> decodeSceneItems(const QMimeData *data) const;
    void setDropTargetItem(KSceneItem *item) { m_dropTarget = item; }
    bool moveNodesToGroup(const std::vector<KNode *> &nodes, KNode *group);
    bool canDropItems(KSceneItem *parent, int row, const std::vector<KSceneItem *> &items) const;

    // ---- kept up to date by the items
    void registerItem(KSceneItem *item);
    void unregisterItem(KSceneItem *item);
    bool isLiveItem(const KSceneItem *item) const { return m_liveItems.count(item) != 0; }
    void enterInMap(KSceneItem *item);
    void forgetInMap(KSceneItem *item);

signals:
    void updateItemVisibility();
    void updateView();
    void refreshFilteredView();
    void clearSelection();
    void aboutToChangeHierarchy(bool copyNodeToModelSet = false);
    void dropColor(KColor color, QString colorName);
    void dropMaterial(vyr::MaterialId matId, bool libraryMaterial);

public slots:
    void updateVisibility() { emit updateItemVisibility(); }
    void refreshView() { emit updateView(); }
    void sceneRebuilt();
    void activeCameraChanged(KCameraNode *activeCamera);
    void clearScene();
    void nodeAdded(KNode *node);
    void nodeRenamed(KNode *node);
    void movedNodes(std::vector<KNode *> nodes);
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexList) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    KUndoStack *getUndoStack() const { return m_undoStack; }

private:
    void connectSceneManager(bool skipRebuild);
    void modelSetUpdated(KModelSetNode *modelSet);
    std::vector<KModelSetNode *> shownModelSets() const;
    void updateModelsRootLabel();
    void setRootLabels();
    void clearRoots();
    void addModelSetItem(KModelSetNode *modelSet);
    void rebuildCameras();
    void addNodeIncrementally(KNode *node);
    bool moveItemOf(KNode *node);
    void fallBackToRebuild();

    // setData helpers
    bool setCheckState(KSceneItem *item, const QModelIndex &index, const QVariant &value);
    void toggleModelSet(KModelSetNode *modelSet);
    void showOnly(KNode *node);
    void toggleGroupHidden(KNode *node);
    void pushHide(KNode *node, bool hide);
    bool rename(KSceneItem *item, const QModelIndex &index, const QString &name);

    // drop helpers
    KNode *colourOrMaterialTarget(int row, const QModelIndex &parent) const;
    bool dropColourOrMaterial(const QMimeData *data);
    bool moveDroppedItems(KSceneItem *target, int row, const std::vector<KSceneItem *> &items);
    std::vector<KNode *> copyDroppedNodes(KSceneItem *parent, int row, const std::vector<KNode *> &nodes);

    vyrScene_manager *m_sceneManager = nullptr;
    KUndoStack *m_undoStack = nullptr;
    bool m_showAllModelSets = false;
    std::unordered_set<const KSceneItem *> m_liveItems;
    std::unordered_map<quint64, KSceneItem *> m_itemsBySerial;
    std::map<const KNode *, KSceneItem *> m_nodeItems;
    std::unique_ptr<KSceneItem> m_root;
    KSceneItem *m_modelsRoot = nullptr;
    KSceneItem *m_camerasRoot = nullptr;
    KSceneItem *m_modelSetsRoot = nullptr;
    KSceneItem *m_dropTarget = nullptr;
    bool m_resetting = false;
};

