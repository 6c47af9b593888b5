// How the user interface, the real-time view and the style output driver
// reach the engine's image styles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtapi/api/vyrrt_feedback.h"

struct vyrScene;

namespace vyr {

class ImageStyleData;
struct StyleGraphContext;

// Feedback event 10007: switch the current style; the image-style module
// fills in whether the switch was made.
class ImageStyleSwitchEvent : public vyrRT_feedback_event {
public:
    static constexpr int32_t kType = 10007;
    explicit ImageStyleSwitchEvent(int32_t styleId) : vyrRT_feedback_event(kType), styleId(styleId) {}
    int32_t styleId;
    bool success = false;
};

class ImageStyleApi {
public:
    virtual ~ImageStyleApi() = default;
    ImageStyleApi(const ImageStyleApi &) = delete;
    ImageStyleApi &operator=(const ImageStyleApi &) = delete;

    virtual vyrScene *scene() const = 0;
    // Styles that are not deleted, in creation order.
    virtual void styleIds(std::vector<int32_t> &ids) const = 0;
    // Posts event 10007; the switch happens when the engine delivers it.
    virtual void setCurrentStyle(int32_t id) = 0;
    // -1 when none.
    virtual int32_t currentStyle() const = 0;
    // The style takes the record; false for an unknown id.
    virtual bool setStyle(int32_t id, const ImageStyleData &record) = 0;
    // False for an unknown id or no record.
    virtual bool style(int32_t id, ImageStyleData *record) const = 0;
    // A new style with its class defaults (2 basic, else filmic); -1 on failure.
    virtual int32_t createStyle(int32_t type) = 0;
    // The context's style into its graph; false without an output.
    virtual bool buildGraph(StyleGraphContext &context) = 0;
    // The engine reads the file again on its next use.
    virtual void invalidateImage(const std::string &fileName) = 0;

    // The style API published for the scene, sharing the module's
    // ownership; empty when none is published.
    static std::shared_ptr<ImageStyleApi> fromScene(vyrScene *scene);

protected:
    ImageStyleApi() = default;
};

} // namespace vyr
