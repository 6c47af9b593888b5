/*
 * Presents the product item tree to Qt views and turns its check flags into the scene's active
 * model sets. Clicks in a view arrive through setData, clicks in a presentation through actions
 * that carry item ids; both end in the same activation, which snapshots the flags, changes them,
 * asks the scene to apply the sets and puts the flags back when it refuses. Model indexes hold
 * plain item pointers, so visible rows must be announced around a change of the tree, and hidden
 * items have no index. Scene and material signals are followed only between connectSignals and its
 * matching disconnectSignals.
 */
#include "kscene/configurator/configuratormodel.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QAction>

#include "kscene/configurator/materialgroup.h"
#include "kscene/configurator/products.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/scene/iscenecontroller.h"
#include "kscene/scene/nodes/kmodelsetnode.h"

namespace Configurator {

namespace {

QString productsName() { return QCoreApplication::translate("QObject", "Products"); }

// Products and components share one owner interface for their check flag and material groups; null
// for the other item kinds and for null.
MaterialGroupOwner *owner(ProductItem *item)
{
    if (!item)
        return nullptr;
    if (Product *p = item->toProduct())
        return p;
    return item->toProductOption();
}

} // namespace

// The check flags of products and components at one moment, keyed by item address. The keys are
// only compared with items still in the tree, never dereferenced, so one deleted since then does
// no harm.
struct Model::CheckState {
    QHash<ProductItem *, bool> flags;
};

Model::Model(vyrScene_manager *sceneManager, QObject *parent)
    : QAbstractItemModel(parent)
    , m_sceneManager(sceneManager)
    , m_root(std::make_unique<ProductGroup>(productsName(), this))
    , m_activeSource(std::make_unique<IActiveModelSetInterface>())
    , m_multiMaterials(std::make_unique<MultiMaterials>(sceneManager))
{
    // The disabled image appears by itself once flags() withholds ItemIsEnabled from a material
    // group; no repaint code picks between the two.
    m_materialIcon.addFile(QStringLiteral(":ui/configurator/tree_material_icon.png"), QSize(), QIcon::Normal, QIcon::Off);
    m_materialIcon.addFile(QStringLiteral(":ui/configurator/tree_material_icon_disabled.png"), QSize(), QIcon::Disabled,
                           QIcon::Off);
    // Readers of the scripts need no clear first.
    m_scripts = std::make_unique<ScriptSettings>();
}

// Listening stops first, so no signal reaches a half-destroyed tree.
Model::~Model()
{
    disconnectSignals();
    // disconnectSignals gives up a single level of the nested count, so connections may remain
    // when connectSignals was called more than once.
    for (const auto &c : m_connections)
        disconnect(c);
    // Deleted items take themselves out of the id tables, which are declared after the root and
    // would otherwise be destroyed before it. The explicit reset keeps the tables alive for that.
    m_root.reset();
    m_materialSets.clear();
}

void Model::setUndoStack(KUndoStack *stack) { m_multiMaterials->setUndoStack(stack); }

// ---- item model

QModelIndex Model::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 has children, as is usual for Qt tree models; rowCount refuses other columns
    // in the same way.
    if (row < 0 || column < 0 || column >= m_columns || (parent.isValid() && parent.column() != 0))
        return QModelIndex();
    ProductItem *item = itemAt(parent);
    if (!item || row >= item->childCount())
        return QModelIndex();
    // The index stores the child's address, so it is usable only while that item lives.
    ProductItem *child = item->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex Model::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    auto *item = static_cast<ProductItem *>(index.internalPointer());
    // Top-level items hang from the root, which has no index of its own, so their parent index is
    // invalid.
    ProductItem *parent = item ? item->parent() : nullptr;
    if (!parent || parent == m_root.get())
        return QModelIndex();
    return createIndex(parent->row(), 0, parent);
}

int Model::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    ProductItem *item = itemAt(parent);
    return item ? item->childCount() : 0;
}

int Model::columnCount(const QModelIndex &) const { return m_columns; }

