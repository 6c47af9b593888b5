// The generic page: which parameters show, in which sections and groups,
// and with which editor, all from the parameter list and its hint tokens;
// and the creation operations typed pages build from.
#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/imaterialmanager.h"
#include "kscene/materialgraph/core/mapping/kmapping2d.h"
#include "kscene/materialgraph/core/parameters/displayname.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/editors/kcolorparameteredit.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "kscene/materialgraph/ui/mapping/kmapping2dedit.h"
#include "kscene/materialgraph/ui/pages/kshaderproperties.h"
#include "kscene/materialgraph/ui/pages/materialgraphuiresources.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/panels/kaccordionwidget.h"
#include "vyrwidgets/panels/kfliplabel.h"
#include "vyrwidgets/panels/kparametergroup.h"

namespace vyrMaterialGraph {

namespace {

using P = ShaderParameter;

// Masks out only the shader-list bit, so a parameter that carries it still compares equal to the
// plain codes tested below. An array bit stays in the result, which keeps arrays from passing for
// a plain type.
int32_t baseTypeOf(const ShaderParameterPtr &p) { return p->type() & ~P::TypeShaderList; }

// The null test has to come first. baseTypeOf and helpHas dereference without a test, so the
// creators call this before either of them.
bool usable(const ShaderParameterPtr &p) { return p && p->isValid(); }

// A plain substring search: the token counts wherever it stands in the help text, also as the
// start of a longer word.
bool helpHas(const ShaderParameterPtr &p, const char *token) { return p->help().contains(token); }

// The pattern must have one capture group. Only the first match in the help text counts, and no
// match gives a null string, which callers read as "no such token".
QString firstGroup(const QByteArray &help, const QRegularExpression &re)
{
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(help));
    return m.hasMatch() ? m.captured(1) : QString();
}

QString typeName(const KShaderNode *node)
{
    return node && node->type() ? node->type()->name() : QString();
}

} // namespace

// ---- texts

QString KShaderProperties::sectionName(const ShaderParameterPtr &parameter)
{
    // The name ends at the closing hyphen, which is required: "-section,coat-" gives "coat", while
    // "-section,coat" at the end of the text gives nothing. That hyphen may also open the next
    // token, because each token is searched for on its own.
    static const QRegularExpression re(QStringLiteral("-section,(\\w+)-"));
    return parameter ? firstGroup(parameter->help(), re) : QString();
}

QString KShaderProperties::parameterGroupName(const ShaderParameterPtr &parameter)
{
    // Same form as the section token, so "-section,coat-pargroup,base-" yields section "coat" and
    // group "base". When both are present, layoutParameters lets the group win.
    static const QRegularExpression re(QStringLiteral("-pargroup,(\\w+)-"));
    return parameter ? firstGroup(parameter->help(), re) : QString();
}

QString KShaderProperties::prettyName(const QString &text) { return displayNameFromIdentifier(text.toUtf8()); }

ChoiceList KShaderProperties::parseChoices(const QByteArray &help)
{
    // Each choice is a comma, a label, a semicolon and a decimal number. "-combobox,none;0,soft
    // light;2-" becomes None with 0 and Soft light with 2. A negative number does not match, and
    // the whole help text is scanned, not just the part behind the token.
    static const QRegularExpression re(QStringLiteral(",([\\w\\s]+);(\\d+)"));
    ChoiceList choices;
    auto it = re.globalMatch(QString::fromUtf8(help));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString label = m.captured(1);
        if (!label.isEmpty())
            label[0] = label[0].toUpper();
        bool ok = false;
        const int value = m.captured(2).toInt(&ok, 10);
        // The digits always match as text, but a number beyond the int range fails to convert.
        // Such a choice is logged and left out while the others stay.
        if (!ok) {
            qDebug().noquote() << "Failed to convert " << label << " id " << m.captured(2) << " to int";
            continue;
        }
        // The lookup happens at run time with the already capitalised label, so translations must
        // be filed under "Soft light", not "soft light", in the ShaderEditor context.
        choices.append({QCoreApplication::translate("ShaderEditor", label.toUtf8().constData()), value});
    }
    return choices;
}

