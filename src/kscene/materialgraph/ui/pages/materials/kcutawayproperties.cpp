/*
 * Turns four radio buttons into the state a cutaway node keeps for its caps, and edits the list of
 * objects the cut leaves alone. The node holds no single style value: it is spread over two
 * booleans and the edge into caps_shader, so updatePage() derives the style and setCapsStyle()
 * writes it back. A click on a button goes through setCapsStyle() and then push(), while changes
 * to the list go through pushNoMerge(). The list keeps a session with the host's selection
 * provider open while it is shown, and the picking dialog delivers its ids later through a
 * callback.
 */
#include "kscene/materialgraph/ui/pages/materials/kcutawayproperties.h"

#include <algorithm>

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QRadioButton>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/ui/editors/kparameteredit.h"
#include "kscene/materialgraph/core/nodes/special/kcutaway.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/basic/ktoolbutton.h"

namespace vyrMaterialGraph {

namespace {

// Keeps a caps row as high as the taller editor, shown or not.
class LayoutHeightControler : public QWidget {
public:
    LayoutHeightControler(QWidget *a, QWidget *b, QWidget *parent) : QWidget(parent), m_a(a), m_b(b)
    {
        QSizePolicy policy = sizePolicy();
        // A hidden widget normally drops out of its layout. Retaining the size lets this one
        // reserve height while it stays invisible, so the rows don't jump when an editor appears.
        policy.setRetainSizeWhenHidden(true);
        setSizePolicy(policy);
        hide();
    }
    QSize sizeHint() const override { return QSize(1, tallest(false)); }
    QSize minimumSizeHint() const override { return QSize(1, tallest(true)); }

private:
    // With editors 24 and 60 high each row gets 60. A missing editor is skipped, and with neither
    // the result is 0.
    int tallest(bool minimum) const
    {
        int h = 0;
        for (QWidget *w : {m_a, m_b})
            if (w)
                h = std::max(h, minimum ? w->minimumSizeHint().height() : w->sizeHint().height());
        return h;
    }
    QWidget *m_a;
    QWidget *m_b;
};

KMaterialManager *managerOf(const KShaderNode *node)
{
    return node ? qobject_cast<KMaterialManager *>(node->materialManager()) : nullptr;
}

void setBool(const ShaderParameterPtr &p, bool on)
{
    if (p && p->value())
        p->value()->setBool(on);
}

// A missing parameter or value reads as false, which updatePage() takes as caps or inheriting
// being off.
bool boolOf(const ShaderParameterPtr &p) { return p && p->value() && p->value()->toBool(); }

} // namespace

// Neither the list nor the provider is owned here, and both may be null. The provider is still
// used in the destructor, so it has to outlive this widget.
KExcludeList::KExcludeList(IExcludeList *list, IObjectSelectionProvider *provider, QWidget *parent)
    : QWidget(parent), m_list(list), m_provider(provider)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(tr("Excluded Objects"), this), 0, 0, 1, 2);
    m_view = new QListView(this);
    m_view->setObjectName(QStringLiteral("excludedObjects"));
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (m_list)
        m_view->setModel(m_list->model());
    grid->addWidget(m_view, 1, 0, 3, 1);
    m_add = new KToolButton(0, this);
    m_add->setObjectName(QStringLiteral("addExcluded"));
    m_add->findIcons(QStringLiteral(":/ui/project/add_icon"));
    m_add->setToolTip(tr("Add excluded objects"));
    m_remove = new KToolButton(0, this);
    m_remove->setObjectName(QStringLiteral("removeExcluded"));
    m_remove->findIcons(QStringLiteral(":/ui/project/trash_icon"));
    m_remove->setToolTip(tr("Remove excluded objects"));
    grid->addWidget(m_add, 1, 1, Qt::AlignTop);
    grid->addWidget(m_remove, 2, 1, Qt::AlignTop);
    grid->setRowStretch(2, 1);
    // Nothing to pick from or to keep the picks in: the list is read-only.
    m_add->setEnabled(m_list && m_provider);
    m_remove->setEnabled(m_list != nullptr);
    m_view->setEnabled(m_list != nullptr);
    connect(m_add, &QToolButton::clicked, this, &KExcludeList::requestElementSelectionDialog);
    connect(m_remove, &QToolButton::clicked, this, &KExcludeList::removeSelected);
    // A view without a model has no selection model, so this has to come after setModel() and is
    // skipped when there is no list.
    if (m_view->selectionModel())
        connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &KExcludeList::onSelectionChanged);
}

KExcludeList::~KExcludeList() { release(); }

