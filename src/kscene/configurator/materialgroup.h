// A material group offers the materials of one part of a product or
// component: the sub-materials of one multi-material, or the ways of one
// material set. Its options know whether they are the active choice and
// make themselves active when checked.
#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtGui/QPixmap>
#include <QtWidgets/QActionGroup>

#include "kscene/configurator/materialsets.h"
#include "kscene/configurator/productitem.h"

namespace Configurator {

class MaterialOption;

class MaterialGroup : public QObject, public ProductItem {
    Q_OBJECT
public:
    MaterialGroup(MultiMaterial *graph, ProductItem *parent);
    MaterialGroup(const MaterialSetPtr &set, ProductItem *parent);
    ~MaterialGroup() override;

    int type() const override { return MaterialGroupType; }
    void accept(ProductItemVisitor &visitor) override;
    MaterialGroup *toMaterialGroup() override { return this; }
    QString name() const override;
    bool setName(const QString &name) override;
    int childCount() const override { return m_options.size(); }
    ProductItem *child(int row) const override;
    ProductItem *takeChild(int row) override;
    void insertChild(int row, ProductItem *item) override;

    const QList<MaterialOption *> &options() const { return m_options; }
    vyr::MaterialId materialId() const;
    MaterialSetPtr materialSet() const { return m_set; }
    MultiMaterial *graph() const { return m_graph; }
    // A new exclusive group, child of this group; its actions carry the
    // options by pointer only while the option still lives (QPointer).
    QPointer<QActionGroup> materialOptionActions();
    void applySubMaterialOrder();
    void pruneOptions();

private:
    void onMaterialActivated();
    void onMaterialAdded(vyr::MaterialId id);
    void onMaterialDeleted(vyr::MaterialId id);
    void onMaterialOrderingChanged();
    void onMaterialWayAdded(const MaterialWayPtr &way);
    void onMaterialWayRenamed(const MaterialWayPtr &way);
    void onMaterialSetUpdated();
    void followGraphOrdering(bool on);

    QList<MaterialOption *> m_options;
    QPointer<MultiMaterial> m_graph;
    MaterialSetPtr m_set;
    QMetaObject::Connection m_orderingConnection;
};

class MaterialOption : public QObject, public ProductItem {
    Q_OBJECT
public:
    MaterialOption(MultiMaterial *graph, vyr::MaterialId subMaterialId, MaterialGroup *group);
    MaterialOption(const MaterialWayPtr &way, MaterialGroup *group);

    int type() const override { return MaterialOptionType; }
    void accept(ProductItemVisitor &visitor) override { visitor.visit(this); }
    MaterialOption *toMaterialOption() override { return this; }
    QString name() const override;

    bool isChecked() const;
    void setChecked(bool on);
    QPixmap icon() const;
    void setIcon(const QPixmap &icon);
    MaterialWayPtr materialWay() const { return m_way; }
    vyr::MaterialId subMaterialId() const { return m_subMaterialId; }
    // (multi-material id, sub-material id), sorted by multi-material.
    QList<QPair<vyr::MaterialId, vyr::MaterialId>> materialPairs() const;

private:
    QPointer<MultiMaterial> m_graph;
    vyr::MaterialId m_subMaterialId;
    QPixmap m_icon;
    MaterialWayPtr m_way;
};

} // namespace Configurator
