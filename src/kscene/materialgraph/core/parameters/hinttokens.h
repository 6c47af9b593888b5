// The hint tokens of an engine parameter's help text ("-adv-", "-color-",
// "-unit/meter-", ...): the flags and unit they set and the tool tip after
// the first ':'. Tokens are found anywhere in the text by plain search.
#pragma once

#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace vyrMaterialGraph {

struct HintTokens {
    int32_t flags = 0;
    int32_t unit = 0;
    QString toolTip;
    bool hasToolTip = false;
};

// Applies the tokens of `help` to `flags` (which holds what the type code
// already set) and returns the result; `unit` starts at 0.
HintTokens readHintTokens(const QByteArray &help, int32_t type, int32_t flags);

// "-limits,MIN,MAX-": true when both numbers were read.
bool readHintLimits(const QByteArray &help, int32_t &min, int32_t &max);
bool readHintLimits(const QByteArray &help, float &min, float &max);
// "-spin,MIN,MAX,STEP-" (all three numbers needed; a malformed spin does not
// fall back), otherwise "-range,MIN,MAX-".
bool readHintRange(const QByteArray &help, int32_t &min, int32_t &max);
bool readHintRange(const QByteArray &help, float &min, float &max);

} // namespace vyrMaterialGraph
