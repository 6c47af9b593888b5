// The measured paint's page: the button that opens the colour tweaker, the
// roughness, and the refraction index and samples in an "Advanced"
// section. The page keeps at most one tweaker, closed when the page hides.
#pragma once

#include <QtCore/QPointer>

#include "kscene/materialgraph/ui/pages/kshaderproperties.h"
#include "kscene/materialgraph/ui/pages/materials/kdarezucolortweaker.h"

class QPushButton;

namespace vyrMaterialGraph {

class KDarezuNode;

class KDarezuProperties : public KShaderProperties {
    Q_OBJECT
public:
    explicit KDarezuProperties(KDarezuNode *node);
    ~KDarezuProperties() override;
    // Null unless the node is a measured paint.
    static KShaderProperties *create(KShaderNode *node);

    void buildPage() override;

    QPushButton *tweakerButton() const { return m_button; }
    KDarezuColorTweaker *colorTweaker() const { return m_tweaker.data(); }

public slots:
    void showColorTweaker();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void closeTweaker();

    QPushButton *m_button = nullptr;
    QPointer<KDarezuColorTweaker> m_tweaker;
};

} // namespace vyrMaterialGraph
