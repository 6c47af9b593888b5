// The "vyr_style" output driver of final renders: styles every block (or
// the buffered whole image, for bloom and chromatic aberration) with the
// current image style on the CPU, one program for the main image and one
// for each render layer, before the outputs installed after it receive
// it. The display always gets the unstyled blocks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kscene/fuse/cpubuilder.h"
#include "kscene/fuse/cpuprogram.h"
#include "vyrrender/images/vyroutput.h"

namespace vyr {

class StyleOutputDriver : public vyrOutput_driver {
public:
    static constexpr const char *kType = "vyr_style";

    explicit StyleOutputDriver(vyrOutput_setup setup);
    ~StyleOutputDriver() override;

    bool open(int width, int height, int floats_per_pixel) override;
    void write_block(const vyrOutput_block &block) override { (void)block; }
    bool tone_maps() const override { return true; }
    void tone_map(vyrOutput_block &block) override;
    bool holds_blocks() const override { return m_buffer != nullptr; }
    const vyrOutput_block *held_image() override;
    void outputs_seen(const std::vector<std::string> &types) override;
    bool passes_on_to(const vyrOutput_driver &later) const override;
    bool encodes_display() const override { return m_mainGamma && !m_programs.empty(); }

    int32_t styleId() const { return m_styleId; }
    bool buffered() const { return m_buffered; }
    size_t programCount() const { return m_programs.size(); }

    // Image format codes 2, 3 and 7 hold floating-point values.
    static bool isFloatFormat(int32_t code);

private:
    bool buildPrograms(bool effects);
    bool allocateBuffer();
    void copyIntoBuffer(const vyrOutput_block &block);
    void runPrograms(vyrOutput_block &block);
    void release();

    int32_t m_styleId = 0;
    std::unique_ptr<fuse::CpuProgramState> m_state;
    std::vector<std::unique_ptr<fuse::CpuProgram>> m_programs;
    int m_channels = 0;
    bool m_buffered = false;
    bool m_mainGamma = false;
    bool m_clipLogged = false;
    int m_children = 0;
    vyrOutput_block_ptr m_buffer;
};

// Makes "vyr_style" known to the render library's driver host.
void registerStyleOutputDriver();

} // namespace vyr
