// Material sets group multi-materials under one name; a material way is a
// named choice of one sub-material for each multi-material of its set.
// References to other objects are tracking ones and read null once the
// object is gone.
#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QPixmap>

#include "kscene/configurator/multimaterial.h"

namespace Configurator {

class MaterialSet;
class MaterialWay;
using MaterialSetPtr = QPointer<MaterialSet>;
using MaterialWayPtr = QPointer<MaterialWay>;
using MultiMaterialPtr = QPointer<MultiMaterial>;

// Keyed by the multi-material object; the order carries no meaning.
using SubMaterialMap = QList<QPair<MultiMaterialPtr, vyr::MaterialId>>;

// A QObject so that MaterialWayPtr can track it. It has no signals of its own; MaterialSet
// announces new and renamed ways.
class MaterialWay : public QObject {
public:
    MaterialWay(const QString &name, const QList<MultiMaterialPtr> &multiMaterials);

    QString name() const { return m_name; }
    // Neither checks for duplicates nor signals; MaterialSet::renameMaterialWay does both.
    void setName(const QString &name) { m_name = name; }
    QPixmap icon() const { return m_icon; }
    void setIcon(const QPixmap &icon) { m_icon = icon; }
    SubMaterialMap subMaterials() const { return m_map; }
    QList<MultiMaterialPtr> multiMaterials() const;
    void addMultiMaterial(const MultiMaterialPtr &graph);
    void removeMultiMaterial(vyr::MaterialId id);
    void setSubMaterial(const MultiMaterialPtr &graph, vyr::MaterialId sub);
    vyr::MaterialId subMaterial(const MultiMaterialPtr &graph) const;
    void apply() const;
    bool isActive() const;

private:
    QString m_name;
    // Holds at most one entry per living multi-material, since addMultiMaterial ignores one it
    // already has.
    SubMaterialMap m_map;
    QPixmap m_icon;
};

// Keeps the ways complete: a new way starts with the set's multi-materials, and a multi-material
// added later is handed to the existing ways.
class MaterialSet : public QObject {
    Q_OBJECT
public:
    explicit MaterialSet(const QString &name);
    ~MaterialSet() override;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    void addMultiMaterial(const MultiMaterialPtr &graph);
    void removeMultiMaterial(vyr::MaterialId id);
    bool containsMultiMaterial(vyr::MaterialId id) const;
    QSet<int32_t> multiMaterialIds() const;
    QList<MultiMaterialPtr> multiMaterials() const { return m_graphs; }
    MaterialWayPtr addMaterialWay(const QString &name);
    bool removeMaterialWay(const MaterialWayPtr &way);
    bool renameMaterialWay(const MaterialWayPtr &way, const QString &name);
    MaterialWayPtr materialWay(const QString &name) const;
    QStringList materialWayNames() const;
    QString nextMaterialWayName() const;
    // A reference to the live list: adding or removing a way while looping over it changes the
    // list under the loop.
    const QList<MaterialWayPtr> &materialWays() const { return m_ways; }

signals:
    void addedMaterialWay(Configurator::MaterialWayPtr mw);
    void renamedMaterialWay(Configurator::MaterialWayPtr mw);
    void addedMultiMaterial(vyr::MaterialId materialId);
    void removedMultiMaterial(vyr::MaterialId materialId);
    // Sent when a multi-material gains, activates or reorders sub-materials, and when a deletion
    // made a way fall back to another choice.
    void updatedMaterialSet();

private:
    void onSubMaterialDeleted(const MultiMaterialPtr &graph, vyr::MaterialId id);

    QString m_name;
    // Not owned: the multi-materials belong to MultiMaterials, and entries turn null when it drops
    // them.
    QList<MultiMaterialPtr> m_graphs;
    // Owned despite the pointer type: the ways have no parent, so the set deletes them itself.
    QList<MaterialWayPtr> m_ways;
};

class MaterialSets : public QObject {
    Q_OBJECT
public:
    MaterialSets() = default;
    ~MaterialSets() override;

    MaterialSetPtr addMaterialSet(const QString &name);
    bool removeMaterialSet(const MaterialSetPtr &set);
    bool renameMaterialSet(const MaterialSetPtr &set, const QString &name);
    MaterialSetPtr materialSet(const QString &name) const;
    MaterialSetPtr materialSetForMultiMaterial(vyr::MaterialId id) const;
    QStringList materialSetNames() const;
    QSet<int32_t> multiMaterialIds() const;
    QString nextMaterialSetName() const;
    const QList<MaterialSetPtr> &sets() const { return m_sets; }
    void clear();

signals:
    void addedMaterialSet(Configurator::MaterialSetPtr ms);
    // Carries the name because removeMaterialSet sends it when the set is already deleted.
    void removedMaterialSet(QString name);
    void renamedMaterialSet(Configurator::MaterialSetPtr ms);
    // Passed on from the sets without naming the sender; materialSetForMultiMaterial finds the set
    // of an added id.
    void addedMultiMaterial(vyr::MaterialId materialId);
    void removedMultiMaterial(vyr::MaterialId materialId);

private:
    // The sets have no parent object, so the destructor relies on clear() to delete them.
    QList<MaterialSetPtr> m_sets;
};

} // namespace Configurator
