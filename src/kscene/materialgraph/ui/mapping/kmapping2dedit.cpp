/*
 * Builds the Qt form for a 2D mapping and keeps it in step with that mapping. The constructor
 * looks parameters up by name on the mapping's node and makes an editor for those it finds; the
 * rest stay null, which later code tests for. User edits leave through valueChanged, while pull()
 * brings outside changes in: it sets what is visible, then emits pullSignal to the wired editors.
 * DPI and wrap angle go another way, through the float members their editors point at. The
 * constructor does not run pull(), so visibility follows the projection only after a first call to
 * it.
 */
#include "kscene/materialgraph/ui/mapping/kmapping2dedit.h"

#include <limits>

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/mapping/kmapping2d.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "kscene/materialgraph/ui/mapping/kmappingtoolwidget.h"
#include "kscene/materialgraph/ui/pages/materialgraphuiresources.h"
#include "vyrwidgets/basic/kiconcheckbox.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/knumberedits.h"
#include "vyrwidgets/panels/kaccordionwidget.h"

namespace vyrMaterialGraph {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Lets the callers pass the result of floatEdit() or boolEdit() straight on, since both return
// null for a parameter the node lacks.
void addIfAny(QBoxLayout *layout, QWidget *widget)
{
    if (widget)
        layout->addWidget(widget);
}

} // namespace

