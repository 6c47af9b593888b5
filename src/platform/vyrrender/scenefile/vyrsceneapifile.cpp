/*
 * Turns scene-description calls into indented scene text. Each statement starts with line(), which
 * indents by the number of open blocks, and ends with endLine(), or with open(), which adds the
 * brace and records the block; close() checks that the block being ended is the innermost one. The
 * text gathers in m_buffer and goes to the string or stream in large pieces. Errors are not
 * reported by the call that meets them but set m_failed, so a caller should ask failed() after
 * finish(), when the last piece has been written.
 */
#include "vyrrender/scenefile/vyrsceneapifile.h"

#include <cmath>
#include <type_traits>

#include "vyrrender/scenefile/vyrscenetext.h"

using namespace vyrscenetext;

namespace {

// Streams are written in pieces of about this size.
constexpr size_t kFlushSize = 1 << 16;

const char *orEmpty(const char *text)
{
    return text ? text : "";
}

// Matrices and mesh numbers are read back only when finite: a value gone
// non-finite in memory is written as 0 so that the file still reads.
void appendMatrix(std::string &out, const double *m)
{
    out += "matrix(";
    for (int i = 0; i < 16; ++i) {
        if (i)
            out += ", ";
        appendDouble(out, std::isfinite(m[i]) ? m[i] : 0.0);
    }
    out += ')';
}

// One counted array of the mesh block, `per` numbers to a line.
template <typename T>
void appendArray(std::string &out, const std::string &indent, const char *name, const T *values,
                 uint32_t count, int per)
{
    // An array without elements is left out altogether, heading included.
    if (!values || count == 0)
        return;
    out += indent;
    out += name;
    out += ' ';
    // The number written counts rows, not single numbers: 4 vertices give "positions 4 (" and four
    // lines of three floats.
    appendInt(out, count);
    out += " (\n";
    for (uint32_t i = 0; i < count; ++i) {
        out += indent;
        out += "  ";
        for (int k = 0; k < per; ++k) {
            if (k)
                out += ' ';
            // Widened before multiplying, so a large count cannot wrap in 32 bits.
            const T v = values[size_t(i) * size_t(per) + size_t(k)];
            if constexpr (std::is_same_v<T, float>)
                appendFloat(out, std::isfinite(v) ? v : 0.f, false);
            else
                appendInt(out, v);
        }
        out += '\n';
    }
    out += indent;
    out += ")\n";
}

} // namespace

vyrScene_api_file::vyrScene_api_file(FILE *file) : m_file(file)
{
    m_failed = !file;
}

vyrScene_api_file::vyrScene_api_file(std::string *out) : m_out(out)
{
    m_failed = !out;
}

// Writes out what is left when finish() was not called, so the stream or string must still exist
// here.
vyrScene_api_file::~vyrScene_api_file()
{
    flush();
}

// Gives back the buffer itself, already indented by two spaces for each open block (three open
// blocks give six), and callers append the statement to it. It does not end the line before it, so
// each statement must finish with endLine() or open().
std::string &vyrScene_api_file::line()
{
    if (m_inList) {
        // A statement inside a list is out of order; end the list first.
        m_failed = true;
        m_buffer += "]\n";
        m_inList = false;
    }
    m_buffer.append(2 * m_blocks.size(), ' ');
    return m_buffer;
}

// Entries directly inside a plug-in section end in a comma, other statements in a bare newline.
void vyrScene_api_file::endLine()
{
    if (!m_blocks.empty() && m_blocks.back() == Block::Load)
        m_buffer += ',';
    m_buffer += '\n';
    if (m_buffer.size() >= kFlushSize)
        flush();
}

void vyrScene_api_file::open(Block block)
{
    m_buffer += " {\n";
    m_blocks.push_back(block);
}

// An end that does not match the innermost block writes nothing and leaves the stack as it was, so
// the blocks around it can still be closed properly.
void vyrScene_api_file::close(Block block)
{
    if (m_blocks.empty() || m_blocks.back() != block) {
        m_failed = true;
        return;
    }
    // The list has to end while its block is still on the stack, because endLine() looks there to
    // decide about the comma.
    if (m_inList)
        list_end();
    // Removed before line() runs, so that the brace stands at the depth of the statement that
    // opened the block.
    m_blocks.pop_back();
    line() += "}\n";
    if (m_buffer.size() >= kFlushSize)
        flush();
}

void vyrScene_api_file::flush()
{
    if (m_buffer.empty())
        return;
    if (m_out)
        m_out->append(m_buffer);
    else if (m_file && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size())
        m_failed = true;
    // Emptied even after a short write: the failure is already noted, and keeping the text would
    // write its first part twice.
    m_buffer.clear();
}

// Goes into the buffer as it is, without indent or newline, so the caller supplies its own line
// ends.
void vyrScene_api_file::text(const char *line)
{
    m_buffer += orEmpty(line);
}

void vyrScene_api_file::set_flags(uint32_t flags)
{
    line() += "set_flags ";
    appendInt(m_buffer, flags);
    endLine();
}

