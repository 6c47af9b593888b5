// The texture-name mapping of the calling thread: while one is installed,
// the texture file names a parse reads and a scene write writes go through
// it. A name without an entry stays as it is.
#pragma once

#include <cstdint>
#include <map>
#include <string>

using vyrTexture_name_mapping = std::map<std::string, std::string>;

// Where an installed mapping applies: to the names the scene builder reads
// (a parse), to the names the scene writer writes, or both. A link writes
// into a builder: mapped once, when written.
enum : uint32_t { VYR_TEXTURE_NAMES_READ = 0x1, VYR_TEXTURE_NAMES_WRITE = 0x2 };

// Null removes it. The caller keeps the mapping alive while installed.
void vyr_set_texture_name_mapping(const vyrTexture_name_mapping *mapping,
                                  uint32_t uses = VYR_TEXTURE_NAMES_READ | VYR_TEXTURE_NAMES_WRITE);
const vyrTexture_name_mapping *vyr_texture_name_mapping();
uint32_t vyr_texture_name_mapping_uses();
// The name the mapping gives for that use, or `name` itself (also for null).
const char *vyr_texture_name_mapped(const char *name, uint32_t use);

// Installs a mapping for a scope and puts back the one before.
class vyrTexture_name_scope {
public:
    vyrTexture_name_scope(const vyrTexture_name_mapping *mapping, uint32_t uses)
        : m_previous(vyr_texture_name_mapping()), m_previousUses(vyr_texture_name_mapping_uses())
    {
        vyr_set_texture_name_mapping(mapping, uses);
    }
    ~vyrTexture_name_scope() { vyr_set_texture_name_mapping(m_previous, m_previousUses); }
    vyrTexture_name_scope(const vyrTexture_name_scope &) = delete;
    vyrTexture_name_scope &operator=(const vyrTexture_name_scope &) = delete;

private:
    const vyrTexture_name_mapping *m_previous;
    uint32_t m_previousUses;
};
