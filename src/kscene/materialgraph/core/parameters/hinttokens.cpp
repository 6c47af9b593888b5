/*
 * Reads the tokens in a parameter's help text by substring search. readHintTokens gathers flags,
 * unit and tool tip in one pass of independent tests, some of which depend on flags set by earlier
 * ones. The limit and range readers find their token and then parse the comma-separated numbers
 * behind it, leaving the caller's values alone unless all the needed numbers were read.
 */
#include "kscene/materialgraph/core/parameters/hinttokens.h"

#include <charconv>

#include <QtCore/QCoreApplication>

#include "kscene/materialgraph/core/parameters/shaderparameter.h"

namespace vyrMaterialGraph {

namespace {

// The dashes are part of the token, so "-bump-" is not found in "-bumpshader-". Neighbouring
// tokens may share one: "-adv-color-" holds both "-adv-" and "-color-".
bool has(const QByteArray &help, const char *token) { return help.contains(token); }

// Reads "," then a number at `pos`, as sscanf would: blanks and a '+' may
// lead. Numbers are read without the locale.
template <typename T> bool readCommaNumber(const QByteArray &text, int &pos, T &out)
{
    const char *end = text.constData() + text.size();
    const char *p = text.constData() + pos;
    if (p >= end || *p != ',')
        return false;
    ++p;
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n'))
        ++p;
    if (p < end && *p == '+')
        ++p;
    T value{};
    std::from_chars_result r;
    if constexpr (std::is_floating_point_v<T>)
        r = std::from_chars(p, end, value, std::chars_format::general);
    else
        r = std::from_chars(p, end, value);
    // On failure `pos` and `out` keep their values. An integer read stops at a decimal point
    // without failing, but the next read then finds '.' instead of ',': "-limits,0.5,2-" is
    // refused for integers.
    if (r.ec != std::errc() || r.ptr == p)
        return false;
    out = value;
    pos = int(r.ptr - text.constData());
    return true;
}

// Only the first occurrence of the token is tried. `out` may be partly filled when this returns
// false, so callers pass a local array and copy from it after success.
template <typename T> bool readNumbers(const QByteArray &help, const char *token, T *out, int count)
{
    const int at = help.indexOf(token);
    if (at < 0)
        return false;
    int pos = at + int(qstrlen(token));
    for (int i = 0; i < count; ++i)
        if (!readCommaNumber(help, pos, out[i]))
            return false;
    return true;
}

template <typename T> bool readLimits(const QByteArray &help, T &min, T &max)
{
    T v[2];
    if (!readNumbers(help, "-limits", v, 2))
        return false;
    min = v[0];
    max = v[1];
    return true;
}

template <typename T> bool readRange(const QByteArray &help, T &min, T &max)
{
    // The step is required and parsed but not passed on: "-spin,0,10,2-" gives 0 and 10.
    T v[3];
    if (help.contains("-spin")) {
        if (!readNumbers(help, "-spin", v, 3))
            return false;
    } else if (!readNumbers(help, "-range", v, 2)) {
        return false;
    }
    min = v[0];
    max = v[1];
    return true;
}

} // namespace

// Flags are only added here, so whatever the caller passed in survives.
HintTokens readHintTokens(const QByteArray &help, int32_t type, int32_t flags)
{
    using P = ShaderParameter;
    HintTokens t;
    if (has(help, "-adv-"))
        flags |= P::Advanced;
    if (has(help, "-bumpshader-"))
        flags |= P::BumpShader | P::InputOnly;
    // The first match decides: "-varyingonly-" adds InputOnly only when neither "-varying-" nor
    // "-tex-" is present.
    if (has(help, "-varying-"))
        flags |= P::Varying;
    else if (has(help, "-tex-"))
        flags |= P::Varying;
    else if (has(help, "-varyingonly-"))
        flags |= P::Varying | P::InputOnly;
    if (has(help, "-color-"))
        flags |= P::Color;
    if (has(help, "-specular-"))
        flags |= P::Specular;
    if (has(help, "-material-"))
        flags |= P::MaterialInput | P::InputOnly | P::Varying;
    if (type & P::TypeShaderInput)
        flags |= P::InputOnly | P::Varying;
    // This test has to follow those that set Varying, from tokens or from the type, or the socket
    // request would be dropped.
    if (has(help, "-showsocket-") && (flags & P::Varying))
        flags |= P::ShowSocket;
    if (has(help, "-bump-"))
        flags |= P::Bump;
    if (has(help, "-nobump-"))
        flags |= P::NoBump;
    if (has(help, "-hide-") || has(help, "-noshow-"))
        flags |= P::Hidden;
    if (has(help, "-roughness-"))
        flags |= P::Roughness;
    if (has(help, "-text-"))
        flags |= P::Text;

    // Later tests win.
    if (has(help, "-unit/meter-") || has(help, "-unit/length-"))
        t.unit = P::UnitMeter;
    if (has(help, "-unit/per_meter-"))
        t.unit = P::UnitPerMeter;
    if (has(help, "-unit/per_meter3-"))
        t.unit = P::UnitPerCubicMeter;
    if (has(help, "-unit/degree-"))
        t.unit = P::UnitDegree;
    if (has(help, "-suffix/nm-") || has(help, "-unit/nm-"))
        t.unit = P::UnitNanometer;

    const int colon = help.indexOf(':');
    // A colon at the end of the text or followed by '#' gives no tool tip. Later colons belong to
    // the tip, so "-adv-:Ratio 1:2" gives "Ratio 1:2".
    if (colon >= 0 && colon + 1 < help.size() && help.at(colon + 1) != '#') {
        const QByteArray rest = help.mid(colon + 1);
        t.toolTip = QCoreApplication::translate("ShaderEditor", rest.constData());
        t.hasToolTip = true;
    }
    t.flags = flags;
    return t;
}

bool readHintLimits(const QByteArray &help, int32_t &min, int32_t &max) { return readLimits(help, min, max); }
bool readHintLimits(const QByteArray &help, float &min, float &max) { return readLimits(help, min, max); }
bool readHintRange(const QByteArray &help, int32_t &min, int32_t &max) { return readRange(help, min, max); }
bool readHintRange(const QByteArray &help, float &min, float &max) { return readRange(help, min, max); }

} // namespace vyrMaterialGraph