void vyrScene_api_file::set_version(int32_t version)
{
    line() += "set_version ";
    appendInt(m_buffer, version);
    endLine();
}

void vyrScene_api_file::data(const void *bytes, size_t size)
{
    line() += "data ";
    appendInt(m_buffer, int64_t(size));
    m_buffer += " \"";
    m_buffer += base64Encode(bytes, bytes ? size : 0);
    m_buffer += '"';
    endLine();
}

void vyrScene_api_file::load_begin(const char *plugin)
{
    line() += "load ";
    appendQuoted(m_buffer, orEmpty(plugin));
    open(Block::Load);
}

void vyrScene_api_file::load_end()
{
    close(Block::Load);
}

void vyrScene_api_file::image_begin()
{
    line() += "image";
    open(Block::Image);
}

void vyrScene_api_file::image_end()
{
    close(Block::Image);
}

void vyrScene_api_file::options_begin()
{
    line() += "options";
    open(Block::Options);
}

void vyrScene_api_file::options_end()
{
    close(Block::Options);
}

// The value is formatted apart from the buffer first, so one that cannot be written leaves no half
// statement behind.
void vyrScene_api_file::param(const char *key, int32_t type, const void *value)
{
    std::string text;
    if (!appendValue(text, type, value)) {
        m_failed = true;
        return;
    }
    std::string &out = line();
    // Keys in a plug-in section are written as quoted text; in other blocks appendKey chooses the
    // form.
    if (!m_blocks.empty() && m_blocks.back() == Block::Load)
        appendQuoted(out, orEmpty(key));
    else
        appendKey(out, orEmpty(key));
    out += ' ';
    out += text;
    endLine();
}

// Leaves the line open. Until list_end() only list_item() may follow; another statement makes
// line() close the list and mark a failure.
void vyrScene_api_file::list_begin(const char *key)
{
    std::string &out = line();
    if (!m_blocks.empty() && m_blocks.back() == Block::Load)
        appendQuoted(out, orEmpty(key));
    else
        appendKey(out, orEmpty(key));
    out += " [";
    m_inList = true;
    m_firstItem = true;
}

void vyrScene_api_file::list_item(int32_t type, const void *value)
{
    std::string text;
    // A refused item adds neither its text nor a separator, so the list around it stays well
    // formed.
    if (!m_inList || !appendListItem(text, type, value)) {
        m_failed = true;
        return;
    }
    if (!m_firstItem)
        m_buffer += ", ";
    m_firstItem = false;
    m_buffer += text;
}

void vyrScene_api_file::list_end()
{
    if (!m_inList) {
        m_failed = true;
        return;
    }
    m_inList = false;
    m_buffer += ']';
    endLine();
}

void vyrScene_api_file::output_begin(const char *file, const char *driver, const char *format)
{
    std::string &out = line();
    out += "output ";
    appendQuoted(out, orEmpty(file));
    out += ' ';
    appendQuoted(out, orEmpty(driver));
    out += ' ';
    appendQuoted(out, orEmpty(format));
    open(Block::Output);
}

void vyrScene_api_file::output_end()
{
    close(Block::Output);
}

// The id is drawn from shader_map(), so writers sharing a map never hand out the same number. It
// is written with the definition and is what shader_link() and material_shader() later put after
// "@".
uint32_t vyrScene_api_file::shader_begin(const char *type)
{
    const uint32_t id = next_shader_id();
    std::string &out = line();
    out += "shader ";
    appendQuoted(out, orEmpty(type));
    out += ' ';
    appendInt(out, id);
    open(Block::Shader);
    return id;
}

void vyrScene_api_file::shader_end()
{
    close(Block::Shader);
}

void vyrScene_api_file::shader_link(const char *key, uint32_t shader_id)
{
    std::string &out = line();
    out += "link ";
    appendKey(out, orEmpty(key));
    out += " @";
    appendInt(out, shader_id);
    endLine();
}

void vyrScene_api_file::nested_begin()
{
    line() += "nested";
    open(Block::Nested);
}

void vyrScene_api_file::nested_end()
{
    close(Block::Nested);
}

void vyrScene_api_file::group_begin(const char *name, uint8_t has_contents)
{
    std::string &out = line();
    out += "group ";
    appendQuoted(out, orEmpty(name));
    // Only a group without contents gets a word of its own; its absence means that the group has
    // them.
    if (!has_contents)
        out += " nocontents";
    open(Block::Group);
}

void vyrScene_api_file::group_end()
{
    close(Block::Group);
}

void vyrScene_api_file::object_begin(const char *name, bool visible)
{
    std::string &out = line();
    out += "object ";
    appendQuoted(out, orEmpty(name));
    out += visible ? " visible" : " hidden";
    open(Block::Object);
}

void vyrScene_api_file::object_end()
{
    close(Block::Object);
}

