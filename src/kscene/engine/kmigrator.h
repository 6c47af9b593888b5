// The migration module: every parse of a scene file older than format "010"
// is followed by a migration of its multi-materials' sub-material names.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "kscene/engine/krtmodule.h"
#include "vyrrender/scenefile/vyrparser.h"

class KMigrator;
struct vyrMaterial;
struct vyrShader;

// Wraps the scene's parser; the wrapped one stays its owner's.
class ParserDecorator : public vyrParser {
public:
    ParserDecorator(vyrParser *wrapped, KMigrator *migrator) : m_wrapped(wrapped), m_migrator(migrator) {}

    bool parse(vyrScene *scene, const char *path, std::string &error) override;
    vyrParser *wrapped() const { return m_wrapped; }

private:
    vyrParser *m_wrapped;
    // The module that installed it; the parse itself needs none of it.
    [[maybe_unused]] KMigrator *m_migrator;
};

class KMigrator : public KRTModule {
public:
    static constexpr int32_t kId = -2;
    // Version codes from this one on (format "010") are current.
    static constexpr int32_t kCurrentVersionCode = 8;

    ~KMigrator() override;
    int32_t id() const override { return kId; }
    const char *name() const override { return "migration"; }
    bool init() override;
    void shutdown() override;

    // Installs the wrapper on `scene` (init does so on the engine's scene).
    bool wrapParser(vyrScene *scene);
    // Puts the wrapped parser back, then deletes the wrapper.
    void unwrapParser();

private:
    std::unique_ptr<ParserDecorator> m_wrapper;
    vyrScene *m_scene = nullptr;
};

void vyr_materials_migrate(vyrScene *scene);
void vyr_multi_material_migrate(vyrScene *scene, vyrMaterial *material);
void vyr_material_migrate(vyrMaterial *material);
// The shader under bump maps and composites that carries the material's
// metadata; null when there is none.
vyrShader *vyr_material_unwrap(vyrShader *shader);
std::map<std::string, std::string> vyr_material_metadata_read(const char *attributes);
