/*
 * Builds the shared rows of the brush panels on demand and carries values both ways between them
 * and the brush controller. Sliders and number fields work on float members of this class: an edit
 * changes the member and a lambda passes it to a setter, while a sync writes the member and asks
 * the editor to redraw. The controller's changed signal starts the sync, which touches only rows
 * that have been built. Where an editor would answer a programmatic change with a signal, the sync
 * blocks it, so that showing a brush does not edit it.
 */
#include "kscene/hdri/editor/panels/brushwidget.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/editor/panels/kcolormodifierwidget.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/knumberedits.h"
#include "vyrwidgets/editors/qtthumbwheel.h"
#include "vyrwidgets/panels/kaccordionwidget.h"

namespace vyr {
namespace hdri {

namespace {

// Pairs a combo text, translated when the row is built, with the mode stored as the item's data.
// Lookups go by that data, so the order of the table only sets the order on screen.
struct BlendItem {
    const char *text;
    BlendMode mode;
};
constexpr BlendItem kBlendItems[] = {
    {QT_TRANSLATE_NOOP("vyr::hdri::BrushWidget", "Add"), BlendMode::Add},
    {QT_TRANSLATE_NOOP("vyr::hdri::BrushWidget", "Blend"), BlendMode::Multiply},
    {QT_TRANSLATE_NOOP("vyr::hdri::BrushWidget", "Alpha"), BlendMode::Alpha},
    {QT_TRANSLATE_NOOP("vyr::hdri::BrushWidget", "Screen"), BlendMode::Screen},
};

// Offered for each brush; syncResolution adds the brush's own size when it is not one of these.
const QSize kStandardSizes[] = {{2000, 1000}, {4000, 2000}, {8000, 4000}, {10000, 5000}};

// Adding the control to the row's layout makes the row its parent, so callers may create it
// without one.
QWidget *labelledRow(QWidget *owner, const QString &text, QWidget *control)
{
    auto *row = new QWidget(owner);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(text, row));
    layout->addWidget(control);
    return row;
}

// The wheels count half degrees, so a full turn is 720 steps; wrapping lets a drag run on past
// either end.
QtThumbWheel *makeWheel(int minimum, int maximum, QWidget *parent)
{
    auto *wheel = new QtThumbWheel(minimum, maximum, 1, 0, Qt::Horizontal, parent);
    wheel->setWrapsAround(true);
    wheel->setLimitedDrag(false);
    wheel->setTransmissionRatio(2.0);
    wheel->setMinimumWidth(60);
    wheel->setMaximumWidth(180);
    wheel->setFixedHeight(16);
    return wheel;
}

} // namespace

// The connection names the base method, but the call is virtual, so a derived panel's override
// runs on each change. Derived constructors make the first sync themselves, once their editors
// exist.
BrushWidget::BrushWidget(KBrushCtrl *controller) : QWidget(nullptr), m_controller(controller)
{
    if (controller)
        connect(controller, &KElementCtrl::changed, this, &BrushWidget::syncFromModel);
}

int BrushWidget::wheelValue(float degrees) { return int(std::floor(double(degrees) * 2.0 + 0.5)); }

QWidget *BrushWidget::blendModeWidget()
{
    if (m_blendRow)
        return m_blendRow;
    m_blendCombo = new KComboBox;
    for (const BlendItem &item : kBlendItems)
        m_blendCombo->addItem(tr(item.text), int(item.mode));
    m_blendRow = labelledRow(this, tr("Blend Mode"), m_blendCombo);
    // activated fires on the user's choice only, so the setCurrentIndex in syncFromModel needs no
    // signal blocking.
    connect(m_blendCombo, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (m_controller && index >= 0)
            m_controller->setBlendMode(BlendMode(m_blendCombo->itemData(index).toInt()));
    });
    return m_blendRow;
}

KDoubleSliderEdit *BrushWidget::blurWidget()
{
    if (m_blur)
        return m_blur;
    // The editor holds the address of m_blurValue, which is why the lambda reads the member and
    // ignores the signal's argument.
    m_blur = new KDoubleSliderEdit(tr("Blur"), 0.f, 1.f, &m_blurValue, 0.f, 10.f);
    connect(m_blur, &KDoubleSliderEdit::valueUpdated, this, [this](bool) {
        if (m_controller)
            m_controller->setBlur(m_blurValue);
    });
    return m_blur;
}

// The features count on the first call only; later calls return the same widget whatever they ask
// for. Brushes other than a background also get NegativeBrightness, which lets the gain go below
// zero.
KColorModifierWidget *BrushWidget::colorModifierWidget(int features)
{
    if (m_modifier)
        return m_modifier;
    const bool background = m_controller && m_controller->isBackground();
    m_modifier = new KColorModifierWidget(features | (background ? 0 : KColorModifierWidget::NegativeBrightness), this);
    connect(m_modifier, &KColorModifierWidget::modifierChanged, this, [this] {
        if (m_controller)
            m_controller->setColorModifier(m_modifier->modifier());
    });
    return m_modifier;
}

QWidget *BrushWidget::resolutionWidget()
{
    if (m_resolutionRow)
        return m_resolutionRow;
    m_resolutionCombo = new KComboBox;
    m_resolutionCombo->setMaxVisibleItems(8);
    m_resolutionRow = labelledRow(this, tr("Resolution"), m_resolutionCombo);
    // Unlike activated, this signal also fires when the index is set in code, so syncResolution
    // has to block it. An index of -1 means an empty selection and sends nothing.
    connect(m_resolutionCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (m_controller && index != -1)
            m_controller->setSize(m_resolutionCombo->itemData(index).toSize());
    });
    return m_resolutionRow;
}

