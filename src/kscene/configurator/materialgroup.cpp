/*
 * Shows a multi-material or a material set as a group of options in the configurator tree. The
 * active choice and the names stay in the underlying material; the items read them at each call,
 * and the group turns the material's signals into model signals so that views follow. A group has
 * either a graph or a set, and its options match: one sub-material of the graph, or one way of the
 * set. Handlers that change the option list bracket the change with model calls when the group has
 * a valid index, and make it silently otherwise.
 */
#include "kscene/configurator/materialgroup.h"

#include <algorithm>

#include "kscene/configurator/configuratormodel.h"

namespace Configurator {

namespace {

template <class T>
T *at(const QList<T *> &list, int row)
{
    return row >= 0 && row < list.size() ? list[row] : nullptr;
}

} // namespace

// ---- MaterialGroup

MaterialGroup::MaterialGroup(MultiMaterial *graph, ProductItem *parent)
    : ProductItem(QString(), parent, parent ? parent->model() : nullptr), m_graph(graph)
{
    if (!graph)
        return;
    // Stored icons are keyed by group name and option name, so the option "Red" of the group
    // "Paint" is looked up as "Paint:Red". m_graph is set by now, which name() relies on.
    const QString prefix = name() + QLatin1Char(':');
    for (const vyr::MaterialId sub : graph->subMaterialIds()) {
        auto *option = new MaterialOption(graph, sub, this);
        if (model()) {
            const auto &icons = model()->layoutSettings().materialIcons;
            const auto found = icons.constFind(prefix + option->name());
            if (found != icons.constEnd())
                option->setIcon(found.value());
        }
        m_options.append(option);
    }
    connect(graph, &MultiMaterial::materialActivated, this, &MaterialGroup::onMaterialActivated);
    connect(graph, &MultiMaterial::materialAdded, this, &MaterialGroup::onMaterialAdded);
    connect(graph, &MultiMaterial::materialDeleted, this, &MaterialGroup::onMaterialDeleted);
    followGraphOrdering(true);
}

MaterialGroup::MaterialGroup(const MaterialSetPtr &set, ProductItem *parent)
    : ProductItem(QString(), parent, parent ? parent->model() : nullptr), m_set(set)
{
    if (!set)
        return;
    // No icon lookup here, unlike for a multi-material: these options take their icon from the way
    // itself.
    for (const QString &wayName : set->materialWayNames())
        m_options.append(new MaterialOption(set->materialWay(wayName), this));
    connect(set, &MaterialSet::addedMaterialWay, this, &MaterialGroup::onMaterialWayAdded);
    connect(set, &MaterialSet::renamedMaterialWay, this, &MaterialGroup::onMaterialWayRenamed);
    connect(set, &MaterialSet::updatedMaterialSet, this, &MaterialGroup::onMaterialSetUpdated);
}

MaterialGroup::~MaterialGroup()
{
    // The member list is emptied before the deletes, so that code reaching the group meanwhile
    // finds no option that is already half gone.
    const QList<MaterialOption *> options = m_options;
    m_options.clear();
    qDeleteAll(options);
}

void MaterialGroup::followGraphOrdering(bool on)
{
    // Cutting the old connection first means that switching on twice still leaves one connection,
    // not two calls per signal.
    disconnect(m_orderingConnection);
    if (on && m_graph)
        m_orderingConnection = connect(m_graph, &MultiMaterial::materialOrderingChanged, this,
                                       &MaterialGroup::onMaterialOrderingChanged);
}

void MaterialGroup::accept(ProductItemVisitor &visitor)
{
    if (!visitor.visit(this))
        return;
    // The loop runs over a copy of the list, so a visitor that adds or takes options does not
    // upset the iteration.
    for (MaterialOption *option : QList<MaterialOption *>(m_options))
        option->accept(visitor);
}

QString MaterialGroup::name() const
{
    if (m_set)
        return m_set->name();
    if (m_graph)
        return m_graph->materialName();
    return QString();
}

bool MaterialGroup::setName(const QString &name)
{
    // Renaming a set goes through the model's collection of sets, so a group without a model
    // refuses it; a multi-material is renamed directly.
    if (m_set)
        return model() && model()->materialSets().renameMaterialSet(m_set, name);
    if (m_graph)
        return m_graph->setMaterialName(name);
    return false;
}

ProductItem *MaterialGroup::child(int row) const { return at(m_options, row); }

ProductItem *MaterialGroup::takeChild(int row)
{
    // The option is handed over without being deleted, and no row signals are sent: both are up to
    // the caller, as in Model::removeCollected().
    return row >= 0 && row < m_options.size() ? m_options.takeAt(row) : nullptr;
}

void MaterialGroup::insertChild(int row, ProductItem *item)
{
    // Items that are not material options are ignored. The row is clamped: with three options, 9
    // inserts at the end and -1 at the front.
    if (MaterialOption *option = item ? item->toMaterialOption() : nullptr)
        m_options.insert(std::clamp(row, 0, int(m_options.size())), option);
}

vyr::MaterialId MaterialGroup::materialId() const { return m_graph ? m_graph->materialId() : vyr::MaterialId(); }

QPointer<QActionGroup> MaterialGroup::materialOptionActions()
{
    // Each call builds a new action group that belongs to this group and lives until someone
    // deletes it or this group goes. The check marks are those of the moment, as nothing here
    // updates them later.
    QPointer<QActionGroup> group = new QActionGroup(this);
    for (MaterialOption *option : m_options) {
        QAction *action = group->addAction(option->name());
        // A QPointer turns null when its option is deleted, so an action that outlives the option
        // can notice.
        action->setData(QVariant::fromValue(QPointer<MaterialOption>(option)));
        action->setCheckable(true);
        action->setChecked(option->isChecked());
        if (!option->icon().isNull())
            action->setIcon(QIcon(option->icon()));
    }
    connect(group, &QActionGroup::triggered, this, [this](QAction *action) {
        const QPointer<MaterialOption> option = action->data().value<QPointer<MaterialOption>>();
        // An option removed since the actions were made does nothing.
        if (option && m_options.contains(option.data()))
            option->setChecked(true);
    });
    return group;
}

void MaterialGroup::onMaterialActivated()
{
    if (!m_graph || !model())
        return;
    const QModelIndex index = model()->indexOf(this);
    if (!index.isValid())
        return;
    // The signal does not say which option was active before, so every row is announced; each then
    // reads its state from the graph.
    for (int row = 0; row < childCount(); ++row)
        model()->emitDataChanged(model()->index(row, 0, index), {Qt::CheckStateRole});
}

void MaterialGroup::onMaterialAdded(vyr::MaterialId id)
{
    if (!m_graph)
        return;
    const QModelIndex index = model() ? model()->indexOf(this) : QModelIndex();
    // The row announced is the size before the append, which is where the new option lands. The
    // model has to hear of it before the list changes.
    if (index.isValid())
        model()->beginInsert(index, m_options.size());
    m_options.append(new MaterialOption(m_graph, id, this));
    if (index.isValid())
        model()->endInsert();
}

void MaterialGroup::onMaterialDeleted(vyr::MaterialId id)
{
    if (!m_graph)
        return;
    for (int row = 0; row < m_options.size(); ++row) {
        const auto pairs = m_options[row]->materialPairs();
        // An option of a multi-material has exactly one pair, whose second id is its sub-material.
        if (pairs.isEmpty() || pairs.first().second != id)
            continue;
        const QModelIndex index = model() ? model()->indexOf(this) : QModelIndex();
        if (index.isValid())
            model()->beginRemove(index, row);
        // Deleted at once: the actions built earlier track it and fall silent.
        delete m_options.takeAt(row);
        if (index.isValid())
            model()->endRemove();
        return;
    }
}

void MaterialGroup::onMaterialOrderingChanged()
{
    if (!m_graph)
        return;
    const QModelIndex groupIndex = model() ? model()->indexOf(this) : QModelIndex();
    QModelIndexList before;
    if (groupIndex.isValid()) {
        for (int row = 0; row < m_options.size(); ++row)
            before.append(model()->index(row, 0, groupIndex));
        model()->emitLayoutAboutToBeChanged();
    }
    // Example: with options A, B, C and the new order C, A, the loop moves C and then A over, and
    // the leftover B follows. The list becomes C, A, B, so the old rows 0, 1, 2 map to 1, 2, 0
    // below.
    QList<MaterialOption *> working = m_options;
    m_options.clear();
    for (const vyr::MaterialId id : m_graph->subMaterialIds())
        for (int i = 0; i < working.size(); ++i)
            if (working[i]->subMaterialId() == id) {
                m_options.append(working.takeAt(i));
                break;
            }
    // Options the new order does not name keep their place at the end.
    m_options.append(working);
    if (groupIndex.isValid()) {
        QModelIndexList after;
        QList<MaterialOption *> old;
        // The options were only moved, not deleted, so the pointers in the old indexes still lead
        // to them and give their new rows.
        for (const QModelIndex &index : before)
            old.append(static_cast<MaterialOption *>(static_cast<ProductItem *>(index.internalPointer())->toMaterialOption()));
        for (MaterialOption *option : old)
            after.append(model()->index(m_options.indexOf(option), 0, groupIndex));
        model()->changePersistent(before, after);
        model()->emitLayoutChanged();
    }
}

void MaterialGroup::onMaterialWayAdded(const MaterialWayPtr &way)
{
    // A way that already has an option gets no second one.
    for (MaterialOption *option : m_options)
        if (option->materialWay() == way)
            return;
    const QModelIndex index = model() ? model()->indexOf(this) : QModelIndex();
    if (index.isValid())
        model()->beginInsert(index, m_options.size());
    m_options.append(new MaterialOption(way, this));
    if (index.isValid())
        model()->endInsert();
}

void MaterialGroup::onMaterialWayRenamed(const MaterialWayPtr &way)
{
    for (MaterialOption *option : m_options)
        if (option->materialWay() == way) {
            const QModelIndex index = model() ? model()->indexOf(option) : QModelIndex();
            if (index.isValid())
                model()->emitDataChanged(index, {Qt::DisplayRole});
            return;
        }
}

void MaterialGroup::onMaterialSetUpdated()
{
    const QModelIndex index = model() ? model()->indexOf(this) : QModelIndex();
    if (!index.isValid())
        return;
    model()->emitDataChanged(index, {Qt::DisplayRole, Qt::CheckStateRole});
    for (MaterialOption *option : m_options)
        model()->emitDataChanged(model()->indexOf(option), {Qt::DisplayRole, Qt::CheckStateRole});
}

void MaterialGroup::applySubMaterialOrder()
{
    if (!m_graph)
        return;
    std::vector<vyr::MaterialId> order;
    for (MaterialOption *option : m_options)
        for (const auto &pair : option->materialPairs())
            order.push_back(pair.second);
    // The list already has the wanted order, and the graph is only being told of it. With the
    // connection left on, the graph's own signal would come back into onMaterialOrderingChanged()
    // and start a layout change in the middle of this one.
    followGraphOrdering(false);
    m_graph->setSubMaterialOrder(order);
    followGraphOrdering(true);
}

void MaterialGroup::pruneOptions()
{
    QList<MaterialOption *> gone;
    if (m_graph) {
        const std::vector<vyr::MaterialId> subs = m_graph->subMaterialIds();
        for (MaterialOption *option : m_options) {
            const auto pairs = option->materialPairs();
            // An option stays if the graph still lists its sub-material; it is then announced, as
            // its name may have changed.
            if (pairs.size() == 1 && std::find(subs.begin(), subs.end(), pairs.first().second) != subs.end()) {
                const QModelIndex index = model() ? model()->indexOf(option) : QModelIndex();
                if (index.isValid())
                    model()->emitDataChanged(index, {Qt::DisplayRole});
            } else {
                gone.append(option);
            }
        }
    } else {
        for (MaterialOption *option : m_options)
            if (!option->materialWay())
                gone.append(option);
    }
    // Removal waits until the loops are done, because removing an option changes the list they run
    // over.
    for (MaterialOption *option : gone)
        if (model())
            model()->removeItem(option);
}

// ---- MaterialOption

MaterialOption::MaterialOption(MultiMaterial *graph, vyr::MaterialId subMaterialId, MaterialGroup *group)
    : ProductItem(QString(), group, group->model()), m_graph(graph), m_subMaterialId(subMaterialId)
{
}

// The group must not be null, since the model is taken from it.
MaterialOption::MaterialOption(const MaterialWayPtr &way, MaterialGroup *group)
    : ProductItem(QString(), group, group->model()), m_way(way)
{
}

QString MaterialOption::name() const
{
    if (m_graph)
        return m_graph->subMaterialName(m_subMaterialId);
    if (m_way)
        return m_way->name();
    return QString();
}

bool MaterialOption::isChecked() const
{
    if (m_graph)
        return m_graph->activeSubMaterialId() == m_subMaterialId;
    if (m_way)
        return m_way->isActive();
    return false;
}

void MaterialOption::setChecked(bool on)
{
    // A choice cannot be switched off by itself: it ends when another option becomes active, so
    // false is ignored.
    if (!on)
        return;
    if (m_graph)
        m_graph->setActiveSubMaterial(m_subMaterialId);
    else if (m_way)
        m_way->apply();
}

// A way keeps its own icon, shared by whoever shows that way; m_icon serves only the options of a
// multi-material.
QPixmap MaterialOption::icon() const { return m_way ? m_way->icon() : m_icon; }

void MaterialOption::setIcon(const QPixmap &icon)
{
    if (m_way)
        m_way->setIcon(icon);
    else
        m_icon = icon;
}

// Each pair names a multi-material and the sub-material chosen for it. A multi-material's option
// gives one pair, a way one for each entry whose graph is still there, and an option with neither
// gives none.
QList<QPair<vyr::MaterialId, vyr::MaterialId>> MaterialOption::materialPairs() const
{
    QList<QPair<vyr::MaterialId, vyr::MaterialId>> pairs;
    if (m_graph) {
        pairs.append({m_graph->materialId(), m_subMaterialId});
    } else if (m_way) {
        for (const auto &entry : m_way->subMaterials())
            if (entry.first)
                pairs.append({entry.first->materialId(), entry.second});
        // Sorted by multi-material, so the result does not depend on the order in which the way
        // holds its entries: entries for the ids 7 and 3 come out as 3, then 7.
        std::sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    }
    return pairs;
}

} // namespace Configurator
