/*
 * Compares, prints and edits the engine's shader edits through their typed parameter entries. An
 * entry's type decides where its data lies: small values sit in the entry itself, while arrays,
 * texts and matrices are reached through a pointer and shader inputs through nested edits.
 * shaderEditsEqual() walks two trees in step with explicit stacks and leaves single values to
 * parameterEquals(), whereas the print functions call each other recursively. The resize functions
 * keep an entry's block and its count in agreement even when allocation fails, and the gradient
 * conversion relies on that when it writes its four parallel arrays.
 */
#include "kscene/materialgraph/core/manager/shadereditcompare.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <QtCore/QDebug>

#include "rtapi/materials/vyrrt_edit_records.h"
#include "rtapi/materials/vyrrt_shader_names.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrwidgets/editors/kgradient.h"

namespace vyrMaterialGraph {

namespace {

// Flags above the plain type code. An array entry carries kArray plus its element's code, so
// 0x8003 is an array of type 3, single floats. kShaderList is both flags together: 0x8000 +
// 0x10000 = 0x18000.
constexpr uint32_t kArray = 0x8000;
constexpr uint32_t kShaderInput = 0x10000;
constexpr uint32_t kShaderList = 0x18000;

// Copies the bytes out, so the value field needs neither the alignment nor the declared type of T.
template <typename T> T valueOf(const vyrShader_edit_parm &p, size_t i = 0)
{
    T v{};
    std::memcpy(&v, p.value + i * sizeof(T), sizeof v);
    return v;
}

const float *floats(const vyrShader_edit_parm &p) { return static_cast<const float *>(p.block()); }

// The number of entries that may be read: a count of 5 over 3 stored parms gives 3, and a null
// edit gives 0. Loops over parms use this instead of count alone.
int used(const vyrShader_edit *e) { return e ? std::min<int>(e->count, int(e->parms.size())) : 0; }

bool floatsEqual(const float *a, const float *b, size_t n)
{
    // Exact comparison without a tolerance. A NaN differs even from itself, while 0 and -0 are
    // equal, which a memcmp would judge the other way for identical bits.
    for (size_t i = 0; i < n; ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

bool arrayEquals(const vyrShader_edit_parm &a, const vyrShader_edit_parm &b, uint32_t element)
{
    const uint32_t n = a.block_count();
    if (n != b.block_count())
        return false;
    const void *pa = a.block();
    const void *pb = b.block();
    // Two empty arrays are equal whatever their block pointers are, so this test comes before the
    // pointers are looked at.
    if (n == 0)
        return true;
    if (!pa || !pb)
        return pa == pb;
    switch (element) {
    case 1: return floatsEqual(static_cast<const float *>(pa), static_cast<const float *>(pb), size_t(n) * 3);
    case 2: return floatsEqual(static_cast<const float *>(pa), static_cast<const float *>(pb), size_t(n) * 4);
    case 3: return floatsEqual(static_cast<const float *>(pa), static_cast<const float *>(pb), n);
    case 6: return std::memcmp(pa, pb, size_t(n) * sizeof(int32_t)) == 0;
    case 10:
        for (uint32_t i = 0; i < n; ++i) {
            const char *ta = static_cast<char *const *>(pa)[i];
            const char *tb = static_cast<char *const *>(pb)[i];
            // A null text equals only another null text, not an empty one; strcmp is reached only
            // when both pointers are set.
            if (ta != tb && (!ta || !tb || std::strcmp(ta, tb) != 0))
                return false;
        }
        return true;
    case 9:
        for (uint32_t i = 0; i < n; ++i)
            if (!(static_cast<const vyrMatrix *>(pa)[i] == static_cast<const vyrMatrix *>(pb)[i]))
                return false;
        return true;
    default:
        qDebug() << "Array type" << element << "not supported";
        return true;
    }
}

// A single nested_edit takes precedence, and the list is read only for array or shader types. Null
// list elements are pushed as well, so that both stacks keep the same positions; the caller
// handles them.
void pushChildren(const vyrShader_edit *e, std::vector<const vyrShader_edit *> &stack)
{
    for (int i = 0; i < used(e); ++i) {
        const vyrShader_edit_parm &p = e->parms[size_t(i)];
        if (p.nested_edit)
            stack.push_back(p.nested_edit);
        else if (uint32_t(p.type) & (kArray | kShaderInput))
            for (const vyrShader_edit *n : p.nested_edits)
                stack.push_back(n);
    }
}

void blanks(int n)
{
    for (int i = 0; i < n; ++i)
        vyr_info(" ");
}

} // namespace

bool parameterEquals(const vyrShader_edit_parm &a, const vyrShader_edit_parm &b)
{
    const uint32_t type = uint32_t(a.type);
    if (a.type != b.type || std::memcmp(a.name, b.name, sizeof a.name) != 0)
        return false;
    // Tested before kArray, because a shader list has both bits and would otherwise be compared as
    // an array. The edits behind such an input are compared by the walk in shaderEditsEqual().
    if (type & kShaderInput)
        return true;
    if (type & kArray)
        return arrayEquals(a, b, type & ~kArray);
    switch (type) {
    case 1: return floatsEqual(reinterpret_cast<const float *>(a.value), reinterpret_cast<const float *>(b.value), 3);
    case 2: return floatsEqual(reinterpret_cast<const float *>(a.value), reinterpret_cast<const float *>(b.value), 4);
    case 3: return valueOf<float>(a) == valueOf<float>(b);
    case 6: return valueOf<int32_t>(a) == valueOf<int32_t>(b);
    case 7: return a.value[0] == b.value[0];
    case 9: {
        const vyrMatrix *ma = a.matrix_storage();
        const vyrMatrix *mb = b.matrix_storage();
        // Without storage on one side the matrices differ; without it on both sides they count as
        // equal.
        if (!ma || !mb)
            return ma == mb;
        return *ma == *mb;
    }
    case 10: {
        const char *ta = static_cast<const char *>(a.block());
        const char *tb = static_cast<const char *>(b.block());
        if (ta == tb)
            return true;
        if (!ta || !tb)
            return false;
        return std::strcmp(ta, tb) == 0;
    }
    default:
        qDebug() << "parameterEquals: not checking parameter" << a.name << "with type" << a.type;
        return true;
    }
}

bool shaderEditsEqual(const vyrShader_edit *a, const vyrShader_edit *b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    // Each pop takes one edit from either side. Children are pushed in the same order on both
    // stacks, so the tops stay partners as long as the trees have the same shape.
    std::vector<const vyrShader_edit *> left{a}, right{b};
    while (!left.empty() && !right.empty()) {
        const vyrShader_edit *x = left.back();
        const vyrShader_edit *y = right.back();
        left.pop_back();
        right.pop_back();
        // The same edit on both sides needs no descent, which also covers a pair of nulls; after
        // this, a single null means a difference.
        if (x == y)
            continue;
        if (!x || !y)
            return false;
        pushChildren(x, left);
        pushChildren(y, right);
        if (shaderEditDefinitionName(x) != shaderEditDefinitionName(y))
            return false;
        if (used(x) != used(y))
            return false;
        for (int i = 0; i < used(x); ++i) {
            const vyrShader_edit_parm &p = x->parms[size_t(i)];
            const vyrShader_edit_parm &q = y->parms[size_t(i)];
            if (p.type != q.type)
                return false;
            if (!(uint32_t(p.type) & kShaderInput) && !parameterEquals(p, q)) {
                qDebug() << "Failed check of parameter " << p.name;
                return false;
            }
        }
    }
    // The loop ends as soon as one stack runs out. Edits left on the other have no partner, so the
    // trees differ.
    return left.empty() && right.empty();
}

void printShaderEdit(const vyrShader_edit *edit, int indent)
{
    if (!edit) {
        vyr_info("nullptr shader edit\n");
        return;
    }
    // Only the outermost call names the material. Each level adds 2: a root at 0 prints its
    // parameters at 2, a shader nested in one of them at 4 and that shader's parameters at 6.
    if (indent == 0)
        vyr_info("Material = %s\n", edit->material && edit->material->name ? edit->material->name : "");
    blanks(indent);
    vyr_info("Shader = %s\n", shaderEditDefinitionName(edit).c_str());
    for (int i = 0; i < used(edit); ++i)
        printShaderParameter(edit->parms[size_t(i)], indent + 2);
}

void printShaderParameter(const vyrShader_edit_parm &p, int indent)
{
    blanks(indent);
    const uint32_t type = uint32_t(p.type);
    const char *name = p.name;
    const float *f = reinterpret_cast<const float *>(p.value);
    switch (type) {
    case 1: vyr_info("\"%s\" color = %g %g %g\n", name, f[0], f[1], f[2]); break;
    case 2: vyr_info("\"%s\" color rgba = %g %g %g %g\n", name, f[0], f[1], f[2], f[3]); break;
    case 3: vyr_info("\"%s\" float = %g\n", name, double(f[0])); break;
    case 6: vyr_info("\"%s\" int = %d\n", name, valueOf<int32_t>(p)); break;
    case 7: vyr_info("\"%s\" boolean = %d\n", name, int(p.value[0])); break;
    case 9:
        vyr_info("\"%s\" matrix\n", name);
        if (const vyrMatrix *m = p.matrix_storage())
            for (int r = 0; r < 4; ++r)
                vyr_info("%g %g %g %g\n", (*m)[r * 4], (*m)[r * 4 + 1], (*m)[r * 4 + 2], (*m)[r * 4 + 3]);
        break;
    case 10: {
        const char *text = static_cast<const char *>(p.block());
        vyr_info("\"%s\" string = \"%s\"\n", name, text ? text : "");
        break;
    }
    default:
        if (type == 11 || type == kShaderInput) {
            // The pointer as a 64-bit number, whatever the platform's long.
            vyr_info("\"%s\" shader = \"%llx\"\n", name, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p.block())));
            blanks(indent);
            if (p.block() && p.nested_edit)
                printShaderEdit(p.nested_edit, indent + 2);
        }
        break;
    }
    // Catches a plain value, such as a colour, that also has a shader attached. Type 11 and single
    // shader inputs have dealt with their nested edit in the switch, and lists follow below.
    if (p.nested_edit && type != 11 && !(type & kShaderInput)) {
        blanks(indent);
        vyr_info("Subshader:\n");
        printShaderEdit(p.nested_edit, indent + 2);
    }
    if (type == kShaderList) {
        vyr_info("%s.elems = %llX\n", name, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p.block())));
        for (size_t i = 0; i < p.nested_edits.size(); ++i) {
            blanks(indent);
            vyr_info("%s[%d]\n", name, int(i));
            printShaderEdit(p.nested_edits[i], indent);
        }
    }
}