void vyrScene_api_file::camera_begin(const char *name)
{
    std::string &out = line();
    out += "camera ";
    appendQuoted(out, orEmpty(name));
    open(Block::Camera);
}

void vyrScene_api_file::camera_end()
{
    close(Block::Camera);
}

void vyrScene_api_file::item_begin(const char *installer, const char *name)
{
    std::string &out = line();
    out += "item ";
    appendQuoted(out, orEmpty(installer));
    out += ' ';
    appendQuoted(out, orEmpty(name));
    open(Block::Item);
}

void vyrScene_api_file::item_end()
{
    close(Block::Item);
}

void vyrScene_api_file::placement_begin(const char *name)
{
    std::string &out = line();
    out += "placement ";
    appendQuoted(out, orEmpty(name));
    open(Block::Placement);
}

void vyrScene_api_file::placement_end()
{
    close(Block::Placement);
}

void vyrScene_api_file::material_begin(const char *name, bool instance)
{
    std::string &out = line();
    out += "material ";
    appendQuoted(out, orEmpty(name));
    if (instance)
        out += " instance";
    open(Block::Material);
}

void vyrScene_api_file::material_end()
{
    close(Block::Material);
}

void vyrScene_api_file::material_shader(int32_t slot, uint32_t shader_id)
{
    std::string &out = line();
    out += "slot ";
    appendInt(out, slot);
    out += " @";
    appendInt(out, shader_id);
    endLine();
}

// Written as a bare number, while material_ref_name() writes quoted text; that alone tells the two
// kinds of reference apart.
void vyrScene_api_file::material_ref_id(uint32_t id, const vyrMaterial *)
{
    line() += "material_ref ";
    appendInt(m_buffer, id);
    endLine();
}

void vyrScene_api_file::material_ref_name(const char *name, const vyrMaterial *)
{
    line() += "material_ref ";
    appendQuoted(m_buffer, orEmpty(name));
    endLine();
}

void vyrScene_api_file::named_transform_begin(const char *name)
{
    std::string &out = line();
    out += "named_transform ";
    appendQuoted(out, orEmpty(name));
    open(Block::NamedTransform);
}

void vyrScene_api_file::named_transform_end()
{
    close(Block::NamedTransform);
}

void vyrScene_api_file::transform(const vyrMatrix &matrix)
{
    line() += "transform ";
    appendMatrix(m_buffer, matrix.m);
    endLine();
}

void vyrScene_api_file::id(uint32_t id)
{
    line() += "id ";
    appendInt(m_buffer, id);
    endLine();
}

void vyrScene_api_file::flags(uint32_t flags)
{
    line() += "flags ";
    appendHex(m_buffer, flags);
    endLine();
}

void vyrScene_api_file::attribute(const char *name, const char *value)
{
    std::string &out = line();
    out += "attribute ";
    appendQuoted(out, orEmpty(name));
    out += ' ';
    appendQuoted(out, orEmpty(value));
    endLine();
}

void vyrScene_api_file::chunk_begin(int32_t type, const void *data, uint32_t size)
{
    std::string &out = line();
    out += "chunk ";
    appendInt(out, type);
    out += ' ';
    // Null data is written as a chunk of size 0 with empty text, whatever size was passed.
    appendInt(out, data ? size : 0);
    out += " \"";
    out += base64Encode(data, data ? size : 0);
    out += '"';
    open(Block::Chunk);
}

void vyrScene_api_file::chunk_end()
{
    close(Block::Chunk);
}

// Opens and closes its own block, so no end call follows. Colours go four numbers to a line,
// texture coordinates two, and the rest three, with triangles written as vertex indices.
void vyrScene_api_file::mesh(const vyrTrimesh &mesh)
{
    line() += "mesh";
    open(Block::Mesh);
    // Taken after open(), so the arrays stand one level inside the block.
    const std::string indent(2 * m_blocks.size(), ' ');
    appendArray(m_buffer, indent, "positions", mesh.positions, mesh.vertex_count, 3);
    appendArray(m_buffer, indent, "normals", mesh.normals, mesh.normal_count, 3);
    appendArray(m_buffer, indent, "uvs", mesh.uvs, mesh.uv_count, 2);
    appendArray(m_buffer, indent, "colors", mesh.colors, mesh.color_count, 4);
    appendArray(m_buffer, indent, "triangles", mesh.indices, mesh.triangle_count, 3);
    close(Block::Mesh);
}

void vyrScene_api_file::geometry(uint32_t object_id)
{
    line() += "geometry ";
    appendInt(m_buffer, object_id);
    endLine();
}

// A list still open is closed without complaint, but a block still open counts as a failure and
// gets no closing brace. The stream is flushed as well, since a full disk may show only there.
void vyrScene_api_file::finish()
{
    if (m_inList)
        list_end();
    if (!m_blocks.empty())
        m_failed = true;
    flush();
    if (m_file && std::fflush(m_file) != 0)
        m_failed = true;
}

vyrScene_api *vyr_scene_api_file2(FILE *file)
{
    return new vyrScene_api_file(file);
}