QVariant Model::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() < 0 || index.column() >= m_columns)
        return QVariant();
    auto *item = static_cast<ProductItem *>(index.internalPointer());
    if (!item)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return item->name();
    case Qt::DecorationRole:
        return item->type() == MaterialGroupType ? QVariant(m_materialIcon) : QVariant();
    // A checked component is shown as fully checked only under a checked product; otherwise it is
    // partially checked. With product A unchecked and its component Red checked, Red reads
    // PartiallyChecked: the choice is remembered but not in effect.
    case Qt::CheckStateRole:
        if (Product *p = item->toProduct())
            return int(p->checked() ? Qt::Checked : Qt::Unchecked);
        if (ProductOption *o = item->toProductOption()) {
            if (!o->checked())
                return int(Qt::Unchecked);
            for (ProductItem *up = o->parent(); up; up = up->parent())
                if (Product *p = up->toProduct())
                    return int(p->checked() ? Qt::Checked : Qt::PartiallyChecked);
            return int(Qt::Checked);
        }
        if (MaterialOption *m = item->toMaterialOption())
            return int(m->isChecked() ? Qt::Checked : Qt::Unchecked);
        return QVariant();
    default:
        return QVariant();
    }
}

// Checking works like a radio button for products and components: the value passed is ignored, so
// a click on a checked product cannot uncheck it, yet still returns true.
bool Model::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() < 0 || index.column() >= m_columns)
        return false;
    auto *item = static_cast<ProductItem *>(index.internalPointer());
    if (!item)
        return false;
    if (role == Qt::EditRole) {
        item->setName(value.toString());
        return true;
    }
    if (role != Qt::CheckStateRole)
        return false;
    if (Product *p = item->toProduct()) {
        if (!p->checked())
            activateProduct(p);
        return true;
    }
    // Activated even when already checked, since its product may be the unchecked part; activating
    // the component switches the product on as well.
    if (ProductOption *o = item->toProductOption()) {
        activateProductOption(o);
        return true;
    }
    if (MaterialOption *m = item->toMaterialOption()) {
        m->setChecked(value.toInt() == Qt::Checked);
        // Each row of the group is announced, not just the clicked one, so that a sibling whose
        // mark changed along with it is repainted too.
        const QModelIndex groupIndex = index.parent();
        for (int row = 0; row < rowCount(groupIndex); ++row)
            emitDataChanged(this->index(row, 0, groupIndex), {Qt::CheckStateRole});
        return true;
    }
    return false;
}

QVariant Model::headerData(int, Qt::Orientation, int) const
{
    return m_root ? QVariant(m_root->name()) : QVariant(tr("Configurations"));
}

Qt::ItemFlags Model::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    auto *item = static_cast<ProductItem *>(index.internalPointer());
    // Enabled is left out of the base flags because material rows earn it from the state of their
    // product or component.
    const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    switch (item->type()) {
    case ProductType:
    case ProductOptionType:
        return base | Qt::ItemIsEditable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    case MaterialGroupType:
        // PartiallyChecked does not count, so the material groups of a chosen component stay
        // disabled while its product is off.
        return data(index.parent(), Qt::CheckStateRole).toInt() == Qt::Checked && index.parent().isValid()
                   ? base | Qt::ItemIsEnabled
                   : base;
    case MaterialOptionType: {
        // Two levels up: the option's parent is its material group, and the parent of that is the
        // product or component whose check decides.
        const QModelIndex owner = index.parent().parent();
        const bool on = owner.isValid() && data(owner, Qt::CheckStateRole).toInt() == Qt::Checked;
        return base | Qt::ItemIsUserCheckable | (on ? Qt::ItemIsEnabled : Qt::NoItemFlags);
    }
    case ProductGroupType:
    case ProductOptionsGroupType:
    case AddProductOptionsGroupType:
        return base | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    default:
        return base | Qt::ItemIsEnabled;
    }
}

