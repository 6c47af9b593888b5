// What the material manager reads of the project's materials: the list the
// scene uses, their names and thumbnails. The project material model of the
// scene document provides it.
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QPixmap>

#include "rtapi/values/vyrids.h"

namespace vyrMaterialGraph {

class IProjectMaterialModel {
public:
    virtual ~IProjectMaterialModel() = default;

    // The material's sphere, or that of its sub-material (sub -1: the
    // material's own); a placeholder until one is rendered.
    virtual QPixmap thumbnail(vyr::MaterialId id, vyr::MaterialId sub) = 0;
    // An engine object that carries the material, -1 when none does.
    virtual vyr::ObjectId findObjectWithMaterial(vyr::MaterialId id) const = 0;
    // Null for a material the project does not list.
    virtual QString materialName(vyr::MaterialId id) const = 0;
    virtual bool renameMaterial(vyr::MaterialId id, const QString &name) = 0;
    // Reads the name again after the material was renamed elsewhere.
    virtual void updateMaterialName(vyr::MaterialId id) = 0;
    virtual bool containsMaterialName(const QString &name) const = 0;
    // The listed materials whose names equal the name up to a trailing number.
    virtual QList<vyr::MaterialId> materialsWithBaseName(const QString &name) const = 0;
    virtual QList<vyr::MaterialId> materialIds() const = 0;
};

} // namespace vyrMaterialGraph
