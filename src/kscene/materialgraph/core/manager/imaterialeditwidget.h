// The material panel as its hosts see it: attach a material, and ask for
// one of its nodes or labels.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "kscene/materialgraph/core/ids/graphid.h"

namespace vyrMaterialGraph {

class IMaterialModel;

class IMaterialEditWidget : public QWidget {
    Q_OBJECT
public:
    ~IMaterialEditWidget() override = default;

    // Attaches the model's graph; a gone model or one that is no graph
    // detaches.
    virtual void setMaterialModel(const QPointer<IMaterialModel> &model) = 0;
    virtual void clearMaterial() = 0;
    // Shows the root's editor and in it that label.
    virtual void materialActivated(vyrMaterialGraph::EdgeId labelId) = 0;
    // False when the node is no live node of the attached graph.
    virtual bool showNode(vyrMaterialGraph::NodeId id) = 0;
    // In its parent's editor where that has a place for it.
    virtual bool showNodeOrParent(vyrMaterialGraph::NodeId id) = 0;

protected:
    explicit IMaterialEditWidget(QWidget *parent = nullptr) : QWidget(parent) {}
};

} // namespace vyrMaterialGraph