// Reads the mode from the owner node, not from the node the page shows. Without a usable integer
// parameter there it answers 2, the value makeOpacityMapMode offers as Color; a parameter that
// holds no value gives 0.
int KShaderProperties::opacityMapMode() const
{
    const ShaderParameterPtr p =
        m_ownerNode ? m_ownerNode->parameter(QStringLiteral("opacitymap_mode")) : ShaderParameterPtr();
    if (!usable(p) || p->hasFlag(P::InputOnly) || baseTypeOf(p) != 6)
        return 2;
    return p->value() ? p->value()->toInt() : 0;
}

// ---- the generic page

void KShaderProperties::buildPage()
{
    // The order of the calls below is the order on the page: mapping, opacity mode, the
    // parameters, the bump switch for labels, and last the button for geometry nodes.
    if (!m_node)
        return;
    QList<ShaderParameterPtr> list = m_node->parameters(false);
    // The 3D texture nodes' mapping comes with the node types that have one.
    if (auto *mapping2d = dynamic_cast<KMapping2D *>(m_node->mapping()))
        addWidget(makeMapping2DEdit(mapping2d));
    if (m_ownerNode && pageMode() == PageMode::OpacityInput)
        addOpacityMapMode();
    layoutParameters(list);
    if (offersApplyBumpToLabels())
        addApplyBumpToLabels();
    if (m_node->type() && m_node->type()->isGeometry())
        addWidget(makeExecuteGeometryButton());
}

// Works in passes: filter and split the list, create the sections, place the main parameters in
// list order, drop sections that stayed empty, then fill the Advanced panel. The parameter order
// therefore decides the page order.
void KShaderProperties::layoutParameters(const QList<ShaderParameterPtr> &parameters)
{
    const PageMode mode = pageMode();
    QList<ShaderParameterPtr> main, advanced;
    for (const ShaderParameterPtr &p : parameters) {
        // The null test guards the flag tests after it. Input-only parameters are left out here
        // although makeParameterWidget has an editor for them, so a page that wants one must ask
        // for it itself.
        if (!p || (p->type() & P::TypeArray) || p->hasFlag(P::InputOnly) || p->hasFlag(P::Hidden))
            continue;
        // The same node shows different parameters depending on the input it feeds: a bump input
        // hides those marked NoBump, and material and opacity inputs hide those marked Bump.
        if (mode == PageMode::BumpInput && p->hasFlag(P::NoBump))
            continue;
        if ((mode == PageMode::MaterialInput || mode == PageMode::OpacityInput) && p->hasFlag(P::Bump))
            continue;
        (p->hasFlag(P::Advanced) ? advanced : main).append(p);
    }

    // All sections are made up front, one per distinct name, so the placing loop can look them up
    // without a null test. This also creates a section for a parameter that will land in a group
    // instead, hence the cleanup after the loop.
    QHash<QString, KAccordionWidget *> sections;
    for (const ShaderParameterPtr &p : qAsConst(main)) {
        const QString name = sectionName(p);
        // The raw token is passed as key, so the stored open state does not depend on the
        // displayed title.
        if (!name.isEmpty() && !sections.contains(name))
            sections.insert(name, makeSection(prettyName(name), name));
    }

    QHash<QString, KParameterGroup *> groups;
    // These hold the group or section of the parameter just placed. Each branch clears what it
    // does not use, so a run lasts only while its parameters are direct neighbours in the list.
    QString currentGroup, currentSection;
    for (const ShaderParameterPtr &p : qAsConst(main)) {
        const QString group = parameterGroupName(p);
        const QString section = sectionName(p);
        if (!group.isEmpty()) {
            KParameterGroup *g = groups.value(group);
            // The first parameter met gives the group its title. With a, b and c in a row in one
            // group, a supplies the title and the head editor, and b and c become detail rows.
            if (!g) {
                g = new KParameterGroup(p->label(), this);
                g->setObjectName(QStringLiteral("group.") + group);
                groups.insert(group, g);
            }
            if (group == currentGroup) {
                g->addDetailWidget(makeParameterWidget(p));
            } else {
                addWidget(g);
                // The editor receives the group's own title label, so the head row needs no second
                // one. Editors whose creators take no label, such as combo boxes and check boxes,
                // are made without it.
                QWidget *editor = makeParameterWidget(p, g->titleLabel());
                if (editor)
                    g->setGroupWidget(editor);
            }
            currentGroup = group;
            currentSection.clear();
        } else if (!section.isEmpty()) {
            KAccordionWidget *accordion = sections.value(section);
            // The accordion goes onto the page at the position of the first parameter of a run;
            // the neighbours that follow are only added inside it.
            if (section != currentSection)
                addWidget(accordion);
            // A parameter type without an editor yields null and is skipped here.
            if (QWidget *editor = makeParameterWidget(p))
                accordion->addWidget(editor);
            currentSection = section;
            currentGroup.clear();
        } else {
            addWidget(makeParameterWidget(p));
            currentGroup.clear();
            currentSection.clear();
        }
    }
    // A section whose parameters all went into groups was never placed.
    for (KAccordionWidget *accordion : qAsConst(sections))
        if (!accordion->parentWidget())
            delete accordion;

    // Advanced parameters ignore section and group tokens and are stacked in list order. With none
    // of them the panel is not created at all.
    if (advanced.isEmpty())
        return;
    auto *container = new QWidget;
    auto *containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    // The open state is stored per node type: a node of type "vyr_metal" uses
    // "ui.matgraph.vyr_metal.advanced_open", so opening the panel for one type leaves the others
    // alone.
    auto *accordion = new KAccordionWidget(tr("Advanced"), QStringLiteral("ui.matgraph.%1.advanced_open").arg(typeName(m_node)),
                                           false, false, true, this);
    accordion->setObjectName(QStringLiteral("advanced"));
    accordion->addWidget(container);
    addWidget(accordion);
    for (const ShaderParameterPtr &p : qAsConst(advanced))
        if (QWidget *editor = makeParameterWidget(p))
            containerLayout->addWidget(editor);
}