void Model::emitDataChanged(const QModelIndex &index, const QVector<int> &roles)
{
    if (index.isValid())
        emit dataChanged(index, index, roles);
}

// ---- tree

QModelIndex Model::indexOf(ProductItem *item) const
{
    // Callers use the invalid result to tell that an item has no row to announce. Since Qt also
    // reads an invalid parent index as the top level, it must be tested before rows are announced
    // under it.
    if (!item || item == m_root.get() || !item->isShown())
        return QModelIndex();
    return createIndex(item->row(), 0, item);
}

// The inverse of indexOf for visible items; the invalid index gives the root, which lets index()
// and rowCount() treat the top level like any other parent.
ProductItem *Model::itemAt(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<ProductItem *>(index.internalPointer()) : m_root.get();
}

// The constructor attaches the product to its parent, so it has to run between beginInsertRows and
// endInsertRows. Returns null, with nothing announced, when the model set or parent is missing.
Product *Model::addProduct(const QString &name, KModelSetNode *modelSet, ProductGroup *parent)
{
    if (!modelSet || !parent)
        return nullptr;
    const QModelIndex parentIndex = indexOf(parent);
    beginInsertRows(parentIndex, parent->childCount(), parent->childCount());
    auto *product = new Product(name, modelSet, parent, this);
    endInsertRows();
    // Done after the insertion is closed, so that views already know the product when its material
    // groups are filled in, and no row change is nested in another.
    product->refreshMaterialGroups();
    emit expand(parentIndex);
    // A count of one after the insertion means the tree has just gained its first top-level entry.
    if (m_root->childCount() == 1)
        emit hasConfiguration(true);
    return product;
}

ProductOptionsGroup *Model::addProductOptionsGroup(const QString &name, Product *product)
{
    if (!product)
        return nullptr;
    const QModelIndex productIndex = indexOf(product);
    // In front of the "Add Component Group" row, where the mode shows it.
    const bool shown = product->showsComponentGroups() && productIndex.isValid();
    // The last child is the "Add Component Group" row. With children 0 to 3 and that row at 3, the
    // new group takes row 3 and the other moves to 4.
    const int row = product->childCount() - 1;
    if (shown)
        beginInsertRows(productIndex, row, row);
    auto *group = new ProductOptionsGroup(name, product, this);
    if (shown)
        endInsertRows();
    emit expand(productIndex);
    return group;
}

// Unlike a product, a component may have no model set; activeModelSets then adds nothing for it.
ProductOption *Model::addProductOption(const QString &name, KModelSetNode *modelSet, ProductOptionsGroup *group)
{
    if (!group)
        return nullptr;
    const QModelIndex groupIndex = indexOf(group);
    // A hidden group has an invalid index, and announcing a row under that would tell views of an
    // insertion at the top level.
    if (groupIndex.isValid())
        beginInsertRows(groupIndex, group->childCount(), group->childCount());
    auto *option = new ProductOption(name, modelSet, group, this);
    if (groupIndex.isValid())
        endInsertRows();
    option->refreshMaterialGroups();
    emit expand(groupIndex);
    return option;
}

// Visible items go through the row announcements, hidden material groups and material options are
// found through their parent instead. The item is deleted here, so the caller's pointer is dead
// afterwards.
void Model::removeItem(ProductItem *item)
{
    const QModelIndex index = indexOf(item);
    if (index.isValid()) {
        ProductItem *parent = item->parent();
        const int row = index.row();
        beginRemoveRows(index.parent(), row, row);
        // The item leaves its parent before it is deleted, both inside the announced removal, so
        // views cannot ask for the row again in between.
        ProductItem *taken = parent->takeChild(row);
        delete taken;
        endRemoveRows();
    } else if (MaterialGroup *group = item ? item->toMaterialGroup() : nullptr) {
        // A group the configuration mode hides has no row to announce.
        if (MaterialGroupOwner *o = owner(group->ProductItem::parent()))
            if (o->takeMaterialGroup(group))
                delete group;
    } else if (MaterialOption *option = item ? item->toMaterialOption() : nullptr) {
        // No index means no row number to go by, so the option is searched for by address among
        // its siblings.
        if (ProductItem *parent = option->ProductItem::parent())
            for (int row = 0; row < parent->childCount(); ++row)
                if (parent->child(row) == option) {
                    delete parent->takeChild(row);
                    break;
                }
    }
    // Tested after each call, whatever was removed, so a call with null on an empty tree announces
    // the empty configuration too.
    if (m_root->childCount() == 0) {
        emit hasConfiguration(false);
        emit saveEmptyConfiguration();
    }
}