bool resizeArray(vyrShader_edit_parm &p, uint32_t n, size_t bytes)
{
    // Shrinking keeps the block and lowers only the count. The former size is then forgotten:
    // after going from 8 to 3, a request for 5 allocates anew.
    if (p.block() && p.block_count() >= n) {
        p.block_count_set(n);
        return true;
    }
    void *block = vyr_malloc(size_t(n) * bytes);
    if (!block) {
        vyr_free(p.block());
        p.block_set(nullptr);
        p.block_count_set(0);
        return false;
    }
    // A block that gets here holds fewer than n elements, so the copy fits the new one. Elements
    // past the old count are left for the caller to fill.
    if (p.block())
        std::memcpy(block, p.block(), size_t(p.block_count()) * bytes);
    vyr_free(p.block());
    p.block_set(block);
    p.block_count_set(n);
    return true;
}

bool resizeTextArray(vyrShader_edit_parm &p, uint32_t n)
{
    const uint32_t old = p.block_count();
    auto **elements = static_cast<char **>(p.block());
    if (elements && old == n)
        return true;
    auto **fresh = static_cast<char **>(vyr_malloc(size_t(n) * sizeof(char *)));
    // With old 5 and n 3, three pointers move over and texts 3 and 4 are freed; with old 2 and n
    // 4, two move and two become null. If the allocation failed, kept is 0 and all the old texts
    // are freed.
    const uint32_t kept = fresh && elements ? std::min(old, n) : 0;
    for (uint32_t i = 0; i < kept; ++i)
        fresh[i] = elements[i];
    for (uint32_t i = kept; fresh && i < n; ++i)
        fresh[i] = nullptr;
    for (uint32_t i = kept; elements && i < old; ++i)
        vyr_free(elements[i]);
    vyr_free(elements);
    p.block_set(fresh);
    p.block_count_set(fresh ? n : 0);
    return fresh != nullptr;
}

