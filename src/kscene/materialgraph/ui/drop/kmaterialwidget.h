// The name and icon of the material plugged into a material input.
#pragma once

#include "kscene/materialgraph/ui/drop/kinputbutton.h"

namespace vyrMaterialGraph {

class KMaterialWidget : public KInputButton {
    Q_OBJECT
public:
    KMaterialWidget(KShaderNode *node, QWidget *parent = nullptr);
    void refresh() override;
};

} // namespace vyrMaterialGraph