// ---- creation

QWidget *KShaderProperties::makeParameter(const QString &name, QLabel *label)
{
    // An unknown name gives null instead of an error, so a typed page can ask for parameters its
    // node may lack.
    const ShaderParameterPtr p = parameter(name);
    return p ? makeParameterWidget(p, label) : nullptr;
}

// Picks the editor, and the order of the tests matters. Input-only comes first because it
// overrides the value type, then the hint tokens before the plain integer editor, then the
// roughness flag before the switch on type. Arrays and types without a case give null.
QWidget *KShaderProperties::makeParameterWidget(const ShaderParameterPtr &p, QLabel *label)
{
    if (!usable(p) || (p->type() & P::TypeArray))
        return nullptr;
    if (p->hasFlag(P::InputOnly))
        return makeTextureParameter(p, label);
    const int32_t base = baseTypeOf(p);
    // A chosen branch is final. An integer with "-radio" but no parsable choices gets no editor at
    // all, not a number field, and with both tokens present the combo box wins.
    if (base == 6 && helpHas(p, "-combobox"))
        return makeComboBox(p);
    if (base == 6 && helpHas(p, "-radio"))
        return makeRadio(p);
    // The literal false selects the overload with the bool, not the one that takes a samples
    // parameter.
    if (p->hasFlag(P::Roughness))
        return makeRoughness(p, false);
    switch (base) {
    case 1:
    case 2: return makeColorParameter(p, label);
    case 3: return makeFloatParameter(p, label);
    case 6: return makeIntegerParameter(p, label);
    case 7: return makeBoolParameter(p);
    case 10: return makeStringParameter(p, label);
    default: return nullptr;
    }
}

KParameterEdit *KShaderProperties::makeBoolParameter(const ShaderParameterPtr &p)
{
    if (!usable(p))
        return nullptr;
    // The type is tested again because typed pages can call the creators directly, without passing
    // through makeParameterWidget. The other typed creators do the same.
    if (baseTypeOf(p) != 7) {
        qDebug() << "KShaderProperties :: makeBoolParameter trying to create checkbox for non-bool parameter"
                 << p->name();
        return nullptr;
    }
    auto *edit = new KBoolParameterEdit(m_node, p);
    connectEdit(edit);
    return edit;
}

KParameterEdit *KShaderProperties::makeColorParameter(const ShaderParameterPtr &p, QLabel *label)
{
    if (!usable(p))
        return nullptr;
    const int32_t base = baseTypeOf(p);
    // Both codes share one editor; this must stay in step with the two colour cases in
    // makeParameterWidget.
    if (base != 1 && base != 2) {
        qDebug() << "KShaderProperties :: makeColorParameter trying to create widget for non color parameter"
                 << p->name();
        return nullptr;
    }
    auto *edit = new KColorParameterEdit(m_node, p, label);
    connectEdit(edit);
    return edit;
}

