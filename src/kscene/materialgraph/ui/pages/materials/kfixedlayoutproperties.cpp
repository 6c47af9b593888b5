/*
 * Builds material and light pages from a static table instead of one class per shader. create
 * looks up the node's type name in kLayouts and gives the matching row to the page; buildPage then
 * walks the row with addItems, which turns items into editors, sections and tools in table order.
 * Editors that pass through keep land in m_editors under their parameter name, and updatePage
 * finds them there to enable or disable them. updatePage therefore has to run after addItems, as
 * buildPage does at its end.
 */
#include "kscene/materialgraph/ui/pages/materials/kfixedlayoutproperties.h"

#include <QtCore/QCoreApplication>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/nodes/materials/kanisotropic.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "kscene/materialgraph/ui/mapping/kmappingtoolwidget.h"
#include "vyrwidgets/panels/kaccordionwidget.h"
#include "vyrwidgets/panels/kfliplabel.h"
#include "vyrwidgets/panels/kparametergroup.h"

namespace vyrMaterialGraph {

namespace {

// Detail and InSection depend on their position: they belong to the RoughnessGroup, or to the
// Section or Coat, directly before their run. A Detail elsewhere is skipped, while an InSection
// elsewhere is placed like a plain Parameter.
enum class Item {
    Parameter,      // name
    Roughness,      // name: the roughness, more: the samples (null: a single editor)
    RoughnessGroup, // name: the roughness; the Detail items after it are its details
    Detail,         // name
    Intensity,      // "power" with the unit "lumen"
    Group,          // name and more: the group's widget and its detail
    Section,        // name: the title (SE), more: the key; the InSection items after it
    Coat,           // name: the title (page context), more: the full settings key
    InSection,      // name
    Combo,          // name, the choices of the name
    Bool,           // name
    MappingTool,
    Fresnel,        // only while "fresnel" is off or has no value
};

// Both strings are literals and may be null where the kind has no use for them, so a reader has to
// test them unless the kind guarantees a value.
struct LayoutItem {
    Item kind;
    const char *name;
    const char *more;
};

} // namespace

// Stands outside the unnamed namespace because the page's header declares it by name for m_layout.
// The arrays behind the lists live as long as the static table, so a page can keep a plain pointer
// to its row.
struct FixedLayout {
    const char *shader;
    std::initializer_list<LayoutItem> items;
};

namespace {

using I = Item;

// The order of the items is the order of the editors on the page. A new shader needs only a row
// here, but a new Combo name also needs its choices in choicesOf, which otherwise answers with the
// anisotropic modes. Names have to match the parameters exactly, spaces included, as in "thickness
// multiplier".
const FixedLayout kLayouts[] = {
    {"vyr_advanced",
     {{I::Parameter, "diffuse", nullptr}, {I::Parameter, "specular", nullptr}, {I::Parameter, "ambient", nullptr},
      {I::Roughness, "roughness", nullptr}, {I::Parameter, "ior", nullptr},
      {I::Parameter, "diffuse_transmission", nullptr}, {I::Parameter, "specular_transmission", nullptr},
      {I::Parameter, "roughness_transmission", nullptr}, {I::Parameter, "glossy_samples", nullptr},
      {I::Parameter, "fresnel", nullptr}, {I::Bool, "use_diffuse_map_alpha", nullptr},
      {I::Combo, "opacity_mode", nullptr}}},
    {"vyr_anisotropic",
     {{I::Parameter, "diffuse", nullptr}, {I::Parameter, "specular", nullptr}, {I::Roughness, "roughness_x", nullptr},
      {I::Roughness, "roughness_y", nullptr}, {I::Parameter, "angle", nullptr}, {I::MappingTool, nullptr, nullptr},
      {I::Combo, "mode", nullptr}, {I::Parameter, "glossy_samples", nullptr}}},
    {"vyr_glass",
     {{I::Parameter, "transmission", nullptr}, {I::Parameter, "thickness", nullptr}, {I::Parameter, "ior", nullptr},
      {I::Parameter, "transmission_out", nullptr}, {I::Parameter, "ior_out", nullptr},
      {I::Roughness, "roughness", "glossy_samples"}, {I::Group, "abbe_number", "dispersion_samples"},
      {I::Parameter, "roughness_transmission", nullptr}}},
    {"vyr_gem",
     {{I::Parameter, "color", nullptr}, {I::Parameter, "transparency", nullptr}, {I::Parameter, "ior", nullptr},
      {I::Roughness, "roughness", "glossy_samples"}, {I::Group, "abbe_number", "dispersion_samples"},
      {I::Parameter, "solid", nullptr}}},
    {"vyr_glass_simple",
     {{I::Parameter, "color", nullptr}, {I::Parameter, "transparency", nullptr}, {I::Parameter, "ior", nullptr},
      {I::Roughness, "roughness", "glossy_samples"}}},
    {"vyr_leather",
     {{I::Parameter, "color1", nullptr}, {I::Parameter, "color2", nullptr}, {I::Parameter, "specularity", nullptr},
      {I::Roughness, "roughness", "glossy_samples"}, {I::Parameter, "bumpiness", nullptr},
      {I::Parameter, "scale", nullptr}}},
    {"vyr_mesh_light",
     {{I::Parameter, "color", nullptr}, {I::Intensity, nullptr, nullptr},
      {I::Section, QT_TRANSLATE_NOOP("ShaderEditor", "Advanced"), nullptr},
      {I::InSection, "apply to front of geometry", nullptr}, {I::InSection, "apply to back of geometry", nullptr},
      {I::InSection, "visible to the eye", nullptr}, {I::InSection, "visible in reflections", nullptr},
      {I::InSection, "visible in shadows", nullptr}, {I::InSection, "samples", nullptr}}},
    {"metallic_paint",
     {{I::Parameter, "base", nullptr}, {I::Parameter, "metal", nullptr}, {I::Parameter, "metal_coverage", nullptr},
      {I::RoughnessGroup, "metal_roughness", nullptr}, {I::Detail, "metal_flake_size", nullptr},
      {I::Detail, "metal_flake_visibility", nullptr}, {I::Detail, "metal_samples", nullptr},
      {I::Coat, QT_TRANSLATE_NOOP("vyrMaterialGraph::KFixedLayoutProperties", "Clear-coat"),
       "ui.matgraph.metallicpaint_clearcoat"},
      {I::InSection, "clearcoat", nullptr}, {I::InSection, "roughness", nullptr}, {I::InSection, "ior", nullptr},
      {I::InSection, "thickness multiplier", nullptr}, {I::InSection, "clearcoat bump", nullptr}}},
    {"vyr_moldtech_plastic",
     {{I::Parameter, "color", nullptr}, {I::Roughness, "roughness", nullptr},
      {I::Section, QT_TRANSLATE_NOOP("ShaderEditor", "Advanced"), "advanced"}, {I::InSection, "ior", nullptr},
      {I::InSection, "samples", nullptr}}},
    {"vyr_paint",
     {{I::Parameter, "color", nullptr}, {I::Roughness, "roughness", "samples"}, {I::Parameter, "ior", nullptr}}},
    {"vyr_plastic",
     {{I::Parameter, "diffuse", nullptr}, {I::Parameter, "specular", nullptr},
      {I::Roughness, "roughness", "glossy_samples"}, {I::Parameter, "diffuse_transmission", nullptr},
      {I::Parameter, "specular_transmission", nullptr}, {I::Parameter, "ior", nullptr},
      {I::Fresnel, "fresnel", nullptr}}},
    {"vyr_point_light",
     {{I::Parameter, "color", nullptr}, {I::Intensity, nullptr, nullptr}, {I::Parameter, "radius", nullptr}}},
    {"vyr_spotlight",
     {{I::Parameter, "color", nullptr}, {I::Parameter, "color_stencil_width", nullptr}, {I::Intensity, nullptr, nullptr},
      {I::Parameter, "focus_power_in_cone", nullptr}, {I::Parameter, "angle", nullptr},
      {I::Parameter, "falloff", nullptr}, {I::Parameter, "radius", nullptr}}},
    {"vyr_translucent",
     {{I::Parameter, "diffuse", nullptr}, {I::Parameter, "transmission", nullptr},
      {I::Parameter, "translucency", nullptr}, {I::Parameter, "texture_color", nullptr},
      {I::Parameter, "specular_color", nullptr}, {I::Roughness, "roughness", nullptr},
      {I::Section, QT_TRANSLATE_NOOP("ShaderEditor", "Advanced"), "advanced"}, {I::InSection, "ior", nullptr},
      {I::InSection, "samples", nullptr}, {I::InSection, "global illumination", nullptr}}},
    {"vyr_velvet",
     {{I::Parameter, "diffuse", nullptr}, {I::Parameter, "sheen", nullptr},
      {I::Roughness, "roughness", "glossy_samples"}, {I::Parameter, "backscatter", nullptr},
      {I::Parameter, "edginess", nullptr}}},
};

// The "ShaderEditor" context has to match the one in the table's QT_TRANSLATE_NOOP entries, or
// section titles stay untranslated.
QString trShader(const char *text) { return QCoreApplication::translate("ShaderEditor", text); }

// The numbers are the values stored in the parameter, not positions in the list: UV comes last but
// stores 0. Radial has to stay 2, since updateRadialTool compares with it.
ChoiceList choicesOf(const QString &name)
{
    if (name == QLatin1String("opacity_mode"))
        return {{trShader("None"), 0}, {trShader("Alpha"), 1}, {trShader("Color"), 2}, {trShader("Inverse Color"), 3}};
    return {{trShader("Linear"), 1}, {trShader("Radial"), 2}, {trShader("UV"), 0}};
}

// A null node or a node without a type gives an empty name, which matches no row, so callers get
// null without a check of their own.
const FixedLayout *layoutOf(const KShaderNode *node)
{
    const QString name = node && node->type() ? node->type()->name() : QString();
    for (const FixedLayout &layout : kLayouts)
        if (name == QLatin1String(layout.shader))
            return &layout;
    return nullptr;
}

// Reads a flag stored either way: value kind 7 is read as a bool, any other kind as an int where
// everything but 0 is true. A missing parameter or value counts as false.
bool boolValue(const ShaderParameterPtr &p)
{
    if (!p || !p->value())
        return false;
    return ShaderParameter::valueKind(p->type()) == 7 ? p->value()->toBool() : p->value()->toInt() != 0;
}

} // namespace

KFixedLayoutProperties::KFixedLayoutProperties(KShaderNode *node, const FixedLayout *layout)
    : KShaderProperties(node), m_layout(layout)
{
}

KShaderProperties *KFixedLayoutProperties::create(KShaderNode *node)
{
    const FixedLayout *layout = layoutOf(node);
    return layout ? new KFixedLayoutProperties(node, layout) : nullptr;
}

QStringList KFixedLayoutProperties::shaderTypes()
{
    QStringList names;
    for (const FixedLayout &layout : kLayouts)
        names << QLatin1String(layout.shader);
    return names;
}

void KFixedLayoutProperties::buildPage()
{
    // Fetched before the items are built and kept for updateRadialTool; it is tested there because
    // most layouts have no such parameter.
    m_mode = parameter(QStringLiteral("mode"));
    addItems(0, int(m_layout->items.size()), nullptr);
    // A change of mode has to switch the mapping tool, so the page recomputes that state on its
    // own push signal.
    if (QLatin1String(m_layout->shader) == QLatin1String("vyr_anisotropic"))
        connect(this, &KShaderProperties::pushSignal, this, &KFixedLayoutProperties::updateRadialTool);
    // The flag decides whether the opacity combo can be used, so a change of it has to run
    // updatePage again.
    if (KParameterEdit *alpha = m_editors.value(QStringLiteral("use_diffuse_map_alpha")))
        connect(alpha, &KParameterEdit::valueChanged, this, &KFixedLayoutProperties::updatePage);
    updatePage();
}

// Handles the items from first up to, but not including, end. A null section puts the widgets on
// the page itself, otherwise they go into that accordion. Items that own a run of followers
// consume it and move i to the run's last item, so the loop's own increment lands on the first
// item after it.
void KFixedLayoutProperties::addItems(int first, int end, KAccordionWidget *section)
{
    const LayoutItem *items = m_layout->items.begin();
    for (int i = first; i < end; ++i) {
        const LayoutItem &item = items[i];
        const QString name = item.name ? QString::fromLatin1(item.name) : QString();
        // Passes the widget through unchanged, so it can wrap a maker call. A null or a widget
        // that is no KParameterEdit is not recorded. The captured name is a reference, valid only
        // within this turn of the loop.
        auto keep = [this, &name](QWidget *w) {
            if (auto *edit = qobject_cast<KParameterEdit *>(w))
                m_editors.insert(name, edit);
            return w;
        };
        // Ignores null, so a maker that yields no widget simply leaves a gap in the layout.
        auto place = [this, section](QWidget *w) {
            if (!w)
                return;
            if (section)
                section->addWidget(w);
            else
                addWidget(w);
        };
        switch (item.kind) {
        case Item::Parameter:
        case Item::InSection:
            place(keep(makeParameter(name)));
            break;
        case Item::Detail:
            break;
        case Item::Roughness:
            // With a second name the samples share the roughness editor; without one the editor
            // stands alone.
            place(keep(item.more ? makeRoughness(parameter(name), parameter(QLatin1String(item.more)))
                                 : makeRoughness(parameter(name), false)));
            break;
        case Item::RoughnessGroup: {
            KRoughnessEdit *rough = makeRoughness(parameter(name), true);
            keep(rough);
            int j = i + 1;
            // In "metallic_paint" the group is item 3 and its details are items 4 to 6. The loop
            // stops at j = 7, i becomes 6, and the increment goes on with the Coat at 7.
            for (; j < end && items[j].kind == Item::Detail; ++j) {
                const QString detail = QLatin1String(items[j].name);
                QWidget *w = makeParameter(detail);
                if (auto *edit = qobject_cast<KParameterEdit *>(w))
                    m_editors.insert(detail, edit);
                if (rough && w)
                    rough->addDetailWidget(w);
                else
                    delete w;
            }
            place(rough);
            i = j - 1;
            break;
        }
        case Item::Intensity:
            place(keep(makeLightIntensity(parameter(QStringLiteral("power")), parameter(QStringLiteral("lumen")))));
            break;
        case Item::Group:
            // Not passed through keep, so editorOf does not find the group or its members.
            place(makeParameterGroup({name, QLatin1String(item.more)}));
            break;
        case Item::Section:
        case Item::Coat: {
            // The two kinds differ in their translation context and their key: a Section's key may
            // be missing and goes to makeSection, while a Coat gives its full settings key
            // straight to the accordion.
            KAccordionWidget *accordion =
                item.kind == Item::Section
                    ? makeSection(trShader(item.name), item.more ? QLatin1String(item.more) : QString())
                    : new KAccordionWidget(tr(item.name), QLatin1String(item.more), true, false, true);
            int j = i + 1;
            while (j < end && items[j].kind == Item::InSection)
                ++j;
            // The range holds only InSection items, so this call goes no deeper. For the Coat at
            // item 7 of "metallic_paint" it covers items 8 to 12, with j = 13 as the end.
            addItems(i + 1, j, accordion);
            place(accordion);
            i = j - 1;
            break;
        }
        case Item::Combo:
            place(keep(makeComboBox(parameter(name), choicesOf(name))));
            break;
        case Item::Bool: {
            // The engine may keep the flag as an int of 0 and 1.
            const ShaderParameterPtr p = parameter(name);
            const bool isBool = p && ShaderParameter::valueKind(p->type()) == 7;
            place(keep(isBool ? makeBoolParameter(p) : makeIntegerParameter(p)));
            break;
        }
        case Item::MappingTool: {
            // A KAnisotropic supplies its own texture mapping; other nodes fall back on the
            // general one. The tool is added directly and not through place because it needs
            // centring.
            auto *anisotropic = dynamic_cast<KAnisotropic *>(node());
            // The tool is built in every mode; the radial mode enables it.
            KMapping *mapping = anisotropic ? &anisotropic->textureMapping() : node()->mapping();
            if (mapping)
                addWidget(mappingToolWidget(mapping), 0, Qt::AlignHCenter);
            break;
        }
        case Item::Fresnel: {
            // Decided once, while the page is built: switching the parameter later neither adds
            // nor removes the editor on this page.
            const ShaderParameterPtr fresnel = parameter(name);
            if (fresnel && (!fresnel->value() || !fresnel->value()->toBool()))
                place(keep(makeParameter(name)));
            break;
        }
        }
    }
}

// Mode 2 is the "Radial" choice of choicesOf. A missing parameter or value counts as not radial.
void KFixedLayoutProperties::updateRadialTool()
{
    const bool radial = m_mode && m_mode->value() && m_mode->value()->toInt() == 2;
    updateMappingTool(false, radial);
}

// Brings the dependent editors in line with the node's present state. Looking an editor up yields
// null on pages that lack it, so one method serves the whole table.
void KFixedLayoutProperties::updatePage()
{
    if (QLatin1String(m_layout->shader) == QLatin1String("vyr_anisotropic"))
        updateRadialTool();
    KParameterEdit *alpha = m_editors.value(QStringLiteral("use_diffuse_map_alpha"));
    KParameterEdit *mode = m_editors.value(QStringLiteral("opacity_mode"));
    if (mode)
        mode->setEnabled(boolValue(parameter(QStringLiteral("use_diffuse_map_alpha"))));
    if (alpha) {
        KShaderGraph *graph = node()->graph();
        // The alpha flag is usable only while an edge feeds the "diffuse" parameter. A node
        // outside a graph has no edges, so its flag is disabled.
        alpha->setEnabled(graph && graph->parameterEdge(node()->id(), QStringLiteral("diffuse")).isValid());
    }
}

} // namespace vyrMaterialGraph
