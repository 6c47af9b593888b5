/*
 * Shows a dropped texture on a material while the user is still choosing where it goes, using the
 * undo history to take each try back. The constructor collects the inputs that can take it, notes
 * the history's index and makes one button per choice. A button turns pointer and keyboard focus
 * into two signals, which the dialog answers with preview() and revert() on its shared state. A
 * click ends this by setting the noted index to -1, so later reverts do nothing. Closing in
 * another way goes back to that index.
 */
#include "kscene/materialgraph/ui/editor/texturedrop/ktexturedropdialog.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QHBoxLayout>

#include "kscene/materialgraph/core/graph/kmapping.h"
#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/labelstack.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/imaterialmanager.h"
#include "kscene/materialgraph/core/types/edgeconversion.h"
#include "vyrcore/kundostack.h"

namespace vyrMaterialGraph {

namespace {

constexpr int32_t kShowSocketFlag = 0x20000;
constexpr int32_t kTypeModifierBits = 0x18000;
constexpr int32_t kColourType = 1;

// Null when the graph, its manager or the manager's stack is missing, so callers test the result.
KUndoStack *stackOf(KShaderGraph *graph)
{
    IMaterialManager *manager = graph ? graph->materialManager() : nullptr;
    return manager ? manager->undoStack() : nullptr;
}

} // namespace

// ------------------------------------------------------------ state

void KTextureDropState::revert()
{
    // The index is -1 once a choice is kept. This check lets the choice outlive the focus change
    // and the destructor that follow the click.
    if (undoIndex < 0)
        return;
    result = NodeId();
    // The noted index stays as it is, so revert() can run again after the next preview, or twice
    // in a row.
    if (KUndoStack *stack = stackOf(graph))
        stack->setIndex(undoIndex);
    label = false;
}

void KTextureDropState::preview(const QString &parameter, NodeId node)
{
    // Going back first keeps tries from piling up: moving from one button to the next leaves only
    // the second button's texture. The root is looked up by id afterwards, so no node pointer is
    // held across the history change.
    revert();
    KShaderGraph *g = graph.data();
    KShaderNode *rootNode = g ? g->findNode(root) : nullptr;
    KMaterialNode *material = rootNode ? rootNode->asMaterialNode() : nullptr;
    if (!g || !material)
        return;
    // The label choice is recognised by its reserved name alone; the node passed with it is not
    // used here.
    if (parameter == KTextureDropDialog::addLabelName()) {
        if (KShaderNode *made = material->labelStack().addTextureFileLabel(file)) {
            result = made->id();
            if (KMapping *mapping = made->mapping())
                mapping->positionAt(position.x(), position.y());
        }
        // Remembered for setTextureMap(), which starts the move tool only for labels.
        label = true;
    } else {
        ShaderNodeDescriptor descriptor;
        descriptor.setTextureFile(file);
        descriptor.setTarget(node, parameter);
        result = g->createOrReuseTextureNode(descriptor);
        label = false;
    }
    g->pruneUnconnectedNodes(NodeId());
    // The change has to be recorded in the history, because revert() restores the material only by
    // moving the stack's index.
    g->createChangeCommand(false, NodeId());
    g->commit(false);
}

// ------------------------------------------------------------ button

TextureToolButton::TextureToolButton(const QString &name, const QString &text, NodeId node)
    : m_name(name), m_node(node)
{
    setObjectName(QStringLiteral("TextureDndDialog"));
    // Without tracking, Qt sends move events only while a mouse button is held, and hovering would
    // not start a preview.
    setAttribute(Qt::WA_MouseTracking, true);
    setIconSize(QSize(48, 48));
    setText(text);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Strong focus also accepts the Tab key, so previews work from the keyboard too.
    setFocusPolicy(Qt::StrongFocus);
}

// Makes the focus follow the pointer, so hovering and tabbing share one path: both end in
// focusEnter() and focusLeave().
void TextureToolButton::mouseMoveEvent(QMouseEvent *event)
{
    QToolButton::mouseMoveEvent(event);
    if (hitButton(event->pos()))
        setFocus(Qt::MouseFocusReason);
    else
        clearFocus();
}

void TextureToolButton::focusInEvent(QFocusEvent *event)
{
    QToolButton::focusInEvent(event);
    // The flag pairs the signals: a repeated focus-in event emits nothing, where a second
    // focusEnter() would take back and rebuild the same preview.
    if (!m_hasFocus) {
        m_hasFocus = true;
        emit focusEnter();
    }
}

void TextureToolButton::focusOutEvent(QFocusEvent *event)
{
    QToolButton::focusOutEvent(event);
    if (m_hasFocus) {
        m_hasFocus = false;
        emit focusLeave();
    }
}

// ------------------------------------------------------------ dialog

const QString &KTextureDropDialog::addLabelName()
{
    static const QString name = QStringLiteral("__addlabel__");
    return name;
}

KTextureDropDialog::KTextureDropDialog(KShaderNode *root, const QString &file, const QPoint &position,
                                       QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(tr("Texture Map Type"));
    setObjectName(QStringLiteral("textureDropDialog"));
    setAttribute(Qt::WA_MouseTracking, true);
    KMaterialNode *material = root ? root->asMaterialNode() : nullptr;
    m_state.graph = root ? root->graph() : nullptr;
    m_state.root = root ? root->id() : NodeId();
    m_state.file = file;
    m_state.position = position;

    // An input to offer and the node that owns it: the surface for its own inputs, the root for
    // "Add Label".
    struct Choice {
        ShaderParameterPtr parameter;
        KShaderNode *node;
    };
    QVector<Choice> choices;
    if (KShaderNode *surface = material ? material->surfaceNode() : nullptr)
        for (const ShaderParameterPtr &p : surface->parameterTable())
            if (p && p->hasFlag(kShowSocketFlag) && isConvertible(kColourType, p->type() & ~kTypeModifierBits))
                choices.append({p, surface});
    if (material && material->hasSurfaceMaterial())
        choices.append({ShaderParameter::createVarArgs(addLabelName(),
                                                       QCoreApplication::translate("KTextureDropState", "Add Label"),
                                                       0x10000, 0),
                        root});
    m_hasChoices = !choices.isEmpty();
    // Nothing to choose pushes nothing either.
    if (m_hasChoices && m_state.graph) {
        KUndoStack *stack = stackOf(m_state.graph);
        // Read before the checkpoint and the change command, so that going back to this index also
        // undoes whatever those two push.
        m_state.undoIndex = stack ? stack->index() : -1;
        m_state.graph->takeCheckpoint();
        m_state.graph->createChangeCommand(false, NodeId());
    }
    if (!m_hasChoices)
        return;
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    for (const Choice &c : qAsConst(choices)) {
        auto *button = new TextureToolButton(c.parameter->name(), c.parameter->label(), c.node->id());
        // The button shows the icon of the node now feeding the input, or a plain grey tile when
        // there is none.
        const KShaderNode *feeding = c.node->inputNode(c.parameter->name(), -1);
        if (feeding && !feeding->icon().isNull()) {
            button->setIcon(QIcon(feeding->icon()));
        } else {
            QPixmap plain(48, 48);
            plain.fill(QColor(220, 220, 220, 255));
            button->setIcon(QIcon(plain));
        }
        layout->addWidget(button);
        // Same order as in the layout, which makes the index in this list the button's place in
        // the row.
        m_buttons.append(button);
        connect(button, &QToolButton::clicked, this, &KTextureDropDialog::setTextureMap);
        connect(button, &TextureToolButton::focusEnter, this, &KTextureDropDialog::onFocusEnter);
        connect(button, &TextureToolButton::focusLeave, this, &KTextureDropDialog::onFocusLeave);
    }
    // The focus is asked for the dialog itself, since a button receiving it would start a preview
    // at once.
    setFocus(Qt::MouseFocusReason);
}

// Covers a dialog destroyed without being closed. After reject() the index is still set, so this
// moves the stack to the same place once more.
KTextureDropDialog::~KTextureDropDialog()
{
    // A dialog that goes without a choice leaves nothing behind.
    if (result() != Accepted)
        m_state.revert();
}

int KTextureDropDialog::exec()
{
    // 0 is also QDialog::Rejected, so to the caller a drop without choices looks like a cancelled
    // one.
    if (!m_hasChoices)
        return 0;
    return QDialog::exec();
}

// Keeps the preview of the clicked button and closes. A button that has the focus was already
// previewed by onFocusEnter(), so only one without it needs a preview here.
void KTextureDropDialog::setTextureMap()
{
    auto *button = qobject_cast<TextureToolButton *>(sender());
    // A click without a hover first previews now.
    if (button && m_state.undoIndex >= 0 && !button->hasFocus())
        m_state.preview(button->parameterName(), button->nodeId());
    // The first button gives 1 and the third 3; a sender that is no button gives 0.
    m_chosen = button ? int(m_buttons.indexOf(button)) + 1 : 0;
    // Must come before accept(): closing takes the focus from the button, and onFocusLeave() would
    // otherwise undo the choice.
    m_state.undoIndex = -1;
    // A new label with a mapping goes straight into the move tool, so the user can place it from
    // where it was dropped.
    if (m_state.label && m_state.graph)
        if (KShaderNode *made = m_state.graph->findNode(m_state.result))
            if (made->mapping())
                made->startMoveTool();
    QDialog::accept();
}

void KTextureDropDialog::onFocusEnter()
{
    auto *button = qobject_cast<TextureToolButton *>(sender());
    if (button)
        m_state.preview(button->parameterName(), button->nodeId());
}

void KTextureDropDialog::onFocusLeave() { m_state.revert(); }

// The preview is taken back here, not only when the focus happens to leave
// its button as the dialog closes.
void KTextureDropDialog::reject()
{
    m_state.revert();
    QDialog::reject();
}

} // namespace vyrMaterialGraph
