// A model set: one of the alternative variants of the product, a group whose
// engine flag word carries the model-set bit. Inactive sets count as deleted.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QVariant>

#include "kscene/scene/nodes/kgroupnode.h"

class KModelSetNode : public KGroupNode {
public:
    KModelSetNode(vyrScene_manager *sceneManager, vyrGroup_item *item, KGroupNode *parent);

    void accept(KNodeVisitor &visitor) override;
    int type() override { return KNT_MODEL_SET; }
    QString name() const override;
    void setName(const QString &name) override;
    bool isDeleted() const override;
    void setLocked(bool locked, bool recursive) override;
    bool isModelSet() const override { return true; }
    KModelSetNode *asModelSet() override { return this; }
    const char *materialName() const override { return ""; }

    bool isActive() const;
    void setActive(bool active);
    bool isAlwaysActive() const;
    void setAlwaysActive(bool on);
    QVariant userData() const { return m_userData; }
    void setUserData(const QVariant &data, bool notify);
    bool hasIcon() const;
    QByteArray icon() const;
    void setIcon(const QByteArray &bytes);

private:
    QVariant m_userData;
};
