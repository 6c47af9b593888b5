// The common base of the configurator's item tree (product group, products,
// component groups, components, material groups and options, and the
// "Add Component Group" row), the visitor that walks it, and the walk over
// every item whatever the configuration mode shows.
#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>

#include "rtapi/values/vyrids.h"

class KModelSetNode;

namespace Configurator {

class Model;
class MaterialSet;
using MaterialSetPtr = QPointer<MaterialSet>;

class ProductGroup;
class Product;
class ProductOptionsGroup;
class ProductOption;
class MaterialGroup;
class MaterialOption;
class AddProductOptionsGroup;

enum ProductItemType {
    ProductGroupType = 0,
    ProductType = 1,
    ProductOptionsGroupType = 2,
    ProductOptionType = 3,
    MaterialGroupType = 4,
    MaterialOptionType = 5,
    AddProductOptionsGroupType = 6,
};

// Each visit answers whether the walk enters the item's children.
class ProductItemVisitor {
public:
    virtual bool visit(AddProductOptionsGroup *) { return true; }
    virtual bool visit(MaterialOption *) { return true; }
    virtual bool visit(MaterialGroup *) { return true; }
    virtual bool visit(ProductOption *) { return true; }
    virtual bool visit(ProductOptionsGroup *) { return true; }
    virtual bool visit(Product *) { return true; }
    virtual bool visit(ProductGroup *) { return true; }

protected:
    ~ProductItemVisitor() = default;
};

class ProductItem {
public:
    ProductItem(const QString &name, ProductItem *parent, Model *model);
    virtual ~ProductItem();
    ProductItem(const ProductItem &) = delete;
    ProductItem &operator=(const ProductItem &) = delete;

    virtual int type() const = 0;
    // Walks what the current configuration mode shows, parents first.
    virtual void accept(ProductItemVisitor &visitor) = 0;
    virtual ProductGroup *toProductGroup() { return nullptr; }
    virtual Product *toProduct() { return nullptr; }
    virtual ProductOptionsGroup *toProductOptionsGroup() { return nullptr; }
    virtual ProductOption *toProductOption() { return nullptr; }
    virtual MaterialGroup *toMaterialGroup() { return nullptr; }
    virtual MaterialOption *toMaterialOption() { return nullptr; }
    virtual AddProductOptionsGroup *toAddProductOptionsGroup() { return nullptr; }
    virtual QString name() const { return m_name; }
    // False when the model does not show the item (the name is kept).
    virtual bool setName(const QString &name);
    // The shown material groups.
    virtual QList<MaterialGroup *> materialGroups() const { return {}; }
    // Every material group, shown or hidden by the configuration mode.
    virtual QList<MaterialGroup *> allMaterialGroups() const { return {}; }
    virtual void refreshMaterialGroups() {}
    virtual KModelSetNode *modelSet() const { return nullptr; }
    virtual void addMaterialGroup(vyr::MaterialId) {}
    virtual void addMaterialGroup(MaterialSetPtr) {}
    virtual int childCount() const { return 0; }
    virtual ProductItem *child(int) const { return nullptr; }
    virtual ProductItem *takeChild(int) { return nullptr; }
    virtual void insertChild(int, ProductItem *) {}

    ProductItem *parent() const { return m_parent; }
    Model *model() const { return m_model; }
    // 0 without a parent or when the parent does not show the item.
    int row() const;
    // Whether the parent lists the item among its shown children.
    bool isShown() const;

    void addMaterialGroupIfUsed(vyr::MaterialId id);
    void removeMaterialGroupFor(vyr::MaterialId id);
    void orderMaterialGroups(const QStringList &names);

protected:
    // The item's own list of material groups, for orderMaterialGroups.
    virtual QList<MaterialGroup *> *materialGroupList() { return nullptr; }
    void setNameField(const QString &name) { m_name = name; }

private:
    QString m_name;
    ProductItem *m_parent;
    Model *m_model;
};

class AddProductOptionsGroup : public ProductItem {
public:
    AddProductOptionsGroup(ProductItem *parent, Model *model);
    int type() const override { return AddProductOptionsGroupType; }
    void accept(ProductItemVisitor &visitor) override { visitor.visit(this); }
    AddProductOptionsGroup *toAddProductOptionsGroup() override { return this; }
};

// Calls f on the item and then on every item below it, through the full
// lists whatever the configuration mode shows; the placeholder rows are
// left out. Saving and the icon tables use it so that nothing the mode
// hides is lost.
void walkAll(ProductItem *item, const std::function<void(ProductItem *)> &f);

} // namespace Configurator
