// The editor of an RGB or RGBA colour: a swatch that opens the colour
// dialog or scrubs the colour, and, for a texturable colour without a
// given label, a flip label that opens the page of the texture plugged
// into it inline below the swatch.
#pragma once

#include <QtCore/QPointer>

#include "kscene/materialgraph/ui/editors/kparameteredit.h"
#include "vyrcore/kcolor.h"

class KColorWidget;
class KFlipLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace vyrMaterialGraph {

class KShaderProperties;

class KColorParameterEdit : public KParameterEdit {
    Q_OBJECT
public:
    KColorParameterEdit(KShaderNode *node, const ShaderParameterPtr &parameter, QLabel *label = nullptr,
                        QWidget *parent = nullptr);
    void updateEdit(bool inputConnected) override;

    KColorWidget *colorWidget() const { return m_swatch; }
    KShaderProperties *inlinePage() const { return m_inlinePage.data(); }
    KFlipLabel *flipLabel() const { return m_flipLabel; }
    // Shows or hides the inline page.
    void toggleInlinePage();

private slots:
    void saveColorToLibrary(KColor c);
    void colorChanged(KColor c);

private:
    void setInlinePage(KShaderNode *node);

    KColorWidget *m_swatch = nullptr;
    QPointer<KShaderProperties> m_inlinePage;
    KFlipLabel *m_flipLabel = nullptr;
    KShaderNode *m_inlineNode = nullptr;
    bool m_inputConnected = false;
    QVBoxLayout *m_column = nullptr;
};

} // namespace vyrMaterialGraph
