/*
 * Keeps named choices of sub-materials in step with the multi-materials they refer to. A set
 * passes its multi-materials on to its ways, so that each way holds a sub-material for each of
 * them, and applying a way writes these choices back through the multi-materials. News travels the
 * other way: signals of a multi-material reach the set, which repairs its ways and reports an
 * update. The lists hold QPointer, which does not own, so ways and sets are deleted by hand in the
 * class that lists them, and loops skip null entries.
 */
#include "kscene/configurator/materialsets.h"

#include <QtCore/QCoreApplication>

namespace Configurator {

// ---- MaterialWay

MaterialWay::MaterialWay(const QString &name, const QList<MultiMaterialPtr> &multiMaterials) : m_name(name)
{
    for (const MultiMaterialPtr &graph : multiMaterials)
        addMultiMaterial(graph);
}

QList<MultiMaterialPtr> MaterialWay::multiMaterials() const
{
    QList<MultiMaterialPtr> keys;
    for (const auto &entry : m_map)
        keys.append(entry.first);
    return keys;
}

// A new entry starts from the sub-material that is active now, so a way captures the present look.
// A multi-material already in the way keeps its stored choice.
void MaterialWay::addMultiMaterial(const MultiMaterialPtr &graph)
{
    if (!graph)
        return;
    for (const auto &entry : m_map)
        if (entry.first == graph)
            return;
    m_map.append({graph, graph->activeSubMaterialId()});
}

void MaterialWay::removeMultiMaterial(vyr::MaterialId id)
{
    // Runs backwards so that removeAt does not shift entries still to be visited.
    for (int i = m_map.size() - 1; i >= 0; --i)
        if (m_map[i].first && m_map[i].first->materialId() == id)
            m_map.removeAt(i);
}

void MaterialWay::setSubMaterial(const MultiMaterialPtr &graph, vyr::MaterialId sub)
{
    // The null test matters: a null graph would compare equal to an entry whose multi-material is
    // gone.
    for (auto &entry : m_map)
        if (graph && entry.first == graph)
            entry.second = sub;
}

vyr::MaterialId MaterialWay::subMaterial(const MultiMaterialPtr &graph) const
{
    for (const auto &entry : m_map)
        if (graph && entry.first == graph)
            return entry.second;
    return vyr::MaterialId();
}

// Goes through setActiveSubMaterial, so with an undo stack each multi-material that changes pushes
// a step of its own. A choice that is already active pushes none, and one that is no longer a
// sub-material is refused there and leaves its multi-material as it is.
void MaterialWay::apply() const
{
    for (const auto &entry : m_map)
        if (entry.first)
            entry.first->setActiveSubMaterial(entry.second);
}

// With multi-materials showing 5 and 8, a way storing 5 and 8 is active and one storing 5 and 9 is
// not. A way without living multi-materials counts as active.
bool MaterialWay::isActive() const
{
    for (const auto &entry : m_map)
        if (entry.first && entry.first->activeSubMaterialId() != entry.second)
            return false;
    return true;
}

// ---- MaterialSet

MaterialSet::MaterialSet(const QString &name) : m_name(name) {}

MaterialSet::~MaterialSet()
{
    // Works on a copy because removeMultiMaterial edits m_graphs. This comes before the ways are
    // deleted, so they still drop their entries and listeners hear of each removal.
    const QList<MultiMaterialPtr> graphs = m_graphs;
    for (const MultiMaterialPtr &graph : graphs)
        if (graph)
            removeMultiMaterial(graph->materialId());
    const QList<MaterialWayPtr> ways = m_ways;
    // Emptied first, so that code reacting to a way's destruction finds no dying way in the list.
    m_ways.clear();
    for (const MaterialWayPtr &way : ways)
        delete way.data();
}

void MaterialSet::addMultiMaterial(const MultiMaterialPtr &graph)
{
    if (!graph || m_graphs.contains(graph))
        return;
    m_graphs.append(graph);
    // The ways get their entry before the signal, so a listener can already read the new
    // multi-material's choice from them.
    for (const MaterialWayPtr &way : m_ways)
        if (way)
            way->addMultiMaterial(graph);
    emit addedMultiMaterial(graph->materialId());
    connect(graph, &MultiMaterial::materialAdded, this, &MaterialSet::updatedMaterialSet);
    connect(graph, &MultiMaterial::materialActivated, this, &MaterialSet::updatedMaterialSet);
    connect(graph, &MultiMaterial::materialOrderingChanged, this, &MaterialSet::updatedMaterialSet);
    // materialDeleted carries just the sub-material's id, so the lambda has to remember which
    // multi-material sent it; the tracking pointer does not keep that object alive.
    const MultiMaterialPtr tracked = graph;
    connect(graph, &MultiMaterial::materialDeleted, this,
            [this, tracked](vyr::MaterialId id) { onSubMaterialDeleted(tracked, id); });
}

// Moves ways off a deleted sub-material. MultiMaterial::reload takes the id out of its list before
// it signals, so the first id left is a valid substitute. With 4, 7 and 9, deleting 4 moves a way
// from 4 to 7; if 7 goes next, the way moves on to 9.
void MaterialSet::onSubMaterialDeleted(const MultiMaterialPtr &graph, vyr::MaterialId id)
{
    if (!graph)
        return;
    bool changed = false;
    for (const MaterialWayPtr &way : m_ways) {
        if (!way || way->subMaterial(graph) != id)
            continue;
        const std::vector<vyr::MaterialId> subs = graph->subMaterialIds();
        if (subs.empty())
            continue;
        way->setSubMaterial(graph, subs.front());
        changed = true;
    }
    if (changed)
        emit updatedMaterialSet();
}

void MaterialSet::removeMultiMaterial(vyr::MaterialId id)
{
    bool removed = false;
    // The index advances only when nothing was removed, since removeAt brings the next entry to
    // the same place.
    for (int i = 0; i < m_graphs.size();) {
        if (m_graphs[i] && m_graphs[i]->materialId() == id) {
            for (const MaterialWayPtr &way : m_ways)
                if (way)
                    way->removeMultiMaterial(id);
            m_graphs.removeAt(i);
            removed = true;
        } else {
            ++i;
        }
    }
    if (removed)
        emit removedMultiMaterial(id);
}

bool MaterialSet::containsMultiMaterial(vyr::MaterialId id) const
{
    for (const MultiMaterialPtr &graph : m_graphs)
        if (graph && graph->materialId() == id)
            return true;
    return false;
}

QSet<int32_t> MaterialSet::multiMaterialIds() const
{
    QSet<int32_t> ids;
    for (const MultiMaterialPtr &graph : m_graphs)
        if (graph)
            ids.insert(graph->materialId().value);
    return ids;
}

// The way is built from the set's multi-materials and so records their active sub-materials. An
// empty name gets a generated one; another name is taken as given.
MaterialWayPtr MaterialSet::addMaterialWay(const QString &name)
{
    auto *way = new MaterialWay(name.isEmpty() ? nextMaterialWayName() : name, m_graphs);
    const MaterialWayPtr ptr(way);
    m_ways.append(ptr);
    emit addedMaterialWay(ptr);
    return ptr;
}

bool MaterialSet::removeMaterialWay(const MaterialWayPtr &way)
{
    // The membership test keeps a way of another set from being deleted here.
    if (!way || !m_ways.contains(way))
        return false;
    m_ways.removeAll(way);
    delete way.data();
    return true;
}

// Names are compared after trimming and joining inner spaces, so "Dark  Red " collides with
// another way's "Dark Red". Giving a way its own name again succeeds and is announced.
bool MaterialSet::renameMaterialWay(const MaterialWayPtr &way, const QString &name)
{
    if (!way)
        return false;
    const QString simplified = name.simplified();
    for (const MaterialWayPtr &other : m_ways)
        if (other && other != way && other->name() == simplified)
            return false;
    way->setName(simplified);
    emit renamedMaterialWay(way);
    return true;
}

MaterialWayPtr MaterialSet::materialWay(const QString &name) const
{
    for (const MaterialWayPtr &way : m_ways)
        if (way && way->name() == name)
            return way;
    return nullptr;
}

QStringList MaterialSet::materialWayNames() const
{
    QStringList names;
    for (const MaterialWayPtr &way : m_ways)
        if (way)
            names.append(way->name());
    return names;
}

QString MaterialSet::nextMaterialWayName() const
{
    const QStringList names = materialWayNames();
    // Starts above the count and climbs past taken names: a set "Body" with ways "Body 1" and
    // "Body 3" starts at 3, finds it taken and returns "Body 4".
    int n = m_ways.size() + 1;
    while (names.contains(QStringLiteral("%1 %2").arg(m_name).arg(n)))
        ++n;
    return QStringLiteral("%1 %2").arg(m_name).arg(n);
}

// ---- MaterialSets

MaterialSets::~MaterialSets() { clear(); }

MaterialSetPtr MaterialSets::addMaterialSet(const QString &name)
{
    const MaterialSetPtr set(new MaterialSet(name));
    m_sets.append(set);
    emit addedMaterialSet(set);
    connect(set, &MaterialSet::addedMultiMaterial, this, &MaterialSets::addedMultiMaterial);
    connect(set, &MaterialSet::removedMultiMaterial, this, &MaterialSets::removedMultiMaterial);
    return set;
}

bool MaterialSets::removeMaterialSet(const MaterialSetPtr &set)
{
    if (!set || !m_sets.contains(set))
        return false;
    // The signal is sent after the deletion and carries the name, so the name is copied while the
    // set still exists.
    const QString name = set->name();
    delete set.data();
    // Deleting the set turned its entry into a null pointer, which is what this removes.
    m_sets.removeAll(MaterialSetPtr());
    emit removedMaterialSet(name);
    return true;
}

bool MaterialSets::renameMaterialSet(const MaterialSetPtr &set, const QString &name)
{
    if (!set)
        return false;
    const QString simplified = name.simplified();
    if (simplified.isEmpty())
        return false;
    for (const MaterialSetPtr &other : m_sets)
        if (other && other != set && other->name() == simplified)
            return false;
    set->setName(simplified);
    emit renamedMaterialSet(set);
    return true;
}

MaterialSetPtr MaterialSets::materialSet(const QString &name) const
{
    for (const MaterialSetPtr &set : m_sets)
        if (set && set->name() == name)
            return set;
    return nullptr;
}

// When several sets hold the multi-material, the first in list order wins.
MaterialSetPtr MaterialSets::materialSetForMultiMaterial(vyr::MaterialId id) const
{
    for (const MaterialSetPtr &set : m_sets)
        if (set && set->containsMultiMaterial(id))
            return set;
    return nullptr;
}

QStringList MaterialSets::materialSetNames() const
{
    QStringList names;
    for (const MaterialSetPtr &set : m_sets)
        if (set)
            names.append(set->name());
    return names;
}

QSet<int32_t> MaterialSets::multiMaterialIds() const
{
    QSet<int32_t> ids;
    for (const MaterialSetPtr &set : m_sets)
        if (set)
            ids.unite(set->multiMaterialIds());
    return ids;
}

QString MaterialSets::nextMaterialSetName() const
{
    const QStringList names = materialSetNames();
    const QString pattern = QCoreApplication::translate("Configurator::MaterialSets", "Material set %1");
    int n = m_sets.size() + 1;
    while (names.contains(pattern.arg(n)))
        ++n;
    return pattern.arg(n);
}

void MaterialSets::clear()
{
    // Tests the list anew each round, so a set added by a listener is cleared too. Unlike
    // removeMaterialSet, this takes the set out and announces it before deleting it.
    while (!m_sets.isEmpty()) {
        const MaterialSetPtr set = m_sets.takeFirst();
        if (!set)
            continue;
        emit removedMaterialSet(set->name());
        delete set.data();
    }
}

} // namespace Configurator