KParameterEdit *KShaderProperties::makeFloatParameter(const ShaderParameterPtr &p, QLabel *label)
{
    if (!usable(p))
        return nullptr;
    if (baseTypeOf(p) != 3) {
        qDebug() << "KShaderProperties :: makeFloatParameter trying to create widget for non float parameter"
                 << p->name();
        return nullptr;
    }
    auto *edit = new KFloatParameterEdit(m_node, p, label);
    connectEdit(edit);
    // A value with a unit must be read again when units are switched on or off, since what is
    // shown can change while the parameter does not. Values without a unit skip the connection.
    if (p->unit() != P::UnitNone)
        connect(this, &KShaderProperties::unitEnabledChanged, edit, &KParameterEdit::pull);
    return edit;
}

KParameterEdit *KShaderProperties::makeIntegerParameter(const ShaderParameterPtr &p, QLabel *label)
{
    if (!usable(p))
        return nullptr;
    if (baseTypeOf(p) != 6) {
        qDebug() << "KShaderProperties :: makeIntegerParameter trying to create widget for non integer parameter"
                 << p->name();
        return nullptr;
    }
    auto *edit = new KIntegerParameterEdit(m_node, p, label);
    connectEdit(edit);
    return edit;
}

KParameterEdit *KShaderProperties::makeStringParameter(const ShaderParameterPtr &p, QLabel *label)
{
    if (!usable(p))
        return nullptr;
    if (baseTypeOf(p) != 10) {
        qDebug() << "KShaderProperties :: makeStringParameter trying to create line edit for non-string parameter"
                 << p->name();
        return nullptr;
    }
    auto *edit = new KStringParameterEdit(m_node, p, label);
    connectEdit(edit);
    return edit;
}

KComboEdit *KShaderProperties::makeComboBox(const ShaderParameterPtr &p)
{
    if (!usable(p))
        return nullptr;
    // Only integers are turned away silently for lacking the token. Another type falls through to
    // the overload below, which logs the mistake and returns null.
    if (baseTypeOf(p) == 6 && !helpHas(p, "-combobox"))
        return nullptr;
    return makeComboBox(p, parseChoices(p->help()));
}

// Takes the choices from the caller, so the parameter needs no "-combobox" token. Typed pages can
// thus offer a list of their own for a plain integer.
KComboEdit *KShaderProperties::makeComboBox(const ShaderParameterPtr &p, const ChoiceList &choices, QWidget *extra)
{
    if (!usable(p))
        return nullptr;
    if (baseTypeOf(p) != 6) {
        qDebug() << "KShaderProperties :: makeComboBox trying to create combobox for non integer parameter"
                 << p->name();
        return nullptr;
    }
    auto *edit = new KComboEdit(m_node, p);
    edit->setChoices(choices);
    edit->addWidget(extra);
    connectEdit(edit);
    return edit;
}

KRadioEdit *KShaderProperties::makeRadio(const ShaderParameterPtr &p)
{
    if (!usable(p) || baseTypeOf(p) != 6 || !helpHas(p, "-radio"))
        return nullptr;
    const ChoiceList choices = parseChoices(p->help());
    // Unlike the combo box, which is created even with an empty list, a radio editor without
    // choices is not made.
    if (choices.isEmpty())
        return nullptr;
    auto *edit = new KRadioEdit(m_node, p);
    edit->setChoices(choices);
    connectEdit(edit);
    return edit;
}

// Only the roughness parameter is tested; samples is handed on as it is. There is no type test
// either, as the Roughness flag and not the type leads here.
KRoughnessEdit *KShaderProperties::makeRoughness(const ShaderParameterPtr &roughness, const ShaderParameterPtr &samples)
{
    if (!usable(roughness))
        return nullptr;
    auto *edit = new KRoughnessEdit(m_node, roughness, samples);
    connectEdit(edit);
    return edit;
}

KRoughnessEdit *KShaderProperties::makeRoughness(const ShaderParameterPtr &roughness, bool grouped)
{
    if (!usable(roughness))
        return nullptr;
    auto *edit = new KRoughnessEdit(m_node, roughness, grouped);
    connectEdit(edit);
    return edit;
}

