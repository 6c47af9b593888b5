// The configurator model's queries over the item tree and its reactions to
// changes of the scene, its multi-materials and the material sets. Each
// walks what the configuration mode shows with a visitor of its own.
#include <algorithm>

#include "kscene/configurator/configuratormodel.h"
#include "kscene/configurator/materialgroup.h"
#include "kscene/configurator/products.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/scene/nodes/kgroupnode.h"
#include "kscene/scene/nodes/kmodelsetnode.h"

namespace Configurator {

namespace {

int multiMaterialCount(KModelSetNode *set) { return set ? int(usedMultiMaterials(set).size()) : 0; }

// Which of exclusive choices the scene shows: the checked one while its
// model set shows, else the first whose set shows, else the first without
// a set (it stands for "none"); null when none fits.
template <typename Item>
Item *shownChoice(const QList<Item *> &items, const QSet<KModelSetNode *> &active)
{
    auto shows = [&active](Item *item) { return item->modelSet() && active.contains(item->modelSet()); };
    const bool anyShows = std::any_of(items.begin(), items.end(), shows);
    // Example: A is checked with set a, B has set b, and the scene shows only b. A fails here
    // since its set is hidden, and the next loop returns B. A checked choice without a set wins
    // here only while no choice's set shows.
    for (Item *item : items)
        if (item->checked() && (shows(item) || (!item->modelSet() && !anyShows)))
            return item;
    for (Item *item : items)
        if (shows(item))
            return item;
    for (Item *item : items)
        if (!anyShows && !item->modelSet())
            return item;
    return nullptr;
}

} // namespace

QList<ProductItem *> Model::checkedItems()
{
    struct Visitor : ProductItemVisitor {
        bool visit(Product *p) override
        {
            if (p->checked())
                items.append(p);
            // An unchecked product ends the walk below it, so a component still flagged as checked
            // inside it is not listed.
            return p->checked();
        }
        bool visit(ProductOption *o) override
        {
            if (o->checked())
                items.append(o);
            return o->checked();
        }
        QList<ProductItem *> items;
    } visitor;
    m_root->accept(visitor);
    return visitor.items;
}

Model::Statistics Model::getStatistics()
{
    struct Visitor : ProductItemVisitor {
        bool visit(Product *p) override
        {
            ++s.products;
            // Added up per model set without merging: a multi-material used by the sets of two
            // products counts twice.
            s.productMaterials += multiMaterialCount(p->modelSet());
            return true;
        }
        bool visit(ProductOptionsGroup *) override
        {
            ++s.componentGroups;
            return true;
        }
        bool visit(ProductOption *o) override
        {
            ++s.components;
            s.componentMaterials += multiMaterialCount(o->modelSet());
            return true;
        }
        Statistics s;
    } visitor;
    visitor.s.studios = m_layout.studioIcons.size();
    m_root->accept(visitor);
    return visitor.s;
}

QSet<int32_t> Model::getUsedMultiMaterials()
{
    struct Visitor : ProductItemVisitor {
        bool visit(MaterialGroup *g) override
        {
            // A group stands for a material set, which can bring several ids, or for one
            // multi-material. The QSet keeps an id that several groups share only once.
            if (const MaterialSetPtr set = g->materialSet())
                ids.unite(set->multiMaterialIds());
            else
                ids.insert(g->materialId().value);
            return true;
        }
        QSet<int32_t> ids;
    } visitor;
    m_root->accept(visitor);
    return visitor.ids;
}

bool Model::areModelSetsUsed(const QList<KModelSetNode *> &modelSets)
{
    struct Visitor : ProductItemVisitor {
        bool visit(Product *p) override
        {
            if (KModelSetNode *set = p->modelSet())
                if (sets.contains(set))
                    used = true;
            // After a match there is no need to look below this product. The flag is never set
            // back to false, so items visited later cannot undo the answer.
            return !used;
        }
        bool visit(ProductOption *o) override
        {
            if (KModelSetNode *set = o->modelSet())
                if (sets.contains(set))
                    used = true;
            return true;
        }
        QList<KModelSetNode *> sets;
        bool used = false;
    } visitor;
    if (modelSets.isEmpty())
        return false;
    visitor.sets = modelSets;
    m_root->accept(visitor);
    return visitor.used;
}

bool Model::usesModelSets(const std::vector<KModelSetNode *> &modelSets) const
{
    // The cast is needed because areModelSetsUsed() is not const. Its walk only reads the items,
    // and it has to stay that way for this method to keep its const promise.
    return const_cast<Model *>(this)->areModelSetsUsed(QList<KModelSetNode *>(modelSets.begin(), modelSets.end()));
}

// Starts from the scene's usable sets and strikes out those that the visited products and
// components hold. Without a scene manager or a model set manager the list starts empty and stays
// so.
QList<KModelSetNode *> Model::getAvailableModelSets()
{
    struct Visitor : ProductItemVisitor {
        bool visit(Product *p) override
        {
            sets.removeAll(p->modelSet());
            return true;
        }
        bool visit(ProductOption *o) override
        {
            sets.removeAll(o->modelSet());
            return true;
        }
        QList<KModelSetNode *> sets;
    } visitor;
    if (m_sceneManager && m_sceneManager->modelSetManager())
        for (KModelSetNode *set : m_sceneManager->modelSetManager()->usableModelSets(false))
            visitor.sets.append(set);
    m_root->accept(visitor);
    return visitor.sets;
}

// Lists the sets of the products first, then those of the components in the other groups under the
// same parent. The given group is skipped, so its own components add nothing to the result; with a
// null group only the products count.
QList<KModelSetNode *> Model::getUsedProductOptions(ProductOptionsGroup *group)
{
    struct ProductVisitor : ProductItemVisitor {
        bool visit(Product *p) override
        {
            if (KModelSetNode *set = p->modelSet())
                sets.append(set);
            return false;
        }
        QList<KModelSetNode *> sets;
    } products;
    m_root->accept(products);
    struct ProductOptionsVisitor : ProductItemVisitor {
        bool visit(ProductOptionsGroup *g) override { return g != skip; }
        bool visit(ProductOption *o) override
        {
            if (KModelSetNode *set = o->modelSet())
                sets->append(set);
            return false;
        }
        ProductOptionsGroup *skip = nullptr;
        QList<KModelSetNode *> *sets = nullptr;
    } options;
    options.skip = group;
    options.sets = &products.sets;
    if (group && group->parent())
        group->parent()->accept(options);
    return products.sets;
}

void Model::removeCollected(const QList<ProductItem *> &items)
{
    QList<ProductItem *> pending = items;
    while (!pending.isEmpty()) {
        ProductItem *item = pending.takeFirst();
        // Index and parent are read while the item is still in the tree; after the delete the item
        // can no longer be asked.
        const QModelIndex index = indexOf(item);
        ProductItem *parent = item->parent();
        // Removing an item takes the collected items below it along.
        QList<ProductItem *> below;
        walkAll(item, [&below, item](ProductItem *i) {
            if (i != item)
                below.append(i);
        });
        // The delete below would leave these as dangling pointers in pending. With product P, its
        // component C and product Q collected, taking P strikes C as well and leaves only Q for
        // the next pass.
        for (ProductItem *gone : below)
            pending.removeAll(gone);
        if (index.isValid()) {
            // The views must hear of the row before it goes, and takeChild() unhooks the item
            // first so that the parent's list never holds a deleted pointer.
            beginRemoveRows(index.parent(), index.row(), index.row());
            delete parent->takeChild(index.row());
            endRemoveRows();
        } else if (ProductOptionsGroup *group = parent ? parent->toProductOptionsGroup() : nullptr) {
            // A component under component groups the mode hides.
            for (int row = 0; row < group->childCount(); ++row)
                if (group->child(row) == item) {
                    // No row signals here, since the item has no index a view could know. The loop
                    // has to end at once: the item is gone and the rows after it have moved up.
                    delete group->takeChild(row);
                    break;
                }
        }
    }
}

void Model::updateModel()
{
    if (m_root->childCount() == 0) {
        emit rebuildConfigurator();
        return;
    }
    // Every product and component, hidden groups included.
    QList<ProductItem *> gone;
    // The walk only collects; deleting from inside it would take away items it still has to visit.
    walkAll(m_root.get(), [&gone](ProductItem *item) {
        if (item->type() != ProductType && item->type() != ProductOptionType)
            return;
        KModelSetNode *set = item->modelSet();
        if (set && set->KNode::isDeleted())
            gone.append(item);
    });
    removeCollected(gone);
}

// An undo, a redo or a studio switch changes the model sets behind the
// configurator's back: the check flags follow what the scene shows, so that
// the next choice starts from the picture. Unchecked products keep their
// components' flags.
void Model::followActiveModelSets()
{
    KModelSetManager *manager = m_sceneManager ? m_sceneManager->modelSetManager() : nullptr;
    if (!manager)
        return;
    const std::vector<KModelSetNode *> activeList = manager->activeModelSets();
    const QSet<KModelSetNode *> active(activeList.begin(), activeList.end());
    // Tells whether the flag really changed: unchanged items send no signal, and the loop below
    // learns when a product's components need a repaint.
    auto setChecked = [this](MaterialGroupOwner *item, bool on) {
        if (item->checked() == on)
            return false;
        item->setChecked(on);
        emitDataChanged(indexOf(item), {Qt::CheckStateRole});
        return true;
    };
    // At most one product ends up checked. When no choice fits, shown is null and the loop
    // unchecks them all.
    Product *shown = shownChoice(m_root->products(), active);
    for (Product *product : m_root->products()) {
        const bool productChanged = setChecked(product, product == shown);
        for (ProductOptionsGroup *group : product->allComponentGroups()) {
            ProductOption *option = product == shown ? shownChoice(group->options(), active) : nullptr;
            for (ProductOption *o : group->options()) {
                // The && keeps setChecked() from running for products that are not shown. Going
                // from product A to B unchecks A but leaves the flags of A's components, whose
                // checked ones are then signalled below because A changed.
                const bool optionChanged = product == shown && setChecked(o, o == option);
                // A checked component shows its product's change.
                if (!optionChanged && productChanged && o->checked())
                    emitDataChanged(indexOf(o), {Qt::CheckStateRole});
            }
        }
    }
}

void Model::materialsUpdated()
{
    // The full lists, so that a refresh in any mode finds the groups that
    // exist already and adds none twice.
    walkAll(m_root.get(), [](ProductItem *item) { item->refreshMaterialGroups(); });
}

void Model::addedMultiMaterial(vyr::MaterialId id)
{
    // An id without a graph, or with a graph that is no multi-material, adds no groups. Otherwise
    // each product and component decides for itself whether it uses the material.
    MultiMaterial *graph = m_multiMaterials->graph(id);
    if (!graph || !graph->isMultiMaterial())
        return;
    walkAll(m_root.get(), [id](ProductItem *item) {
        if (item->type() == ProductType || item->type() == ProductOptionType)
            item->addMaterialGroupIfUsed(id);
    });
}

void Model::removedMultiMaterial(vyr::MaterialId id)
{
    walkAll(m_root.get(), [id](ProductItem *item) {
        if (item->type() == ProductType || item->type() == ProductOptionType)
            item->removeMaterialGroupFor(id);
    });
}

void Model::updateMaterialNames()
{
    // Groups and options read their names from the material at each call, so there is no stored
    // text to update; the views only have to be told to ask again.
    struct Visitor : ProductItemVisitor {
        bool visit(MaterialGroup *g) override
        {
            model->emitDataChanged(model->indexOf(g), {Qt::DisplayRole});
            return true;
        }
        bool visit(MaterialOption *o) override
        {
            model->emitDataChanged(model->indexOf(o), {Qt::DisplayRole});
            return true;
        }
        Model *model = nullptr;
    } visitor;
    visitor.model = this;
    m_root->accept(visitor);
}

void Model::materialSetAdded(MaterialSetPtr set)
{
    if (!set)
        return;
    // Each set is connected once. The check matters because the handler below calls this method
    // again, and without it every such call would add another pair of connections.
    if (!m_followedSets.contains(set.data())) {
        m_followedSets.insert(set.data());
        connect(set, &MaterialSet::addedMaterialWay, this, [this, set](MaterialWayPtr) {
            // Acts only when an empty set gets its first way. Groups that exist already take in
            // later ways through MaterialGroup::onMaterialWayAdded().
            if (set && set->materialWays().size() == 1)
                materialSetAdded(set);
        });
        // The address is only a key. Were it kept after the set's end, a new set at the same
        // address would pass for one already followed.
        connect(set, &QObject::destroyed, this, [this, raw = set.data()] { m_followedSets.remove(raw); });
    }
    walkAll(m_root.get(), [](ProductItem *item) { item->refreshMaterialGroups(); });
}

void Model::materialSetRemoved(const QString &)
{
    QList<ProductItem *> gone;
    walkAll(m_root.get(), [&gone](ProductItem *item) {
        // The name passed in is not needed: a group whose set is gone has neither a valid material
        // id nor a set, while the group of a multi-material is told apart by its id.
        MaterialGroup *g = item->toMaterialGroup();
        if (g && !g->materialId().isValid() && !g->materialSet())
            gone.append(g);
    });
    for (ProductItem *group : gone)
        removeItem(group);
}

} // namespace Configurator