KMapping2DEdit::KMapping2DEdit(KMapping2D *mapping, QWidget *parent) : QWidget(parent), m_mapping(mapping)
{
    initMaterialGraphUiResources();
    KShaderNode *node = mapping ? mapping->node() : nullptr;
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // With no node there is nothing to look up, so the form stays an empty layout and the editor
    // members stay null. pull() checks for the node again before it touches them.
    if (!node)
        return;

    if (const ShaderParameterPtr p = node->parameter(QStringLiteral("uv_mapping"))) {
        m_projection = new KComboEdit(node, p);
        m_projection->setChoices({{tr("Planar"), 0},
                                  {tr("Box"), 1},
                                  {tr("Cylinder"), 2},
                                  {tr("Sphere"), 3},
                                  {tr("UV"), 4},
                                  {tr("Camera"), 5},
                                  {tr("Node"), 6}});
        box->addWidget(m_projection);
    }
    if (const ShaderParameterPtr p = node->parameter(QStringLiteral("texture_space"))) {
        m_space = new KRadioEdit(node, p);
        // Legacy is a choice only for a mapping that is in it now, so no other mapping can be
        // switched to it here. The test runs once, at construction; the entry stays in the list
        // after the user leaves it.
        if (mapping->textureSpace() == KMapping2D::LegacySpace)
            m_space->addChoice(tr("Legacy"), 0);
        m_space->addChoice(tr("Model"), 1);
        m_space->addChoice(tr("Part"), 2);
        box->addWidget(m_space);
    }
    m_tool = new KMappingToolWidget(mapping, this);
    box->addWidget(m_tool, 0, Qt::AlignHCenter);

    const bool clipping = mapping->testOption(KMapping2D::OfferClipping);
    const bool dpiOption = mapping->testOption(KMapping2D::OfferDpi);
    m_accordion = new KAccordionWidget(clipping ? tr("Clipping and Mapping") : tr("Size and Mapping"),
                                       QStringLiteral("ui.matgraph.mapping2d.size_mapping_open"), true, false, true,
                                       this);
    m_accordion->setObjectName(QStringLiteral("mapping2dAccordion"));
    box->addWidget(m_accordion);
    QVBoxLayout *rows = m_accordion->getLayout();

    if (dpiOption) {
        m_useDpi = boolEdit("uv_use_dpi", nullptr);
        addIfAny(rows, m_useDpi);
        m_dpiRow = new QWidget(this);
        auto *dpiLayout = new QHBoxLayout(m_dpiRow);
        dpiLayout->setContentsMargins(0, 0, 0, 0);
        dpiLayout->addWidget(new QLabel(tr("Size"), m_dpiRow), 1, Qt::AlignLeft);
        // The editor below is handed the address of m_dpi and works on it directly, so the member
        // gets the mapping's value first.
        m_dpi = mapping->dpi();
        m_dpiEdit = new KDoubleEdit(m_dpiRow, 0.f, kInfinity, &m_dpi);
        m_dpiEdit->setObjectName(QStringLiteral("uv_dpi"));
        m_dpiEdit->setSuffix(tr(" dpi"));
        m_dpiEdit->setDecimals(2);
        dpiLayout->addWidget(m_dpiEdit);
        // Stays hidden until pull() finds DPI sizing in use; the size block is then hidden in its
        // place.
        m_dpiRow->hide();
        rows->addWidget(m_dpiRow);
        connect(m_dpiEdit, &KDoubleEdit::valueUpdated, this, [this] {
            m_mapping->setDpi(m_dpi);
            emit valueChanged();
        });
    }

    // Size: lock and reset on the left, width and height beside them, the
    // cylinder's wrap below.
    m_size = new QWidget(this);
    auto *grid = new QGridLayout(m_size);
    grid->setContentsMargins(0, 0, 0, 0);
    m_lock = new KToolButton(0, m_size);
    m_lock->setObjectName(QStringLiteral("lockAspect"));
    m_lock->setCheckable(true);
    // Set before toggled is connected, so this does not write a lock into the mapping. pull()
    // later shows the state the mapping really has.
    m_lock->setChecked(true);
    // On is the locked state, Off the unlocked one. Both share the hover picture, so only the
    // resting picture tells them apart.
    QIcon lockIcon;
    lockIcon.addFile(QStringLiteral(":ui/project/link_aspect_ratio_icon_active.png"), QSize(), QIcon::Normal, QIcon::On);
    lockIcon.addFile(QStringLiteral(":ui/project/link_aspect_ratio_icon_hover.png"), QSize(), QIcon::Active, QIcon::On);
    lockIcon.addFile(QStringLiteral(":ui/project/link_aspect_ratio_icon_hover.png"), QSize(), QIcon::Active,
                     QIcon::Off);
    lockIcon.addFile(QStringLiteral(":ui/project/link_aspect_ratio_icon_inactive.png"), QSize(), QIcon::Normal,
                     QIcon::Off);
    // The qualified call goes straight to Qt's setIcon, past any overload KToolButton may declare
    // itself.
    m_lock->QToolButton::setIcon(lockIcon);
    m_lock->setToolTip(tr("Lock Aspect"));
    m_lock->setContentsMargins(0, 0, 0, 0);
    m_resetAspect = new KToolButton(0, m_size);
    m_resetAspect->setObjectName(QStringLiteral("resetAspect"));
    m_resetAspect->findSvgIcons(QStringLiteral(":ui/project/refresh_icon"));
    m_resetAspect->setToolTip(tr("Reset aspect ratio"));
    m_width = floatEdit("uv_scale_u");
    m_height = floatEdit("uv_scale_v");
    for (KFloatParameterEdit *e : {m_width, m_height}) {
        if (!e)
            continue;
        // The value has no upper limit; 0 to 10 is only the range to start with, which auto
        // scaling may change.
        e->setLimits(0.f, kInfinity);
        e->setRange(0.f, 10.f);
        e->setAutoScaleRange(true);
        // floatEdit() has already connected this signal in wire(), and Qt calls slots in the order
        // of connection: listeners hear of the edit first, then the other size follows. Passing e
        // keeps syncSizeEdits() from pulling the editor in use.
        connect(e, &KParameterEdit::valueChanged, this, [this, e] { syncSizeEdits(e); });
        // syncSizeEdits() leaves the ranges alone while a slider is held, so it has to run once
        // more on release.
        connect(e, &KFloatParameterEdit::sliderReleased, this, [this, e] { syncSizeEdits(e); });
    }
    m_wrap = mapping->wrapAngle();
    // The wrap angle has no parameter editor: the slider changes m_wrap, and the handler below
    // hands it to the mapping. For the way back, syncSizeEdits() reloads m_wrap.
    m_wrapSlider = new KDoubleSliderEdit(tr("Wrap"), 0.f, 360.f, &m_wrap, 0.f, kInfinity, m_size);
    m_wrapSlider->setObjectName(QStringLiteral("uv_wrap"));
    m_wrapSlider->setQuantity(KDoubleSliderEdit::Degree);
    m_wrapSlider->setAutoScaleRange(true, true);
    connect(m_wrapSlider, &KDoubleSliderEdit::valueUpdated, this, [this] {
        m_mapping->setWrapAngle(m_wrap);
        emit valueChanged();
    });
    grid->addWidget(m_lock, 0, 0, Qt::AlignLeft);
    grid->addWidget(m_resetAspect, 1, 0, Qt::AlignLeft);
    if (m_width)
        grid->addWidget(m_width, 0, 1);
    if (m_height)
        grid->addWidget(m_height, 1, 1);
    grid->addWidget(m_wrapSlider, 2, 0, 1, 2);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    rows->addWidget(m_size);
    connect(m_lock, &QToolButton::toggled, this, &KMapping2DEdit::lockToggled);
    // Takes the proportions from the image, then goes through lockToggled(true), so the mapping
    // ends up locked and the size editors are synchronised with it.
    connect(m_resetAspect, &QToolButton::clicked, this, [this] {
        m_mapping->updateAspectFromImage();
        lockToggled(true);
        emit valueChanged();
    });

    m_diameter = floatEdit("uv_diameter");
    if (m_diameter) {
        m_diameter->setLimits(0.f, kInfinity);
        m_diameter->setRange(0.f, 10.f);
        m_diameter->setAutoScaleRange(true);
    }
    m_depth = floatEdit("uv_depth");
    if (m_depth) {
        m_depth->setLimits(0.f, kInfinity);
        m_depth->setRange(0.f, 10.f);
        m_depth->setAutoScaleRange(true);
    }
    m_shiftU = floatEdit("uv_shift_u");
    m_shiftV = floatEdit("uv_shift_v");
    for (KFloatParameterEdit *e : {m_shiftU, m_shiftV}) {
        if (!e)
            continue;
        // A shift may be negative and has no bounds: 0.5 is accepted although the starting range
        // ends at 0.1.
        e->setLimits(-kInfinity, kInfinity);
        e->setRange(-0.1f, 0.1f);
        e->setAutoScaleRange(true);
    }
    m_angle = floatEdit("uv_angle");
    if (m_angle)
        m_angle->setLimitsAndRange(-180.f, 180.f);
    // The order in this list is the order of the rows on screen.
    for (QWidget *w : {static_cast<QWidget *>(m_diameter), static_cast<QWidget *>(m_depth),
                       static_cast<QWidget *>(m_shiftU), static_cast<QWidget *>(m_shiftV),
                       static_cast<QWidget *>(m_angle)})
        addIfAny(rows, w);
    if (node->parameter(QStringLiteral("transform_obj_to_uv"))) {
        m_transform = new KTransformEdit(node);
        // This editor is not made by floatEdit() or boolEdit(), so it must be wired by hand or it
        // would miss pullSignal and its edits would go unreported.
        wire(m_transform);
        rows->addWidget(m_transform);
    }

    m_flipU = boolEdit("uv_flip_u", ":ui/project/flip_horizontal");
    m_flipV = boolEdit("uv_flip_v", ":ui/project/flip_vertical");
    // One pair of members serves both repeat and clip, and repeat wins if a mapping offers both.
    // m_clipU and m_clipV are set in the clip branch alone, so pull() ties the size editors to the
    // switches only there.
    if (mapping->testOption(KMapping2D::OfferRepeat)) {
        m_repeatU = boolEdit("uv_repeat_u", ":ui/project/repeat-x");
        m_repeatV = boolEdit("uv_repeat_v", ":ui/project/repeat-y");
    } else if (clipping) {
        m_repeatU = boolEdit("uv_clip_u", nullptr);
        m_repeatV = boolEdit("uv_clip_v", nullptr);
        m_clipU = node->parameter(QStringLiteral("uv_clip_u"));
        m_clipV = node->parameter(QStringLiteral("uv_clip_v"));
    }
    m_twoSided = boolEdit("uv_two_sided", ":ui/project/two_sided_icon");
    if (node->parameter(QStringLiteral("sync")))
        m_sync = boolEdit("sync", ":ui/project/sync_icon");
    auto *icons = new QGridLayout;
    // Each switch has a fixed cell, so a missing one leaves a gap instead of moving the others.
    // Without m_flipV, for example, row 1 holds only m_repeatV, still in column 1.
    const struct {
        QWidget *widget;
        int row, column;
    } cells[] = {{m_flipU, 0, 0}, {m_flipV, 1, 0}, {m_repeatU, 0, 1}, {m_repeatV, 1, 1}, {m_twoSided, 2, 0},
                 {m_sync, 2, 1}};
    for (const auto &cell : cells)
        if (cell.widget)
            icons->addWidget(cell.widget, cell.row, cell.column);
    icons->setColumnStretch(0, 1);
    icons->setColumnStretch(1, 1);
    rows->addLayout(icons);

    // Wired after their choices were added, so filling the lists cannot be reported as a user's
    // edit.
    if (m_projection)
        wire(m_projection);
    if (m_space)
        wire(m_space);
    // The tool changes the mapping behind the editors, so they are refreshed before listeners are
    // told.
    connect(m_tool, &KMappingToolWidget::valueChanged, this, [this] {
        pull();
        emit valueChanged();
    });
}

