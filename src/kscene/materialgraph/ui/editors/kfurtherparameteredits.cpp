/*
 * Ties Qt controls to shader parameters in both directions. Constructors lay out and connect the
 * controls; pull() then loads the current value, by way of updateEdit in the classes derived from
 * KParameterEdit. An edit travels back by writing the parameter's Variant first and emitting a
 * change signal afterwards, so a listener finds the new value in place. The slider editors give
 * each slider the address of a float member, so code here that changes such a member must call
 * updateValue() to show it. The animation and size editors derive from other widgets and bring
 * their own pull and signal.
 */
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"

#include <cmath>
#include <limits>

#include <QtCore/QDebug>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/ui/drop/kmaterialwidget.h"
#include "kscene/materialgraph/ui/drop/ktextureicon.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "rtapi/geometry/vyrcameraangles.h"
#include "vyrrender/shaders/vyrgloss.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/ksizeedit.h"
#include "vyrwidgets/panels/kfliplabel.h"
#include "vyrwidgets/panels/kparametergroup.h"

namespace vyrMaterialGraph {

namespace {

// Stands for "no value" when a parameter or its holder is missing, so that case stays distinct
// from a real 0.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kFloatMax = std::numeric_limits<float>::max();
// Used in both directions of the gloss conversion. Changing it for one direction alone would make
// a value shift on each trip between slider and parameter.
constexpr float kGlossExponent = 1.5f;
constexpr double kDegToRad = 0.017453292;
constexpr double kRadToDeg = 57.29577951308232;

// Adding the widgets to the owner's layout also makes them its children, so Qt deletes them and
// ~KParameterEdit leaves them alone. The right one may be null, because the icon and chooser are
// not made for an invalid parameter. A widget holds one layout, so call this once per owner.
QHBoxLayout *labelRow(QWidget *owner, QWidget *label, QWidget *right)
{
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label, 0, Qt::AlignLeft);
    if (right)
        row->addWidget(right, 0, Qt::AlignRight);
    return row;
}

float floatOf(const ShaderParameterPtr &p) { return p && p->value() ? p->value()->toFloat() : kNaN; }

} // namespace

// ---- slots for inputs

KMaterialParameter::KMaterialParameter(KShaderNode *node, const ShaderParameterPtr &parameter, QLabel *label)
    : KParameterEdit(node, parameter, label)
{
    // The this-> is needed: the constructor's label argument hides the method and may be null,
    // while the method makes a label on demand.
    labelRow(this, this->label(), materialWidget());
}

KTextureParameter::KTextureParameter(KShaderNode *node, const ShaderParameterPtr &parameter, QLabel *label)
    : KParameterEdit(node, parameter, label)
{
    labelRow(this, this->label(), textureIcon());
}

// ---- radio

KRadioEdit::KRadioEdit(KShaderNode *node, const ShaderParameterPtr &parameter) : KParameterEdit(node, parameter)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label(), 0, Qt::AlignLeft | Qt::AlignTop);
    m_grid = new QGridLayout;
    m_grid->setContentsMargins(0, 0, 0, 0);
    row->addLayout(m_grid);
}

// Places the button by its insertion index, filling rows from the left. With 2 columns the third
// choice has i = 2 and lands in row 2 / 2 = 1, column 2 % 2 = 0. The value is the key, so a second
// choice with the same value is logged and dropped.
void KRadioEdit::addChoice(const QString &text, int value)
{
    if (m_buttons.contains(value)) {
        qDebug() << "Choice" << value << "for" << (m_parameter ? m_parameter->name() : QString())
                 << "already handled by radio edit";
        return;
    }
    // All buttons share this widget as parent, which is what makes Qt treat them as one exclusive
    // set: checking one unchecks the others.
    auto *button = new QRadioButton(text, this);
    button->setObjectName(QStringLiteral("%1.%2").arg(m_parameter ? m_parameter->name() : QString()).arg(value));
    m_buttons.insert(value, button);
    const int i = m_buttons.size() - 1;
    m_grid->addWidget(button, i / m_columns, i % m_columns);
    // Uses clicked, which setChecked does not emit, so updateEdit cannot cause a write. Clicking
    // the choice already stored returns early and reports no change.
    connect(button, &QRadioButton::clicked, this, [this, value] {
        vyr::Variant *v = holder();
        if (v && v->toInt() == value)
            return;
        if (v)
            v->setInt(value);
        emit valueChanged();
    });
}

