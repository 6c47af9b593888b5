// The shader-edit holder on hand-made edits: typed access refuses entries
// of another kind, text is copied only when it changes, and clearing drops
// the links to other nodes' edits and shaders but keeps plain values and
// array lengths.
#include <gtest/gtest.h>

#include <cstring>

#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/materialgraphfixture.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "vyrrender/core/vyrrender.h"

using namespace vyrMaterialGraph;

namespace {

using Holder = materialgraphtest::EngineFixture;

// The returned reference points into edit.parms, so a later call may reallocate the vector and
// leave it dangling. Callers use it within the same statement, or index parms again once the last
// entry is in.
vyrShader_edit_parm &addEntry(vyrShader_edit &edit, const char *name, int32_t type)
{
    edit.parms.emplace_back();
    vyrShader_edit_parm &p = edit.parms.back();
    std::strcpy(p.name, name);
    p.type = type;
    // The record carries its own count beside the vector, so it is brought up to date after each
    // append.
    edit.count = int32_t(edit.parms.size());
    return p;
}

TEST_F(Holder, TypedAccessAnswersTheDefaultForAnotherKind)
{
    // The raw pointer is kept beside the holder so that the checks can look at the entries
    // directly. The test does not delete it.
    auto *edit = new vyrShader_edit;
    editvalue::setInt(addEntry(*edit, "count", 6), 7);
    editvalue::setFloat(addEntry(*edit, "gain", 3), 0.5f);
    // Only the type is set here. Without a block_set() call the matrix entry has no storage, which
    // is the case checked further down.
    addEntry(*edit, "m", 9);
    // The second "gain" holds 9 where the first holds 0.5, so the value read back tells which of
    // the two entries was found.
    editvalue::setFloat(addEntry(*edit, "gain", 3), 9.f);
    ShaderEditHolder holder(api.get(), edit);

    // No conversion takes place between kinds: the integer 7 reads as 0, not 7.0, through the
    // float getter, and 0.5 reads as 0 through the integer getter.
    EXPECT_EQ(holder.getFloat("count"), 0.f);
    EXPECT_EQ(holder.getInt("gain"), 0);
    holder.setInt("gain", 3);
    // Reading the entry directly shows that the refused integer write left the float's storage as
    // it was.
    EXPECT_EQ(editvalue::getFloat(edit->parms[1]), 0.5f);
    EXPECT_FALSE(holder.setFloat("count", 2.f));
    EXPECT_EQ(editvalue::getInt(edit->parms[0]), 7);
    // Two entries of one name: the first answers.
    EXPECT_EQ(holder.getFloat("gain"), 0.5f);
    EXPECT_EQ(holder.find("gain"), &edit->parms[1]);

    // A matrix entry without storage, a missing one and one of another kind
    // all read as the identity; writing one changes nothing.
    for (const char *name : {"m", "missing", "count"})
        EXPECT_TRUE(holder.getMatrix(name).is_identity()) << name;
    vyrMatrix moved;
    // One changed element makes this matrix differ from the identity, so a write that got through
    // would show.
    moved[12] = 2.0;
    holder.setMatrix("m", moved);
    holder.setMatrix("count", moved);
    // The integer entry must still read 7 after the matrix write aimed at it.
    EXPECT_EQ(editvalue::getInt(edit->parms[0]), 7);
    EXPECT_TRUE(holder.getString("count").isNull());
    EXPECT_TRUE(ShaderEditHolder::hasType(holder.find("m"), 9));
    EXPECT_FALSE(ShaderEditHolder::hasType(nullptr, 9));
    EXPECT_TRUE(holder.definitionName().isEmpty());

    // From here on only the holder is asked, not the raw edit pointer. With no edit held, lookups
    // give null and getters give their defaults.
    holder.release();
    EXPECT_EQ(holder.edit(), nullptr);
    EXPECT_EQ(holder.find("gain"), nullptr);
    EXPECT_EQ(holder.getInt("count"), 0);
    EXPECT_TRUE(holder.getMatrix("m").is_identity());
}

TEST_F(Holder, MatricesAndTextsGoThroughTheirStorage)
{
    auto *storage = static_cast<vyrMatrix *>(vyr_malloc(sizeof(vyrMatrix)));
    // vyr_malloc() returns raw memory, so the matrix has to be constructed in place before the
    // entry points at it.
    new (storage) vyrMatrix();
    auto *edit = new vyrShader_edit;
    addEntry(*edit, "m", 9).block_set(storage);
    addEntry(*edit, "file", 10);
    // Taken after the last addEntry() call, because another append could move the entries.
    const vyrShader_edit_parm &file = edit->parms[1];
    ShaderEditHolder holder(api.get(), edit);

    vyrMatrix moved;
    moved[13] = -4.0;
    holder.setMatrix("m", moved);
    // The value arrives in the block allocated above, so setMatrix() writes through the entry's
    // pointer instead of putting a new block in its place.
    EXPECT_EQ((*storage)[13], -4.0);
    EXPECT_EQ(holder.getMatrix("m"), moved);

    EXPECT_TRUE(holder.getString("file").isNull());
    holder.setString("file", QStringLiteral("b\u00e4ume.png"));
    const char *first = editvalue::getText(edit->parms[1]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(holder.getString("file"), QStringLiteral("b\u00e4ume.png"));
    holder.setString("file", QStringLiteral("b\u00e4ume.png"));
    // Both sides are char pointers, so this compares addresses, not characters: setting an equal
    // text must not make a new copy.
    EXPECT_EQ(editvalue::getText(edit->parms[1]), first);

    // Empty and null are different texts: the empty string is stored as a real "" while the null
    // QString resets the pointer to null.
    holder.setString("file", QString(""));
    const char *empty = editvalue::getText(edit->parms[1]);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    holder.setString("file", QString());
    EXPECT_EQ(editvalue::getText(file), nullptr);

    // For attributes, an empty byte array gives a null pointer, not an empty text.
    holder.setAttributes(QByteArray());
    EXPECT_EQ(holder.attributes(), nullptr);
    holder.setAttributes("tag=1");
    EXPECT_STREQ(holder.attributes(), "tag=1");
}

TEST_F(Holder, ClearingDropsLinksAndKeepsArrayLengths)
{
    vyrShader_edit others[4];
    int shaders[3];
    auto *edit = new vyrShader_edit;
    addEntry(*edit, "layers", 0x18000);
    addEntry(*edit, "color", 0x10001);
    addEntry(*edit, "gain", 3);
    // The references are bound after all three entries exist, since growing the vector could
    // invalidate them.
    vyrShader_edit_parm &list = edit->parms[0], &input = edit->parms[1], &gain = edit->parms[2];
    auto **array = static_cast<void **>(vyr_malloc(3 * sizeof(void *)));
    for (int i = 0; i < 3; ++i) {
        // Element i of a shader list lives in two places, the shader pointer in the block and the
        // edit in nested_edits, and clearing has to reach both.
        array[i] = &shaders[i];
        list.nested_edits.push_back(&others[i]);
    }
    list.block_set(array);
    list.block_count_set(3);
    input.link_set(&others[3]);
    editvalue::setShader(input, &shaders[0]);
    editvalue::setFloat(gain, 0.75f);
    // This entry has a plain value and a link at once, so the checks can show that the link goes
    // and 0.75 stays.
    gain.link_set(&others[3]);
    ShaderEditHolder holder(api.get(), edit);

    holder.clearValues();
    ASSERT_EQ(list.nested_edits.size(), 3u);
    // Clearing nulls the three slots but keeps the block and its count of 3, so the array still
    // has its length.
    EXPECT_EQ(list.block_count(), 3u);
    EXPECT_EQ(list.block(), array);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.nested_edits[size_t(i)], nullptr);
        EXPECT_EQ(array[i], nullptr);
    }
    EXPECT_EQ(input.link(), nullptr);
    EXPECT_EQ(input.block(), nullptr);
    EXPECT_EQ(gain.link(), nullptr);
    EXPECT_EQ(editvalue::getFloat(gain), 0.75f);

    // The array is detached from the entry before it is freed, because the holder is destroyed
    // only at the end of the scope and must not find a dangling block.
    list.block_set(nullptr);
    list.block_count_set(0);
    vyr_free(array);
    // Releasing frees none of the other edits (they live on this stack).
}

} // namespace
