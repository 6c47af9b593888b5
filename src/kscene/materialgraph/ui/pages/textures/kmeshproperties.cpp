/*
 * Builds the page for a mesh texture and keeps dependent values consistent as the user edits. The
 * constructor looks up the parameters that drive the page's logic, and buildPage makes the
 * sections and wires their signals. Choosing a mesh kind writes the matching row shift before the
 * push, and dragging the wheel multiplies the four sizes by a common factor. updatePage then
 * hides, locks or enables editors to suit the kind, shape and outline, with the size editors'
 * signals blocked so that showing a value doesn't count as an edit.
 */
#include "kscene/materialgraph/ui/pages/textures/kmeshproperties.h"

#include <cmath>
#include <limits>

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/nodes/textures/ktexture2dnode.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/editors/kparameteredit.h"
#include "kscene/materialgraph/ui/mapping/kmapping2dedit.h"
#include "vyrwidgets/editors/ksizeedit.h"
#include "vyrwidgets/editors/qtthumbwheel.h"
#include "vyrwidgets/panels/kaccordionwidget.h"

namespace vyrMaterialGraph {

namespace {

// Half the square root of 3: the row distance over the hole distance when a hole is equally far
// from its six neighbours. With holes 1 apart and rows shifted by 0.5, the distance to the next
// row's hole is sqrt(0.25 + 0.75) = 1.
constexpr double kHexagonalAspect = 0.8660254037844386;

// The row shift and spacing aspect of the mesh kinds that fix them: 1
// square, 2 offset rows, 3 hexagonal.
struct MeshKind {
    int mesh;
    float shift;
    double aspect;
};
// A kind missing from this table leaves shift and spacing free. Adding a row makes meshChosen
// write its shift and updatePage lock its aspect.
constexpr MeshKind kMeshKinds[] = {{1, 0.f, 1.0}, {2, 0.5f, 1.0}, {3, 0.5f, kHexagonalAspect}};

// Null covers a missing parameter, a missing value and a kind outside the table; callers treat
// these alike. The result points into the constant table, so it stays valid.
const MeshKind *meshKind(const ShaderParameterPtr &mesh)
{
    const vyr::Variant *v = mesh ? mesh->value() : nullptr;
    if (!v)
        return nullptr;
    const int m = v->toInt();
    for (const MeshKind &k : kMeshKinds)
        if (k.mesh == m)
            return &k;
    return nullptr;
}

int intOf(const ShaderParameterPtr &p, int fallback)
{
    const vyr::Variant *v = p ? p->value() : nullptr;
    return v ? v->toInt() : fallback;
}

// A missing parameter or value counts as false.
bool boolOf(const ShaderParameterPtr &p)
{
    const vyr::Variant *v = p ? p->value() : nullptr;
    return v && v->toBool();
}

} // namespace

KMeshProperties::KMeshProperties(KShaderNode *node) : KShaderProperties(node)
{
    m_mesh = parameter(QStringLiteral("mesh"));
    m_shape = parameter(QStringLiteral("shape"));
    m_shift = parameter(QStringLiteral("shift"));
    m_showOutline = parameter(QStringLiteral("show_outline"));
    // The order matters: buildPage gives entries 0 and 1 to the shape editor and 2 and 3 to the
    // spacing editor, and m_startValues uses the same indices.
    m_sizes = {parameter(QStringLiteral("shape_width")), parameter(QStringLiteral("shape_height")),
               parameter(QStringLiteral("distance_u")), parameter(QStringLiteral("distance_v"))};
}

KMeshProperties::~KMeshProperties() = default;

KShaderProperties *KMeshProperties::create(KShaderNode *node)
{
    return dynamic_cast<KTexture2DNode *>(node) ? new KMeshProperties(node) : nullptr;
}

void KMeshProperties::buildPage()
{
    auto *texture = dynamic_cast<KTexture2DNode *>(node());
    if (!texture)
        return;
    addOpacityMapMode();
    addWidget(makeMapping2DEdit(&texture->mapping2d()));

    // Lets optional editors be passed straight through, since a node may lack the parameter and
    // then no widget is made.
    auto add = [](KAccordionWidget *section, QWidget *w) {
        if (w)
            section->addWidget(w);
    };
    if (showsColorControls()) {
        KAccordionWidget *colour = makeSection(tr("Color"), QStringLiteral("color"));
        add(colour, makeParameter(QStringLiteral("color")));
        add(colour, makeParameter(QStringLiteral("background")));
        // The outline switch stands where the outline colour's label would.
        auto *showLabel = new QLabel(this);
        QWidget *show = makeParameter(QStringLiteral("show_outline"));
        if (show) {
            auto *row = new QWidget(this);
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(show);
            if (QWidget *outline = makeParameter(QStringLiteral("outline_color"), showLabel))
                layout->addWidget(outline, 1);
            colour->addWidget(row);
        } else {
            add(colour, makeParameter(QStringLiteral("outline_color")));
        }
        // Kept as members because updatePage enables them along with the outline switch. They stay
        // null when the page has no colour section.
        m_blendOutlineEdit = makeParameter(QStringLiteral("blend_outline"));
        m_outlineSizeEdit = makeParameter(QStringLiteral("outline_size"));
        add(colour, m_blendOutlineEdit);
        add(colour, m_outlineSizeEdit);
        if (showsAlphaControls()) {
            m_alphaModeEdit = makeParameter(QStringLiteral("alpha_mode"));
            add(colour, m_alphaModeEdit);
        }
        addWidget(colour);
    }
    if (showsBumpControls()) {
        KAccordionWidget *bump = makeSection(tr("Bump"), QStringLiteral("bump"));
        add(bump, makeParameter(QStringLiteral("bump_height")));
        add(bump, makeApplyBumpToLabels());
        addWidget(bump);
    }

    KAccordionWidget *pattern = makeSection(tr("Shape and Pattern"), QStringLiteral("pattern"));
    auto *wheelRow = new QWidget(this);
    auto *wheelLayout = new QHBoxLayout(wheelRow);
    wheelLayout->setContentsMargins(0, 0, 0, 0);
    wheelLayout->addWidget(new QLabel(tr("Scale Mesh"), wheelRow), 1, Qt::AlignLeft);
    m_scaleWheel = new QtThumbWheel(-100, 100, 1, 0, Qt::Horizontal, wheelRow);
    m_scaleWheel->setObjectName(QStringLiteral("scaleMesh"));
    m_scaleWheel->setWrapsAround(true);
    wheelLayout->addWidget(m_scaleWheel, 0);
    pattern->addWidget(wheelRow);
    add(pattern, m_shape ? makeParameterWidget(m_shape) : nullptr);
    add(pattern, makeParameter(QStringLiteral("falloff")));
    m_shapeSizeEdit = new KSizeParameterEdit(node());
    m_shapeSizeEdit->setParameters(m_sizes[0], m_sizes[1]);
    m_shapeSizeEdit->setSizeOnlyText(tr("Shape Diameter"));
    pattern->addWidget(m_shapeSizeEdit);
    m_shapeAngleEdit = makeFloatParameter(parameter(QStringLiteral("shape_angle")));
    add(pattern, m_shapeAngleEdit);
    m_meshEdit = m_mesh ? makeParameterWidget(m_mesh) : nullptr;
    if (auto *meshEdit = qobject_cast<KParameterEdit *>(m_meshEdit)) {
        // The shift goes into the kind's own change.
        disconnect(meshEdit, &KParameterEdit::valueChanged, this, &KShaderProperties::push);
        // meshChosen reads the kind back from the parameter, so it relies on the editor having
        // stored the choice before it signals. Choosing kind 2, for instance, writes a shift of
        // 0.5, and one push then carries both.
        connect(meshEdit, &KParameterEdit::valueChanged, this, [this] {
            meshChosen();
            push();
        });
    }
    add(pattern, m_meshEdit);
    m_spacingEdit = new KSizeParameterEdit(node());
    m_spacingEdit->setParameters(m_sizes[2], m_sizes[3]);
    m_spacingEdit->setSizeOnlyText(tr("Pattern Spacing"));
    pattern->addWidget(m_spacingEdit);
    m_shiftEdit = m_shift ? makeFloatParameter(m_shift) : nullptr;
    add(pattern, m_shiftEdit);
    for (KSizeParameterEdit *size : {m_shapeSizeEdit, m_spacingEdit}) {
        connect(size, &KSizeParameterEdit::valueChanged, this, &KShaderProperties::push);
        // Showing the values (a locked aspect refits them) writes nothing.
        connect(this, &KShaderProperties::pullSignal, size, [size] {
            // Both levels are blocked because the inner size editor and the outer parameter editor
            // each have signals of their own, and the outer valueChanged leads to push.
            const QSignalBlocker inner(size->sizeEdit()), outer(size);
            size->pull();
        });
    }
    addWidget(pattern);

    KAccordionWidget *variation = makeSection(tr("Variation"), QStringLiteral("variation"));
    for (const char *name : {"jitter", "distortion", "distortion_scale"})
        add(variation, makeParameter(QLatin1String(name)));
    addWidget(variation);

    connect(m_scaleWheel, &QtThumbWheel::sliderPressed, this, &KMeshProperties::wheelPressed);
    connect(m_scaleWheel, &QtThumbWheel::valueChanged, this, &KMeshProperties::wheelTurned);
    connect(m_scaleWheel, &QtThumbWheel::sliderReleased, this, [this] { m_wheelDragging = false; });
}

// Writes the shift but doesn't push; the caller does that. A kind without a fixed shift leaves the
// user's value as it is.
void KMeshProperties::meshChosen()
{
    const MeshKind *kind = meshKind(m_mesh);
    vyr::Variant *shift = m_shift ? m_shift->value() : nullptr;
    if (kind && shift)
        shift->setFloat(kind->shift);
}

void KMeshProperties::wheelPressed()
{
    // Recentring comes before the dragging flag is set, so a valueChanged from this reset is
    // ignored by wheelTurned instead of rescaling the sizes.
    m_scaleWheel->setValue(0);
    for (size_t i = 0; i < m_sizes.size(); ++i) {
        const vyr::Variant *v = m_sizes[i] ? m_sizes[i]->value() : nullptr;
        // NaN marks a size that had no value at the press, so it can't be mistaken for a real size
        // of 0.
        m_startValues[i] = v ? v->toFloat() : std::numeric_limits<float>::quiet_NaN();
    }
    m_wheelDragging = true;
}

void KMeshProperties::wheelTurned(int value)
{
    if (!m_wheelDragging)
        return;
    // Twenty steps double the sizes and minus twenty halve them: a size of 3 becomes 6 at 20, 12
    // at 40 and 1.5 at -20.
    const float factor = std::pow(2.f, float(value) / 20.f);
    for (size_t i = 0; i < m_sizes.size(); ++i)
        if (vyr::Variant *v = m_sizes[i] ? m_sizes[i]->value() : nullptr)
            v->setFloat(factor * m_startValues[i]);
    pushInteractive();
}

void KMeshProperties::updatePage()
{
    // The blockers last to the end of the function, because setAspect below can refit values and
    // would otherwise cause a push from a mere update. QSignalBlocker accepts null, so this also
    // holds before buildPage.
    const QSignalBlocker spacing(m_spacingEdit), shape(m_shapeSizeEdit);
    const QSignalBlocker spacingInner(m_spacingEdit ? m_spacingEdit->sizeEdit() : nullptr),
        shapeInner(m_shapeSizeEdit ? m_shapeSizeEdit->sizeEdit() : nullptr);
    // A fixed kind needs one spacing number, as the aspect gives the other, and its shift editor
    // is hidden because the kind determines the shift.
    if (const MeshKind *kind = meshKind(m_mesh)) {
        if (m_shiftEdit)
            m_shiftEdit->hide();
        if (m_spacingEdit) {
            m_spacingEdit->setShowSizeOnly(true);
            m_spacingEdit->setAspect(kind->aspect);
        }
    } else {
        if (m_shiftEdit)
            m_shiftEdit->show();
        if (m_spacingEdit)
            m_spacingEdit->setShowSizeOnly(false);
    }
    // Shape 0 is edited as a single diameter with width and height locked equal, so the angle is
    // hidden. A missing shape parameter is treated the same way.
    const bool shaped = intOf(m_shape, 0) != 0;
    if (m_shapeSizeEdit) {
        m_shapeSizeEdit->setShowSizeOnly(!shaped);
        if (!shaped)
            m_shapeSizeEdit->setAspect(1.0);
    }
    if (m_shapeAngleEdit)
        m_shapeAngleEdit->setVisible(shaped);
    const bool outlined = boolOf(m_showOutline);
    for (QWidget *w : {m_blendOutlineEdit, m_outlineSizeEdit})
        if (w)
            w->setEnabled(outlined);
    // Applies just when the page feeds an opacity input, where the alpha mode is editable in
    // opacity map mode 1 alone. In other page modes the enabled state is left untouched.
    if (m_alphaModeEdit && pageMode() == PageMode::OpacityInput)
        m_alphaModeEdit->setEnabled(opacityMapMode() == 1);
}

} // namespace vyrMaterialGraph
