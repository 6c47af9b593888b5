/*
 * Carries values between one node and the widgets of its page. setContext stores the owner, builds
 * the page and does the first pull; after that the graph's nodeChanged runs pull(id), which drops
 * foreign nodes, calls updatePage, then refreshes connected editors and bound widgets. In the
 * other direction edits end in pushChange, which records a command, notifies the node and emits
 * pushSignal. m_pushing drops pushes that arise during that sequence, and the two binding maps tie
 * plain widgets to their parameters.
 */
#include "kscene/materialgraph/ui/pages/kshaderproperties.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include "kscene/materialgraph/core/graph/kmapping.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/ui/editors/kparameteredit.h"
#include "kscene/materialgraph/ui/mapping/kmappingtoolwidget.h"

namespace vyrMaterialGraph {

namespace {

// Clears a flag on every way out, exceptions included.
class FlagGuard {
public:
    // The guard clears the flag whatever its former value, so test the flag before creating one,
    // as pushChange does; a nested guard would clear it too early.
    explicit FlagGuard(bool &flag) : m_flag(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = false; }
    FlagGuard(const FlagGuard &) = delete;
    FlagGuard &operator=(const FlagGuard &) = delete;

private:
    bool &m_flag;
};

// A list parameter is judged by the type of its elements: a list of type 2 gives 2.
int32_t baseType(int32_t type) { return type & ~ShaderParameter::TypeShaderList; }

} // namespace

KShaderProperties::KShaderProperties(KShaderNode *node, QWidget *parent) : QWidget(parent), m_node(node)
{
    setContentsMargins(0, 0, 0, 0);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 4, 0);
}

// The binding maps go before ~QWidget deletes the children; a destroyed handler still connected
// then would remove from a map that no longer exists.
KShaderProperties::~KShaderProperties()
{
    // The bound widgets are mostly children, destroyed after the bindings.
    for (auto it = m_lineEditBindings.cbegin(); it != m_lineEditBindings.cend(); ++it)
        disconnect(it.key(), &QObject::destroyed, this, nullptr);
    for (auto it = m_checkBoxBindings.cbegin(); it != m_checkBoxBindings.cend(); ++it)
        disconnect(it.key(), &QObject::destroyed, this, nullptr);
}

KShaderProperties *KShaderProperties::create(KShaderNode *node) { return node ? new KShaderProperties(node) : nullptr; }

KPropertiesContext KShaderProperties::labelsParameter(KShaderNode *node)
{
    return KPropertiesContext::forParameter(node, QStringLiteral("labels"));
}

void KShaderProperties::setContext(const KPropertiesContext &context)
{
    if (m_contextSet) {
        qWarning("KShaderProperties::setContext: the page is built already");
        return;
    }
    m_contextSet = true;
    // These fields must be set before buildPage, where pageMode and isCompact may read them.
    m_ownerParameter = context.ownerParameter;
    m_ownerNode = context.ownerNode;
    m_inLabel = context.inLabel;
    m_inline = context.isInline();
    m_compact = context.compact;
    setUpdatesEnabled(false);
    if (m_node && m_node->graph())
        connect(m_node->graph(), &IMaterialModel::nodeChanged, this,
                static_cast<void (KShaderProperties::*)(NodeId)>(&KShaderProperties::pull));
    buildPage();
    m_layout->addStretch(0);
    // An invalid id passes isRelevant, so this fills the new editors whatever the node.
    pull(NodeId());
    setUpdatesEnabled(true);
    QWidget::setEnabled(true);
}

void KShaderProperties::setEnabled(bool enabled) { QWidget::setEnabled(enabled); }

