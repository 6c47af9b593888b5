// The model sets of the scene as a one-column list under the "Model Sets"
// root: a filter over the scene tree model. Editable, its rows rename and
// take drops (model sets are moved, parts and groups copied into a set);
// with a check-state provider each row has a check box the provider keeps.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QtCore/QSet>
#include <QtCore/QSortFilterProxyModel>

class KModelSetNode;
class KNode;
class KSceneBaseModel;
class KSceneItem;

class KModelSetSceneModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    class CustomCheckState {
    public:
        virtual ~CustomCheckState() = default;
        // A Qt::CheckState: 0 unchecked, 2 checked.
        virtual int checkState(uint32_t modelSetId) = 0;
        // True when handled.
        virtual bool setCheckState(uint32_t modelSetId, int state) = 0;
        virtual bool isCheckable(uint32_t modelSetId) = 0;
        virtual void setCheckable(uint32_t modelSetId, bool checkable) = 0;
        virtual QSet<uint32_t> checkedModelSets() = 0;
    };

    KModelSetSceneModel(std::shared_ptr<KSceneBaseModel> source, bool editable);
    ~KModelSetSceneModel() override;

    // Not owned; null detaches it.
    void setCheckStateProvider(CustomCheckState *provider) { m_provider = provider; }
    CustomCheckState *checkStateProvider() const { return m_provider; }
    bool isEditable() const { return m_editable; }
    KSceneBaseModel *sceneModel() const { return m_source.get(); }

    // Invalid when the source has no "Model Sets" row.
    QModelIndex modelSetsRootIndex() const;
    // The source's hidden root for an invalid index.
    KSceneItem *itemForIndex(const QModelIndex &index) const;
    KNode *nodeForIndex(const QModelIndex &index) const;
    KModelSetNode *modelSetForIndex(const QModelIndex &index) const;
    QModelIndex indexForItem(const KSceneItem *item) const;
    QModelIndex indexForNode(const KNode *node) const;
    QModelIndex indexForModelSet(const KNode *node) const;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

signals:
    void updateView();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    // The dragged nodes: only items of this process that the scene model
    // holds now, and only those with a node.
    std::vector<KNode *> draggedNodes(const QMimeData *data) const;

    std::shared_ptr<KSceneBaseModel> m_source;
    bool m_editable;
    CustomCheckState *m_provider = nullptr;
};

Q_DECLARE_INTERFACE(KModelSetSceneModel::CustomCheckState, "KModelSetSceneModel::CustomCheckState")
