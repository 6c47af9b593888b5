// What the camera and model-set edits ask of the studios. The studio
// manager implements it; where there is none, callers pass none and every
// question is answered "no studio".
#pragma once

#include <vector>

namespace studios {

class IStudioQueries {
public:
    virtual ~IStudioQueries() = default;
    // Ids of the live studios that include the model set (object id).
    virtual std::vector<int> studiosUsingModelSet(int modelSetId) const = 0;
    // Ids of the live studios that include the camera.
    virtual std::vector<int> studiosUsingCamera(int cameraId) const = 0;
    virtual bool hasModelSetsInSwitchEvents() const = 0;
};

} // namespace studios
