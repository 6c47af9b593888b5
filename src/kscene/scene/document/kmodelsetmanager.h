// The model-set operations of the scene document: which sets are usable and
// active, activation and what reaches the engine, lookups and unique names,
// cycling through sets, the always-active flag and new sets made of copies.
// Embedded in the scene manager; GUI thread only.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

#include "rtapi/values/vyrids.h"

class vyrScene_manager;
class KNode;
class KModelSetNode;

class KModelSetManager {
public:
    explicit KModelSetManager(vyrScene_manager *sceneManager) : m_sceneManager(sceneManager) {}

    // All lists follow the child order of the root and leave deleted sets out.
    std::vector<KModelSetNode *> usableModelSets(bool includeAlwaysActive) const;
    std::vector<KModelSetNode *> activeModelSets() const;
    std::vector<KModelSetNode *> alwaysActiveModelSets() const;

    KModelSetNode *modelSetByName(const QString &name) const;
    QStringList modelSetNames() const;
    bool hasModelSetNamed(const QString &name) const;
    // "base N" with the first N from 1 that no set is named (ignoring case).
    QString uniqueModelSetName(const QString &base) const;

    // Exactly the requested sets plus the always-active ones end up active.
    void activateModelSets(std::vector<KModelSetNode *> requested);
    // Render setting 54; null clears it.
    void setActiveSceneSetName(const char *name);
    // The name of the set activated; empty when there is none to switch to.
    QString switchModelSet(bool forward);
    void setAlwaysActive(const std::vector<KModelSetNode *> &sets, bool on);

    // A new set holding copies of the nodes, first child of the root; null
    // (and the engine unchanged) when the root is not a group.
    KModelSetNode *addModelSet(const QString &name, bool keepMaterials, bool copyAnimations, bool keepAnimationLinks,
                               bool keepHiddenObjects, bool lockHiddenObjects, const std::vector<KNode *> &nodes,
                               bool activate, bool unhideAll, bool unlockAll);
    // The ids of the copies and of the groups made to hold them.
    std::vector<vyr::ObjectId> copyNodesToModelSet(const std::vector<KNode *> &nodes, KModelSetNode *target,
                                                   bool keepAnimationLinks);

protected:
    void deleteAllAnimations(KModelSetNode *set);
    void deleteAllHiddenObjects(KModelSetNode *set);
    void unhideAllChildren(KModelSetNode *set);
    void stripAllLocks(KModelSetNode *set);

private:
    vyrScene_manager *m_sceneManager;
};
