// The configurator document of a scene's chunk: parsed as bop and read into
// a model over a scene manager without scene, so that every product is
// dropped and the sets, layout, colours and icons are read; read again with
// its icons decoded ahead, it writes the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include <QtGui/QGuiApplication>

#include "kscene/bop/boptreebuild.h"
#include "kscene/bop/bopvariant.h"
#include "kscene/configurator/configuratordocument.h"
#include "kscene/configurator/configuratormodel.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "vyrrender/core/vyrrender.h"

namespace {

void quiet(vyrMessageLevel, const char *, void *) {}

struct Host {
    Host()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        app = std::make_unique<QGuiApplication>(argc, argv);
        vyr_set_message_sink(&quiet, nullptr);
        manager = std::make_unique<vyrScene_manager>(nullptr);
        model = std::make_unique<Configurator::Model>(manager.get());
    }
    int argc = 1;
    char name[5] = "fuzz";
    char *argv[2] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<vyrScene_manager> manager;
    std::unique_ptr<Configurator::Model> model;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Kept for the whole run: Qt's screen objects stay reachable from it.
    static Host &host = *new Host;
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    std::unique_ptr<bop::Object> root = bop::parse(in);
    host.model->clear();
    if (root) {
        Configurator::readConfiguratorDocument(*root, *host.model);
        const std::string again = Configurator::writeConfiguratorDocument(*host.model);
        if (again.empty() || again.front() != '{')
            __builtin_trap();
        const Configurator::DecodedIcons icons = Configurator::decodeIcons(Configurator::iconTexts(*root));
        host.model->clear();
        Configurator::readConfiguratorDocument(*root, *host.model, Configurator::IdRemap(), &icons);
        if (Configurator::writeConfiguratorDocument(*host.model) != again)
            __builtin_trap();
    }
    return 0;
}
