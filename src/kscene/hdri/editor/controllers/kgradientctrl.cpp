/*
 * Keeps a gradient brush and the stop model shown by the panels in step, in both directions. A
 * refill from the brush rebuilds the model's stops silently and announces the result once; an edit
 * in the model is read back into plain stop lists, checked for finite numbers and pushed as an
 * undo command. Both directions meet in the model's change signal, so m_syncing has to cover the
 * whole refill, or filling the model would itself count as an edit.
 */
#include "kscene/hdri/editor/controllers/kgradientctrl.h"

#include "kscene/hdri/editor/commands/commandids.h"
#include "kscene/hdri/editor/commands/statecommand.h"
#include "kscene/hdri/editor/panels/gradientbrushwidget.h"
#include "vyrwidgets/editors/kgradient.h"

namespace vyr {
namespace hdri {

namespace {

using Stops = std::pair<std::vector<ColorStop>, std::vector<AlphaStop>>;

// One NaN or infinity in a single field rejects the whole set, so the brush gets either the full
// gradient or no command. Empty lists pass.
bool finiteStops(const Stops &s)
{
    for (const ColorStop &c : s.first)
        if (!allFinite(c.x, c.in, c.out, c.r, c.g, c.b, c.gain))
            return false;
    for (const AlphaStop &a : s.second)
        if (!allFinite(a.x, a.in, a.out, a.alpha))
            return false;
    return true;
}

} // namespace

// The base class copies the pointer before it is moved into m_brush, and m_gradient reads m_brush,
// so the declaration order of the two members matters.
KGradientCtrl::KGradientCtrl(std::shared_ptr<BrushGradient> brush, KMapCtrl *parent)
    : KBrushCtrl(brush, parent), m_brush(std::move(brush)),
      m_gradient(new KGradient(m_brush && m_brush->isBackground() ? 2 : 3))
{
    // Filled before the connection is made, so the first fill cannot reach pushGradient.
    syncFromModel();
    connect(m_gradient, &KGradient::gradientChanged, this, &KGradientCtrl::pushGradient);
}

KGradientCtrl::~KGradientCtrl() { delete m_gradient; }

QWidget *KGradientCtrl::createPropertiesWidget() { return new GradientBrushWidget(this); }

void KGradientCtrl::syncFromModel()
{
    KBrushCtrl::syncFromModel();
    if (!m_brush || !m_gradient)
        return;
    m_syncing = true;
    // The earlier blocking state is kept and put back, so a caller that had already blocked the
    // model also silences the two signals emitted below.
    const bool blocked = m_gradient->blockSignals(true);
    const quint64 selected = m_gradient->selected() ? m_gradient->selected().id() : 0;
    // The old stops are about to be cleared, so the selection is remembered as a position: 1 for
    // the second of three stops, -1 when nothing matches.
    const int selectedIndex = [&] {
        int i = 0;
        for (const KGradient::Stop &s : m_gradient->stops()) {
            if (s.id == selected)
                return i;
            ++i;
        }
        return -1;
    }();
    m_gradient->clearStops();
    for (const ColorStop &c : m_brush->colorStops()) {
        KGradientStop s = m_gradient->addColorStop(double(c.x), KColor(vyrColor(c.r, c.g, c.b)), c.gain);
        s.setSlopeIn(double(c.in));
        s.setSlopeOut(double(c.out));
    }
    for (const AlphaStop &a : m_brush->alphaStops()) {
        KGradientStop s = m_gradient->addAlphaStopHandle(double(a.x), double(a.alpha));
        s.setSlopeIn(double(a.in));
        s.setSlopeOut(double(a.out));
    }
    // The panels keep the stop at the same place in the list selected.
    m_gradient->setSelected(m_gradient->stopAt(selectedIndex));
    m_gradient->blockSignals(blocked);
    // Sent by hand for the whole rebuild, while m_syncing is still set: listeners refresh, but
    // pushGradient, connected to this same signal, returns at once.
    emit m_gradient->gradientChanged();
    emit m_gradient->selectionChanged(m_gradient->selected());
    m_syncing = false;
}

// Splits the model's single list in two, each keeping the model's order. An alpha stop keeps only
// the alpha channel of its colour; a colour stop takes rgb and gain.
void KGradientCtrl::stopsFromGradient(std::vector<ColorStop> &colors, std::vector<AlphaStop> &alphas) const
{
    colors.clear();
    alphas.clear();
    for (const KGradient::Stop &s : *m_gradient) {
        if (s.alpha) {
            alphas.push_back(AlphaStop{float(s.location), float(s.slopeIn), float(s.slopeOut), float(s.color.alphaF())});
        } else {
            ColorStop c;
            c.x = float(s.location);
            c.in = float(s.slopeIn);
            c.out = float(s.slopeOut);
            c.r = s.rgb.r;
            c.g = s.rgb.g;
            c.b = s.rgb.b;
            c.gain = s.gain;
            colors.push_back(c);
        }
    }
}

void KGradientCtrl::pushGradient()
{
    // The state is both lists together, so one undo brings back colour and alpha stops at once.
    struct SGradient : MergingStateTraits<Stops> {
        static KCommandId id() { return CmdBrushGradientStops; }
        static QString text() { return KUndoCommand::tr("Gradient Changed"); }
        static Stops get(const BrushGradient &b) { return {b.colorStops(), b.alphaStops()}; }
        static void set(const Stops &v, BrushGradient &b) { b.setStops(v.first, v.second); }
    };
    if (m_syncing || !editable())
        return;
    Stops stops;
    stopsFromGradient(stops.first, stops.second);
    if (finiteStops(stops))
        push(newStateCommand<SGradient>(m_brush, stops));
}

void KGradientCtrl::setAngle(float degrees)
{
    struct SAngle : MergingStateTraits<float> {
        static KCommandId id() { return CmdBrushGradientAngle; }
        static QString text() { return KUndoCommand::tr("Gradient Changed"); }
        static float get(const BrushGradient &b) { return b.angle(); }
        static void set(const float &v, BrushGradient &b) { b.setAngle(v); }
    };
    // A NaN compares unequal to every angle, so the equality test lets it through and allFinite
    // has to stop it.
    if (!editable() || degrees == m_brush->angle() || !allFinite(degrees))
        return;
    push(newStateCommand<SAngle>(m_brush, degrees));
}

} // namespace hdri
} // namespace vyr
