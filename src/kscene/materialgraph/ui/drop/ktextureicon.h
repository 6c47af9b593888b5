// The icon of the node plugged into a texturable parameter, beside the
// parameter's editor; besides what every input button does, a drag takes
// the texture to another parameter.
#pragma once

#include "kscene/materialgraph/ui/drop/kinputbutton.h"

namespace vyrMaterialGraph {

class KTextureIcon : public KInputButton {
    Q_OBJECT
public:
    KTextureIcon(KShaderNode *node, QWidget *parent = nullptr);
    void refresh() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPoint m_pressPosition;
};

} // namespace vyrMaterialGraph
