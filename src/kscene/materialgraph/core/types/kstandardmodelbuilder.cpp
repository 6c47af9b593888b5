/*
 * Turns a walk over the type model into list items, which wait in a pending list until the walk
 * ends, because whether a header stays depends on the entry after it. A folder the filter refuses
 * gets no header, and the walk skips its contents.
 */
#include "kscene/materialgraph/core/types/kstandardmodelbuilder.h"

#include "kscene/materialgraph/core/types/itypefilter.h"

namespace vyrMaterialGraph {

KStandardModelBuilder::KStandardModelBuilder(QStandardItemModel *target, ITypeFilter *filter)
    : m_target(target), m_filter(filter)
{
}

KStandardModelBuilder::~KStandardModelBuilder() = default;

void KStandardModelBuilder::begin(KNodeCategory)
{
    m_firstFolder = true;
    m_pending.clear();
}

bool KStandardModelBuilder::enterFolder(KNodeCategory category, const QString &title, const QModelIndex &index)
{
    if (m_filter && !m_filter->acceptFolder(category, title, index))
        return false;
    if (m_sections && (!m_firstFolder || m_firstSectionHeader)) {
        auto header = std::make_unique<QStandardItem>(QStringLiteral("--- ") + title + QStringLiteral(" ---"));
        header->setEnabled(false);
        m_pending.push_back({std::move(header), true});
    }
    m_firstFolder = false;
    return true;
}

void KStandardModelBuilder::visitType(const KShaderType *type, const QModelIndex &index)
{
    if (m_filter && !m_filter->acceptType(type, index))
        return;
    auto item = std::make_unique<QStandardItem>(type->label());
    item->setData(type->name(), Qt::UserRole);
    m_pending.push_back({std::move(item), false});
}

void KStandardModelBuilder::end()
{
    for (size_t i = 0; i < m_pending.size(); ++i) {
        Pending &p = m_pending[i];
        // For header A, header B, type x, only B and x are kept; a header in last place has no
        // successor and goes too.
        const bool keep = !p.isHeader || (i + 1 < m_pending.size() && !m_pending[i + 1].isHeader);
        // The target takes ownership here; items not released are freed by the clear below.
        if (keep && m_target)
            m_target->appendRow(p.item.release());
    }
    m_pending.clear();
}

} // namespace vyrMaterialGraph
