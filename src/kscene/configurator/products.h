// Products, the root product group, component groups and components. Which
// children a product or component shows depends on the layout's
// configuration mode; the full lists are kept whatever it shows.
#pragma once

#include <QtCore/QList>

#include <vector>

#include "kscene/configurator/productitem.h"
#include "rtapi/values/vyrids.h"

class vyrScene_manager;

namespace Configurator {

// The multi-materials the parts of a model set use, ascending, each once;
// also for a model set that is not active now.
std::vector<vyr::MaterialId> usedMultiMaterials(KModelSetNode *modelSet);

// Mode 0 shows everything, bit 1 component groups, bit 2 material groups.
bool showsComponentGroups(int configMode);
bool productShowsMaterialGroups(int configMode);
bool componentShowsMaterialGroups(int configMode);

class ProductGroup : public ProductItem {
public:
    ProductGroup(const QString &name, Model *model);
    ~ProductGroup() override;

    int type() const override { return ProductGroupType; }
    void accept(ProductItemVisitor &visitor) override;
    ProductGroup *toProductGroup() override { return this; }
    int childCount() const override { return m_products.size(); }
    ProductItem *child(int row) const override;
    ProductItem *takeChild(int row) override;
    void insertChild(int row, ProductItem *item) override;

    void appendProduct(Product *product) { m_products.append(product); }
    const QList<Product *> &products() const { return m_products; }
    void rename(const QString &name) { setNameField(name); }

private:
    QList<Product *> m_products;
};

// Shared by products and components: the material groups made for the
// multi-materials of the item's model set.
class MaterialGroupOwner : public ProductItem {
public:
    using ProductItem::ProductItem;
    ~MaterialGroupOwner() override;

    QList<MaterialGroup *> materialGroups() const override;
    QList<MaterialGroup *> allMaterialGroups() const override { return m_materialGroups; }
    void refreshMaterialGroups() override;
    void addMaterialGroup(vyr::MaterialId id) override;
    void addMaterialGroup(MaterialSetPtr set) override;
    // The first group, shown or not, for the multi-material.
    MaterialGroup *materialGroupFor(vyr::MaterialId id) const;
    // Takes a group out of the full list without any announcement; the
    // model uses it for groups the mode hides.
    bool takeMaterialGroup(MaterialGroup *group);

    virtual bool showsMaterialGroups() const = 0;
    bool checked() const { return m_checked; }
    void setChecked(bool on) { m_checked = on; }
    vyr::ObjectId modelSetId() const { return m_modelSetId; }

protected:
    QList<MaterialGroup *> *materialGroupList() override { return &m_materialGroups; }
    // The row the next material group takes among the shown children.
    virtual int nextMaterialGroupRow() const = 0;
    void appendMaterialGroup(MaterialGroup *group);

    QList<MaterialGroup *> m_materialGroups;
    vyr::ObjectId m_modelSetId;
    bool m_checked = false;
};

class Product : public MaterialGroupOwner {
public:
    // The model set must not be null.
    Product(const QString &name, KModelSetNode *modelSet, ProductItem *parent, Model *model);
    ~Product() override;

    int type() const override { return ProductType; }
    void accept(ProductItemVisitor &visitor) override;
    Product *toProduct() override { return this; }
    KModelSetNode *modelSet() const override;
    int childCount() const override;
    ProductItem *child(int row) const override;
    ProductItem *takeChild(int row) override;
    void insertChild(int row, ProductItem *item) override;
    bool showsMaterialGroups() const override;
    bool showsComponentGroups() const;

    QList<ProductOptionsGroup *> componentGroups() const;
    const QList<ProductOptionsGroup *> &allComponentGroups() const { return m_componentGroups; }
    int componentGroupCount() const;
    void appendComponentGroup(ProductOptionsGroup *group) { m_componentGroups.append(group); }
    bool moveChild(ProductItem *item, bool down);
    AddProductOptionsGroup *addComponentGroupItem() const { return m_addItem; }

protected:
    int nextMaterialGroupRow() const override { return m_materialGroups.size(); }

private:
    vyrScene_manager *m_sceneManager = nullptr;
    QList<ProductOptionsGroup *> m_componentGroups;
    AddProductOptionsGroup *m_addItem = nullptr;
};

class ProductOptionsGroup : public ProductItem {
public:
    ProductOptionsGroup(const QString &name, ProductItem *parent, Model *model);
    ~ProductOptionsGroup() override;

    int type() const override { return ProductOptionsGroupType; }
    void accept(ProductItemVisitor &visitor) override;
    ProductOptionsGroup *toProductOptionsGroup() override { return this; }
    int childCount() const override { return m_options.size(); }
    ProductItem *child(int row) const override;
    ProductItem *takeChild(int row) override;
    void insertChild(int row, ProductItem *item) override;

    void appendOption(ProductOption *option) { m_options.append(option); }
    const QList<ProductOption *> &options() const { return m_options; }
    bool hasOptionWithoutModelSet() const;

private:
    QList<ProductOption *> m_options;
};

class ProductOption : public MaterialGroupOwner {
public:
    // The model set may be null.
    ProductOption(const QString &name, KModelSetNode *modelSet, ProductItem *parent, Model *model);

    int type() const override { return ProductOptionType; }
    void accept(ProductItemVisitor &visitor) override;
    ProductOption *toProductOption() override { return this; }
    KModelSetNode *modelSet() const override;
    int childCount() const override;
    ProductItem *child(int row) const override;
    ProductItem *takeChild(int row) override;
    void insertChild(int row, ProductItem *item) override;
    bool showsMaterialGroups() const override;

protected:
    int nextMaterialGroupRow() const override { return childCount(); }
};

} // namespace Configurator
