// The type items of the type model as one flat list, in walk order,
// filtered by a category or by a text in the label.
#pragma once

#include <QtCore/QAbstractProxyModel>
#include <QtCore/QPersistentModelIndex>
#include <QtCore/QVector>

#include "kscene/materialgraph/core/types/knodecategory.h"

namespace vyrMaterialGraph {

class KShaderTypeModel;

class KShaderTypeProxyModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit KShaderTypeProxyModel(KShaderTypeModel *source, QObject *parent = nullptr);

    // A part of 0 matches any category or subcategory.
    void setCategory(KNodeCategory category);
    // A non-empty text wins over the category: labels containing it, in any
    // case.
    void setFilterText(const QString &text);

    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;

private:
    void rebuild();

    KShaderTypeModel *m_types;
    KNodeCategory m_category;
    QString m_text;
    QVector<QPersistentModelIndex> m_rows;
};

} // namespace vyrMaterialGraph
