// The plug-in loader module: loads the render plug-ins into every new
// library scene, by name and in order.
#pragma once

#include <string>
#include <vector>

#include "kscene/engine/kfakeimage.h"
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
    // Files of these extensions get the placeholder image from the next
    // init on.
    void addFakeImageExtension(const std::string &extension) { m_fakeExtensions.push_back(extension); }
    const std::vector<std::string> &fakeImageExtensions() const { return m_fakeExtensions; }

private:
    std::vector<std::string> m_plugins;
    std::vector<std::string> m_fakeExtensions;
    KFakeImage m_fakeImage;
};
