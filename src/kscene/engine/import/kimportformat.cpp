/*
 * Turns a file name into a set of format flags. The extension is looked up in an ordered table of
 * prefixes, with a special rule for numbered copies and, for two rows, a look at the file's first
 * bytes. Flags that follow from other flags are added at the end, once the format is settled.
 */
#include "kscene/engine/import/kimportformat.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "kscene/engine/chunks/kutf8filenames.h"
#include "rtapi/values/vyrfilestream.h"

namespace {

// The "asm" and "prt" rows pick their last flag by sniffing the file.
enum class Sniff { None, UgcOr26, UgcOr27 };

// One table line: the extension prefixes it answers to, the flags it sets, an optional look into
// the file, and one flag to clear, where -1 clears none.
struct FormatRow {
    std::initializer_list<const char *> words;
    std::initializer_list<int> set;
    Sniff sniff = Sniff::None;
    int clear = -1;
};

// Tried in this order; the first row with a matching word decides.
const FormatRow kRows[] = {
    {{"iges", "igs"}, {30, 18, 33}},
    {{"wire"}, {31, 32, 35, 3, 38, 40, 33}},
    {{"3dm"}, {0, 35, 37, 38, 40}},
    {{"qsn", "zlf", "oss"}, {9, 37}},
    {{"stp", "step"}, {30, 17}},
    {{"sld"}, {30, 20}},
    {{"fbx"}, {37, 39, 40, 4}, Sniff::None, 33},
    {{"skp"}, {1, 40, 33}},
    {{"ipt", "iam"}, {30, 19}},
    {{"dae"}, {2, 40}},
    {{"asm"}, {30}, Sniff::UgcOr26},
    {{"psm"}, {30, 26}},
    {{"model", "dlv", "session", "cgr", "catpart", "catproduct", "catdrawing"}, {30, 22}},
    {{"par"}, {30, 26}},
    {{"prt"}, {30}, Sniff::UgcOr27},
    {{"3ds"}, {40, 6}},
    {{"pdf"}, {5}},
    {{"dwg"}, {7, 33}},
    {{"dxf"}, {15, 33}},
    {{"3dxml"}, {30, 23}},
    {{"obj"}, {33, 8, 40}},
    {{"x_t"}, {30, 21}},
    {{"jt"}, {30, 24}},
    {{"ma", "mb"}, {10, 37, 38, 39, 40, 42, 35}},
    {{"stl"}, {11}},
    {{"abc"}, {12, 37, 38, 39, 40, 41, 42}},
    {{"sat"}, {30, 25}},
    {{"zpr"}, {13, 40}},
    {{"c4d"}, {14}},
    {{"pvs", "ol", "ed", "pvz", "edz", "c3di"}, {28}},
};

const FormatRow kRevit = {{"rvt"}, {29, 30}};

// The extension begins with the whole word, compared case-insensitively.
bool beginsWith(const std::string &text, const char *word)
{
    // The words must be lower case, because only the text is lowered. Being a prefix test, "sld"
    // also takes "sldprt" and "sldasm".
    const size_t n = std::strlen(word);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    return true;
}

bool matches(const FormatRow &row, const std::string &extension)
{
    for (const char *word : row.words)
        if (beginsWith(extension, word))
            return true;
    return false;
}

void apply(const FormatRow &row, const std::string &fileName, KImportFormatFlags &flags)
{
    for (int flag : row.set)
        flags[size_t(flag)] = 1;
    // Clearing follows setting, so a flag named in both places ends up 0.
    if (row.clear >= 0)
        flags[size_t(row.clear)] = 0;
    // A file that starts with the mark gets flag 16 in either row. Without it, or when the file
    // cannot be opened, "asm" gets 26 and "prt" gets 27.
    if (row.sniff != Sniff::None)
        flags[vyr_sniff_ugc(fileName) ? 16 : (row.sniff == Sniff::UgcOr26 ? 26 : 27)] = 1;
}

// A numbered copy such as a.prt.3: the part before the number decides.
bool numberedPart(const std::string &fileName, KImportFormatFlags &flags)
{
    // For a.prt.3 the stem is a.prt and its last part is ".prt". A name such as a.3 has no second
    // dot and is refused.
    const std::string stem = fileName.substr(0, fileName.rfind('.'));
    const size_t dot = stem.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string last = stem.substr(dot);
    if (!beginsWith(last, ".prt") && !beginsWith(last, ".asm"))
        return false;
    // The file is not opened here; the numbered name alone is enough for flag 16.
    flags[30] = flags[16] = 1;
    return true;
}

bool classify(const std::string &fileName, const std::string &extension, KImportFormatFlags &flags)
{
    for (const FormatRow &row : kRows)
        if (matches(row, extension)) {
            apply(row, fileName, flags);
            return true;
        }
    // The caller has ruled out an empty extension, so the first character exists. The table goes
    // first because "3dm", "3ds" and "3dxml" start with a digit as well.
    if (std::isdigit(static_cast<unsigned char>(extension[0])))
        return numberedPart(fileName, flags);
    if (matches(kRevit, extension)) {
        apply(kRevit, fileName, flags);
        return true;
    }
    return false;
}

} // namespace

bool vyr_classify_import_file(const std::string &fileName, KImportFormatFlags &flags)
{
    // The array is cleared first, so nothing from an earlier file remains, even when the name has
    // no extension.
    flags.fill(0);
    const std::string extension = vyr_file_extension_lower(fileName);
    if (extension.empty())
        return false;
    const bool known = classify(fileName, extension, flags);
    // Flag 30 brings 34, 35 and 40 with it, and also 31 and 38 except for "cgr", where those two
    // are set to 0.
    if (flags[30]) {
        flags[40] = 1;
        const uint8_t cad = beginsWith(extension, "cgr") ? 0 : 1;
        flags[31] = flags[38] = cad;
        flags[34] = flags[35] = 1;
    }
    // This must follow the classification, since for "asm" files flag 26 depends on the sniffing.
    if (flags[26] || flags[20])
        flags[36] = 1;
    return known;
}

bool vyr_sniff_ugc(const std::string &fileName)
{
    FILE *file = vyr_fopen_utf8(fileName, "rb");
    if (!file)
        return false;
    char head[4] = {0, 0, 0, 0};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // A file shorter than four bytes fails the count before its bytes are compared.
    return got == sizeof head && std::memcmp(head, "#UGC", 4) == 0;
}
