/*
 * Gives the items of the configurator tree their shared behaviour: telling the model about renames
 * and destruction, finding their place under the parent, and keeping material groups in step with
 * the model set. row and isShown go through the parent's childCount and child, so their answers
 * change with the configuration mode. walkAll reads the full lists instead and does not depend on
 * the mode.
 */
#include "kscene/configurator/productitem.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>

#include "kscene/configurator/configuratormodel.h"
#include "kscene/configurator/materialgroup.h"
#include "kscene/configurator/products.h"
#include "kscene/scene/nodes/kgroupnode.h"
#include "kscene/scene/nodes/kmodelsetnode.h"

namespace Configurator {

ProductItem::ProductItem(const QString &name, ProductItem *parent, Model *model)
    : m_name(name), m_parent(parent), m_model(model)
{
}

ProductItem::~ProductItem()
{
    // The derived parts are already destroyed here, so the model may use the pointer as a key but
    // must not call the item's pure virtuals.
    if (m_model)
        m_model->forgetItem(this);
}

bool ProductItem::setName(const QString &name)
{
    m_name = name;
    const QModelIndex index = m_model ? m_model->indexOf(this) : QModelIndex();
    if (!index.isValid())
        return false;
    m_model->emitDataChanged(index, {Qt::DisplayRole});
    return true;
}

int ProductItem::row() const
{
    if (!m_parent)
        return 0;
    const int n = m_parent->childCount();
    for (int i = 0; i < n; ++i)
        if (m_parent->child(i) == this)
            return i;
    // 0 is also the row of a first child; isShown tells the two cases apart.
    return 0;
}

bool ProductItem::isShown() const
{
    if (!m_parent)
        return true;
    const int n = m_parent->childCount();
    for (int i = 0; i < n; ++i)
        if (m_parent->child(i) == this)
            return true;
    return false;
}

void ProductItem::addMaterialGroupIfUsed(vyr::MaterialId id)
{
    KModelSetNode *set = modelSet();
    if (!set)
        return;
    const std::vector<vyr::MaterialId> used = usedMultiMaterials(set);
    if (std::find(used.begin(), used.end(), id) != used.end())
        addMaterialGroup(id);
}

void ProductItem::removeMaterialGroupFor(vyr::MaterialId id)
{
    // The full list: a group the mode hides is found as well.
    for (MaterialGroup *group : allMaterialGroups())
        if (group->materialId() == id) {
            // allMaterialGroups returns a copy, so a change to the owner's list does not disturb
            // this loop.
            m_model->removeItem(group);
            return;
        }
}

void ProductItem::orderMaterialGroups(const QStringList &names)
{
    QList<MaterialGroup *> *groups = materialGroupList();
    if (!groups || names.isEmpty() || groups->isEmpty() || names.size() != groups->size())
        return;
    // Slots before p are settled, and a swap brings the wanted group to p. With groups A, B, C and
    // names C, A, B the list becomes C, B, A and then C, A, B. A name not found from p on leaves
    // its slot as it is.
    int p = 0;
    for (const QString &name : names) {
        for (int i = p; i < groups->size(); ++i)
            if ((*groups)[i]->name() == name) {
                if (i != p)
                    groups->swapItemsAt(i, p);
                break;
            }
        if (p == groups->size() - 1)
            return;
        ++p;
    }
}

AddProductOptionsGroup::AddProductOptionsGroup(ProductItem *parent, Model *model)
    : ProductItem(QCoreApplication::translate("QObject", "Add Component Group"), parent, model)
{
}

void walkAll(ProductItem *item, const std::function<void(ProductItem *)> &f)
{
    if (!item || item->type() == AddProductOptionsGroupType)
        return;
    f(item);
    if (ProductGroup *group = item->toProductGroup()) {
        // products, allComponentGroups and options return references to the live lists, so f must
        // not add or remove entries in a list being walked.
        for (Product *product : group->products())
            walkAll(product, f);
    } else if (Product *product = item->toProduct()) {
        for (MaterialGroup *m : product->allMaterialGroups())
            walkAll(m, f);
        for (ProductOptionsGroup *g : product->allComponentGroups())
            walkAll(g, f);
    } else if (ProductOptionsGroup *options = item->toProductOptionsGroup()) {
        for (ProductOption *option : options->options())
            walkAll(option, f);
    } else if (ProductOption *option = item->toProductOption()) {
        for (MaterialGroup *m : option->allMaterialGroups())
            walkAll(m, f);
    } else if (MaterialGroup *m = item->toMaterialGroup()) {
        for (MaterialOption *o : m->options())
            walkAll(o, f);
    }
}

} // namespace Configurator
