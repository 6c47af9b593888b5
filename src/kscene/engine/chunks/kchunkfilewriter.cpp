/*
 * Writes one binary chunk of the loaded scene out as a scene file. The calls run open,
 * writeHeader, writeChunk, close: open creates a temporary file and a scene writer on top of it,
 * the next two feed that writer, and close finishes it and commits or discards the file. Whether a
 * chunk was written is remembered between the calls, because close commits nothing without one.
 */
#include "kscene/engine/chunks/kchunkfilewriter.h"

#include <stdexcept>
#include <utility>

#include "kscene/engine/chunks/kutf8filenames.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scenefile/vyrsceneapifile.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/core/vyrtempfile.h"
#include "vyrrender/shaders/vyrtype.h"

namespace {

constexpr const char *kHeaderLines[] = {
    "//---tovrin:oss:9---\n",
    "//---import:oss:1---\n",
    "//---library:oss:1---\n",
    "// This is a Solvane chunk file\n\n",
};
constexpr int32_t kFormat = 9;
constexpr char kOptionsPlugin[] = "vyrrtopt.so";
constexpr int32_t kMeterScaleSetting = 40;
constexpr int32_t kChunkKind = 9;

} // namespace

KChunkFileWriter::KChunkFileWriter(vyrRT_api *api) : m_api(api) {}

// The source gives up its writer and its written mark, so closing or destroying it afterwards does
// not finish a writer that now belongs here.
KChunkFileWriter::KChunkFileWriter(KChunkFileWriter &&other) noexcept
    : m_api(other.m_api), m_file(std::move(other.m_file)), m_writer(std::exchange(other.m_writer, nullptr)),
      m_chunkWritten(std::exchange(other.m_chunkWritten, false))
{
}

KChunkFileWriter &KChunkFileWriter::operator=(KChunkFileWriter &&other) noexcept
{
    if (this != &other) {
        // The file held so far is finished first; overwriting the members would lose its writer
        // without finish and release.
        close();
        m_api = other.m_api;
        m_file = std::move(other.m_file);
        m_writer = std::exchange(other.m_writer, nullptr);
        m_chunkWritten = std::exchange(other.m_chunkWritten, false);
    }
    return *this;
}

KChunkFileWriter::~KChunkFileWriter()
{
    close();
}

bool KChunkFileWriter::open(const std::string &file_name)
{
    if (!m_api)
        return false;
    // A writer left over without a file blocks a new open too, so close must come between two
    // opens.
    if (m_file || m_writer) {
        vyr_warning("File already open\n");
        return false;
    }
    try {
        // The converted name is thrown away; the call is made for the std::range_error it raises
        // on malformed UTF-8, which ends in the same warning as a failed open.
        vyr_utf8_to_wide(file_name);
        m_file = std::make_unique<vyrTemp_file>(file_name, "wb");
    } catch (const std::range_error &) {
        m_file.reset();
    }
    if (!m_file || !m_file->is_open()) {
        m_file.reset();
        vyr_warning("Failed to open '%s' for writing\n", file_name.c_str());
        return false;
    }
    m_writer = vyr_scene_api_file2(m_file->file());
    return m_writer != nullptr;
}

bool KChunkFileWriter::isOpen() const
{
    return m_api && m_writer;
}

void KChunkFileWriter::writeHeader(const void *preview, int32_t preview_size)
{
    if (!isOpen())
        return;
    for (const char *line : kHeaderLines)
        m_writer->text(line);
    if (preview && preview_size > 0)
        m_writer->data(preview, size_t(preview_size));
    m_writer->set_version(kFormat);
    m_writer->load_begin(kOptionsPlugin);
    vyrRT_settings setting{};
    // When the setting is refused, the options block is still written, without the parameter.
    if (m_api->settings_get(kMeterScaleSetting, &setting)) {
        const float meterScale = vyrRT_settings_words::get<float>(setting, 0);
        m_writer->param("meter_scale", VYR_TYPE_FLOAT, &meterScale);
    }
    m_writer->load_end();
}

vyrGroup_item *KChunkFileWriter::item(uint32_t item_id) const
{
    vyrGroup_item *found = m_api ? vyr_group_item_from_id(m_api->scene_get(), item_id) : nullptr;
    if (!found)
        vyr_warning("Item id [%lu] not found\n", static_cast<unsigned long>(item_id));
    return found;
}

bool KChunkFileWriter::writeChunk(uint32_t item_id)
{
    vyrGroup_item *found = item(item_id);
    if (!found || !isOpen())
        return false;
    // The cast comes before the kind test, but the pointer is not read until the kind is known to
    // be a chunk.
    const auto *chunk = static_cast<const vyrBinary_chunk *>(found->ref);
    if (found->kind != kChunkKind || !chunk) {
        vyr_warning("Item id [%lu] not a binary chunk\n", static_cast<unsigned long>(item_id));
        return false;
    }
    vyr_vnote("Writing binary chunk type id [%d] with %lu bytes\n", chunk->type_id,
              static_cast<unsigned long>(chunk->size));
    m_writer->chunk_begin(chunk->type_id, chunk->data, chunk->size);
    m_writer->id(item_id);
    m_writer->chunk_end();
    m_chunkWritten = true;
    return true;
}

bool KChunkFileWriter::close()
{
    // A file without a chunk counts as failed from the start, so a header alone is discarded
    // below.
    bool failed = !m_chunkWritten;
    if (m_writer) {
        m_writer->finish();
        // The writer's verdict is read after finish, which may still write, and before release
        // gives the writer up.
        failed = failed || m_writer->failed();
        m_writer->release();
        m_writer = nullptr;
    }
    if (!m_file)
        return false;
    // Taking the file out of the member makes a second close stop at the test above.
    std::unique_ptr<vyrTemp_file> file = std::move(m_file);
    const bool chunk = std::exchange(m_chunkWritten, false);
    if (!failed && file->commit())
        return true;
    file->discard();
    // Dropping a file that had no chunk is silent; the warning is for chunks that did not reach
    // the disk.
    if (chunk)
        vyr_warning("Failed writing '%s'\n", file->path().c_str());
    return false;
}
