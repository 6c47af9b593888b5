// Keeps the enabled studio switch events disabled while it lives, so that
// studios can be switched by hand meanwhile (thumbnail renders do).
#pragma once

#include <cstdint>
#include <vector>

class KAnimationNode;

namespace studios {

class StudioManager;

// Bits of a switch event's engine item while it is suspended.
constexpr uint32_t kSwitchEventDisabled = 0x1;
constexpr uint32_t kSwitchEventSuspended = 0x8;

class SwitchEventSuspender {
public:
    explicit SwitchEventSuspender(StudioManager *manager);
    ~SwitchEventSuspender();
    SwitchEventSuspender(const SwitchEventSuspender &) = delete;
    SwitchEventSuspender &operator=(const SwitchEventSuspender &) = delete;

private:
    void setBits(bool on);

    StudioManager *m_manager;
    std::vector<KAnimationNode *> m_nodes;
};

} // namespace studios
