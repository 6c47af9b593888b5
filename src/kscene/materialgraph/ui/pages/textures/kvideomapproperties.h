// The video texture's page: the frame list with its open button and "Show
// In Explorer", the 2D mapping, the playback (mode, count, frame rate) with
// the timing, and the colour and bump sections.
#pragma once

#include "kscene/materialgraph/ui/pages/kshaderproperties.h"

class KFlipLabel;
class KStableSplitter;
class KToolButton;
class QAction;
class QListView;

namespace vyrMaterialGraph {

class KAnimationParameterEdit;
class KMapping2DEdit;

class KVideoMapProperties : public KShaderProperties {
    Q_OBJECT
public:
    explicit KVideoMapProperties(KShaderNode *node);
    // Null unless the node is a video texture.
    static KShaderProperties *create(KShaderNode *node);

    void buildPage() override;

    // The dialog's files: none does nothing, one or more become the frames;
    // one undo step.
    void openFrames();
    void showFrameInExplorer();
    void toggleFrames();

    KToolButton *openButton() const { return m_openButton; }
    QListView *framesView() const { return m_framesView; }
    QAction *showInExplorerAction() const { return m_showAction; }
    KFlipLabel *framesLabel() const { return m_framesLabel; }
    QWidget *framesWidget() const { return m_framesWidget; }

private:
    KToolButton *m_openButton = nullptr;
    KFlipLabel *m_framesLabel = nullptr;
    QListView *m_framesView = nullptr;
    QAction *m_showAction = nullptr;
    QWidget *m_framesWidget = nullptr;
    KStableSplitter *m_splitter = nullptr;
    KMapping2DEdit *m_mappingEdit = nullptr;
    KAnimationParameterEdit *m_timing = nullptr;
};

} // namespace vyrMaterialGraph
