// The plug-in loader module: loads the render plug-ins into every new
// library scene, by name and in order.
#pragma once

#include <string>
#include <vector>

#include "kscene/engine/krtmodule.h"

class KModuleLoader : public KRTModule {
public:
    static constexpr int32_t kId = 0;

    // Loads nothing.
    KModuleLoader() = default;
    explicit KModuleLoader(std::vector<std::string> plugins) : m_plugins(std::move(plugins)) {}
    // The render plug-ins the viewer loads.
    static std::vector<std::string> renderPlugins();

    int32_t id() const override { return kId; }
    const char *name() const override { return "so_loader"; }
    // A plug-in that cannot be loaded is reported by the library and does
    // not stop the others.
    bool init() override;

    const std::vector<std::string> &plugins() const { return m_plugins; }

private:
    std::vector<std::string> m_plugins;
};
