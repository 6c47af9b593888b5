// Binary chunks as modules see them: the handle over a chunk item and its
// write rules, on a bare library scene.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "kscene/engine/chunks/kbinarychunkref.h"
#include "kscene/engine/chunks/vyrbinarychunk.h"
#include "support/testsupport.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

// Takes the stream by value, so it accepts both the temporary from openStream and a stream moved
// in by the caller.
std::string readAll(std::istringstream stream)
{
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

class BinaryChunk : public testing::Test {
protected:
    void SetUp() override
    {
        m_scene = vyr_scene_new();
        // The id passed here is 0xFFFFFFFF, the same value an empty handle reports; the item ends
        // up with a different one, by which the scene can find it.
        m_chunk = KBinaryChunkRef(m_scene->root->add_binary_chunk(m_scene, vyr_binary_chunk_new(42), 0xFFFFFFFFu));
        ASSERT_TRUE(m_chunk.isValid());
    }
    void TearDown() override { vyr_scene_delete(m_scene); }

    // Reads the record through the item on each call, so the tests see the size and data pointer
    // as the last write or clear left them.
    const vyrBinary_chunk &record() const { return *static_cast<const vyrBinary_chunk *>(m_chunk.item()->ref); }

    vyrScene *m_scene = nullptr;
    KBinaryChunkRef m_chunk;
};

TEST_F(BinaryChunk, NewChunkIsEmptyAndCarriesItsType)
{
    EXPECT_EQ(m_chunk.typeId(), 42);
    EXPECT_NE(m_chunk.itemId(), 0xFFFFFFFFu);
    EXPECT_EQ(vyr_group_item_from_id(m_scene, m_chunk.itemId()), m_chunk.item());
    EXPECT_EQ(record().size, 0u);
    EXPECT_EQ(record().data, nullptr);
    EXPECT_EQ(readAll(m_chunk.openStream()), "");
}

TEST_F(BinaryChunk, WriteReusesTheBlockUntilItIsTooSmall)
{
    ASSERT_TRUE(m_chunk.write(std::string("0123456789")));
    const uint8_t *first = record().data;
    ASSERT_TRUE(m_chunk.write(std::string("abcd")));
    EXPECT_EQ(record().data, first);
    EXPECT_EQ(readAll(m_chunk.openStream()), "abcd");
    // The recorded size (4) is what counts, not the block's capacity.
    ASSERT_TRUE(m_chunk.write(std::string("twelve bytes")));
    EXPECT_EQ(record().size, 12u);
    EXPECT_EQ(readAll(m_chunk.openStream()), "twelve bytes");
    // An empty write sets the size to 0 but keeps the block, unlike clear, which also leaves the
    // data pointer null.
    ASSERT_TRUE(m_chunk.write(std::string()));
    EXPECT_EQ(record().size, 0u);
    EXPECT_NE(record().data, nullptr);
    EXPECT_EQ(readAll(m_chunk.openStream()), "");
}

TEST_F(BinaryChunk, BytesSurviveWithEmbeddedZeros)
{
    // The explicit length is needed because the first byte is zero: built from the bare literal,
    // the string would be empty.
    const std::string bytes("\0\x01\xff\0z", 5);
    ASSERT_TRUE(m_chunk.write(bytes));
    EXPECT_EQ(readAll(m_chunk.openStream()), bytes);
}

TEST_F(BinaryChunk, OpenStreamReadsAPrivateCopy)
{
    ASSERT_TRUE(m_chunk.write(std::string("old bytes")));
    std::istringstream stream = m_chunk.openStream();
    // Four bytes fit into the nine already there, so this write goes into the same block. A stream
    // that read the chunk's own memory would now start with "new!".
    ASSERT_TRUE(m_chunk.write(std::string("new!")));
    EXPECT_EQ(readAll(std::move(stream)), "old bytes");
}

TEST_F(BinaryChunk, OversizedWriteFailsAndKeepsTheContents)
{
    ASSERT_TRUE(m_chunk.write(std::string("keep")));
    testsupport::MessageCapture capture;
    const char byte = 0;
    // Only one byte stands behind the pointer, so the size has to be refused before anything is
    // read from the source.
    EXPECT_FALSE(m_chunk.write(&byte, KBinaryChunkRef::kMaxSize + 1));
    EXPECT_EQ(capture.count(VYR_MSG_ERROR, "Trying to save more than 4294967295 bytes in binary chunk\n"), 1);
    EXPECT_EQ(readAll(m_chunk.openStream()), "keep");
}

TEST_F(BinaryChunk, ClearFreesTheData)
{
    ASSERT_TRUE(m_chunk.write(std::string("data")));
    m_chunk.clear();
    EXPECT_EQ(record().data, nullptr);
    EXPECT_EQ(record().size, 0u);
    // Writing must also work from the null block that clear leaves behind.
    ASSERT_TRUE(m_chunk.write(std::string("again")));
    EXPECT_EQ(readAll(m_chunk.openStream()), "again");
}

TEST(BinaryChunkRef, HandlesOnOtherThingsAreNotValid)
{
    const KBinaryChunkRef empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty.itemId(), 0xFFFFFFFFu);
    EXPECT_EQ(readAll(empty.openStream()), "");
    KBinaryChunkRef copy = empty;
    EXPECT_FALSE(copy.write(std::string("x")));
    copy.clear();

    // An item of another kind, in no scene. The handle still reports its id, but write refuses and
    // clear has to leave the item's ref alone.
    vyrGroup_item camera;
    camera.kind = VYR_ITEM_CAMERA;
    camera.id = 13;
    KBinaryChunkRef onCamera(&camera);
    EXPECT_FALSE(onCamera.isValid());
    EXPECT_EQ(onCamera.itemId(), 13u);
    EXPECT_FALSE(onCamera.write(std::string("x")));
    onCamera.clear();
    EXPECT_EQ(camera.ref, nullptr);
}

} // namespace
