/*
 * Builds the two fade pages and keeps them in step with their nodes. The number fade lays out its
 * remaining parameters generically; the colour fade ties a time slider to the selected stop of its
 * gradient through m_timeValue, m_start and m_end. A pull reads times and stop count back without
 * pushing, while edits of the timing or the gradient end in a push. The slider and the timing
 * editor exist once buildPage has run, so methods that use them test for null.
 */
#include "kscene/materialgraph/ui/pages/kanimationproperties.h"

#include <cfloat>

#include "kscene/materialgraph/core/nodes/animation/kshaderanimation.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/kgradientview.h"

namespace vyrMaterialGraph {

// ---- the number fade

KAnimationProperties::KAnimationProperties(KShaderNode *node) : KShaderProperties(node) {}

KShaderProperties *KAnimationProperties::create(KShaderNode *node)
{
    return dynamic_cast<KShaderAnimation *>(node) ? new KAnimationProperties(node) : nullptr;
}

void KAnimationProperties::buildPage()
{
    // Kept out of the generic layout; the name comes back through addNameEditor on a compact page.
    static const QStringList timing{QStringLiteral("start_time"), QStringLiteral("duration"),
                                    QStringLiteral("ease_mode"),  QStringLiteral("folder"),
                                    QStringLiteral("name"),       QStringLiteral("enabled"),
                                    QStringLiteral("index")};
    QList<ShaderParameterPtr> shown;
    for (const ShaderParameterPtr &p : node()->parameters(false))
        if (p && !timing.contains(p->name()))
            shown.append(p);
    addNameEditor();
    addOpacityMapMode();
    layoutParameters(shown);
    addAnimationEdit();
}

void KAnimationProperties::addNameEditor()
{
    if (isCompact())
        addParameter(QStringLiteral("name"));
}

void KAnimationProperties::addAnimationEdit()
{
    m_animationEdit = new KAnimationParameterEdit(node());
    // timesChanged is virtual, so on the colour page this runs the override that refreshes the
    // slider's range first.
    connect(m_animationEdit, &KAnimationParameterEdit::timeChanged, this, [this] { timesChanged(); });
    addWidget(m_animationEdit);
}

void KAnimationProperties::updatePage()
{
    if (m_animationEdit)
        m_animationEdit->pull();
}

void KAnimationProperties::timesChanged() { push(); }

// ---- the colour fade

KColorAnimationProperties::KColorAnimationProperties(KColorAnimation *node) : KAnimationProperties(node) {}

KShaderProperties *KColorAnimationProperties::create(KShaderNode *node)
{
    auto *fade = dynamic_cast<KColorAnimation *>(node);
    return fade ? new KColorAnimationProperties(fade) : nullptr;
}

KColorAnimation *KColorAnimationProperties::colorAnimation() const
{
    return dynamic_cast<KColorAnimation *>(node());
}

void KColorAnimationProperties::buildPage()
{
    KColorAnimation *fade = colorAnimation();
    if (!fade)
        return;
    // Seconds of the fade; the range follows its start and end.
    m_time = new KDoubleSliderEdit(tr("Time"), 0.f, 1.f, &m_timeValue, -FLT_MAX, FLT_MAX);
    connect(m_time, &KDoubleSliderEdit::valueUpdated, this, &KColorAnimationProperties::stopTimeEdited);
    m_view = new KGradientView(m_time);
    m_view->setGradient(&fade->gradient());
    connect(&fade->gradient(), &KGradient::gradientChanged, this, &KColorAnimationProperties::gradientEdited);
    connect(&fade->gradient(), &KGradient::selectionChanged, this, &KColorAnimationProperties::setSelectedStop);
    addNameEditor();
    addOpacityMapMode();
    addWidget(m_view);
    addParameter(QStringLiteral("blend"));
    addAnimationEdit();
    // Taken before the first edit: left at 0, a mere move of one stop would count as a changed
    // number of stops and not merge.
    m_stopCount = int(fade->gradient().stops().size());
    refreshRange();
    setSelectedStop(fade->gradient().selected());
}

void KColorAnimationProperties::refreshRange()
{
    KColorAnimation *fade = colorAnimation();
    if (!fade || !m_time)
        return;
    m_start = fade->animation().startTime();
    m_end = m_start + fade->animation().duration();
    // The slider needs a range of some width: a start of 2 with duration 0 gives 2 to 3. m_end
    // stays 2, so stopTimeEdited still ignores edits.
    m_time->setRange(m_start, m_end > m_start ? m_end : m_start + 1.f);
    showStopTime();
}

void KColorAnimationProperties::updatePage()
{
    KAnimationProperties::updatePage();
    // No push here: a refresh after an undo adds no step.
    refreshRange();
    // Keeps the count right for the next edit. After an undo from 4 stops to 3, a stale 4 would
    // turn the next move into a step of its own.
    if (KColorAnimation *fade = colorAnimation())
        m_stopCount = int(fade->gradient().stops().size());
}

void KColorAnimationProperties::timesChanged()
{
    refreshRange();
    push();
}

void KColorAnimationProperties::setSelectedStop(const KGradientStop &stop)
{
    m_selected = stop;
    // An empty stop disables the slider, which keeps its last time.
    if (m_time)
        m_time->setEnabled(bool(m_selected));
    if (m_selected)
        showStopTime();
}

void KColorAnimationProperties::showStopTime()
{
    if (!m_selected || !m_time)
        return;
    // The slider was built with the address of m_timeValue, so the value is written there before
    // updateValue is called.
    m_timeValue = float(m_selected.locationOn(m_start, m_end));
    m_time->updateValue();
}

void KColorAnimationProperties::stopTimeEdited()
{
    // A fade of no duration gives no place for a time: the stop stays.
    if (!m_selected || !(m_end > m_start))
        return;
    m_selected.setLocationOn(m_timeValue, m_start, m_end);
}

void KColorAnimationProperties::gradientEdited()
{
    // The edit may have moved the selected stop, so its time is shown anew before the push.
    showStopTime();
    KColorAnimation *fade = colorAnimation();
    pushGradientEdit(fade ? int(fade->gradient().stops().size()) : 0, m_stopCount);
}

} // namespace vyrMaterialGraph