KAccordionWidget *BrushWidget::transformWidget()
{
    if (m_transform)
        return m_transform;
    m_transform = new KAccordionWidget(tr("Transform"), QStringLiteral("ui.env.brush_transform_open"), true, false, true);
    auto *grid = new QGridLayout;
    m_tiltWheel = makeWheel(-360, 360, this);
    m_rotationWheel = makeWheel(0, 720, this);
    m_tiltEdit = new KDoubleEdit(this, -180.f, 180.f, &m_tiltValue);
    m_rotationEdit = new KDoubleEdit(this, 0.f, 360.f, &m_rotationValue);
    m_tiltEdit->setSuffix(QStringLiteral("\u00b0"));
    m_rotationEdit->setSuffix(QStringLiteral("\u00b0"));
    grid->addWidget(new QLabel(tr("Tilt")), 0, 0);
    grid->addWidget(m_tiltWheel, 0, 1);
    grid->addWidget(m_tiltEdit, 0, 2);
    grid->addWidget(new QLabel(tr("Rotation")), 1, 0);
    grid->addWidget(m_rotationWheel, 1, 1);
    grid->addWidget(m_rotationEdit, 1, 2);
    m_transform->addLayout(grid);
    // setTilt takes both angles together, so an edit of one sends the other along from its member.
    auto pushTilt = [this] {
        if (m_controller)
            m_controller->setTilt(m_rotationValue, m_tiltValue);
    };
    // A wheel step is half a degree: 91 becomes 45.5. The member is set first because both the
    // number field and pushTilt read it.
    connect(m_rotationWheel, &QAbstractSlider::valueChanged, this, [this, pushTilt](int v) {
        m_rotationValue = float(v) * 0.5f;
        m_rotationEdit->updateValue();
        pushTilt();
    });
    connect(m_tiltWheel, &QAbstractSlider::valueChanged, this, [this, pushTilt](int v) {
        m_tiltValue = float(v) * 0.5f;
        m_tiltEdit->updateValue();
        pushTilt();
    });
    connect(m_rotationEdit, &KDoubleEdit::valueUpdated, this, pushTilt);
    connect(m_tiltEdit, &KDoubleEdit::valueUpdated, this, pushTilt);
    return m_transform;
}

void BrushWidget::syncFromModel()
{
    if (!m_controller || !m_controller->constBrush())
        return;
    const ConstBrushPtr brush = m_controller->constBrush();
    // The recursive test is used here, so the panel follows more than the brush's own lock.
    setEnabled(!brush->isLockedRecursive());
    // A mode not in the list gives index -1, which leaves the combo without a selection.
    if (m_blendCombo)
        m_blendCombo->setCurrentIndex(m_blendCombo->findData(int(brush->blendMode())));
    if (m_modifier)
        m_modifier->setModifier(brush->colorModifier());
    if (m_blur) {
        m_blurValue = brush->blur();
        m_blur->updateValue();
    }
    if (m_transform) {
        m_rotationValue = brush->tiltAzimuth();
        m_tiltValue = brush->tiltInclination();
        m_rotationEdit->updateValue();
        m_tiltEdit->updateValue();
        // Unblocked, the wheels would write their rounding back to the brush: 10.3 degrees sets
        // the wheel to 21, which would return as 10.5.
        const bool r = m_rotationWheel->blockSignals(true), t = m_tiltWheel->blockSignals(true);
        m_rotationWheel->setValue(wheelValue(m_rotationValue));
        m_tiltWheel->setValue(wheelValue(m_tiltValue));
        m_rotationWheel->blockSignals(r);
        m_tiltWheel->blockSignals(t);
    }
    if (m_resolutionCombo)
        syncResolution();
}

// Selects the controller's size, rebuilding the list only when that size is missing from it. A
// rebuild drops an unusual size added earlier. Signals stay blocked throughout, since clear,
// addItem and setCurrentIndex can each change the index and so call setSize.
void BrushWidget::syncResolution()
{
    const bool blocked = m_resolutionCombo->blockSignals(true);
    const QSize s = m_controller->size();
    const int at = m_resolutionCombo->findData(s);
    if (at >= 0) {
        m_resolutionCombo->setCurrentIndex(at);
    } else {
        m_resolutionCombo->clear();
        std::vector<QSize> sizes(std::begin(kStandardSizes), std::end(kStandardSizes));
        if (std::find(sizes.begin(), sizes.end(), s) == sizes.end())
            sizes.insert(sizes.begin(), s);
        // Orders by pixel count, so 3000 x 1500 lands between 2000 x 1000 and 4000 x 2000. The
        // product is taken in 64 bits because large sides such as 50000 x 50000 overflow an int.
        std::stable_sort(sizes.begin(), sizes.end(), [](const QSize &a, const QSize &b) {
            return qint64(a.width()) * a.height() < qint64(b.width()) * b.height();
        });
        for (const QSize &size : sizes)
            m_resolutionCombo->addItem(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()), size);
        m_resolutionCombo->setCurrentIndex(m_resolutionCombo->findData(s));
        // Four entries, or five with the brush's own size, so the list opens without scrolling.
        m_resolutionCombo->setMaxVisibleItems(int(sizes.size()));
    }
    m_resolutionCombo->blockSignals(blocked);
}

} // namespace hdri
} // namespace vyr
