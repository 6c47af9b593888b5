// Compiles a graph into a CPU program: one kernel per operation reachable
// from the outputs, one program output per named graph output.
#pragma once

#include <memory>

#include "kscene/fuse/cpuprogram.h"
#include "kscene/fuse/fusegraph.h"

namespace vyr::fuse {

class CpuBuilder : public Builder {
public:
    explicit CpuBuilder(CpuProgramState *state);

    // Null when an operation has no CPU kernel or no output can be written.
    std::unique_ptr<Program> build(const Graph &graph) override;
    std::unique_ptr<CpuProgram> buildCpu(const Graph &graph);

private:
    CpuKernel *kernelFor(const Op &op);
    std::unique_ptr<CpuKernel> makeKernel(const Op &op);

    CpuProgramState *m_state;
    std::unique_ptr<CpuProgram> m_program;
    int m_width = 0;
    int m_height = 0;
    int m_region[4] = {0, 0, 0, 0};
};

} // namespace vyr::fuse