bool setTextElement(vyrShader_edit_parm &p, uint32_t i, const char *text)
{
    auto **elements = static_cast<char **>(p.block());
    if (!elements || i >= p.block_count())
        return false;
    char *held = elements[i];
    if (held == text || (held && text && std::strcmp(held, text) == 0))
        return true;
    // The copy is made before the old text is freed, because text may point into that very string.
    elements[i] = vyr_string_dup(text);
    vyr_free(held);
    return true;
}

bool gradientFromParameters(KGradient &gradient, const vyrShader_edit_parm &colors, const vyrShader_edit_parm &locations,
                            const vyrShader_edit_parm &slopesIn, const vyrShader_edit_parm &slopesOut)
{
    uint32_t n = colors.block_count();
    // The shortest array decides: counts of 4, 4, 3 and 4 give 3 stops. These checks come before
    // clearStops(), so a failure leaves the gradient as it was.
    n = std::min(n, locations.block_count());
    n = std::min(n, slopesIn.block_count());
    n = std::min(n, slopesOut.block_count());
    if (n < 1 || !colors.block() || !locations.block() || !slopesIn.block() || !slopesOut.block())
        return false;
    gradient.clearStops();
    const float *c = floats(colors);
    for (uint32_t i = 0; i < n; ++i) {
        QColor colour;
        // Colours take 4 floats a stop, so stop 2 starts at c[8]; the fourth float is not read.
        // Channels are clamped, so 1.7 becomes 1.
        colour.setRgbF(qBound(0.0, double(c[i * 4]), 1.0), qBound(0.0, double(c[i * 4 + 1]), 1.0),
                       qBound(0.0, double(c[i * 4 + 2]), 1.0));
        const int stop = gradient.addColorStop(double(floats(locations)[i]), colour);
        // The slopes go to the index addColorStop() returned, not to i.
        gradient.setSlopes(stop, double(floats(slopesIn)[i]), double(floats(slopesOut)[i]));
    }
    return true;
}

