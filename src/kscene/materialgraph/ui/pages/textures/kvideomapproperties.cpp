/*
 * Builds the page of a video texture around a list of frame files. The list view shows a model
 * handed out by the node, so the page keeps no copy of the frames. New frames go from the open
 * button through the node's dialog back to the node and are then committed, while the parameter
 * editors push their changes and read them again on a pull. Folding the list changes only what is
 * visible. Without a video node buildPage makes nothing, and the members stay null.
 */
#include "kscene/materialgraph/ui/pages/textures/kvideomapproperties.h"

#include <QtWidgets/QAction>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QVBoxLayout>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/nodes/textures/kvideomap.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "kscene/materialgraph/ui/mapping/kmapping2dedit.h"
#include "vyrcore/kshowinfolder.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/panels/kaccordionwidget.h"
#include "vyrwidgets/panels/kfliplabel.h"
#include "vyrwidgets/panels/kstablesplitter.h"

namespace vyrMaterialGraph {

namespace {

// A free function has no tr() of its own, so the tooltip borrows the page class's translation
// context.
KToolButton *makeOpenButton(QWidget *parent)
{
    auto *button = new KToolButton(0, parent);
    button->findIcons(QStringLiteral(":ui/project/open_icon"));
    button->setToolTip(KVideoMapProperties::tr("Open"));
    return button;
}

} // namespace

KVideoMapProperties::KVideoMapProperties(KShaderNode *node) : KShaderProperties(node) {}

// The cast of a null node is null as well, so a null node also gives no page.
KShaderProperties *KVideoMapProperties::create(KShaderNode *node)
{
    return dynamic_cast<KVideoMap *>(node) ? new KVideoMapProperties(node) : nullptr;
}

void KVideoMapProperties::buildPage()
{
    auto *video = dynamic_cast<KVideoMap *>(node());
    if (!video)
        return;
    m_framesLabel = new KFlipLabel(tr("Frames"), true, this);
    m_openButton = makeOpenButton(this);
    m_openButton->setObjectName(QStringLiteral("videoMapOpen"));
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 lets the label's cell take the spare width and keeps the button at the right edge.
    header->addWidget(m_framesLabel, 1, Qt::AlignLeft);
    header->addWidget(m_openButton, 0, Qt::AlignRight);

    m_mappingEdit = makeMapping2DEdit(&video->mapping2d());

    auto *mode = new KRadioEdit(node(), parameter(QStringLiteral("playback_mode")));
    mode->addChoice(tr("Video"), 0);
    mode->addChoice(tr("Slideshow"), 1);
    connectEdit(mode);
    KParameterEdit *count = makeIntegerParameter(parameter(QStringLiteral("repeat_count")));
    // The typed range and the slider differ on purpose: 250 can be typed although the slider ends
    // at 10. The upper edit limit is the largest signed 32-bit integer, and a count below 1 is not
    // offered.
    if (auto *integer = qobject_cast<KIntegerParameterEdit *>(count)) {
        integer->setEditRange(1, 2147483647);
        integer->setSliderRange(1, 10);
    }
    m_timing = new KAnimationParameterEdit(node());
    m_timing->setObjectName(QStringLiteral("videoMapTiming"));
    // Gathered in one widget now but added last, so that timing, mode, count and frame rate end
    // the page together.
    auto *playback = new QWidget;
    auto *playbackLayout = new QVBoxLayout(playback);
    playbackLayout->setContentsMargins(0, 0, 0, 0);
    playbackLayout->addWidget(m_timing);
    playbackLayout->addWidget(mode);
    playbackLayout->addWidget(count);
    playbackLayout->addWidget(makeParameter(QStringLiteral("fps")));

    m_framesView = new QListView;
    m_framesView->setObjectName(QStringLiteral("VideoMapFramesList"));
    // A Qt view does not take ownership of its model, so the model must stay alive while the view
    // uses it.
    m_framesView->setModel(video->frameListModel());
    // With this policy Qt builds the context menu from the view's own actions, so adding the
    // action is enough.
    m_framesView->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_showAction = new QAction(tr("Show In Explorer"), m_framesView);
    m_framesView->addAction(m_showAction);

    // Holds the list and the frame blending switch, so that both fold away together.
    m_framesWidget = new QWidget;
    m_framesWidget->setObjectName(QStringLiteral("VideoMapSplitterWidget"));
    auto *framesLayout = new QVBoxLayout(m_framesWidget);
    framesLayout->setContentsMargins(0, 0, 0, 0);
    framesLayout->addWidget(m_framesView);
    framesLayout->addWidget(makeParameter(QStringLiteral("blend_frames")));

    addOpacityMapMode();
    if (isCompact())
        addParameter(QStringLiteral("name"));
    // The header stays outside the splitter. Inside it, the label would vanish with the frames and
    // could not be clicked to open them again.
    addLayout(header);
    m_splitter = new KStableSplitter(m_framesWidget, Qt::Vertical);
    addWidget(m_splitter);
    addWidget(m_mappingEdit);

    if (showsColorControls()) {
        auto *color = new KAccordionWidget(tr("Color"), QStringLiteral("ui.videomap.color"), true, false, true);
        color->setObjectName(QStringLiteral("section.color"));
        color->addWidget(makeParameter(QStringLiteral("brightness")));
        color->addWidget(makeParameter(QStringLiteral("contrast")));
        // The "Blend with Color" box stands where the colour's label would.
        auto *blend = makeParameter(QStringLiteral("blend_color"));
        color->addWidget(blend);
        color->addWidget(makeParameter(QStringLiteral("default_color")));
        addWidget(color);
    }
    if (showsBumpControls()) {
        auto *bump = new KAccordionWidget(tr("Bump"), QStringLiteral("ui.videomap.bump"), true, false, true);
        bump->setObjectName(QStringLiteral("section.bump"));
        bump->addWidget(makeParameter(QStringLiteral("bump_height")));
        bump->addWidget(makeParameter(QStringLiteral("normal")));
        if (offersApplyBumpToLabels())
            bump->addWidget(makeApplyBumpToLabels());
        addWidget(bump);
    }
    addWidget(playback);

    connect(m_openButton, &KToolButton::clicked, this, &KVideoMapProperties::openFrames);
    // The timing editor is wired by hand in both directions: its changes push the page, and a pull
    // makes it read the node again.
    connect(m_timing, &KAnimationParameterEdit::timeChanged, this, &KShaderProperties::push);
    connect(this, &KShaderProperties::pullSignal, m_timing, &KAnimationParameterEdit::pull);
    connect(m_framesLabel, &KFlipLabel::clicked, this, &KVideoMapProperties::toggleFrames);
    connect(m_showAction, &QAction::triggered, this, &KVideoMapProperties::showFrameInExplorer);
}

void KVideoMapProperties::openFrames()
{
    auto *video = dynamic_cast<KVideoMap *>(node());
    if (!video)
        return;
    const QStringList files = video->selectFrames(this);
    if (files.isEmpty())
        return;
    video->setFrames(files);
    // Committed at once, so that the next choice is a step of its own.
    pushChange(false, true);
}

// The name stays empty without a video node or a view, and the node may return an empty one for
// the current index. Nothing is opened then.
void KVideoMapProperties::showFrameInExplorer()
{
    auto *video = dynamic_cast<KVideoMap *>(node());
    const QString file = video && m_framesView ? video->frameFile(m_framesView->currentIndex()) : QString();
    if (!file.isEmpty())
        vyr::showInFolder(file);
}

// The label's state is flipped first and both widgets then follow it: from open, isOpen() turns
// false and the frames and their splitter are hidden.
void KVideoMapProperties::toggleFrames()
{
    if (!m_framesLabel)
        return;
    m_framesLabel->setOpen(!m_framesLabel->isOpen());
    m_framesWidget->setVisible(m_framesLabel->isOpen());
    m_splitter->setVisible(m_framesLabel->isOpen());
}

} // namespace vyrMaterialGraph
