/*
 * Supplies an empty lens part for the shader catalogue.
 */
#include "vyrrender/vyrshadercatalogue.h"

vyrShader_catalogue_part vyr_catalogue_lenses()
{
    return {nullptr, 0, nullptr};
}
