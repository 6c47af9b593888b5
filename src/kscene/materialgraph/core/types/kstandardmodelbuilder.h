// Fills a list model (a combo box's) with the types of a walk, each folder
// as a disabled "--- Title ---" header; headers without a type after them
// are dropped.
#pragma once

#include <memory>
#include <vector>

#include <QtGui/QStandardItemModel>

#include "kscene/materialgraph/core/types/kshadertypemodel.h"

namespace vyrMaterialGraph {

class ITypeFilter;

class KStandardModelBuilder : public KShaderTypeModel::IVisitor {
public:
    explicit KStandardModelBuilder(QStandardItemModel *target, ITypeFilter *filter = nullptr);
    ~KStandardModelBuilder() override;

    // The walk's first folder gets a header too.
    void setFirstSectionHeader(bool on) { m_firstSectionHeader = on; }

    void begin(KNodeCategory start) override;
    bool enterFolder(KNodeCategory category, const QString &title, const QModelIndex &index) override;
    void visitType(const KShaderType *type, const QModelIndex &index) override;
    void end() override;

private:
    struct Pending {
        std::unique_ptr<QStandardItem> item;
        bool isHeader;
    };
    QStandardItemModel *m_target;
    ITypeFilter *m_filter;
    bool m_sections = true;
    bool m_firstSectionHeader = false;
    bool m_firstFolder = true;
    std::vector<Pending> m_pending;
};

} // namespace vyrMaterialGraph
