/*
 * Holds the materials by name and the layers in order, and mirrors both in item models for
 * display. Row i of m_table belongs to m_layers[i], so the list is changed first and the row text
 * is then derived from it. Layers refer to materials by name alone, which is why renaming or
 * removing a material also rewrites the layers that use it. Changes that pass the checks are
 * announced by signals, with clear as the silent exception.
 */
#include "kscene/materialgraph/core/multilayer/specification/kmultilayermodel.h"

#include <cmath>

#include <QStandardItem>
#include <QStandardItemModel>

#include "kscene/materialgraph/core/multilayer/files/numbertext.h"

namespace vyrMaterialGraph {

namespace {

const QString kLayersName = QStringLiteral("layers");

// The double nearest to the single-precision value; NaN for what cannot be a
// thickness.
double storedThickness(double thickness)
{
    // NaN is the mark of refusal that addLayer and setLayer test for; it stands for negative,
    // infinite and NaN input alike. Other values take the rounding of single precision, so 0.1 is
    // kept as about 0.1000000015.
    const float f = vyr::narrowToFloat(thickness);
    return std::isfinite(f) && f >= 0.0f ? double(f) : std::nan("");
}

QStandardItem *fixedItem()
{
    auto *item = new QStandardItem();
    // Keeps views from editing a cell, which would change the text but not m_layers.
    item->setEditable(false);
    return item;
}

} // namespace

KMultiLayerModel::KMultiLayerModel(QObject *parent)
    : QObject(parent), m_table(new QStandardItemModel(this)), m_materialList(new QStandardItemModel(this))
{
    // Also sets the column headers of the new table.
    clear();
}

void KMultiLayerModel::clear()
{
    m_materials.clear();
    m_layers.clear();
    m_table->clear();
    // Clearing a QStandardItemModel drops its headers too, so they are set again each time.
    m_table->setHorizontalHeaderLabels({tr("Material"), tr("Thickness")});
    m_materialList->clear();
}

bool KMultiLayerModel::addMaterial(const QString &name, const Material &definition)
{
    if (name == kLayersName || !definition.isValid() || m_materials.contains(name))
        return false;
    m_materials.insert(name, definition);
    // Listeners can already look up the definition, but the list model gets its row only after
    // this signal.
    emit materialChanged(name);
    m_materialList->appendRow(new QStandardItem(name));
    m_materialList->sort(0, Qt::AscendingOrder);
    return true;
}

bool KMultiLayerModel::updateMaterial(const QString &name, const Material &definition)
{
    if (!m_materials.contains(name))
        return false;
    m_materials[name] = definition;
    emit materialChanged(name);
    return true;
}

bool KMultiLayerModel::renameMaterial(const QString &oldName, const QString &newName)
{
    if (!m_materials.contains(oldName))
        return false;
    // The written specification would lose a definition or fail to load.
    if (newName.isEmpty() || newName == kLayersName || (newName != oldName && m_materials.contains(newName)))
        return false;
    const Material definition = m_materials.take(oldName);
    m_materials.insert(newName, definition);
    // The changed layers are collected first and announced below, so that no listener sees a layer
    // that still carries the old name.
    QList<int> renamed;
    for (int i = 0; i < m_layers.size(); ++i)
        if (m_layers[i].material == oldName) {
            m_layers[i].material = newName;
            renamed.append(i);
        }
    // The old name is announced as well; looking it up now gives the empty definition.
    emit materialChanged(oldName);
    emit materialChanged(newName);
    const QList<QStandardItem *> items = m_materialList->findItems(oldName);
    if (!items.isEmpty())
        items.first()->setText(newName);
    for (int index : renamed) {
        updateRow(index);
        emit layerChanged(index);
    }
    return true;
}

bool KMultiLayerModel::removeMaterial(const QString &name)
{
    // The last material must stay while layers exist, since they would have no replacement to move
    // to.
    if ((!m_layers.isEmpty() && m_materials.size() <= 1) || !m_materials.contains(name))
        return false;
    m_materials.remove(name);
    if (!m_materials.isEmpty()) {
        // Taken after the removal, so it cannot be the removed name. Keys are sorted: removing
        // Base from Base, Coat and Gold moves its layers to Coat.
        const QString replacement = m_materials.firstKey();
        for (int i = 0; i < m_layers.size(); ++i)
            if (m_layers[i].material == name) {
                m_layers[i].material = replacement;
                updateRow(i);
                emit layerChanged(i);
            }
    }
    const QList<QStandardItem *> items = m_materialList->findItems(name);
    if (!items.isEmpty())
        m_materialList->removeRow(items.first()->row());
    emit materialChanged(name);
    return true;
}

KMultiLayerModel::Material KMultiLayerModel::material(const QString &name) const
{
    return m_materials.value(name);
}

bool KMultiLayerModel::hasMaterial(const QString &name) const
{
    return m_materials.contains(name);
}

int KMultiLayerModel::materialCount() const
{
    return m_materials.size();
}

QStringList KMultiLayerModel::materialNames() const
{
    return m_materials.keys();
}

int KMultiLayerModel::addLayer(const QString &material, double thickness)
{
    const double stored = storedThickness(thickness);
    if (material.isEmpty() || !m_materials.contains(material) || std::isnan(stored))
        return -1;
    // The layer must be in the list before its row is inserted, because the row's text is read
    // from m_layers. The first layer added becomes the substrate and stays last as others go on
    // top, so no other row needs new text.
    m_layers.prepend({material, stored});
    insertLayerRow(0);
    emit layerAdded();
    return 0;
}

bool KMultiLayerModel::setLayer(int index, const QString &material, double thickness)
{
    const double stored = storedThickness(thickness);
    if (index < 0 || index >= m_layers.size() || material.isEmpty() || !m_materials.contains(material) ||
        std::isnan(stored))
        return false;
    m_layers[index] = {material, stored};
    updateRow(index);
    emit layerChanged(index);
    return true;
}

bool KMultiLayerModel::removeLayer(int index)
{
    if (index < 0 || index >= m_layers.size())
        return false;
    // Must be known before the removal. When the substrate goes, the layer above takes its place
    // and its row changes from a thickness to N/A.
    const bool wasLast = index == m_layers.size() - 1;
    m_layers.removeAt(index);
    m_table->removeRow(index);
    emit layerRemoved(index);
    if (wasLast && !m_layers.isEmpty())
        updateRow(m_layers.size() - 1);
    return true;
}

KMultiLayerModel::Layer KMultiLayerModel::layer(int index) const
{
    if (index < 0 || index >= m_layers.size())
        return {QString(), -1.0};
    return m_layers[index];
}

int KMultiLayerModel::layerCount() const
{
    return m_layers.size();
}

void KMultiLayerModel::updateRow(int index)
{
    if (index < 0 || index >= m_layers.size())
        return;
    const Layer &layer = m_layers[index];
    QStandardItem *name = m_table->item(index, 0);
    QStandardItem *thickness = m_table->item(index, 1);
    // The negated comparison also stops a NaN thickness.
    if (layer.material.isEmpty() || !(layer.thickness >= 0.0) || !name || !thickness)
        return;
    name->setText(layer.material);
    // Only the text is replaced for the last layer; its thickness stays stored in m_layers.
    thickness->setText(index == m_layers.size() - 1 ? tr("N/A") : tr("%1 nm").arg(layer.thickness));
}

void KMultiLayerModel::insertLayerRow(int index)
{
    // The table takes ownership of both items. They are empty until updateRow fills them, so the
    // layer must already be at this index.
    m_table->insertRow(index, QList<QStandardItem *>{fixedItem(), fixedItem()});
    updateRow(index);
}

} // namespace vyrMaterialGraph
