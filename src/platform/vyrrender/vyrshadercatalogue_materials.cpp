/*
 * Supplies an empty materials part for the shader catalogue.
 */
#include "vyrrender/vyrshadercatalogue.h"

vyrShader_catalogue_part vyr_catalogue_materials()
{
    return {nullptr, 0, nullptr};
}