void KRadioEdit::setChoices(const QList<QPair<QString, int>> &choices)
{
    for (const auto &c : choices)
        addChoice(c.first, c.second);
}

// Call before the first addChoice. Buttons already placed are not moved, so a later change can
// reuse a cell: with 2 columns the third button sits at row 1, column 0, and after a switch to 3
// the fourth gets 3 / 3 = 1, 3 % 3 = 0, the same cell.
void KRadioEdit::setColumns(int count)
{
    if (count > 0)
        m_columns = count;
}

// Without a holder the choice with value 0 is selected. A value that has no button only gives a
// warning and leaves the previous selection standing.
void KRadioEdit::updateEdit(bool)
{
    const QSignalBlocker block(this);
    QRadioButton *button = m_buttons.value(holder() ? holder()->toInt() : 0);
    if (!button) {
        qWarning() << "Unknown choice for parameter " + (m_parameter ? m_parameter->name() : QString());
        return;
    }
    const QSignalBlocker blockButton(button);
    button->setChecked(true);
}

// ---- roughness

namespace {

// A missing or invalid samples parameter is fine, since build then just leaves out the samples
// editor. A valid one must be settable by value, not input-only, and have base type 6 once the
// texture-kind bits are masked off.
bool samplesAcceptable(const ShaderParameterPtr &s)
{
    return !s || !s->isValid() || (!s->hasFlag(ShaderParameter::InputOnly) && parameterBaseType(s) == 6);
}

// Falls back to roughness mode when the node, its graph or a manager of the expected class is
// missing.
bool glossModeOf(KShaderNode *node)
{
    KShaderGraph *graph = node ? node->graph() : nullptr;
    auto *manager = graph ? qobject_cast<KMaterialManager *>(graph->materialManager()) : nullptr;
    return manager && manager->glossMode();
}

} // namespace

KRoughnessEdit::KRoughnessEdit(KShaderNode *node, const ShaderParameterPtr &roughness,
                               const ShaderParameterPtr &samples, QWidget *parent)
    : KParameterEdit(node, roughness, nullptr, parent), m_samples(samples)
{
    // Rejecting the samples skips build altogether, so m_slider stays null and the widget has no
    // controls. That is why push and updateEdit test m_slider first.
    if (!samplesAcceptable(samples)) {
        qDebug() << "KRoughnessWidget: invalid samples parameter";
        m_samples.clear();
        return;
    }
    build(true);
}

KRoughnessEdit::KRoughnessEdit(KShaderNode *node, const ShaderParameterPtr &roughness, bool grouped,
                               QWidget *parent)
    : KParameterEdit(node, roughness, nullptr, parent)
{
    build(grouped);
}

// Runs once per editor. The gloss mode is read here and kept, so an existing editor does not
// follow a later change of the manager's mode. m_value starts as the plain roughness; the
// conversion to gloss is made in updateEdit, so a pull must follow.
void KRoughnessEdit::build(bool grouped)
{
    m_gloss = glossModeOf(m_node);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    QString title = displayLabel();
    if (m_gloss)
        title.replace(tr("Roughness"), tr("Gloss"));
    m_value = holder() ? holder()->toFloat() : kNaN;
    if (grouped) {
        m_group = new KParameterGroup(title, this);
        m_slider = new KDoubleSliderEdit(m_group->titleLabel(), 0.f, 0.3f, &m_value, 0.f, 1.f, nullptr, textureIcon());
        m_group->setGroupWidget(m_slider);
        box->addWidget(m_group);
    } else {
        m_slider = new KDoubleSliderEdit(title, 0.f, 0.3f, &m_value, 0.f, 1.f, this, textureIcon());
        box->addWidget(m_slider);
    }
    if (m_parameter)
        m_slider->setObjectName(m_parameter->name());
    // Only the constructor that takes samples sets m_samples, and it always builds grouped, so the
    // samples editor has a group to go into. Its valueChanged is passed on, letting a listener
    // watch this editor alone.
    if (m_samples && m_samples->isValid() && m_group) {
        m_samplesEdit = new KIntegerParameterEdit(m_node, m_samples);
        m_samplesEdit->setSliderRange(0, 100);
        m_samplesEdit->setEditRange(0, 2147483647);
        m_group->addDetailWidget(m_samplesEdit);
        connect(m_samplesEdit, &KParameterEdit::valueChanged, this, &KParameterEdit::valueChanged);
    }
    // Replaces the range given at construction. Gloss runs over the full 0 to 100, while roughness
    // starts with a slider range of 0 to 0.3 inside limits of 0 to 1.
    if (m_gloss) {
        m_slider->setAutoScaleRange(false, true);
        m_slider->setRange(0.f, 100.f);
        m_slider->setLimits(0.f, 100.f);
    } else {
        m_slider->setAutoScaleRange(true, true);
        m_slider->setRange(0.f, 0.3f);
        m_slider->setLimits(0.f, 1.f);
    }
    m_slider->setDecimalsIsAbsolute(false);
    // Connected last, so anything the slider emits while being set up does not reach push and
    // write to the parameter.
    connect(m_slider, &KDoubleSliderEdit::valueUpdated, this, &KRoughnessEdit::push);
}

