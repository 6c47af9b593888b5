// The engine module of the product configurator (id 3000, "configurator"):
// keeps the configurator document parsed from its chunk until the viewer
// has the model rebuilt from it, writes the model back when the scene is
// saved, empties its chunk when the last product goes, and reports the
// active configuration for the metadata of saved images.
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <future>
#include <memory>

#include "kscene/configurator/configuratordocument.h"
#include "kscene/engine/krtmodule.h"
#include "kscene/realtime/kscenecontroller.h"

namespace bop {
class Object;
}

namespace Configurator {

class Model;

// One group of the "ActiveConfiguration" metadata.
struct MetaDataGroup {
    QString key;
    QString value;
    QList<MetaDataGroup> children;
};

class Module : public KRTModule, public IConfiguratorModule {
public:
    static constexpr int32_t kId = 3000;

    explicit Module(std::shared_ptr<Model> model);
    ~Module() override;

    int32_t id() const override { return kId; }
    const char *name() const override { return "configurator"; }
    bool init() override { return true; }
    bool parseChunk(KBinaryChunkRef chunk) override;
    bool setup() override;
    bool save() override;
    void shutdown() override;
    void writeMetadata(metadata::KMetaDataWriter &writer) override;

    void loadFromScene();
    void load() override;
    bool hasConfiguration() const;
    void clearChunk();
    bool hasDocument() const { return m_document != nullptr; }
    uint32_t chunkId() const { return m_chunkId; }
    // The active configuration as the metadata shows it; none for an empty
    // configuration.
    QList<MetaDataGroup> activeConfiguration() const;

private:
    std::shared_ptr<Model> m_model;
    std::unique_ptr<bop::Object> m_document;
    // The document's icons, decoding beside the rest of the open from the
    // parse on; taken by the read.
    std::future<DecodedIcons> m_icons;
    uint32_t m_chunkId = 0xFFFFFFFFu;
    // The chunk that did not read, once said.
    uint32_t m_unreadChunk = 0xFFFFFFFFu;
    bool m_loading = false;
};

} // namespace Configurator
