/*
 * Edits a color parameter with a swatch and, for a varying parameter without an external label,
 * can unfold the properties of the node feeding it right below. updateEdit is the hub: it finds
 * the feeding node, swaps the inline page when that node changed, then loads the swatch and
 * enables either the swatch or the page. A color picked by the user goes through colorChanged into
 * the parameter.
 */
#include "kscene/materialgraph/ui/editors/kcolorparameteredit.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QDebug>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "kscene/materialgraph/core/graph/kpropertiescontext.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/imaterialmanager.h"
#include "kscene/materialgraph/ui/drop/ktextureicon.h"
#include "kscene/materialgraph/ui/pages/kshaderproperties.h"
#include "vyrwidgets/editors/kcolorwidget.h"
#include "vyrwidgets/panels/kfliplabel.h"

namespace vyrMaterialGraph {

namespace {

// Limits a channel to what the swatch shows: 1.7 becomes 1, -0.2 becomes 0, and NaN becomes 0.
float clamp01(float v) { return std::isnan(v) ? 0.f : std::min(1.f, std::max(0.f, v)); }

} // namespace

KColorParameterEdit::KColorParameterEdit(KShaderNode *node, const ShaderParameterPtr &parameter, QLabel *label,
                                         QWidget *parent)
    : KParameterEdit(node, parameter, label, parent)
{
    // Base types 1 and 2 are the ones accepted as colors; for others m_swatch stays null and
    // updateEdit does nothing.
    const int32_t base = parameterBaseType(parameter);
    if (base != 1 && base != 2) {
        qDebug() << "Trying to construct KColorParameterWidget for a non color parameter"
                 << (parameter ? parameter->name() : QStringLiteral("?"));
        return;
    }
    const bool hasExternalLabel = hasLabel();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_swatch = new KColorWidget(QSize(60, 24), KColor(vyrColor{1.f, 1.f, 1.f}), this);
    m_swatch->setObjectName(parameter->name());
    m_swatch->setCaption(displayLabel());
    m_swatch->setKelvinOption(parameter->help().contains("-kelvin-"));
    m_swatch->setLibraryOption(true);
    // The flip label exists only when the editor draws its own label. Without it there is no
    // m_column, and so no place for an inline page.
    if (!hasExternalLabel && parameter->hasFlag(ShaderParameter::Varying)) {
        m_flipLabel = new KFlipLabel(displayLabel(), false, this);
        m_flipLabel->setArrowVisible(false);
    }

    // Created without a parent because it ends up either inside m_column or as the editor's own
    // layout; passing this would install it at once.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(m_flipLabel ? static_cast<QWidget *>(m_flipLabel) : this->label(), 1, Qt::AlignLeft);
    row->addWidget(textureIcon(), 0, Qt::AlignRight);
    row->addWidget(m_swatch, 0, Qt::AlignRight);
    if (m_flipLabel) {
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->addLayout(row);
        connect(m_flipLabel, &KFlipLabel::clicked, this, &KColorParameterEdit::toggleInlinePage);
    } else {
        setLayout(row);
    }
    connect(m_swatch, &KColorWidget::colorUpdated, this, &KColorParameterEdit::colorChanged);
    connect(m_swatch, &KColorWidget::saveColorToLibrary, this, &KColorParameterEdit::saveColorToLibrary);
}

void KColorParameterEdit::colorChanged(KColor c)
{
    if (vyr::Variant *v = holder())
        v->setColor(c.getVyrColor());
    // The color's name is attached to the parameter so that updateEdit can show it again as the
    // swatch's tool tip.
    if (m_parameter)
        m_parameter->setAttached(c.name());
    setToolTip(c.name());
    emit valueChanged();
}

void KColorParameterEdit::saveColorToLibrary(KColor c)
{
    // Node, graph and manager may each be missing; the request is then dropped.
    KShaderGraph *graph = m_node ? m_node->graph() : nullptr;
    if (IMaterialManager *manager = graph ? graph->materialManager() : nullptr)
        emit manager->saveColorToLibrary(c);
}

void KColorParameterEdit::toggleInlinePage()
{
    if (!m_inlinePage)
        return;
    // isHidden() is the page's own state. isVisible() would also be false while a parent is
    // hidden, and the toggle would go wrong.
    m_inlinePage->setVisible(m_inlinePage->isHidden());
    if (m_flipLabel)
        m_flipLabel->setOpen(!m_inlinePage->isHidden());
}

// Replaces the page and carries its open state over, so a page that was unfolded stays so for the
// next node. The first page starts folded, and a null node just removes the old one.
void KColorParameterEdit::setInlinePage(KShaderNode *node)
{
    bool wasVisible = false;
    if (m_inlinePage) {
        wasVisible = !m_inlinePage->isHidden();
        if (m_column)
            m_column->removeWidget(m_inlinePage);
        // deleteLater() leaves the page alive until control returns to the event loop, so it is
        // hidden now and can finish any signal it is in.
        m_inlinePage->hide();
        m_inlinePage->deleteLater();
        m_inlinePage = nullptr;
    }
    m_inlineNode = nullptr;
    if (!node || !m_column)
        return;
    KPropertiesContext context;
    context.setOwner(m_node, m_parameter).setInline(true);
    KShaderProperties *page = node->createPropertiesPage(context);
    if (!page)
        return;
    // Recorded only once a page exists, so a node that offers none is asked again at the next
    // updateEdit.
    m_inlineNode = node;
    m_inlinePage = page;
    m_column->addWidget(page);
    page->setVisible(wasVisible);
}

void KColorParameterEdit::updateEdit(bool inputConnected)
{
    if (!m_swatch)
        return;
    // Guards against this editor being deleted while the pages are swapped; no member may be
    // touched after that.
    QPointer<KColorParameterEdit> self(this);
    setUpdatesEnabled(false);
    m_inputConnected = inputConnected;
    KShaderNode *feeding = m_node && m_parameter ? m_node->inputNode(m_parameter->name(), -1) : nullptr;
    if (feeding != m_inlineNode)
        setInlinePage(feeding);
    if (!self)
        return;
    if (m_flipLabel) {
        // Done after the swap, so that the arrow and its direction match the page now in place.
        m_flipLabel->setArrowVisible(!m_inlinePage.isNull());
        m_flipLabel->setOpen(m_inlinePage && !m_inlinePage->isHidden());
    }
    if (inputConnected) {
        m_swatch->setToolTip(QString());
    } else {
        const vyrColor c = holder() ? holder()->toColor(vyrColor{0.f, 0.f, 0.f}) : vyrColor{0.f, 0.f, 0.f};
        m_swatch->setColor(KColor(vyrColor{clamp01(c.r), clamp01(c.g), clamp01(c.b)}));
        m_swatch->setToolTip(m_parameter->attached().toString());
    }
    m_swatch->setEnabled(!inputConnected);
    // The opposite of the swatch: the page edits the feeding node, which counts only while the
    // input is connected.
    if (m_inlinePage)
        m_inlinePage->setEnabled(inputConnected);
    setUpdatesEnabled(true);
}

} // namespace vyrMaterialGraph
