// The scene controller of the real-time view, owned by the scene manager.
// The real controller comes with the view; the scene document only calls it.
#pragma once

#include <vector>

class KModelSetNode;

class ISceneController {
public:
    virtual ~ISceneController() = default;
    // Soft-deletes these model sets as one undoable step after the guards
    // and the user's answer; the answer is always false.
    virtual bool deleteModelSets(const std::vector<KModelSetNode *> &) { return false; }
    // Activates exactly these model sets as one undoable step; false when
    // the change is refused.
    virtual bool activateModelSets(const std::vector<KModelSetNode *> &modelSets) = 0;
};

// Told about the model sets that addModelSet makes.
class KModelSetObserver {
public:
    virtual ~KModelSetObserver() = default;
    virtual void modelSetsCreated(const std::vector<KModelSetNode *> &modelSets) = 0;
};
