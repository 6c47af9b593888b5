// The interface through which everything outside the engine module reaches
// the lighting environments of the open scene. Its one implementation is
// the environment engine module, so one shared pointer serves both as an
// engine module and as this interface.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kscene/engine/krtmodule.h"
#include "kscene/hdri/environmentid.h"
#include "kscene/hdri/hdrifwd.h"
#include "kscene/hdri/ipainter.h"

class vyrSky;
struct vyrCamera;
struct vyrImage;

namespace vyr {

class EnvironmentApi : public KRTModule {
public:
    // The engine scene's sun and sky.
    virtual vyrSky *sky() = 0;
    virtual vyrScene *scene() = 0;
    // Not deleted, in order.
    virtual std::vector<EnvironmentId> environmentIds() = 0;
    // The image loader's ground-effects-off flag.
    virtual bool loaderFlag(bool &out) = 0;
    virtual bool setLoaderFlag(const bool &value) = 0;
    // Filled from the camera's engine settings.
    virtual std::shared_ptr<hdri::Environment> createForCamera(vyrCamera *camera) = 0;
    // With the document defaults.
    virtual std::shared_ptr<hdri::Environment> createEnvironment() = 0;
    // Null when the file holds none.
    virtual std::shared_ptr<hdri::Environment> importFromSceneFile(const std::string &path) = 0;
    // -1 when none.
    virtual EnvironmentId currentEnvironmentId() = 0;
    // Deleted or not; null when unknown.
    virtual std::shared_ptr<hdri::Environment> environment(EnvironmentId id) = 0;
    // Carried out when the engine delivers the switch event.
    virtual bool setCurrentEnvironment(EnvironmentId id) = 0;
    // What the scene shows once every switch asked for has been carried
    // out: the last one asked for while one is on its way, else the current.
    virtual EnvironmentId requestedEnvironmentId() { return currentEnvironmentId(); }
    // A switch asked for has not been carried out yet.
    virtual bool switchPending() const { return false; }
    virtual EnvironmentId updateEngine() = 0;
    virtual bool saveEnvironment(EnvironmentId id, const std::string &path, const void *preview,
                                 size_t previewSize) = 0;
    // The preview arrives later as an engine event.
    virtual bool queuePaint(EnvironmentId id) = 0;
    // Painted or loaded at once.
    virtual hdri::EnvironmentImagePtr fullImage(EnvironmentId id) = 0;
    virtual vyrImage *loadImage(const std::string &fileName) = 0;
    virtual void freeImage(vyrImage *image) = 0;

};

} // namespace vyr