// The first match wins, so the two flags outrank the owner and the type. A type 2 parameter
// without them gives RgbaInput inside a label, but MaterialInput on a material node outside one.
KShaderProperties::PageMode KShaderProperties::pageMode() const
{
    const ShaderParameterPtr &p = m_ownerParameter;
    if (!p || !p->isValid())
        return PageMode::Standalone;
    if (p->hasFlag(ShaderParameter::BumpShader))
        return PageMode::BumpInput;
    if (p->hasFlag(0x8))
        return PageMode::OpacityInput;
    if (!m_inLabel && m_ownerNode && m_ownerNode->type() && m_ownerNode->type()->isMaterial())
        return PageMode::MaterialInput;
    return baseType(p->type()) == 2 ? PageMode::RgbaInput : PageMode::MaterialInput;
}

ShaderParameterPtr KShaderProperties::parameter(const QString &name) const
{
    return m_node ? m_node->parameter(name) : ShaderParameterPtr();
}

bool KShaderProperties::showsBumpControls() const
{
    const PageMode m = pageMode();
    return m == PageMode::Standalone || m == PageMode::BumpInput;
}

// An RgbaInput page has alpha controls but no opacity controls, the one difference from
// showsOpacityControls.
bool KShaderProperties::showsAlphaControls() const
{
    const PageMode m = pageMode();
    return m == PageMode::Standalone || m == PageMode::OpacityInput || m == PageMode::RgbaInput;
}

bool KShaderProperties::showsOpacityControls() const
{
    const PageMode m = pageMode();
    return m == PageMode::Standalone || m == PageMode::OpacityInput;
}

bool KShaderProperties::offersApplyBumpToLabels() const
{
    return m_ownerNode && pageMode() == PageMode::BumpInput && !m_inLabel;
}

// ---- building

void KShaderProperties::addWidget(QWidget *widget, int stretch, Qt::Alignment alignment)
{
    if (widget)
        m_layout->addWidget(widget, stretch, alignment);
}

void KShaderProperties::addLayout(QLayout *layout, int stretch)
{
    if (layout)
        m_layout->addLayout(layout, stretch);
}

void KShaderProperties::addLabeledWidget(const QString &text, QWidget *widget)
{
    if (!widget)
        return;
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(text, this), 1, Qt::AlignLeft);
    row->addWidget(widget, 0, Qt::AlignRight);
    m_layout->addLayout(row);
}

void KShaderProperties::addMappingTool(KMapping *mapping)
{
    if (mapping)
        addWidget(mappingToolWidget(mapping), 0, Qt::AlignHCenter);
}

// Makes one tool per page: the first mapping wins, and later calls return that tool even for
// another or a null mapping. A mapping part of -1 disables it here; enabling it again is left to
// updateMappingTool.
KMappingToolWidget *KShaderProperties::mappingToolWidget(KMapping *mapping)
{
    if (!m_mappingTool && mapping) {
        m_mappingTool = new KMappingToolWidget(mapping, this);
        connect(m_mappingTool, &KMappingToolWidget::valueChanged, this, &KShaderProperties::push);
    }
    if (m_mappingTool && m_node && m_node->graph() && m_node->graph()->mappingPart() == -1)
        m_mappingTool->setEnabled(false);
    return m_mappingTool;
}

void KShaderProperties::updateMappingTool(bool moveMode, bool enabled)
{
    if (!m_mappingTool)
        return;
    m_mappingTool->setPositionMode(!moveMode);
    const bool hasPart = m_node && m_node->graph() && m_node->graph()->mappingPart() != -1;
    m_mappingTool->setEnabled(enabled && hasPart);
}

void KShaderProperties::connectEdit(KParameterEdit *edit)
{
    if (!edit)
        return;
    connect(edit, &KParameterEdit::valueChanged, this, &KShaderProperties::push);
    connect(edit, &KParameterEdit::showNode, this, &KShaderProperties::showNode);
    connect(this, &KShaderProperties::pullSignal, edit, &KParameterEdit::pull);
}

// Bind a widget once: a second call replaces the parameter but connects pushEdit again. The
// destroyed handler uses the pointer just as a key, since the line edit part of the object is gone
// by then.
void KShaderProperties::bindLineEdit(QLineEdit *edit, const ShaderParameterPtr &parameter)
{
    if (!edit || !parameter)
        return;
    m_lineEditBindings.insert(edit, parameter);
    connect(edit, &QLineEdit::editingFinished, this, &KShaderProperties::pushEdit);
    connect(edit, &QObject::destroyed, this, [this, edit] { m_lineEditBindings.remove(edit); });
}

