/*
 * Flattens the tree of shader types into a one-column list by walking the source model with a
 * visitor that keeps the matching types. A change of category or text reruns the whole walk inside
 * a model reset, and the mapping methods then answer from the stored rows alone. The rows are
 * persistent indexes into the source, so they follow rows that move there, while newly registered
 * types join at the next rebuild.
 */
#include "kscene/materialgraph/core/types/kshadertypeproxymodel.h"

#include "kscene/materialgraph/core/types/kshadertypemodel.h"

namespace vyrMaterialGraph {

namespace {

class Collector : public KShaderTypeModel::IVisitor {
public:
    Collector(KNodeCategory category, const QString &text, QVector<QPersistentModelIndex> &rows)
        : m_category(category), m_text(text), m_rows(rows)
    {
    }
    void visitType(const KShaderType *type, const QModelIndex &index) override
    {
        bool keep;
        if (!m_text.isEmpty()) {
            keep = type->label().contains(m_text, Qt::CaseInsensitive);
        } else {
            const KNodeCategory c = type->category();
            // With a filter of category 2 and subcategory 0, a type in 2/5 stays and one in 3/5
            // goes.
            keep = (m_category.category == 0 || c.category == m_category.category)
                   && (m_category.subcategory == 0 || c.subcategory == m_category.subcategory);
        }
        if (keep)
            m_rows.push_back(index);
    }

private:
    KNodeCategory m_category;
    QString m_text;
    QVector<QPersistentModelIndex> &m_rows;
};

} // namespace

KShaderTypeProxyModel::KShaderTypeProxyModel(KShaderTypeModel *source, QObject *parent)
    : QAbstractProxyModel(parent), m_types(source)
{
    setSourceModel(source);
    rebuild();
}

void KShaderTypeProxyModel::setCategory(KNodeCategory category)
{
    m_category = category;
    rebuild();
}

void KShaderTypeProxyModel::setFilterText(const QString &text)
{
    m_text = text;
    rebuild();
}

void KShaderTypeProxyModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    if (m_types) {
        Collector collector(m_category, m_text, m_rows);
        // Starts from the default category, not from m_category: the collector does the filtering,
        // and a text search must not be confined to the chosen category.
        m_types->accept(&collector, KNodeCategory());
    }
    endResetModel();
}

QModelIndex KShaderTypeProxyModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.row() < 0 || proxyIndex.row() >= m_rows.size())
        return QModelIndex();
    return m_rows.at(proxyIndex.row());
}

QModelIndex KShaderTypeProxyModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    // Linear search; a folder or a filtered-out type has no row here and maps to an invalid index.
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows.at(r) == sourceIndex)
            return createIndex(r, 0);
    return QModelIndex();
}

QModelIndex KShaderTypeProxyModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || column != 0 || row < 0 || row >= m_rows.size())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex KShaderTypeProxyModel::parent(const QModelIndex &) const { return QModelIndex(); }

int KShaderTypeProxyModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int KShaderTypeProxyModel::columnCount(const QModelIndex &) const { return 1; }

} // namespace vyrMaterialGraph