void KExcludeList::removeSelected()
{
    if (!m_list || !m_view->selectionModel())
        return;
    // The ids are gathered before the first removal, because removing a row shifts the ones after
    // it and the indexes would then point at other objects.
    QList<int> ids;
    for (const QModelIndex &index : m_view->selectionModel()->selectedIndexes())
        ids.append(m_list->idAt(index));
    for (int id : qAsConst(ids))
        if (id >= 0)
            m_list->removeId(id);
    emit updated();
}

void KExcludeList::onSelectionChanged()
{
    if (!m_list || !m_view->selectionModel())
        return;
    QList<int> ids;
    for (const QModelIndex &index : m_view->selectionModel()->selectedIndexes())
        if (const int id = m_list->idAt(index); id >= 0)
            ids.append(id);
    // Sends the whole selection rather than the difference, so an empty list means that it was
    // cleared.
    emit selectionChanged(ids);
}

void KExcludeList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events can arrive twice without a hide between them, for example when a window is
    // restored. Closing an open session first keeps each begin() paired with one end().
    release();
    if (m_provider) {
        m_provider->begin();
        m_active = true;
    }
}

void KExcludeList::hideEvent(QHideEvent *event)
{
    release();
    QWidget::hideEvent(event);
}

void KExcludeList::release()
{
    // m_active is set only after begin(), so calling this repeatedly, from hideEvent() and then
    // the destructor, ends a session just once.
    if (m_active && m_provider)
        m_provider->end();
    m_active = false;
}

KCutawayProperties::KCutawayProperties(KShaderNode *node) : KShaderProperties(node) {}

KCutawayProperties::~KCutawayProperties() = default;

KShaderProperties *KCutawayProperties::create(KShaderNode *node)
{
    return dynamic_cast<KCutaway *>(node) ? new KCutawayProperties(node) : nullptr;
}

// Null before buildPage() has made the group, and for an id outside CapsStyle.
QRadioButton *KCutawayProperties::styleButton(int style) const
{
    return m_group ? qobject_cast<QRadioButton *>(m_group->button(style)) : nullptr;
}

void KCutawayProperties::buildPage()
{
    auto *cutaway = dynamic_cast<KCutaway *>(node());
    if (!cutaway)
        return;
    // The switch the tracer cuts by.
    addParameter(QStringLiteral("cut"));
    addWidget(new QLabel(tr("Caps Style"), this));
    m_caps = parameter(QStringLiteral("caps"));
    m_inherit = parameter(QStringLiteral("caps_inherit_material"));
    m_capsShader = parameter(QStringLiteral("caps_shader"));
    // Both editors start hidden; setCapsStyle() shows the one that belongs to the chosen style.
    // Either may be null, hence the tests wherever they are used.
    m_colorEditor = makeParameter(QStringLiteral("caps color"), new QLabel(this));
    m_materialEditor = m_capsShader ? makeMaterialParameter(m_capsShader, new QLabel(this)) : nullptr;
    for (QWidget *w : {m_colorEditor, m_materialEditor})
        if (w)
            w->hide();

    auto *host = new QWidget(this);
    auto *grid = new QGridLayout(host);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(0);
    m_group = new QButtonGroup(this);
    // The order here is the order on screen and differs from the enum's: InheritCaps is 3 but sits
    // in row 1. The editors below are placed in rows 2 and 3 by number, so moving an entry means
    // changing those as well.
    const struct {
        int id;
        QString text, tip;
    } rows[] = {{NoCaps, tr("No Caps"), QString()},
                {InheritCaps, tr("Inherit Caps"), tr("Cap with material from the part that is cut into.")},
                {ColorCaps, tr("Color"), tr("Cap with solid color.")},
                {MaterialCaps, tr("Material"), tr("Cap all cuts with selected material.")}};
    int row = 0;
    for (const auto &r : rows) {
        auto *button = new QRadioButton(r.text, host);
        button->setToolTip(r.tip);
        m_group->addButton(button, r.id);
        grid->addWidget(button, row, 0);
        grid->addWidget(new LayoutHeightControler(m_colorEditor, m_materialEditor, host), row, 1);
        ++row;
    }
    if (m_colorEditor)
        grid->addWidget(m_colorEditor, 2, 2);
    if (m_materialEditor)
        grid->addWidget(m_materialEditor, 3, 2, Qt::AlignBottom);
    // idClicked comes from the user's clicks and not from setChecked(), so updatePage() can tick a
    // button without causing a push.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        setCapsStyle(id);
        push();
    });

    KMaterialManager *manager = managerOf(cutaway);
    IObjectSelectionProvider *provider = manager ? manager->selectionProvider() : nullptr;
    m_excludeList = new KExcludeList(cutaway->excludeList(), provider, this);
    connect(m_excludeList, &KExcludeList::requestElementSelectionDialog, this, &KCutawayProperties::openSelection);
    connect(m_excludeList, &KExcludeList::updated, this, &KCutawayProperties::pushNoMerge);
    connect(m_excludeList, &KExcludeList::selectionChanged, this, [provider](const QList<int> &ids) {
        if (provider)
            provider->selectObjects(ids);
    });
    addWidget(host);
    addWidget(m_excludeList, 1);
}