// Returns null if the parameter is missing or invalid; otherwise the editor comes back already
// wired. It uses the node unchecked, so call it only once the node is known to exist.
KFloatParameterEdit *KMapping2DEdit::floatEdit(const char *name)
{
    KShaderNode *node = m_mapping->node();
    const ShaderParameterPtr p = node->parameter(QLatin1String(name));
    if (!p || !p->isValid())
        return nullptr;
    auto *edit = new KFloatParameterEdit(node, p, nullptr, this);
    wire(edit);
    return edit;
}

KBoolParameterEdit *KMapping2DEdit::boolEdit(const char *name, const char *icon)
{
    KShaderNode *node = m_mapping->node();
    const ShaderParameterPtr p = node->parameter(QLatin1String(name));
    if (!p || !p->isValid())
        return nullptr;
    // No parent is passed; Qt sets one when the caller's layout takes the box in.
    auto *edit = new KBoolParameterEdit(node, p);
    if (icon)
        edit->checkBox()->setSvgButtonIcon(QLatin1String(icon));
    wire(edit);
    return edit;
}

// Joins an editor to both directions of traffic: its edits and node requests go out through this
// widget's signals, and pullSignal makes it read its value again.
void KMapping2DEdit::wire(KParameterEdit *edit)
{
    connect(edit, &KParameterEdit::valueChanged, this, &KMapping2DEdit::valueChanged);
    connect(edit, &KParameterEdit::showNode, this, [this] { emit showNode(); });
    connect(this, &KMapping2DEdit::pullSignal, edit, &KParameterEdit::pull);
}