bool gradientToParameters(const KGradient &gradient, vyrShader_edit_parm &colors, vyrShader_edit_parm &locations,
                          vyrShader_edit_parm &slopesIn, vyrShader_edit_parm &slopesOut)
{
    const uint32_t n = uint32_t(gradient.colorStopCount());
    if (n == 0)
        return false;
    // All four are sized, whichever fails.
    const bool sized[] = {resizeArray(colors, n, 4 * sizeof(float)), resizeArray(locations, n, sizeof(float)),
                          resizeArray(slopesIn, n, sizeof(float)), resizeArray(slopesOut, n, sizeof(float))};
    if (!(sized[0] && sized[1] && sized[2] && sized[3]))
        return false;
    auto *c = static_cast<float *>(colors.block());
    auto *l = static_cast<float *>(locations.block());
    auto *si = static_cast<float *>(slopesIn.block());
    auto *so = static_cast<float *>(slopesOut.block());
    uint32_t k = 0;
    // Alpha stops are skipped without advancing k, so colour, alpha, colour fills elements 0 and
    // 1. Nothing checks k against n: colorStopCount() has to equal the number of stops whose alpha
    // flag is off.
    for (const KGradient::Stop &s : gradient.stops()) {
        if (s.alpha)
            continue;
        c[k * 4] = float(s.color.redF());
        c[k * 4 + 1] = float(s.color.greenF());
        c[k * 4 + 2] = float(s.color.blueF());
        c[k * 4 + 3] = 1.f;
        l[k] = float(s.location);
        si[k] = float(s.slopeIn);
        so[k] = float(s.slopeOut);
        ++k;
    }
    return true;
}

} // namespace vyrMaterialGraph
