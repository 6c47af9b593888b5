// The list of a material's labels on the Labels tab: one checkable row per
// label edge with its texture's thumbnail, sorted by stack index so that
// index 0 is the first row; unchecking a row switches its label off. Drops
// of textures, materials and shader types go to the tab. Resting the pointer
// on a textured row shows its texture's picture, name, type, file and size.
#pragma once

#include <QtCore/QPointer>
#include <QtGui/QPixmap>
#include <QtWidgets/QListWidget>

#include "kscene/materialgraph/core/ids/graphid.h"

class QMimeData;

namespace vyrMaterialGraph {

class KMaterialNode;
class KShaderEdge;
class KShaderGraph;

class KLabelListItem : public QListWidgetItem {
public:
    explicit KLabelListItem(const KShaderEdge *edge);

    // From the label edge, its material and the texture feeding its colour.
    void update(const KShaderEdge *edge);
    int stackIndex() const { return m_index; }
    EdgeId edgeId() const { return m_edge; }
    QString textureFile() const { return m_file; }
    bool operator<(const QListWidgetItem &other) const override;

private:
    int m_index = 0;
    EdgeId m_edge;
    QPixmap m_thumbnail;
    QString m_file;
};

class KLabelList : public QListWidget {
    Q_OBJECT
public:
    KLabelList(KMaterialNode *root, QWidget *parent = nullptr);

    void refresh();
    // Makes the first row of that edge current; false when none shows it.
    bool selectLabel(EdgeId id);
    // The edge of the row above or below the current one; invalid when
    // there is none.
    EdgeId edgeAbove() const;
    EdgeId edgeBelow() const;
    static EdgeId itemEdge(const QListWidgetItem *item);
    EdgeId currentLabel() const { return m_current; }
    // The material id a material drag carries; -1 when it does not decode.
    static qint64 droppedMaterialId(const QMimeData *data);
    KMaterialNode *root() const;
    // The texture popup open now, or null.
    QWidget *popup() const { return m_popup.data(); }
    void closePopup();

signals:
    void currentLabelChanged(vyrMaterialGraph::EdgeId id);
    void labelDoubleClicked(vyrMaterialGraph::EdgeId id);
    void dataDropped(const QMimeData *data, vyrMaterialGraph::EdgeId id);
    // A row's check box switched its label on or off.
    void labelEnabledChanged(vyrMaterialGraph::EdgeId id, bool on);

public slots:
    void onNodeChanged(vyrMaterialGraph::NodeId id);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void onSelectionChanged();
    void onItemChanged(QListWidgetItem *item);
    EdgeId neighbour(int step) const;
    bool acceptsMaterial(const QMimeData *data) const;
    void showTexturePopup(KLabelListItem *item, const QPoint &globalPos);

    QPointer<KShaderGraph> m_graph;
    NodeId m_root;
    EdgeId m_current;
    bool m_filling = false;
    // Compared only, never followed: rows go with each refresh.
    const KLabelListItem *m_popupItem = nullptr;
    QPointer<QWidget> m_popup;
};

} // namespace vyrMaterialGraph
