/*
 * Builds a sub-menu for each top category met during a walk and hands the filled ones to the
 * target menu at the end. Until then the entries own their menus, so that empty ones can still be
 * deleted. The receiver has to be set before the walk, since actions are connected as they are
 * made.
 */
#include "kscene/materialgraph/core/types/ktypemenubuilder.h"

#include "kscene/materialgraph/core/types/itypefilter.h"

namespace vyrMaterialGraph {

KTypeMenuBuilder::KTypeMenuBuilder(QMenu *target, ITypeFilter *filter) : m_target(target), m_filter(filter) {}

KTypeMenuBuilder::~KTypeMenuBuilder()
{
    // Sub-menus of a walk that never ended.
    for (Entry &e : m_entries)
        delete e.menu;
}

void KTypeMenuBuilder::setReceiver(QObject *receiver, const char *slot)
{
    m_receiver = receiver;
    m_slot = slot ? QByteArray(slot) : QByteArray();
}

KTypeMenuBuilder::Entry *KTypeMenuBuilder::entryOf(int32_t category)
{
    for (Entry &e : m_entries)
        if (e.category == category)
            return &e;
    return nullptr;
}

bool KTypeMenuBuilder::enterFolder(KNodeCategory category, const QString &title, const QModelIndex &index)
{
    if (m_filter && !m_filter->acceptFolder(category, title, index))
        return false;
    if (Entry *e = entryOf(category.category)) {
        // Subfolders share the menu of their top category and only add a titled section to it.
        if (category.subcategory != 0)
            e->menu->addSection(QStringLiteral("--- ") + title + QStringLiteral(" ---"));
    } else {
        m_entries.push_back({new QMenu(title), 0, category.category});
    }
    return true;
}

void KTypeMenuBuilder::visitType(const KShaderType *type, const QModelIndex &index)
{
    if (m_filter && !m_filter->acceptType(type, index))
        return;
    Entry *e = entryOf(type->category().category);
    // Without an entry, no folder of the type's top category was accepted, so the type is left
    // out.
    if (!e)
        return;
    QAction *action = e->menu->addAction(type->icon(), type->label());
    ++e->actions;
    action->setData(type->name());
    if (m_receiver && !m_slot.isEmpty())
        QObject::connect(action, SIGNAL(triggered()), m_receiver, m_slot.constData());
}

void KTypeMenuBuilder::end()
{
    for (Entry &e : m_entries) {
        if (e.actions > 0 && m_target) {
            // Reparenting makes the target the owner, which addMenu alone does not; passing the
            // flags along keeps the sub-menu a popup window.
            e.menu->setParent(m_target, e.menu->windowFlags());
            m_target->addMenu(e.menu);
        } else {
            delete e.menu;
        }
        e.menu = nullptr;
    }
    m_entries.clear();
}

} // namespace vyrMaterialGraph