// Under a product the position counts within the full list of the item's own kind, not by row,
// because rows mix several kinds and the mode hides some. Of three component groups at 0, 1 and 2,
// the last cannot move down even if other rows follow it.
bool Model::canMoveDown(const QModelIndex &index) const
{
    ProductItem *item = index.isValid() ? itemAt(index) : nullptr;
    ProductItem *parent = item ? item->parent() : nullptr;
    if (!parent)
        return false;
    if (Product *product = parent->toProduct()) {
        if (ProductOptionsGroup *g = item->toProductOptionsGroup())
            return product->allComponentGroups().indexOf(g) < product->allComponentGroups().size() - 1;
        if (MaterialGroup *m = item->toMaterialGroup())
            return product->allMaterialGroups().indexOf(m) < product->allMaterialGroups().size() - 1;
        return false;
    }
    return index.row() < parent->childCount() - 1;
}

bool Model::canMoveUp(const QModelIndex &index) const
{
    ProductItem *item = index.isValid() ? itemAt(index) : nullptr;
    if (!item)
        return false;
    ProductItem *parent = item->parent();
    Product *product = parent ? parent->toProduct() : nullptr;
    if (!product)
        return index.row() > 0;
    // The "Add Component Group" row is fixed at the end of its product and cannot move.
    if (index.row() == product->childCount() - 1 && item->type() == AddProductOptionsGroupType)
        return false;
    if (ProductOptionsGroup *g = item->toProductOptionsGroup())
        return product->allComponentGroups().indexOf(g) > 0;
    if (MaterialGroup *m = item->toMaterialGroup())
        return product->allMaterialGroups().indexOf(m) > 0;
    return false;
}

bool Model::moveUp(const QModelIndex &index) { return canMoveUp(index) && moveRow(index, false); }

bool Model::moveDown(const QModelIndex &index) { return canMoveDown(index) && moveRow(index, true); }

// The limits must have been checked already: itemAt would turn an invalid index into the root, and
// Qt expects a valid target row.
bool Model::moveRow(const QModelIndex &index, bool down)
{
    ProductItem *item = itemAt(index);
    ProductItem *parent = item->parent();
    // The target passed to Qt is counted before the move: from row 1, down gives 3 and up gives 0.
    const int row = index.row();
    const QModelIndex parentIndex = index.parent();
    bool moved = true;
    // Qt counts a move down to the row after the one it passes.
    beginMoveRows(parentIndex, row, row, parentIndex, down ? row + 2 : row - 1);
    // A product moves the child within its own lists. Elsewhere the child is taken out first and
    // the new row counts in the shortened list: moving a down in a, b, c leaves b, c, and
    // inserting at 1 gives b, a, c.
    if (Product *product = parent ? parent->toProduct() : nullptr)
        moved = product->moveChild(item, down);
    else if (parent)
        parent->insertChild(down ? row + 1 : row - 1, parent->takeChild(row));
    else
        moved = false;
    endMoveRows();
    // The order of options in a material group matters beyond the view, so it is applied once the
    // rows are in place.
    if (MaterialGroup *group = parent ? parent->toMaterialGroup() : nullptr)
        group->applySubMaterialOrder();
    return moved;
}

void Model::reset()
{
    beginResetModel();
    endResetModel();
}

QString Model::rootName() const { return m_root->name(); }
void Model::setRootName(const QString &name) { m_root->rename(name); }

