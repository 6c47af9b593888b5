/*
 * Collects the report as a tree of nodes in memory and turns it into XMP only in finish. The begin
 * and end calls keep two stacks of open nodes, one for sections and one for groups, and an entry
 * goes to the innermost open node of the kind begun last. A successful open has to come before
 * finish, since it starts the toolkit and creates the output file. finish then walks the tree with
 * put and putNode, serialises the result and commits the file.
 */
#include "kscene/metadata/kmetadataxmpwriter.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <exempi/xmp.h>
#include <exempi/xmpconsts.h>

#include "kscene/engine/chunks/kutf8filenames.h"
#include "kscene/metadata/kmetadatasimplewriter.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/core/vyrtempfile.h"

#ifndef VYR_XMP_NAMESPACE
#define VYR_XMP_NAMESPACE "http://www.tovrin.com/xmp/7.2/"
#endif

namespace metadata {

namespace {

constexpr const char *kPrefix = "solvane";
// The qualifier that keeps a key its node's name could not hold as it is.
constexpr const char *kKeyQualifier = "key";
// Longer keys are cut in the name; the qualifier holds them whole.
constexpr size_t kMaxNameBytes = 200;
// Longer keys are cut in the log.
constexpr size_t kMaxLoggedKey = 120;

// XML's name characters beyond ASCII (XML 1.0, fifth edition): the start
// characters, then those allowed only after the start.
struct Range {
    char32_t first, last;
};
constexpr Range kNameStart[] = {{0xC0, 0xD6},     {0xD8, 0xF6},     {0xF8, 0x2FF},    {0x370, 0x37D},
                                {0x37F, 0x1FFF},  {0x200C, 0x200D}, {0x2070, 0x218F}, {0x2C00, 0x2FEF},
                                {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF}};
constexpr Range kNameOnly[] = {{0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040}};

// Both bounds of a range count as inside. U+00D7, for example, lies between the ranges ending at
// 0xD6 and starting at 0xD8, so it is no name character.
template <size_t N>
bool inRanges(const Range (&ranges)[N], char32_t c)
{
    for (const Range &r : ranges)
        if (c >= r.first && c <= r.last)
            return true;
    return false;
}

// The colon is left out although XML itself allows it: the property paths use it between prefix
// and name.
bool isNameStart(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || inRanges(kNameStart, c);
}

bool isNameChar(char32_t c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || inRanges(kNameOnly, c);
}

// The toolkit refuses a text that is not UTF-8: what is not becomes U+FFFD.
std::string validUtf8(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    char32_t c = 0;
    // The decoder moves i itself, on bad bytes as well, so the loop has no step of its own.
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        if (vyr_utf8_next(text, i, c))
            out.append(text, start, i - start);
        else
            out += "\xEF\xBF\xBD";
    }
    return out;
}

// The report as built, handed to the toolkit in one go by finish.
struct Node {
    // Simple nodes use the value, the other kinds use the children. Seq is written as an ordered
    // array, Bag as an unordered one.
    enum Kind { Simple, Structure, Seq, Bag };
    Kind kind = Simple;
    // The key as written and the XML name it got; a key the name does not
    // hold as it is goes into the key qualifier.
    std::string key;
    std::string name;
    std::string value;
    // A deque, because adding at its end leaves references to the earlier children valid. The
    // stacks of open sections and groups hold pointers to these nodes while siblings are still
    // being added.
    std::deque<Node> children;

