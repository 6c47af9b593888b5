// A light's intensity over the directions around it (a photometric web), as
// a table over two angles in one of the three systems photometry uses.
#pragma once

#include <cstdint>
#include <vector>

namespace vyr::pt {

struct LightProfile {
    // Where the table's angles lie, in the light's frame (x: the luminaire's
    // length, at horizontal angle 0; y: its width; z: the light's axis):
    // C, vertical angles from the axis (0..180) and horizontal ones about it
    // from x towards y (0..360); B, vertical angles about y from the axis
    // towards x and horizontal ones towards y (both -90..90); A, horizontal
    // angles about x from the axis towards y and vertical ones towards x.
    enum class Angles : uint8_t { C, B, A };
    Angles angles = Angles::C;
    // Degrees, strictly ascending.
    std::vector<float> vertical;
    std::vector<float> horizontal;
    // horizontal.size() rows of vertical.size() intensities, not negative.
    std::vector<float> values;

    // How the lamp's output changes as it tilts from its rated position:
    // factors at lamp tilt angles (degrees, strictly ascending in 0..180).
    // `geometry` 0 has none; 1, the lamp is vertical when the light aims
    // straight down; 2, horizontal along y, staying so as the light tilts
    // about y; 3, horizontal along x, tilting with the light about y.
    struct Tilt {
        int geometry = 0;
        std::vector<float> angles;
        std::vector<float> factors;
        // The factors' table is usable: its sizes match, angles ascend in
        // range and factors are finite and not negative.
        bool valid() const;
    };
    Tilt tilt;

    // A table of one value at least, its sizes matching and its angles in
    // their ranges (and a tilt table, where there is one, valid).
    bool valid() const;
    // The tilt factor of a lamp tilted by `degrees`, linear between the
    // table's angles and held beyond them; 1 without a table.
    float tiltFactor(float degrees) const;
    // The intensity towards the unit direction (x, y, z) of the light's
    // frame, interpolated bilinearly; beyond the vertical angles the table
    // covers, 0. Horizontal angles the table leaves out follow from its
    // symmetry: one angle, even all around; C up to 90, the four quadrants
    // alike; C up to 180, the two halves; C from 90 to 270, mirrored about
    // that plane; B and A from 0, the two sides alike.
    float at(float x, float y, float z) const;
    // The mean of at() over the sphere (the flux over 4 pi).
    float mean() const;
};

}  // namespace vyr::pt