// Wrapped in a model reset, which invalidates all indexes at once, so no single rows are
// announced.
void Model::clear()
{
    beginResetModel();
    // The old tree goes before the material sets and multi-materials, so whatever reacts to their
    // clearing finds an empty one.
    m_root = std::make_unique<ProductGroup>(productsName(), this);
    m_layout.resetDefaults();
    // Replaced, not emptied: a pointer fetched earlier through scriptSettings() is no longer
    // valid.
    m_scripts = std::make_unique<ScriptSettings>();
    m_materialSets.clear();
    m_multiMaterials->clear();
    endResetModel();
    emit modelCleared();
}

// ---- activation

Model::CheckState Model::checkState() const
{
    CheckState state;
    walkAll(m_root.get(), [&state](ProductItem *item) {
        if (MaterialGroupOwner *o = owner(item))
            state.flags.insert(item, o->checked());
    });
    return state;
}

// Items added since the snapshot are left as they are, and only flags that differ are set and
// announced.
void Model::restoreCheckState(const CheckState &state)
{
    walkAll(m_root.get(), [this, &state](ProductItem *item) {
        MaterialGroupOwner *o = owner(item);
        const auto found = state.flags.constFind(item);
        if (!o || found == state.flags.constEnd() || found.value() == o->checked())
            return;
        o->setChecked(found.value());
        emitDataChanged(indexOf(item), {Qt::CheckStateRole});
    });
}

// The snapshot is taken as the argument, before any flag changes.
void Model::activateProduct(Product *product) { activateProductFrom(product, checkState()); }

// Takes the snapshot from the caller because activateProductOption has already changed component
// flags by then; one taken here would restore only half of the click.
void Model::activateProductFrom(Product *product, const CheckState &before)
{
    if (!product)
        return;
    for (int row = 0; row < m_root->childCount(); ++row) {
        Product *p = m_root->child(row)->toProduct();
        if (!p)
            continue;
        if (p == product) {
            if (!p->checked())
                p->setChecked(true);
            emitDataChanged(indexOf(p), {Qt::CheckStateRole});
        } else if (p->checked()) {
            p->setChecked(false);
            emitDataChanged(indexOf(p), {Qt::CheckStateRole});
            // The components keep their flags when the product goes off, so its choices return
            // with it, but they now show as partially checked and need a repaint.
            for (ProductOptionsGroup *g : p->allComponentGroups())
                for (ProductOption *o : g->options())
                    if (o->checked())
                        emitDataChanged(indexOf(o), {Qt::CheckStateRole});
        }
    }
    // The scene keeps its model sets when it refuses: so do the flags.
    if (!applyActiveModelSets())
        restoreCheckState(before);
}

// Checks one component and clears the rest of its group, leaving other groups alone, then
// activates the product. Nothing happens for a component that is not inside a group of a product.
void Model::activateProductOption(ProductOption *option)
{
    ProductOptionsGroup *group = option && option->parent() ? option->parent()->toProductOptionsGroup() : nullptr;
    Product *product = group && group->parent() ? group->parent()->toProduct() : nullptr;
    if (!product)
        return;
    const CheckState before = checkState();
    for (ProductOption *o : group->options()) {
        if (o == option) {
            if (!o->checked())
                o->setChecked(true);
            emitDataChanged(indexOf(o), {Qt::CheckStateRole});
        } else if (o->checked()) {
            o->setChecked(false);
            emitDataChanged(indexOf(o), {Qt::CheckStateRole});
        }
    }
    activateProductFrom(product, before);
}