void KMapping2DEdit::lockToggled(bool on)
{
    m_mapping->setLockAspect(on);
    // Unlocked, each size scales its own range. Locked, that is switched off because
    // syncSizeEdits() gives both the same range.
    for (KFloatParameterEdit *e : {m_width, m_height})
        if (e)
            e->setAutoScaleRange(!on);
    syncSizeEdits(nullptr);
    emit valueChanged();
}

// Brings the wrap angle and, under a locked aspect, the other size up to date after a change. The
// sender is the editor in use and is not pulled; null pulls both.
void KMapping2DEdit::syncSizeEdits(QObject *sender)
{
    // Comes before the early return, so the wrap angle is refreshed with an unlocked aspect too.
    m_wrap = m_mapping->wrapAngle();
    m_wrapSlider->updateValue();
    if (!m_mapping->lockAspect() || !m_width || !m_height)
        return;
    if (sender != m_width)
        m_width->pull();
    if (sender != m_height)
        m_height->pull();
    // Changing the range during a drag would shift the scale under the handle; the sliderReleased
    // connection finishes the work.
    if (m_width->isSliderDown() || m_height->isSliderDown())
        return;
    // The larger size sets the range for both. With width 2 and height 5, m_height adjusts its
    // range and m_width copies it; equal sizes also pick m_height.
    KFloatParameterEdit *larger = m_mapping->width() > m_mapping->height() ? m_width : m_height;
    KFloatParameterEdit *other = larger == m_width ? m_height : m_width;
    larger->adjustSliderRange();
    other->setRangeFrom(larger);
}

void KMapping2DEdit::pull()
{
    if (!m_mapping || !m_mapping->node())
        return;
    // Planar, for example, shows depth, transform and space but hides diameter, wrap, shift and
    // angle. The tests with < and >= depend on the enum order: the projections that take a
    // transform must come before UV.
    const int p = m_mapping->projection();
    const bool d = m_mapping->useDpi();
    if (m_diameter)
        m_diameter->setVisible(p == KMapping2D::Cylinder);
    m_wrapSlider->setVisible(p == KMapping2D::Cylinder && !d);
    if (m_depth)
        m_depth->setVisible(p == KMapping2D::Planar);
    if (m_transform)
        m_transform->setVisible(p < KMapping2D::UV);
    if (m_space)
        m_space->setVisible(p < KMapping2D::UV);
    m_tool->setPositionMode(p >= KMapping2D::UV);
    const bool planarOrCylinder = p == KMapping2D::Planar || p == KMapping2D::Cylinder;
    if (m_shiftU)
        m_shiftU->setVisible(!planarOrCylinder);
    if (m_shiftV)
        m_shiftV->setVisible(!planarOrCylinder);
    if (m_angle)
        m_angle->setVisible(p != KMapping2D::Planar);
    // The row exists only if the mapping offers DPI sizing. It and the size block take turns: one
    // is visible when the other is not.
    if (m_dpiRow) {
        m_dpiRow->setVisible(d);
        m_size->setVisible(!d);
        m_dpi = m_mapping->dpi();
        m_dpiEdit->updateValue();
        if (m_useDpi)
            m_useDpi->setEnabled(m_mapping->canUseDpi());
    }
    emit pullSignal();
    // With clipping, a size can be edited only while its clip switch is on; a parameter without a
    // value counts as off. This follows pullSignal, so it has the last word on the enabled state.
    if (m_clipU && m_width)
        m_width->setEnabled(m_clipU->value() && m_clipU->value()->toBool());
    if (m_clipV && m_height)
        m_height->setEnabled(m_clipV->value() && m_clipV->value()->toBool());
    syncSizeEdits(nullptr);
    m_resetAspect->setEnabled(!m_mapping->aspectMatchesImage());
    // Without the blocker, setChecked() would emit toggled, and a mere refresh would run
    // lockToggled(), write to the mapping and report an edit.
    const QSignalBlocker block(m_lock);
    m_lock->setChecked(m_mapping->lockAspect());
}

} // namespace vyrMaterialGraph
