// The shape the rest of the program expects of a freshly set-up scene: the
// marked camera applied again with a consistent lens, every top-level item
// of a model set inside one (a default one made when the file has none) and
// cameras filed inside groups moved to the top level. The engine host runs
// them after the facade's setup, on the loader thread.
#pragma once

#include <string>

class vyrRT_api;
struct vyrGroup;

class KSetupFixups {
public:
    static void fixCameraLensShift(vyrRT_api &api);
    // Model sets, then the cameras.
    static void finishSceneSetup(vyrRT_api &api);
    static void createDefaultModelSet(vyrRT_api &api, vyrGroup *root);
    // The name of the first model set the file marks active, as the active
    // scene set of the first batch: the document names it so after its
    // first tree build, and the render then has nothing to redo.
    static void postActiveModelSetName(vyrRT_api &api, const vyrGroup *root);
    // "Default", or "Default N" with the first N not taken by a model set of
    // the root.
    static std::string defaultModelSetName(const vyrGroup *root);
    static bool organisedInModelSets(const vyrGroup *root);
    static void hoistNestedCameras(vyrRT_api &api, vyrGroup *root);
};
