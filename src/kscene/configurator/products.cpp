/*
 * Holds the owning part of the configurator tree: the root group owns products, products own
 * material and component groups, and component groups own components. Constructors append the new
 * item to its parent's list, and destructors delete what is still listed. The full lists stay
 * intact while child, childCount and accept filter them by the model's configuration mode.
 * Material groups come from a walk over the model set's nodes, which refreshMaterialGroups
 * compares with the groups already there.
 */
#include "kscene/configurator/products.h"

#include <algorithm>

#include "kscene/configurator/configuratormodel.h"
#include "kscene/configurator/materialgroup.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/scene/nodes/kgroupnode.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "vyrrender/scene/vyrscene.h"

namespace Configurator {

bool showsComponentGroups(int mode) { return mode == 0 || (mode & 1); }
bool productShowsMaterialGroups(int mode) { return mode == 0 || (mode & 2); }
// Mode 1 is the one mode in which components hide their material groups. In mode 2 this is true as
// well, but the product then lists no component groups, so its components are not reached through
// the shown rows.
bool componentShowsMaterialGroups(int mode) { return mode != 1; }

namespace {

template <class T>
T *at(const QList<T *> &list, int row)
{
    // A row out of range gives null, which lets child and takeChild pass on rows they have not
    // checked.
    return row >= 0 && row < list.size() ? list[row] : nullptr;
}

template <class T>
T *takeAt(QList<T *> &list, int row)
{
    return row >= 0 && row < list.size() ? list.takeAt(row) : nullptr;
}

template <class T>
void insertAt(QList<T *> &list, int row, T *item)
{
    // The row is clamped: with three entries, row 7 appends and row -1 inserts at the front. A
    // null item is ignored, which is how an item of the wrong type is dropped after its failed
    // conversion.
    if (item)
        list.insert(std::clamp(row, 0, int(list.size())), item);
}

void collectUsed(KNode *node, vyrScene *scene, std::vector<vyr::MaterialId> &out)
{
    // Soft-deleted nodes only: a model set that is not active now still
    // offers its materials once it is chosen.
    if (!node || node->KNode::isDeleted())
        return;
    // A part without a valid material, or whose material lacks the sub-material flag, adds
    // nothing, but its children are still searched.
    if (node->isPart()) {
        const vyr::MaterialId id = node->materialId();
        const vyrMaterial *material = id.isValid() && scene ? vyr_material_get(scene, uint32_t(id.value)) : nullptr;
        if (material && (material->flags & VYR_MATERIAL_SUB) &&
            std::find(out.begin(), out.end(), id) == out.end())
            out.push_back(id);
    }
    for (KNode *child : node->children())
        collectUsed(child, scene, out);
}

// An item without a model counts as mode 0, so it shows everything.
int modeOf(const ProductItem *item) { return item->model() ? item->model()->layoutSettings().configMode : 0; }

KModelSetNode *lookUp(vyrScene_manager *manager, vyr::ObjectId id)
{
    return manager && id.isValid() ? manager->modelSetById(id) : nullptr;
}

} // namespace

std::vector<vyr::MaterialId> usedMultiMaterials(KModelSetNode *modelSet)
{
    std::vector<vyr::MaterialId> ids;
    vyrScene_manager *manager = modelSet ? modelSet->sceneManager() : nullptr;
    vyrScene *scene = manager ? manager->engineScene() : nullptr;
    if (!scene)
        return ids;
    collectUsed(modelSet, scene, ids);
    // Sorting makes the order in which refreshMaterialGroups adds groups depend on the ids and not
    // on where the parts sit in the node tree.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// ---- ProductGroup

ProductGroup::ProductGroup(const QString &name, Model *model) : ProductItem(name, nullptr, model) {}

ProductGroup::~ProductGroup()
{
    // The member list is emptied before the products are deleted, because their destructors call
    // into the model, and a look back at this group must not find half-destroyed children.
    const QList<Product *> products = m_products;
    m_products.clear();
    qDeleteAll(products);
}

void ProductGroup::accept(ProductItemVisitor &visitor)
{
    if (!visitor.visit(this))
        return;
    // The loop runs on a copy, so a visitor may change the product list. It must not delete a
    // product still to be visited, since the copy would keep the dangling pointer.
    for (Product *product : QList<Product *>(m_products))
        product->accept(visitor);
}

ProductItem *ProductGroup::child(int row) const { return at(m_products, row); }
ProductItem *ProductGroup::takeChild(int row) { return takeAt(m_products, row); }
void ProductGroup::insertChild(int row, ProductItem *item) { insertAt(m_products, row, item ? item->toProduct() : nullptr); }

// ---- MaterialGroupOwner

MaterialGroupOwner::~MaterialGroupOwner()
{
    const QList<MaterialGroup *> groups = m_materialGroups;
    m_materialGroups.clear();
    qDeleteAll(groups);
}

QList<MaterialGroup *> MaterialGroupOwner::materialGroups() const
{
    return showsMaterialGroups() ? m_materialGroups : QList<MaterialGroup *>();
}

MaterialGroup *MaterialGroupOwner::materialGroupFor(vyr::MaterialId id) const
{
    for (MaterialGroup *group : m_materialGroups) {
        // The set pointer is weak and becomes null once the set is destroyed; the group's own
        // material id is then the remaining way to match.
        const MaterialSetPtr set = group->materialSet();
        if ((set && set->containsMultiMaterial(id)) || group->materialId() == id)
            return group;
    }
    return nullptr;
}

// Adds groups for used multi-materials that no group covers yet, and removes none. If ids 3 and 9
// belong to one set and 5 to none, 3 adds a group for the set, 5 gets its own, and 9 adds nothing.
void MaterialGroupOwner::refreshMaterialGroups()
{
    KModelSetNode *set = modelSet();
    if (!set || !model())
        return;
    QList<MaterialSet *> added;
    for (const vyr::MaterialId id : usedMultiMaterials(set)) {
        if (materialGroupFor(id))
            continue;
        const MaterialSetPtr materialSet = model()->materialSets().materialSetForMultiMaterial(id);
        if (materialSet) {
            if (!added.contains(materialSet.data())) {
                addMaterialGroup(materialSet);
                added.append(materialSet.data());
            }
        } else {
            addMaterialGroup(id);
        }
    }
}

void MaterialGroupOwner::appendMaterialGroup(MaterialGroup *group)
{
    // Rows are announced only where the mode shows them.
    const bool shown = showsMaterialGroups() && model();
    const QModelIndex parentIndex = shown ? model()->indexOf(this) : QModelIndex();
    // An invalid index stands for the model's root, which is right for an owner without a parent.
    // An owner that has a parent but no index is not in the shown tree, so its group is appended
    // silently.
    const bool announce = shown && (parentIndex.isValid() || !parent());
    // The row must be worked out and announced before the append: with two groups present the new
    // one takes row 2, ahead of a product's component groups.
    if (announce)
        model()->beginInsert(parentIndex, nextMaterialGroupRow());
    m_materialGroups.append(group);
    if (announce) {
        model()->endInsert();
        model()->announceMaterialGroup(group);
    }
}

void MaterialGroupOwner::addMaterialGroup(vyr::MaterialId id)
{
    MultiMaterial *graph = model() ? model()->multiMaterials().graph(id) : nullptr;
    appendMaterialGroup(new MaterialGroup(graph, this));
}

void MaterialGroupOwner::addMaterialGroup(MaterialSetPtr set) { appendMaterialGroup(new MaterialGroup(set, this)); }

// After a successful take the destructor no longer deletes the group; the caller has to.
bool MaterialGroupOwner::takeMaterialGroup(MaterialGroup *group) { return m_materialGroups.removeOne(group); }

// ---- Product

Product::Product(const QString &name, KModelSetNode *modelSet, ProductItem *parent, Model *model)
    : MaterialGroupOwner(name, parent, model)
{
    m_modelSetId = modelSet->objectId();
    m_sceneManager = modelSet->sceneManager();
    // The parent group owns the product from here on and will delete it, so it must be created
    // with new and not be inserted a second time.
    if (ProductGroup *group = parent ? parent->toProductGroup() : nullptr)
        group->appendProduct(this);
    m_addItem = new AddProductOptionsGroup(this, model);
}

Product::~Product()
{
    const QList<ProductOptionsGroup *> groups = m_componentGroups;
    m_componentGroups.clear();
    qDeleteAll(groups);
    // The material groups go while the object is still a whole Product; the base destructor then
    // finds an empty list.
    const QList<MaterialGroup *> materials = m_materialGroups;
    m_materialGroups.clear();
    qDeleteAll(materials);
    delete m_addItem;
    m_addItem = nullptr;
}

bool Product::showsMaterialGroups() const { return productShowsMaterialGroups(modeOf(this)); }
// The qualifier is needed because the member of the same name hides the free function.
bool Product::showsComponentGroups() const { return Configurator::showsComponentGroups(modeOf(this)); }

void Product::accept(ProductItemVisitor &visitor)
{
    if (!visitor.visit(this))
        return;
    for (MaterialGroup *group : materialGroups())
        group->accept(visitor);
    // The add row is not in this list, so a walk from the product does not visit it.
    for (ProductOptionsGroup *group : componentGroups())
        group->accept(visitor);
}

KModelSetNode *Product::modelSet() const { return lookUp(m_sceneManager, m_modelSetId); }

int Product::childCount() const
{
    const int materials = showsMaterialGroups() ? m_materialGroups.size() : 0;
    // The extra row is the add row, present even without component groups. Two material groups and
    // three component groups give 6 rows in mode 0, 4 in mode 1 and 2 in mode 2.
    const int groups = showsComponentGroups() ? m_componentGroups.size() + 1 : 0;
    return materials + groups;
}

ProductItem *Product::child(int row) const
{
    if (showsMaterialGroups()) {
        if (row < m_materialGroups.size())
            return at(m_materialGroups, row);
        row -= m_materialGroups.size();
    }
    if (!showsComponentGroups())
        return nullptr;
    // With two material groups and three component groups all shown, row 5 becomes 3 after the
    // subtraction, equals the group count and so is the add row.
    if (row == m_componentGroups.size())
        return m_addItem;
    return at(m_componentGroups, row);
}

ProductItem *Product::takeChild(int row)
{
    if (showsMaterialGroups()) {
        if (row < m_materialGroups.size())
            return takeAt(m_materialGroups, row);
        row -= m_materialGroups.size();
    }
    // The add row lies just past the end of the list, so asking for it gives null and it stays in
    // place.
    return showsComponentGroups() ? takeAt(m_componentGroups, row) : nullptr;
}

void Product::insertChild(int row, ProductItem *item)
{
    if (!item)
        return;
    // Here the row counts within the list of the item's own kind, not across all shown rows as in
    // child, and the mode plays no part.
    if (item->type() == MaterialGroupType)
        insertAt(m_materialGroups, row, item->toMaterialGroup());
    else if (item->type() == ProductOptionsGroupType)
        insertAt(m_componentGroups, row, item->toProductOptionsGroup());
}

QList<ProductOptionsGroup *> Product::componentGroups() const
{
    return showsComponentGroups() ? m_componentGroups : QList<ProductOptionsGroup *>();
}

int Product::componentGroupCount() const { return showsComponentGroups() ? m_componentGroups.size() : 0; }

bool Product::moveChild(ProductItem *item, bool down)
{
    auto swapIn = [down](auto &list, auto *entry) {
        const int i = list.indexOf(entry);
        const int j = down ? i + 1 : i - 1;
        // The test on i is needed on its own: an entry not in the list has i = -1, and moving down
        // would give j = 0, which passes the other two tests.
        if (i < 0 || j < 0 || j >= list.size())
            return false;
        list.swapItemsAt(i, j);
        return true;
    };
    if (!item)
        return false;
    if (item->type() == ProductOptionsGroupType)
        return swapIn(m_componentGroups, item->toProductOptionsGroup());
    if (item->type() == MaterialGroupType)
        return swapIn(m_materialGroups, item->toMaterialGroup());
    return false;
}

// ---- ProductOptionsGroup

ProductOptionsGroup::ProductOptionsGroup(const QString &name, ProductItem *parent, Model *model)
    : ProductItem(name, parent, model)
{
    if (Product *product = parent ? parent->toProduct() : nullptr)
        product->appendComponentGroup(this);
}

ProductOptionsGroup::~ProductOptionsGroup()
{
    const QList<ProductOption *> options = m_options;
    m_options.clear();
    qDeleteAll(options);
}

void ProductOptionsGroup::accept(ProductItemVisitor &visitor)
{
    if (!visitor.visit(this))
        return;
    for (ProductOption *option : QList<ProductOption *>(m_options))
        option->accept(visitor);
}

ProductItem *ProductOptionsGroup::child(int row) const { return at(m_options, row); }
ProductItem *ProductOptionsGroup::takeChild(int row) { return takeAt(m_options, row); }
void ProductOptionsGroup::insertChild(int row, ProductItem *item)
{
    insertAt(m_options, row, item ? item->toProductOption() : nullptr);
}

bool ProductOptionsGroup::hasOptionWithoutModelSet() const
{
    // An empty group answers false. A component counts whether it was made without a model set or
    // its id no longer resolves to one.
    return std::any_of(m_options.begin(), m_options.end(), [](ProductOption *o) { return !o->modelSet(); });
}

// ---- ProductOption

ProductOption::ProductOption(const QString &name, KModelSetNode *modelSet, ProductItem *parent, Model *model)
    : MaterialGroupOwner(name, parent, model)
{
    if (modelSet)
        m_modelSetId = modelSet->objectId();
    if (ProductOptionsGroup *group = parent ? parent->toProductOptionsGroup() : nullptr)
        group->appendOption(this);
}

bool ProductOption::showsMaterialGroups() const { return componentShowsMaterialGroups(modeOf(this)); }

void ProductOption::accept(ProductItemVisitor &visitor)
{
    if (!visitor.visit(this))
        return;
    for (MaterialGroup *group : materialGroups())
        group->accept(visitor);
}

KModelSetNode *ProductOption::modelSet() const
{
    // The manager is asked from the model on each call, while a product keeps the one its model
    // set had at construction.
    return lookUp(model() ? model()->sceneManager() : nullptr, m_modelSetId);
}

int ProductOption::childCount() const { return showsMaterialGroups() ? m_materialGroups.size() : 0; }
ProductItem *ProductOption::child(int row) const { return showsMaterialGroups() ? at(m_materialGroups, row) : nullptr; }
ProductItem *ProductOption::takeChild(int row) { return showsMaterialGroups() ? takeAt(m_materialGroups, row) : nullptr; }
void ProductOption::insertChild(int row, ProductItem *item)
{
    if (showsMaterialGroups() && item)
        insertAt(m_materialGroups, row, item->toMaterialGroup());
}

} // namespace Configurator