// makeParameterWidget never picks this editor, so a page has to call it by name.
KParameterEdit *KShaderProperties::makeMaterialParameter(const ShaderParameterPtr &p, QLabel *label)
{
    if (!usable(p))
        return nullptr;
    auto *edit = new KMaterialParameter(m_node, p, label);
    connectEdit(edit);
    return edit;
}

// Accepts every value type on purpose: an input-only parameter is fed by a connection, whatever
// type it has.
KParameterEdit *KShaderProperties::makeTextureParameter(const ShaderParameterPtr &p, QLabel *label)
{
    if (!usable(p))
        return nullptr;
    auto *edit = new KTextureParameter(m_node, p, label);
    connectEdit(edit);
    return edit;
}

KTransformEdit *KShaderProperties::makeTransformEdit()
{
    // The parameter only decides whether the editor exists; the editor itself is built on the
    // node.
    if (!m_node || !usable(m_node->parameter(QStringLiteral("transform_obj_to_uv"))))
        return nullptr;
    auto *edit = new KTransformEdit(m_node);
    connectEdit(edit);
    return edit;
}

KLightIntensityEdit *KShaderProperties::makeLightIntensity(const ShaderParameterPtr &intensity,
                                                           const ShaderParameterPtr &unit)
{
    // Intensity is required, while unit is passed on untested.
    if (!usable(intensity))
        return nullptr;
    auto *edit = new KLightIntensityEdit(m_node, intensity, unit);
    connectEdit(edit);
    return edit;
}

KMapping2DEdit *KShaderProperties::makeMapping2DEdit(KMapping2D *mapping)
{
    if (!mapping)
        return nullptr;
    auto *edit = new KMapping2DEdit(mapping);
    // The mapping editor is wired by hand in both directions: a change by the user pushes the
    // page, and the page's pull signal makes the editor read the mapping again.
    connect(edit, &KMapping2DEdit::valueChanged, this, &KShaderProperties::push);
    connect(this, &KShaderProperties::pullSignal, edit, &KMapping2DEdit::pull);
    return edit;
}

KRadioEdit *KShaderProperties::makeTextureSpace()
{
    const ShaderParameterPtr p = parameter(QStringLiteral("texture_space"));
    if (!usable(p))
        return nullptr;
    auto *edit = new KRadioEdit(m_node, p);
    edit->addChoice(tr("Model"), 1);
    edit->addChoice(tr("Part"), 2);
    // Legacy is offered only while the value is 0 or not set. A node at 1 or 2 shows two choices,
    // so it cannot be put back to Legacy from here. The test runs once, when the editor is made.
    if (!p->value() || p->value()->toInt() == 0)
        edit->addChoice(tr("Legacy"), 0);
    connectEdit(edit);
    return edit;
}

KComboEdit *KShaderProperties::makeOpacityMapMode()
{
    const ShaderParameterPtr p =
        m_ownerNode ? m_ownerNode->parameter(QStringLiteral("opacitymap_mode")) : ShaderParameterPtr();
    if (!usable(p) || p->hasFlag(P::InputOnly) || baseTypeOf(p) != 6)
        return nullptr;
    // Bound to the owner node, because the mode belongs to the material that uses the opacity map
    // and not to the map. The guards above match those in opacityMapMode and should change
    // together with them.
    auto *edit = new KComboEdit(m_ownerNode, p);
    edit->setChoices({{tr("Alpha"), 1}, {tr("Color"), 2}, {tr("Inverse Color"), 3}});
    connect(edit, &KParameterEdit::valueChanged, this, &KShaderProperties::push);
    connect(this, &KShaderProperties::pullSignal, edit, &KParameterEdit::pull);
    return edit;
}

KBoolParameterEdit *KShaderProperties::makeApplyBumpToLabels()
{
    // This test must stay ahead of the next line, which uses m_ownerNode directly and so relies on
    // the answer being false without an owner.
    if (!offersApplyBumpToLabels())
        return nullptr;
    const ShaderParameterPtr p = m_ownerNode->parameter(QStringLiteral("apply_bump_to_labels"));
    if (!usable(p) || p->hasFlag(P::InputOnly) || baseTypeOf(p) != 7)
        return nullptr;
    auto *edit = new KBoolParameterEdit(m_ownerNode, p);
    connectEdit(edit);
    return edit;
}