void KShaderProperties::bindCheckBox(QCheckBox *box, const ShaderParameterPtr &parameter)
{
    if (!box || !parameter)
        return;
    m_checkBoxBindings.insert(box, parameter);
    connect(box, &QCheckBox::toggled, this, &KShaderProperties::pushCheck);
    connect(box, &QObject::destroyed, this, [this, box] { m_checkBoxBindings.remove(box); });
}

// ---- pull and push

bool KShaderProperties::isRelevant(NodeId id) const
{
    if (!id.isValid())
        return true;
    if (!m_node)
        return false;
    if (id == m_node->id())
        return true;
    if (m_ownerNode && id == m_ownerNode->id())
        return true;
    return m_node->isFedBy(id);
}

void KShaderProperties::pull() { pull(NodeId()); }

void KShaderProperties::pull(NodeId id)
{
    if (!isRelevant(id))
        return;
    updatePage();
    emit pullSignal();
    for (auto it = m_lineEditBindings.cbegin(); it != m_lineEditBindings.cend(); ++it) {
        const QSignalBlocker block(it.key());
        it.key()->setText(it.value()->toString());
    }
    for (auto it = m_checkBoxBindings.cbegin(); it != m_checkBoxBindings.cend(); ++it) {
        const QSignalBlocker block(it.key());
        it.key()->setChecked(it.value()->value() ? it.value()->value()->toBool() : false);
    }
}

// push may merge with the previous change, pushNoMerge asks for a step of its own, and
// pushInteractive merges and commits at once.
void KShaderProperties::push() { pushChange(true, false); }
void KShaderProperties::pushNoMerge() { pushChange(false, false); }
void KShaderProperties::pushInteractive() { pushChange(true, true); }

void KShaderProperties::pushGradientEdit(int count, int &known)
{
    // With 3 stops known, a count of 4 gives merge false and stores 4; a following move finds 4
    // and 4 and merges.
    const bool merge = count == known;
    known = count;
    pushChange(merge, false);
}

void KShaderProperties::pushChange(bool merge, bool commitNow)
{
    // A handler that pushes again during the calls below is turned away here, so one edit gives
    // one command.
    if (m_pushing || !m_node)
        return;
    const FlagGuard guard(m_pushing);
    KShaderGraph *graph = m_node->graph();
    // Recorded before the node is notified; a node without a graph is still notified but gets no
    // command.
    if (graph)
        graph->createChangeCommand(merge, m_node->id());
    m_node->notifyChanged();
    if (commitNow && graph)
        graph->commit(false);
    // Emitted while the guard still holds, so isPushing is true for directly connected slots and a
    // push from them has no effect.
    emit pushSignal();
}

// Finds its box through sender(), so it has to be run by the signal of a bound box.
void KShaderProperties::pushCheck()
{
    auto *box = qobject_cast<QCheckBox *>(sender());
    if (!box)
        return;
    const auto it = m_checkBoxBindings.constFind(box);
    if (it == m_checkBoxBindings.cend())
        return;
    vyr::Variant *v = it.value()->value();
    const bool current = v ? v->toBool() : false;
    if (current == box->isChecked())
        return;
    if (v)
        v->setBool(box->isChecked());
    push();
}

void KShaderProperties::pushEdit()
{
    auto *edit = qobject_cast<QLineEdit *>(sender());
    if (!edit)
        return;
    const auto it = m_lineEditBindings.constFind(edit);
    if (it == m_lineEditBindings.cend())
        return;
    // editingFinished also comes when the field loses focus; without this test, leaving an
    // untouched field would record a change.
    if (it.value()->toString() == edit->text())
        return;
    if (vyr::Variant *v = it.value()->value())
        v->setString(edit->text());
    push();
}

} // namespace vyrMaterialGraph