// Returns true both when the scene accepts and when nothing needs to change; without a scene or
// controller it is false, which makes the caller roll its flags back.
bool Model::applyActiveModelSets()
{
    QList<KModelSetNode *> sets = m_activeSource->activeModelSets();
    sets.append(activeModelSets());
    ISceneController *controller = m_sceneManager ? m_sceneManager->sceneController() : nullptr;
    if (!controller)
        return false;
    // Choosing what shows already (the presentation re-announces its
    // selection when it is built) leaves no empty step in the history.
    if (KModelSetManager *manager = m_sceneManager->modelSetManager()) {
        // Compared as sets, so order and duplicates do not matter. The always active ones are
        // added because the active list may hold them: with A chosen, S always active and A and S
        // showing, the two are equal and no activation is made.
        QSet<KModelSetNode *> wanted(sets.begin(), sets.end());
        for (KModelSetNode *set : manager->alwaysActiveModelSets())
            wanted.insert(set);
        const std::vector<KModelSetNode *> active = manager->activeModelSets();
        if (wanted == QSet<KModelSetNode *>(active.begin(), active.end()))
            return true;
    }
    return controller->activateModelSets(std::vector<KModelSetNode *>(sets.begin(), sets.end()));
}

QList<KModelSetNode *> Model::activeModelSets() const
{
    QList<KModelSetNode *> sets;
    for (Product *product : m_root->products()) {
        // A product that is unchecked or has no model set contributes nothing, not even its
        // checked components.
        KModelSetNode *set = product->checked() ? product->modelSet() : nullptr;
        if (!set)
            continue;
        sets.append(set);
        for (ProductOptionsGroup *group : product->componentGroups())
            for (ProductOption *option : group->options())
                if (option->checked())
                    if (KModelSetNode *optionSet = option->modelSet())
                        sets.append(optionSet);
    }
    return sets;
}

// Takes ownership and deletes the previous source. Null brings back the default one, which yields
// no sets, so m_activeSource is never null.
void Model::setActiveModelSetInterface(IActiveModelSetInterface *source)
{
    m_activeSource.reset(source ? source : new IActiveModelSetInterface);
}

// ---- listening

void Model::connectSignals()
{
    // Calls nest: only the first connects, and each needs its own disconnectSignals.
    if (m_depth++ > 0)
        return;
    if (m_sceneManager) {
        m_connections << connect(m_sceneManager, &vyrScene_manager::sceneRebuilt, this, &Model::updateModel);
        m_connections << connect(m_sceneManager, &vyrScene_manager::refreshMaterials, this, &Model::materialsUpdated);
        m_connections << connect(m_sceneManager, &vyrScene_manager::modelSetsActivated, this,
                                 &Model::followActiveModelSets);
    }
    MultiMaterials *materials = m_multiMaterials.get();
    m_connections << connect(materials, &MultiMaterials::materialAdded, this, &Model::addedMultiMaterial);
    m_connections << connect(materials, &MultiMaterials::materialChanged, this, &Model::materialsUpdated);
    m_connections << connect(materials, &MultiMaterials::materialDeleted, this, &Model::removedMultiMaterial);
    // A deleted multi-material also leaves the material set that held it, if there was one.
    m_connections << connect(materials, &MultiMaterials::materialDeleted, this, [this](vyr::MaterialId id) {
        if (const MaterialSetPtr set = m_materialSets.materialSetForMultiMaterial(id))
            set->removeMultiMaterial(id);
    });
    m_connections << connect(&m_materialSets, &MaterialSets::removedMaterialSet, this, &Model::materialSetRemoved);
    m_connections << connect(&m_materialSets, &MaterialSets::addedMaterialSet, this, &Model::materialSetAdded);
    // A multi-material joining a set leaves the items' own groups, and one
    // leaving a set gets its own group again.
    m_connections << connect(&m_materialSets, &MaterialSets::addedMultiMaterial, this, &Model::removedMultiMaterial);
    m_connections << connect(&m_materialSets, &MaterialSets::removedMultiMaterial, this, &Model::addedMultiMaterial);
    m_connections << connect(materials, &MultiMaterials::materialRenamed, this, &Model::updateMaterialNames);
    m_connections << connect(&m_materialSets, &MaterialSets::renamedMaterialSet, this, &Model::updateMaterialNames);
    // Catches up with changes made while nobody was listening.
    updateModel();
}

