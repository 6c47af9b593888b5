// Fills a menu with one sub-menu per top category of a walk, holding an
// add-node action per type; empty sub-menus are dropped.
#pragma once

#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtWidgets/QMenu>

#include "kscene/materialgraph/core/types/kshadertypemodel.h"

namespace vyrMaterialGraph {

class ITypeFilter;

class KTypeMenuBuilder : public KShaderTypeModel::IVisitor {
public:
    explicit KTypeMenuBuilder(QMenu *target, ITypeFilter *filter = nullptr);
    ~KTypeMenuBuilder() override;

    // Every action made connects its triggered() to that slot (a SLOT()
    // signature).
    void setReceiver(QObject *receiver, const char *slot);

    bool enterFolder(KNodeCategory category, const QString &title, const QModelIndex &index) override;
    void visitType(const KShaderType *type, const QModelIndex &index) override;
    void end() override;

private:
    struct Entry {
        QMenu *menu;
        int actions;
        int32_t category;
    };
    Entry *entryOf(int32_t category);

    QPointer<QMenu> m_target;
    ITypeFilter *m_filter;
    QPointer<QObject> m_receiver;
    QByteArray m_slot;
    std::vector<Entry> m_entries;
};

} // namespace vyrMaterialGraph