KParameterEdit *KShaderProperties::makeSync()
{
    const ShaderParameterPtr p = parameter(QStringLiteral("sync"));
    // A page that calls this expects the parameter, so its absence is logged here, whereas
    // makeTextureSpace just returns null.
    if (!usable(p)) {
        qDebug() << "KShaderProperties::makeSync() called for shader without sync parameter?";
        return nullptr;
    }
    return makeBoolParameter(p);
}

KToolButton *KShaderProperties::makeExecuteGeometryButton()
{
    // The icon lookup below reads from the library's resources, so they have to be registered
    // before it.
    initMaterialGraphUiResources();
    auto *button = new KToolButton(1, this);
    button->setObjectName(QStringLiteral("executeGeometry"));
    button->findSvgIcons(QStringLiteral(":ui/project/refresh_icon"));
    button->setText(tr("Execute Geometry Node"));
    button->setToolTip(tr("Execute Geometry Node for this material only"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Node, graph and manager are looked up at the click, not when the button is made, and a
    // missing one makes the click do nothing. Using the page as context ends the connection with
    // the page.
    connect(button, &QToolButton::clicked, this, [this] {
        KShaderGraph *graph = m_node ? m_node->graph() : nullptr;
        if (IMaterialManager *manager = graph ? graph->materialManager() : nullptr)
            manager->executeGeometryShaders(graph->materialId());
    });
    return button;
}

// The first name found becomes the head and the rest become details. With names a, b and c where a
// is missing, b heads the group and c is its only detail. The group has no parent, so the caller
// must place it.
KParameterGroup *KShaderProperties::makeParameterGroup(const QStringList &names, const QString &title)
{
    QList<ShaderParameterPtr> found;
    for (const QString &name : names) {
        const ShaderParameterPtr p = parameter(name);
        if (!usable(p) || p->hasFlag(P::InputOnly)) {
            qDebug() << "Got unknown parameter name " << name;
            continue;
        }
        found.append(p);
    }
    if (found.isEmpty())
        return nullptr;
    QString text = title;
    // Only a null title asks for the fallback: the group token first, then the label of the head
    // parameter. An empty title that is not null is kept.
    if (text.isNull()) {
        text = parameterGroupName(found.first());
        if (text.isEmpty())
            text = found.first()->label();
    }
    auto *group = new KParameterGroup(text);
    if (QWidget *editor = makeParameterWidget(found.first(), group->titleLabel()))
        group->setGroupWidget(editor);
    for (int i = 1; i < found.size(); ++i)
        group->addDetailWidget(makeParameterWidget(found[i]));
    return group;
}

KAccordionWidget *KShaderProperties::makeSection(const QString &title, const QString &key)
{
    // Both values go into one arg call, so a percent sign in the type name is not taken for the
    // second placeholder. Type "vyr_metal" with key "coat" gives
    // "ui.matgraph.vyr_metal.coat.open"; without a key the title takes its place.
    const QString settingsKey =
        QStringLiteral("ui.matgraph.%1.%2.open").arg(typeName(m_node), key.isNull() ? title : key);
    // Created without a parent, which layoutParameters relies on to tell sections it never placed
    // from those on the page.
    auto *accordion = new KAccordionWidget(title, settingsKey, true, false, true);
    accordion->setObjectName(QStringLiteral("section.") + (key.isNull() ? title : key));
    return accordion;
}

// ---- appending

void KShaderProperties::addParameter(const QString &name) { addWidget(makeParameter(name)); }

void KShaderProperties::addParameterWidget(const ShaderParameterPtr &parameter)
{
    addWidget(makeParameterWidget(parameter));
}

void KShaderProperties::addTextureSpace() { addWidget(makeTextureSpace()); }

void KShaderProperties::addOpacityMapMode()
{
    // The mode is tested here as well as in buildPage, so typed pages can call this without a test
    // of their own.
    if (pageMode() == PageMode::OpacityInput)
        addWidget(makeOpacityMapMode());
}

void KShaderProperties::addApplyBumpToLabels() { addWidget(makeApplyBumpToLabels()); }

} // namespace vyrMaterialGraph