void Model::disconnectSignals()
{
    // A surplus call is ignored, so the depth cannot drop below zero.
    if (m_depth <= 0)
        return;
    if (--m_depth > 0)
        return;
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
}

// ---- action groups

int Model::itemId(ProductItem *item)
{
    // An id is handed out on first request and kept until the item is forgotten.
    const auto found = m_ids.constFind(item);
    if (found != m_ids.constEnd())
        return found.value();
    // Numbers only go up, also across clear(), so an action made for a removed item cannot come to
    // mean a newer one.
    const int id = m_nextId++;
    m_ids.insert(item, id);
    m_items.insert(id, item);
    return id;
}

ProductItem *Model::itemForId(int id) const { return m_items.value(id); }

// Both tables must lose the entry together; otherwise an old action's id would still lead to a
// deleted item.
void Model::forgetItem(ProductItem *item)
{
    const auto found = m_ids.find(item);
    if (found == m_ids.end())
        return;
    m_items.remove(found.value());
    m_ids.erase(found);
}

ProductItem *Model::itemForAction(QAction *action) const
{
    // Conversion failure, missing data and a null action all leave ok false and give null.
    bool ok = false;
    const int id = action ? action->data().toInt(&ok) : 0;
    return ok ? itemForId(id) : nullptr;
}

// Each call builds a new group owned by the model; the returned QPointer turns null if the group
// is deleted elsewhere.
QPointer<QActionGroup> Model::productActions()
{
    QPointer<QActionGroup> group = new QActionGroup(this);
    for (Product *product : m_root->products()) {
        QAction *action = group->addAction(product->name());
        action->setData(itemId(product));
        action->setCheckable(true);
        action->setChecked(product->checked());
        KModelSetNode *set = product->modelSet();
        if (set && set->hasIcon())
            action->setIcon(QIcon(set->userData().value<QPixmap>()));
    }
    connect(group, &QActionGroup::triggered, this, &Model::onProductAction);
    return group;
}

QPointer<QActionGroup> Model::productOptionActions(ProductOptionsGroup *componentGroup)
{
    QPointer<QActionGroup> group = new QActionGroup(this);
    // Components without a picture get a transparent one, so entries keep a similar size. It
    // starts at 256 by 256 and follows the latest real picture: for none, 128 by 128, none, the
    // blanks are 256 and then 128 wide.
    QSize placeholder(256, 256);
    for (ProductOption *option : componentGroup ? componentGroup->options() : QList<ProductOption *>()) {
        QAction *action = group->addAction(option->name());
        action->setData(itemId(option));
        action->setCheckable(true);
        action->setChecked(option->checked());
        KModelSetNode *set = option->modelSet();
        const QPixmap picture = set && set->hasIcon() ? set->userData().value<QPixmap>() : QPixmap();
        if (!picture.isNull()) {
            action->setIcon(QIcon(picture));
            placeholder = picture.size();
        } else {
            QPixmap empty(placeholder);
            empty.fill(Qt::transparent);
            action->setIcon(QIcon(empty));
        }
    }
    connect(group, &QActionGroup::triggered, this, &Model::onProductOptionAction);
    return group;
}

void Model::onProductAction(QAction *action)
{
    // An item removed since the actions were made does nothing.
    ProductItem *item = itemForAction(action);
    Product *product = item ? item->toProduct() : nullptr;
    if (!product)
        return;
    // Sent before any flag changes, so listeners still see the previous choice.
    emit aboutToActivateProduct(product);
    activateProduct(product);
}

void Model::onProductOptionAction(QAction *action)
{
    ProductItem *item = itemForAction(action);
    ProductOption *option = item ? item->toProductOption() : nullptr;
    if (!option)
        return;
    emit aboutToActivateProductOption(option);
    activateProductOption(option);
}

// Expanding needs the group's index, which is invalid when the group is hidden; listeners of
// expand must accept that.
void Model::announceMaterialGroup(MaterialGroup *group)
{
    emit materialGroupAdded(group);
    emit expand(indexOf(group));
}

} // namespace Configurator
