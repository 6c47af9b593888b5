// Surfaces whose reflectance the path tracer takes from optical constants:
// conductors of a complex refractive index (a preset or spectral samples),
// bare or under a thin film, and free-standing thin films. Each is
// tabulated by angle when the scene is prepared.
#pragma once

#include <memory>
#include <string>

#include "vyrrender/optics/layerstack.h"
#include "vyrrender/pt/shading/ptreflectance.h"
#include "vyrrender/pt/shading/ptwavelengths.h"

struct vyrShader;

// Linear RGB of the stack's reflectance, seen from a medium of real index
// nOuter, at each cosine of the table, each channel clipped to 0..1.
std::shared_ptr<const vyr::pt::ReflectanceTable> vyr_reflectance_table(const vyr::LayerStack &stack,
                                                                       double nOuter = 1.0);
// Reads multi-layer specifications for the tracer. The reader and the
// specification cipher live above the render library, which asks the one
// installed; without one a multi-layer material renders as a plastic of its
// colour, and says so.
class vyrMultilayer_reader {
public:
    enum class Unlock { Read, NoKey, Failed };

    virtual ~vyrMultilayer_reader() = default;
    // The stack a specification's text describes; null where it does not
    // read. A locked one's text is never quoted in a message.
    virtual vyr::LayerStackPtr stack(const std::string &specification, bool locked) const = 0;
    // A locked specification's text, deciphered with the configured key.
    virtual Unlock decipher(const std::string &data, std::string &specification) const = 0;

protected:
    vyrMultilayer_reader() = default;
    vyrMultilayer_reader(const vyrMultilayer_reader &) = default;
    vyrMultilayer_reader &operator=(const vyrMultilayer_reader &) = default;
};
// Null removes it; the caller keeps it alive while installed.
void vyr_set_multilayer_reader(const vyrMultilayer_reader *reader);
const vyrMultilayer_reader *vyr_multilayer_reader();

// What became of a "vyr_multilayer_thinfilm" shader's build-up.
enum class vyrMultilayer_state {
    None,        // no specification, or no reader installed
    Locked,      // enciphered, and no key configured
    Unreadable,  // it does not decipher or does not read
    Read,
};
// The state, and where it read, the stack.
vyrMultilayer_state vyr_multilayer_stack(const vyrShader *shader, vyr::LayerStackPtr *stack = nullptr);

// The table a "vyr_metal_coated", "vyr_thinfilm" or readable
// "vyr_multilayer_thinfilm" shader reflects with; null for other shaders.
std::shared_ptr<const vyr::pt::ReflectanceTable> vyr_spectral_reflectance(const vyrShader *shader);

// What light a multi-layer film lets into a clear substrate (one whose
// index has a sample that does not absorb) meets: the substrate's index at
// 587.6 nm and, with the shader's "dispersion" on, its Abbe number from its
// indices at 486.1 and 656.3 nm (0 where it does not fall with the
// wavelength). False for any other shader or substrate.
struct vyrFilm_substrate {
    float index = 1.5f;
    float abbe = 0.f;
};
bool vyr_film_clear_substrate(const vyrShader *shader, vyrFilm_substrate &out);
// The same of a stack read already, dispersion on or off.
bool vyr_clear_substrate_of(const vyr::LayerStack &stack, bool dispersion, vyrFilm_substrate &out);
// The bands of the visible range a path through a dispersive glass takes,
// from the colour-matching functions: made once, shared by every glass.
std::shared_ptr<const vyr::pt::WavelengthTable> vyr_wavelength_table();