void KCutawayProperties::updatePage()
{
    KShaderNode *n = node();
    if (!n || !m_group)
        return;
    const KShaderEdge *edge = n->inputEdge(QStringLiteral("caps_shader"), -1);
    // An enabled edge wins over the booleans. Without one, caps on and inherit off gives
    // ColorCaps, both on gives InheritCaps, and caps off gives NoCaps whatever inherit says.
    int style = NoCaps;
    if (edge && edge->isEnabled())
        style = MaterialCaps;
    else if (boolOf(m_caps))
        style = boolOf(m_inherit) ? InheritCaps : ColorCaps;
    if (QAbstractButton *b = m_group->button(style))
        b->setChecked(true);
    setCapsStyle(style);
}

void KCutawayProperties::setCapsStyle(int style)
{
    // m_capsStyle starts at 0, which is no CapsStyle, so the first call always passes this test
    // and still skips the warning below, which needs NoCaps as the former style.
    if (style == m_capsStyle)
        return;
    if (m_capsStyle == NoCaps)
        capsWarning();
    // Looked up after capsWarning(), whose modal box runs an event loop: an edge pointer taken
    // before it could be stale by now.
    KShaderNode *n = node();
    KShaderEdge *edge = n ? n->inputEdge(QStringLiteral("caps_shader"), -1) : nullptr;
    m_capsStyle = style;
    for (QWidget *w : {m_colorEditor, m_materialEditor})
        if (w)
            w->hide();
    setBool(m_caps, style != NoCaps);
    // Turning caps off leaves the inherit flag as it was.
    if (style != NoCaps)
        setBool(m_inherit, style == InheritCaps);
    if (style == ColorCaps && m_colorEditor)
        m_colorEditor->show();
    if (style == MaterialCaps) {
        if (m_materialEditor)
            m_materialEditor->show();
        // An existing edge is enabled again, which brings back the material chosen earlier. Only
        // without one is a diffuse node created and connected.
        if (edge) {
            edge->setEnabled(true);
        } else if (n && n->graph()) {
            KShaderGraph *g = n->graph();
            const NodeId made = g->createNodeOfType(QStringLiteral("vyr_diffuse"));
            if (made.isValid())
                g->connect(made, n->id(), QStringLiteral("caps_shader"), -1);
        }
    } else if (edge) {
        // Disabled instead of removed, so the material survives a change to another style;
        // updatePage() ignores a disabled edge.
        edge->setEnabled(false);
    }
}

void KCutawayProperties::capsWarning()
{
    KSettings settings{QString()};
    const QString key = QStringLiteral("warnings.useCapsWarning");
    // An absent key counts as true, so the message appears until the box has once been ticked.
    if (!settings.value(key, true).toBool())
        return;
    QMessageBox box(QMessageBox::Information, QString(),
                    tr("For the best results when showing caps, objects being cut should be closed surfaces."),
                    QMessageBox::Ok, this);
    auto *dontShow = new QCheckBox(tr("Don't Show Again"), &box);
    box.setCheckBox(dontShow);
    box.exec();
    if (dontShow->isChecked())
        settings.setValue(key, false);
}

void KCutawayProperties::openSelection()
{
    auto *cutaway = dynamic_cast<KCutaway *>(node());
    KMaterialManager *manager = managerOf(cutaway);
    IObjectSelectionProvider *provider = manager ? manager->selectionProvider() : nullptr;
    if (!provider || !cutaway || !cutaway->excludeList())
        return;
    // The member keeps the dialog alive after this method returns; opening another one replaces
    // it.
    m_dialog = provider->createSelectionDialog(tr("Object Selection"));
    if (!m_dialog)
        return;
    m_dialog->setItemKinds({1, 2});
    // The callback may run after the page is gone. The QPointer then reads as null, and the node
    // is looked up afresh instead of being captured.
    QPointer<KCutawayProperties> self(this);
    m_dialog->setCallback([self](const QList<int> &ids) {
        auto *c = self ? dynamic_cast<KCutaway *>(self->node()) : nullptr;
        if (!c || !c->excludeList())
            return;
        for (int id : ids)
            c->excludeList()->addId(id);
        self->pushNoMerge();
    });
    m_dialog->show();
}

} // namespace vyrMaterialGraph
