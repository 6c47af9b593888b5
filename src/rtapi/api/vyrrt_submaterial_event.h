// The feedback event that says a multi-material shows another of its
// sub-materials: posted by whoever switched it, read by the material graph
// and the studios.
#pragma once

#include <cstdint>

#include "rtapi/api/vyrrt_feedback.h"

namespace vyr {

class SubMaterialSwitchEvent : public vyrRT_feedback_event {
public:
    static constexpr int32_t kType = 10002;
    // An index of 0xFFFFFFFF (-1) means none is active.
    SubMaterialSwitchEvent(uint32_t materialId, uint32_t index)
        : vyrRT_feedback_event(kType), materialId(materialId), index(index)
    {
    }
    uint64_t reserved = 0;
    uint32_t materialId;
    uint32_t index;
};

} // namespace vyr
