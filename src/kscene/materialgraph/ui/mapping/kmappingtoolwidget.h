// The bar with the "Move Texture" (or "Position Texture") and "Reset"
// buttons of a node's texture mapping: the first starts and ends the
// texture tool of the real-time view, the second resets the mapping.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "kscene/materialgraph/core/manager/kmovecontroller.h"

class KToolButton;

namespace vyrMaterialGraph {

class KMapping;
class KMoveController;
class KShaderGraph;

class KMappingToolWidget : public QWidget {
    Q_OBJECT
public:
    explicit KMappingToolWidget(KMapping *mapping, QWidget *parent = nullptr);
    // Ends a running tool while the graph is there.
    ~KMappingToolWidget() override;

    void setPositionMode(bool on);
    KToolButton *positionButton() const { return m_position; }
    KToolButton *resetButton() const { return m_reset; }
    KMoveController *controller() const { return m_controller.data(); }

signals:
    void valueChanged();

public slots:
    void positionBtnClicked();
    void resetMapping();

private:
    void controllerDone();

    KMapping *m_mapping;
    KToolButton *m_position;
    KToolButton *m_reset;
    QPointer<KMoveController> m_controller;
    QPointer<KShaderGraph> m_graph;
};

} // namespace vyrMaterialGraph
