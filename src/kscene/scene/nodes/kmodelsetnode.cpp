/*
 * Adds switching between active and inactive to a group, along with a separate set name, an icon
 * and user data. The active bit in the engine's flag word decides: without it the set reports
 * itself as hidden and deleted, so walks that pass over deleted nodes leave it out. Most changes
 * are announced through the scene manager's modelSetUpdated signal.
 */
#include "kscene/scene/nodes/kmodelsetnode.h"

#include "kscene/scene/document/vyrscenemanager.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenedoc.h"

KModelSetNode::KModelSetNode(vyrScene_manager *sceneManager, vyrGroup_item *item, KGroupNode *parent)
    : KGroupNode(sceneManager, item, parent)
{
    m_shownInTree = true;
    // A missing active bit is enough to count as inactive; KGF_INACTIVE is not consulted.
    if (!(groupFlags() & KGF_ACTIVE))
        m_hidden = true;
}

void KModelSetNode::accept(KNodeVisitor &visitor)
{
    if (visitor.visitModelSet(this))
        for (KNode *child : m_children)
            child->accept(visitor);
}

QString KModelSetNode::name() const
{
    // The name is read from the engine on each call, not from m_name, so setName has to write it
    // there.
    return QString::fromUtf8(vyr_group_model_set_name(engineGroup()));
}

void KModelSetNode::setName(const QString &name)
{
    const QByteArray text = name.toUtf8();
    vyr_group_model_set_name_set(engineGroup(), text.constData());
    vyr_group_set_name(engineGroup(), text.constData());
    m_name = name;
    if (m_sceneManager)
        emit m_sceneManager->modelSetUpdated(this);
}

bool KModelSetNode::isDeleted() const
{
    // m_deleted itself is not touched by switching, so a set that was really deleted stays deleted
    // when it is activated.
    return m_deleted || !(groupFlags() & KGF_ACTIVE);
}

void KModelSetNode::setLocked(bool locked, bool recursive)
{
    KGroupNode::setLocked(locked, recursive);
    if (m_sceneManager)
        emit m_sceneManager->modelSetUpdated(this);
}

bool KModelSetNode::isActive() const { return groupFlags() & KGF_ACTIVE; }

void KModelSetNode::setActive(bool active)
{
    if (active) {
        // The active and inactive bits are kept opposite. A word of 0x84000, inactive and hidden,
        // becomes 0 here and 0x800000 on the next line.
        clearGroupFlags(KGF_INACTIVE | KGF_HIDDEN);
        setGroupFlags(KGF_ACTIVE);
        // This does nothing if the parent is locked or deleted, as force is off.
        if (m_parent && m_parent->isHidden())
            m_parent->unhide(false, false);
    } else {
        setGroupFlags(KGF_INACTIVE | KGF_HIDDEN);
        clearGroupFlags(KGF_ACTIVE);
    }
    m_hidden = !active;
    if (m_sceneManager)
        emit m_sceneManager->modelSetUpdated(this);
}

bool KModelSetNode::isAlwaysActive() const { return groupFlags() & KGF_ALWAYS_ACTIVE; }

void KModelSetNode::setAlwaysActive(bool on)
{
    if (on)
        setGroupFlags(KGF_ALWAYS_ACTIVE);
    else
        clearGroupFlags(KGF_ALWAYS_ACTIVE);
    if (m_sceneManager)
        emit m_sceneManager->modelSetUpdated(this);
}

void KModelSetNode::setUserData(const QVariant &data, bool notify)
{
    m_userData = data;
    if (notify && m_sceneManager)
        emit m_sceneManager->modelSetUpdated(this);
}

bool KModelSetNode::hasIcon() const
{
    const vyrGroup *group = engineGroup();
    return group && !group->thumbnail.empty();
}

QByteArray KModelSetNode::icon() const
{
    // The library keeps the icon's bytes with their own size, so there is
    // no stored count that could claim more than is there.
    const vyrGroup *group = engineGroup();
    if (!group || group->thumbnail.empty())
        return QByteArray();
    // This constructor copies the bytes, so the result stays valid after the icon is replaced.
    return QByteArray(reinterpret_cast<const char *>(group->thumbnail.data()), int(group->thumbnail.size()));
}

void KModelSetNode::setIcon(const QByteArray &bytes)
{
    if (vyrGroup *group = engineGroup())
        group->thumbnail.assign(bytes.constBegin(), bytes.constEnd());
}
