// The multi-layer specification while it is edited: named material
// definitions and the ordered layers (index 0 is the outermost, the last is
// the substrate), shown as two item models and announced change by change.
#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include "vyrrender/optics/spectralsample.h"

class QStandardItemModel;

namespace vyrMaterialGraph {

class KMultiLayerModel : public QObject {
    Q_OBJECT
public:
    // One of: a dielectric (n >= 1, abbe >= 0), a file, or samples.
    struct Material {
        double n = 0.0;
        double abbe = 0.0;
        QString filename;
        QVector<vyr::SpectralSample> samples;

        bool isDielectric() const { return n >= 1.0 && abbe >= 0.0; }
        bool isValid() const { return isDielectric() || !filename.isEmpty() || !samples.isEmpty(); }
    };

    // Thickness in nanometres.
    struct Layer {
        QString material;
        double thickness = -1.0;
    };

    explicit KMultiLayerModel(QObject *parent = nullptr);

    // Empties everything without a signal.
    void clear();

    // False for the name "layers", a name in use or an invalid definition.
    bool addMaterial(const QString &name, const Material &definition);
    bool updateMaterial(const QString &name, const Material &definition);
    // False for an unknown old name, and for a new name that is empty,
    // "layers" or another material's.
    bool renameMaterial(const QString &oldName, const QString &newName);
    // Its layers move to the first other material; false for an unknown
    // name, or for the last material while layers exist.
    bool removeMaterial(const QString &name);
    // The empty definition for an unknown name.
    Material material(const QString &name) const;
    bool hasMaterial(const QString &name) const;
    int materialCount() const;
    QStringList materialNames() const;

    // Thicknesses are kept as the nearest single-precision value. A new layer
    // goes on top (index 0); -1 for an unknown or empty material name or a
    // thickness that is negative or not a number.
    int addLayer(const QString &material, double thickness);
    bool setLayer(int index, const QString &material, double thickness);
    bool removeLayer(int index);
    // (empty, -1) outside the list.
    Layer layer(int index) const;
    int layerCount() const;

    // The table row of the layer: its material, and its thickness or "N/A"
    // for the substrate.
    void updateRow(int index);

    QStandardItemModel *model() const { return m_table; }
    QStandardItemModel *materialsModel() const { return m_materialList; }

signals:
    void materialChanged(const QString &name);
    void layerChanged(int index);
    void layerAdded();
    void layerRemoved(int index);

private:
    void insertLayerRow(int index);

    QMap<QString, Material> m_materials;
    QList<Layer> m_layers;
    QStandardItemModel *m_table;
    QStandardItemModel *m_materialList;
};

} // namespace vyrMaterialGraph
