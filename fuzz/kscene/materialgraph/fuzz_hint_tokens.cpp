// Feeds help texts to the hint-token parser of engine parameters, with the
// first byte choosing the type code, and reads the limits and ranges.
#include <cstdint>
#include <cstdlib>

#include <QtCore/QByteArray>

#include "kscene/materialgraph/core/parameters/shaderparameter.h"

using vyrMaterialGraph::ShaderParameter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int32_t kTypes[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 0x8003, 0x10000, 0x10001, 0x10003, 0x10015};
    if (size == 0)
        return 0;
    const int32_t type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    // The engine's help texts are C strings.
    const QByteArray help = QByteArray(reinterpret_cast<const char *>(data + 1), int(size - 1)).split('\0').first();
    const auto p = ShaderParameter::fromEngineParameter(type, "param", help.constData(), 0);
    if (!p)
        std::abort();
    if (p->hasFlag(ShaderParameter::ShowSocket) && !p->hasFlag(ShaderParameter::Varying))
        std::abort();
    if (p->hasFlag(ShaderParameter::InputOnly) && p->value())
        std::abort();
    int32_t i0, i1;
    float f0, f1;
    p->intLimits(i0, i1);
    p->floatLimits(f0, f1);
    p->intRange(i0, i1);
    p->floatRange(f0, f1);
    p->toString();
    return 0;
}
