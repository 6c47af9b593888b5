// Scene-level settings read from and written to the top of a scene body:
// plug-in sections (the keys of "vyrrtopt.so" among them), the image
// section with its outputs, the options section, the scene icon and the
// writer switches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyrrender/shaders/vyrparams.h"

// The parameter section of one plug-in.
struct vyrScene_section {
    std::string name;
    vyrParam_list params;
};

// An output driver of the image section.
struct vyrOutput {
    std::string file;
    std::string driver;
    // Colour format or channel range.
    std::string format;
    vyrParam_list params;
};

struct vyrScene_settings {
    // In file order; a name appears once.
    std::vector<vyrScene_section> sections;
    vyrParam_list image;
    std::vector<vyrOutput> outputs;
    vyrParam_list options;
    // Image file bytes; empty when the scene has no icon.
    std::vector<uint8_t> icon;
    bool has_flags = false;
    uint32_t flags = 0;
    bool has_version = false;
    int32_t version = -1;

    // The section of that name, made when missing.
    vyrScene_section &section(const std::string &name);
    const vyrScene_section *find_section(const std::string &name) const;
    // Takes what `other` holds; its keys win over ours.
    void merge(vyrScene_settings &&other);
};
