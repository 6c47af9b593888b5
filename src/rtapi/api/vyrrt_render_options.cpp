/*
 * Keeps one selection bit per layer in 32-bit words; reading past the stored words gives selected,
 * and writing there grows the vector first.
 */
#include "rtapi/api/vyrrt_render_options.h"

bool vyrRT_render_options::layer_selected(uint32_t layer) const
{
    const size_t word = layer / 32;
    if (word >= render_layer_selection.size())
        return true;
    return (render_layer_selection[word] >> (layer % 32)) & 1u;
}

void vyrRT_render_options::set_layer_selected(uint32_t layer, bool selected)
{
    const size_t word = layer / 32;
    // Words added to reach the layer keep the layers before it selected.
    if (word >= render_layer_selection.size())
        render_layer_selection.resize(word + 1, 0xFFFFFFFFu);
    // Layer 37 is bit 5 of word 1.
    const uint32_t bit = 1u << (layer % 32);
    if (selected)
        render_layer_selection[word] |= bit;
    else
        render_layer_selection[word] &= ~bit;
}