    bool keepsKey() const { return name != key; }
    // Compares the original key, not the XML name, and the kind as well, so a simple entry with
    // the same key is not mistaken for the array of a repeated group.
    Node *child(const std::string &childKey, Kind childKind)
    {
        for (Node &c : children)
            if (c.key == childKey && c.kind == childKind)
                return &c;
        return nullptr;
    }
    // A child named after `childKey`; inside a structure its name is kept
    // apart from its siblings' by a suffix.
    Node &add(Kind childKind, const std::string &childKey, const std::string &childValue = std::string())
    {
        std::string childName = KMetaDataXMPWriter::sanitizeKey(childKey);
        // Names only have to differ inside a structure, where they form the path; array items are
        // addressed by number. Adding "a b" and then "a_b" gives the names "a_b" and "a_b_2". The
        // second no longer equals its key, so the key is kept in the qualifier.
        if (kind == Structure) {
            const std::string base = childName;
            for (int n = 2; taken(childName); ++n)
                childName = base + "_" + std::to_string(n);
        }
        children.push_back(Node{childKind, childKey, childName, validUtf8(childValue), {}});
        return children.back();
    }
    bool taken(const std::string &childName) const
    {
        for (const Node &c : children)
            if (c.name == childName)
                return true;
        return false;
    }
};

// Terminates the toolkit on every way out of finish.
struct ToolkitScope {
    ~ToolkitScope() { xmp_terminate(); }
};

// Deleters that let unique_ptr own the toolkit's handles, so that early returns release them too.
struct XmpFree {
    void operator()(XmpPtr xmp) const { xmp_free(xmp); }
};
struct XmpStringFree {
    void operator()(XmpStringPtr s) const { xmp_string_free(s); }
};

// With parent "Render" and name "Size" the result is "Render/solvane:Size"; with an empty parent
// it is the bare name.
std::string fieldPath(const std::string &parent, const std::string &name)
{
    return parent.empty() ? name : parent + "/" + kPrefix + ":" + name;
}

// Declared ahead because put and putNode call each other down the tree.
bool putNode(XmpPtr xmp, const Node &node, const std::string &path);

// Sets the node at `path` and everything below it, with the key qualifier
// where the name does not hold the key; false at the first thing the
// toolkit refuses.
bool put(XmpPtr xmp, const Node &node, const std::string &path)
{
    // The node has to exist before a qualifier can be attached to it.
    if (!putNode(xmp, node, path))
        return false;
    if (!node.keepsKey())
        return true;
    // For the key "a b" at path "a_b" this is "a_b/?solvane:key", and its value is the key "a b".
    const std::string qualifier = path + "/?" + kPrefix + ":" + kKeyQualifier;
    return xmp_set_property(xmp, VYR_XMP_NAMESPACE, qualifier.c_str(), validUtf8(node.key).c_str(), 0);
}

// Containers are first created empty with the flags of their kind and then filled, so each parent
// exists before its children are set.
bool putNode(XmpPtr xmp, const Node &node, const std::string &path)
{
    const char *ns = VYR_XMP_NAMESPACE;
    switch (node.kind) {
    case Node::Simple:
        return xmp_set_property(xmp, ns, path.c_str(), node.value.c_str(), 0);
    case Node::Structure:
        if (!xmp_set_property(xmp, ns, path.c_str(), "", XMP_PROP_VALUE_IS_STRUCT))
            return false;
        for (const Node &c : node.children)
            if (!put(xmp, c, fieldPath(path, c.name)))
                return false;
        return true;
    case Node::Seq:
    case Node::Bag: {
        const uint32_t form = node.kind == Node::Seq ? XMP_PROP_VALUE_IS_ARRAY | XMP_PROP_ARRAY_IS_ORDERED
                                                     : XMP_PROP_VALUE_IS_ARRAY;
        if (!xmp_set_property(xmp, ns, path.c_str(), "", form))
            return false;
        // XMP counts array items from 1, so the index is raised before it is used. The first
        // structure in "Light" gets its fields under "Light[1]/solvane:", the second under
        // "Light[2]/solvane:".
        int index = 0;
        for (const Node &c : node.children) {
            ++index;
            // A structure item is appended without a value and its fields are set afterwards;
            // every other item is written as its plain value. Items do not pass through put, so
            // their own names and keys never reach the output.
            const bool structure = c.kind == Node::Structure;
            if (!xmp_append_array_item(xmp, ns, path.c_str(), form, structure ? nullptr : c.value.c_str(),
                                       structure ? XMP_PROP_VALUE_IS_STRUCT : 0))
                return false;
            if (structure) {
                const std::string item = path + "[" + std::to_string(index) + "]";
                for (const Node &f : c.children)
                    if (!put(xmp, f, fieldPath(item, f.name)))
                        return false;
            }
        }
        return true;
    }
    }
    return false;
}

} // namespace

struct KMetaDataXMPWriter::Private {
    std::unique_ptr<vyrTemp_file> file;
    // True while this object owes the toolkit an xmp_terminate; finish hands that duty to its
    // scope object.
    bool toolkit = false;
    Node root{Node::Structure, std::string(), std::string(), std::string(), {}};
    // The open sections and groups, innermost last. The pointers lead into the tree under root and
    // own nothing.
    std::deque<Node *> sections;
    std::deque<Node *> groups;
    std::string prefix;
    // Selects the stack that takes the entries: 1 for sections, 2 for groups. beginSection and
    // beginGroup set it.
    int containerKind = 1;