void KRoughnessEdit::addDetailWidget(QWidget *widget)
{
    if (m_group)
        m_group->addDetailWidget(widget);
}

// The parameter holds roughness in both modes; gloss exists only in m_value and on the slider, so
// it is converted back before writing.
void KRoughnessEdit::push()
{
    if (!m_slider)
        return;
    pushFloat(m_gloss ? vyr_roughness_from_gloss(m_value, kGlossExponent) : m_value);
}

// A connected input locks the slider, but its value is still refreshed. The samples editor is an
// editor in its own right and is pulled from here.
void KRoughnessEdit::updateEdit(bool inputConnected)
{
    if (!m_slider)
        return;
    m_slider->setSliderEditEnabled(!inputConnected);
    const float roughness = holder() ? holder()->toFloat() : kNaN;
    m_value = m_gloss ? vyr_gloss_from_roughness(roughness, kGlossExponent) : roughness;
    m_slider->updateValue();
    if (m_samplesEdit)
        m_samplesEdit->pull();
}

// ---- string

KStringParameterEdit::KStringParameterEdit(KShaderNode *node, const ShaderParameterPtr &parameter, QLabel *label,
                                           QWidget *parent)
    : KParameterEdit(node, parameter, label, parent)
{
    const QString name = parameter ? parameter->name() : QString();
    // A Text parameter gets a multi-line field that commits only through its Accept button. Other
    // strings get a single line that commits on Return or when focus leaves.
    if (parameter && parameter->hasFlag(ShaderParameter::Text)) {
        m_text = new QTextEdit(this);
        m_text->setObjectName(name);
        m_text->setAcceptRichText(false);
        m_text->setTabStopDistance(2);
        QFont font = m_text->font();
        font.setFamily(QStringLiteral("Courier"));
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        m_text->setFont(font);
        auto *accept = new KToolButton(1, this);
        accept->setText(tr("Accept"));
        accept->setObjectName(name + QStringLiteral(".accept"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(this->label(), 0, Qt::AlignLeft);
        box->addWidget(m_text);
        box->addWidget(accept, 0, Qt::AlignRight);
        connect(accept, &QToolButton::clicked, this, [this] { commit(m_text->toPlainText()); });
    } else {
        m_line = new QLineEdit(this);
        m_line->setObjectName(name);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(this->label(), 0, Qt::AlignLeft);
        row->addSpacing(10);
        row->addWidget(m_line, 1);
        connect(m_line, &QLineEdit::editingFinished, this, [this] { commit(m_line->text()); });
    }
}

// editingFinished also fires when nothing was typed, so unchanged text is filtered out here and
// causes no valueChanged.
void KStringParameterEdit::commit(const QString &text)
{
    if (!m_parameter || text == m_parameter->toString())
        return;
    if (vyr::Variant *v = holder())
        v->setString(text);
    emit valueChanged();
}

// The text is set only if it differs, because setting it again would move the cursor. In the
// multi-line field, typing not yet accepted is replaced by the parameter's text.
void KStringParameterEdit::updateEdit(bool)
{
    const QString text = m_parameter ? m_parameter->toString() : QString();
    if (m_line && m_line->text() != text)
        m_line->setText(text);
    if (m_text && m_text->toPlainText() != text)
        m_text->setPlainText(text);
}

// ---- transform

KTransformEdit::KTransformEdit(KShaderNode *node)
    : KParameterEdit(node, node ? node->parameter(QStringLiteral("transform_obj_to_uv")) : ShaderParameterPtr())
{
    m_flipLabel = new KFlipLabel(tr("Angle"), false, this);
    struct Row {
        float *value;
        float lo, hi, limitLo, limitHi;
        QString label;
    };
    // The order is shared with names, m_sliders and the index tests below: 0 to 2 are angles in
    // degrees, 3 to 5 the centre. The centre sliders start at -1 to 1 but are limited only by the
    // float range. Row 0 needs no label text, as the flip label serves as its label.
    const Row rows[6] = {
        {&m_angle, -180.f, 180.f, -180.f, 180.f, QString()},
        {&m_tilt, 0.f, 180.f, 0.f, 180.f, tr("Axis Tilt")},
        {&m_azimuth, -180.f, 180.f, -180.f, 180.f, tr("Axis Azimuth")},
        {&m_centre[0], -1.f, 1.f, -kFloatMax, kFloatMax, tr("Center %1").arg(tr("X"))},
        {&m_centre[1], -1.f, 1.f, -kFloatMax, kFloatMax, tr("Center %1").arg(tr("Y"))},
        {&m_centre[2], -1.f, 1.f, -kFloatMax, kFloatMax, tr("Center %1").arg(tr("Z"))},
    };
    static const char *const names[6] = {"uv_angle_tr", "uv_tilt", "uv_azimuth", "uv_centre_x", "uv_centre_y",
                                         "uv_centre_z"};
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    m_details = new QWidget(this);
    auto *details = new QVBoxLayout(m_details);
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    details->setContentsMargins(margin, 0, margin, margin);
    for (int i = 0; i < 6; ++i) {
        const Row &r = rows[i];
        KDoubleSliderEdit *s =
            i == 0 ? new KDoubleSliderEdit(m_flipLabel, r.lo, r.hi, r.value, r.limitLo, r.limitHi, this)
                   : new KDoubleSliderEdit(r.label, r.lo, r.hi, r.value, r.limitLo, r.limitHi, m_details);
        s->setObjectName(QString::fromLatin1(names[i]));
        if (i < 3) {
            s->setAutoScaleRange(false, true);
            s->setQuantity(KDoubleSliderEdit::Degree);
            s->setDecimals(1);
        } else {
            s->setAutoScaleRange(true, true);
            s->setQuantity(KDoubleSliderEdit::Length);
            if (node)
                s->setUnit(node->unitManager());
        }
        connect(s, &KDoubleSliderEdit::valueUpdated, this, &KTransformEdit::sliderChanged);
        m_sliders[i] = s;
        if (i == 0)
            box->addWidget(s);
        else
            details->addWidget(s);
    }
    box->addWidget(m_details);
    m_details->hide();
    connect(m_flipLabel, &KFlipLabel::clicked, this, [this] { setDetailsVisible(!m_flipLabel->isOpen()); });
}

// The members hold degrees for the sliders, while the camera angles take radians: a tilt of 90
// gives a beta of about 1.5708. setMatrix must keep the same pairing of alpha, beta and gamma with
// azimuth, tilt and angle.
vyrMatrix KTransformEdit::matrix() const
{
    vyrCamera_angles a;
    a.alpha = float(m_azimuth * kDegToRad);
    a.beta = float(m_tilt * kDegToRad);
    a.gamma = float(m_angle * kDegToRad);
    a.origin = vyrVector(double(m_centre[0]), double(m_centre[1]), double(m_centre[2]));
    return vyr_camera_angles_to_matrix(a);
}

// Changes only the members and sliders; it neither writes the parameter nor emits valueChanged
// itself.
void KTransformEdit::setMatrix(const vyrMatrix &m)
{
    const vyrCamera_angles a = vyr_camera_angles_from_matrix(m);
    m_centre[0] = float(a.origin.x);
    m_centre[1] = float(a.origin.y);
    m_centre[2] = float(a.origin.z);
    m_azimuth = float(a.alpha * kRadToDeg);
    m_tilt = float(a.beta * kRadToDeg);
    m_angle = float(a.gamma * kRadToDeg);
    for (KDoubleSliderEdit *s : m_sliders)
        s->updateValue();
}

void KTransformEdit::setDetailsVisible(bool visible)
{
    m_details->setVisible(visible);
    m_flipLabel->setOpen(visible);
}

// The parameter stores just the matrix, so moving one slider rebuilds it from all six values.
void KTransformEdit::sliderChanged()
{
    if (vyr::Variant *v = holder())
        v->setMatrix(matrix());
    emit valueChanged();
}

void KTransformEdit::updateEdit(bool)
{
    const vyrMatrix zero(0.0);
    setMatrix(holder() ? holder()->toMatrix(zero) : zero);
    // Only the centre sliders switch between lengths and plain numbers, following the node at each
    // pull; the three angles stay in degrees.
    const int quantity = m_node && m_node->usesLengthUnits() ? KDoubleSliderEdit::Length : KDoubleSliderEdit::Number;
    for (int i = 3; i < 6; ++i)
        m_sliders[i]->setQuantity(quantity);
}

// ---- animation timing

KAnimationParameterEdit::KAnimationParameterEdit(KShaderNode *node, QWidget *parent)
    : KAnimationTimeEdit(true, false), m_node(node)
{
    if (parent)
        setParent(parent);
    if (node) {
        m_start = node->parameter(QStringLiteral("start_time"));
        m_duration = node->parameter(QStringLiteral("duration"));
        m_ease = node->parameter(QStringLiteral("ease_mode"));
    }
    // The end time has no parameter of its own. Changing it leads to the same write, which stores
    // start and duration.
    connect(this, &KAnimationTimeEdit::startTimeChanged, this, &KAnimationParameterEdit::write);
    connect(this, &KAnimationTimeEdit::durationChanged, this, &KAnimationParameterEdit::write);
    connect(this, &KAnimationTimeEdit::endTimeChanged, this, &KAnimationParameterEdit::write);
    connect(this, &KAnimationTimeEdit::easeChanged, this, &KAnimationParameterEdit::write);
}

// Stores all three values whichever one changed, skipping those the node lacks, and emits
// timeChanged once at the end.
void KAnimationParameterEdit::write()
{
    if (m_start && m_start->value())
        m_start->value()->setFloat(float(startTime().seconds()));
    if (m_duration && m_duration->value())
        m_duration->value()->setFloat(float(duration().seconds()));
    if (m_ease && m_ease->value())
        m_ease->value()->setInt(int(ease()));
    emit timeChanged();
}

void KAnimationParameterEdit::pull()
{
    setTimes(floatOf(m_start), floatOf(m_duration));
    setEase(m_ease && m_ease->value() ? KEase::fromInt(m_ease->value()->toInt()) : KEase::Kind(0));
}

// ---- size

KSizeParameterEdit::KSizeParameterEdit(KShaderNode *node) : QWidget(nullptr), m_node(node)
{
    m_edit = new KSizeEdit(node ? node->unitManager() : nullptr, this);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_edit);
    // Both sides are written on any change, and a missing width or height is skipped.
    connect(m_edit, &KSizeEdit::sizeChanged, this, [this](double w, double h) {
        if (m_width && m_width->value())
            m_width->value()->setFloat(float(w));
        if (m_height && m_height->value())
            m_height->value()->setFloat(float(h));
        emit valueChanged();
    });
}

void KSizeParameterEdit::setParameters(const ShaderParameterPtr &width, const ShaderParameterPtr &height)
{
    m_width = width;
    m_height = height;
    m_edit->setSizeText(width ? width->label() : QString(), height ? height->label() : QString());
    m_edit->setSize(floatOf(width), floatOf(height));
}

void KSizeParameterEdit::setAspect(double aspect) { m_edit->setAspect(aspect); }
void KSizeParameterEdit::setDefaultAspect(double aspect) { m_edit->setDefaultAspect(aspect); }
void KSizeParameterEdit::setShowSizeOnly(bool on) { m_edit->setShowSizeOnly(on); }
void KSizeParameterEdit::setSizeOnlyText(const QString &text) { m_edit->setSizeOnlyText(text); }

// The blocker silences this widget's own valueChanged, so a refresh is not reported as an edit.
// The width's unit serves for both sides; without length units or a width parameter the quantity
// is 0.
void KSizeParameterEdit::pull()
{
    const QSignalBlocker block(this);
    m_edit->setSize(floatOf(m_width), floatOf(m_height));
    m_edit->setQuantity(m_node && m_node->usesLengthUnits() && m_width ? m_width->unit() : 0);
}

} // namespace vyrMaterialGraph
