#include "vyrrender/scenefile/vyrtexturenames.h"

namespace {

// Per thread: a save on the render thread and a parse elsewhere never see
// each other's mapping.
thread_local const vyrTexture_name_mapping *t_mapping = nullptr;
thread_local uint32_t t_uses = 0;

} // namespace

void vyr_set_texture_name_mapping(const vyrTexture_name_mapping *mapping, uint32_t uses)
{
    t_mapping = mapping;
    t_uses = mapping ? uses : 0;
}

const vyrTexture_name_mapping *vyr_texture_name_mapping()
{
    return t_mapping;
}

uint32_t vyr_texture_name_mapping_uses()
{
    return t_uses;
}

const char *vyr_texture_name_mapped(const char *name, uint32_t use)
{
    if (!name || !t_mapping || !(t_uses & use))
        return name;
    const auto it = t_mapping->find(name);
    return it == t_mapping->end() ? name : it->second.c_str();
}