    Node *container()
    {
        if (containerKind == 1)
            return sections.empty() ? nullptr : sections.back();
        return groups.empty() ? nullptr : groups.back();
    }
    // Null when the selected stack is empty; the callers then drop the entry, and the warning is
    // its only trace.
    Node *entryContainer(const std::string &key)
    {
        Node *node = container();
        if (!node)
            vyr_warning("Metadata entry \"%s\" outside of any section or group is ignored\n", key.c_str());
        return node;
    }
    void simple(const std::string &key, const std::string &value)
    {
        if (Node *node = entryContainer(key))
            node->add(Node::Simple, key, value);
    }
};

KMetaDataXMPWriter::KMetaDataXMPWriter() : d(std::make_unique<Private>()) {}

KMetaDataXMPWriter::~KMetaDataXMPWriter()
{
    // Still set when open succeeded but finish was never called.
    if (d->toolkit)
        xmp_terminate();
}

const char *KMetaDataXMPWriter::namespaceUri() { return VYR_XMP_NAMESPACE; }

// "2 x:y" becomes "_2_x_y": an underscore goes before the leading digit, and the space and the
// colon are each replaced by one.
std::string KMetaDataXMPWriter::sanitizeKey(const std::string &key)
{
    std::string out;
    char32_t c = 0;
    // The length is tested before a character is added, so the name may pass the limit by up to
    // three bytes, but a character is never split.
    for (size_t i = 0; i < key.size() && out.size() < kMaxNameBytes;) {
        const size_t start = i;
        // Bytes that do not decode are treated as character 0, which no name may hold, and so
        // become an underscore.
        if (!vyr_utf8_next(key, i, c))
            c = 0;
        // A digit, '-' or '.' may not start a name: an underscore goes first.
        if (out.empty() && !isNameStart(c) && isNameChar(c))
            out += '_';
        if (isNameChar(c))
            out.append(key, start, i - start);
        else
            out += '_';
    }
    // Only an empty key gets here with nothing in out, as every step of the loop adds at least one
    // byte.
    if (out.empty())
        out = "_";
    // The key goes to the log on one line of its own, its control
    // characters as escapes; a long one cut.
    if (out != key) {
        // Steps back over UTF-8 continuation bytes so the cut falls between characters. If a
        // three-byte character fills bytes 119 to 121, the cut moves from 120 to 119 and the whole
        // character is left out.
        size_t cut = std::min(key.size(), kMaxLoggedKey);
        while (cut < key.size() && cut > 0 && (static_cast<unsigned char>(key[cut]) & 0xC0) == 0x80)
            --cut;
        const std::string shown = KMetaDataSimpleWriter::oneLine(key.substr(0, cut)) + (cut < key.size() ? "..." : "");
        vyr_warning("illegal character in xml name. Converting %s to %s\n", shown.c_str(), out.c_str());
    }
    return out;
}

bool KMetaDataXMPWriter::open(const std::string &path)
{
    if (!xmp_init()) {
        vyr_critical("Could not initialize XMP Toolkit!");
        return false;
    }
    d->toolkit = true;
    auto file = std::make_unique<vyrTemp_file>(path, "wb");
    if (!file->is_open()) {
        vyr_critical("Cannot open metadata file \"%s\"\n", path.c_str());
        // Balances the xmp_init above; with the flag cleared, the destructor does not terminate a
        // second time.
        xmp_terminate();
        d->toolkit = false;
        return false;
    }
    std::unique_ptr<_XmpString, XmpStringFree> registered(xmp_string_new());
    xmp_register_namespace(VYR_XMP_NAMESPACE, kPrefix, registered.get());
    d->prefix = xmp_string_cstr(registered.get()) ? xmp_string_cstr(registered.get()) : kPrefix;
    // Stored only once everything else is done, so on a new writer a failed open makes finish
    // return false.
    d->file = std::move(file);
    return true;
}

bool KMetaDataXMPWriter::finish()
{
    if (!d->file || !d->toolkit)
        return false;
    // Takes the file out of the writer, so a second finish without a new open returns false,
    // whether this one succeeds or not.
    const std::unique_ptr<vyrTemp_file> file = std::move(d->file);
    d->toolkit = false;
    // Declared before the toolkit handles and therefore destroyed after them: they are freed while
    // the toolkit is still running.
    const ToolkitScope scope;
    std::unique_ptr<_Xmp, XmpFree> xmp(xmp_new_empty());
    if (!xmp)
        return false;
    // The root itself is not written. Its children become the top-level properties, with their
    // bare names as paths.
    for (const Node &top : d->root.children)
        if (!put(xmp.get(), top, top.name)) {
            vyr_critical("Metadata: the XMP toolkit refused \"%s\" (error %d)\n", top.name.c_str(), xmp_get_error());
            return false;
        }
    std::unique_ptr<_XmpString, XmpStringFree> text(xmp_string_new());
    if (!xmp_serialize(xmp.get(), text.get(), 0, 0)) {
        vyr_critical("Metadata: the XMP toolkit could not serialise the report (error %d)\n", xmp_get_error());
        return false;
    }
    // The bytes belong to text and stay valid only as long as it does.
    const char *bytes = xmp_string_cstr(text.get());
    const size_t size = xmp_string_len(text.get());
    // The commit is tried only after every byte was accepted by fwrite, so a short write never
    // replaces the file.
    if (std::fwrite(bytes, 1, size, file->file()) != size || !file->commit()) {
        vyr_critical("Cannot write metadata file \"%s\"\n", file->path().c_str());
        return false;
    }
    return true;
}

// A section begun inside another becomes its child; the first one goes under the root.
void KMetaDataXMPWriter::beginSection(const std::string &name)
{
    d->containerKind = 1;
    Node *parent = d->sections.empty() ? &d->root : d->sections.back();
    d->sections.push_back(&parent->add(Node::Structure, name));
}

void KMetaDataXMPWriter::endSection()
{
    if (!d->sections.empty())
        d->sections.pop_back();
}

void KMetaDataXMPWriter::beginGroup(const std::string &key, const std::string &value)
{
    d->containerKind = 2;
    Node *structure = nullptr;
    // An outermost group goes under the root even while a section is open.
    if (d->groups.empty()) {
        structure = &d->root.add(Node::Structure, key);
    } else {
        // Nested groups with the same key share one ordered array. Two "Light" groups inside one
        // group give a single "Light" array with two structures, in the order they were begun.
        Node *enclosing = d->groups.back();
        Node *array = enclosing->child(key, Node::Seq);
        if (!array)
            array = &enclosing->add(Node::Seq, key);
        structure = &array->add(Node::Structure, key);
    }
    // Added first, so it gets the plain name; a later entry with the key "name" in the same group
    // becomes "name_2".
    structure->add(Node::Simple, "name", value);
    d->groups.push_back(structure);
}

void KMetaDataXMPWriter::endGroup()
{
    if (!d->groups.empty())
        d->groups.pop_back();
}

void KMetaDataXMPWriter::writeVector3(const std::string &key, const vyrVector &value)
{
    Node *node = d->entryContainer(key);
    if (!node)
        return;
    Node &v = node->add(Node::Structure, key);
    v.add(Node::Simple, "x", KMetaDataSimpleWriter::fixed3(double(float(value.x))));
    v.add(Node::Simple, "y", KMetaDataSimpleWriter::fixed3(double(float(value.y))));
    v.add(Node::Simple, "z", KMetaDataSimpleWriter::fixed3(double(float(value.z))));
}

void KMetaDataXMPWriter::writeFloat(const std::string &key, float value)
{
    d->simple(key, KMetaDataSimpleWriter::fixed3(double(value)));
}

void KMetaDataXMPWriter::writeInt(const std::string &key, int value) { d->simple(key, std::to_string(value)); }

void KMetaDataXMPWriter::writeBool(const std::string &key, bool value) { d->simple(key, value ? "True" : "False"); }

void KMetaDataXMPWriter::writeStringList(const std::string &key, const std::vector<std::string> &values)
{
    Node *node = d->entryContainer(key);
    if (!node)
        return;
    // An empty list still leaves an empty bag in the report.
    Node &bag = node->add(Node::Bag, key);
    // The key given to the items is never written, because putNode takes only the value of a
    // simple array item.
    for (const std::string &value : values)
        bag.add(Node::Simple, "placeholder_name", value);
}

void KMetaDataXMPWriter::writeString(const std::string &key, const std::string &value) { d->simple(key, value); }

void KMetaDataXMPWriter::writeTime(const std::string &key, int seconds)
{
    d->simple(key, KMetaDataSimpleWriter::timeText(seconds));
}

} // namespace metadata
