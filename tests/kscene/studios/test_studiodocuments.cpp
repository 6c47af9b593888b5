// The "studio" and "studio_hierarchy" documents: writer bytes, the reader's
// rules and round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "kscene/bop/bop.h"
#include "kscene/studios/studio.h"
#include "kscene/studios/studiohierarchy.h"

using namespace studios;

namespace {

// The result is a std::string with its own length, so zero bytes inside a document survive and can
// be compared.
std::string bytesOf(const std::function<void(std::ostream &)> &write)
{
    std::ostringstream out;
    write(out);
    return out.str();
}

// The input stream ends with this call, so the returned object tree is read only after its source
// is gone.
std::unique_ptr<bop::Object> parsed(const std::string &bytes)
{
    std::istringstream in(bytes);
    return bop::parse(in);
}

// Writes a bare key, its length and then its characters without the closing zero, for fields whose
// value the test has to put together by hand.
void key(bop::Writer &w, const char *k)
{
    bop::writeLength(w, std::strlen(k));
    w.stream() << k;
}

// A "studio" document of the given type name whose fields the caller writes.
std::string studioDocument(const std::function<void(bop::Writer &)> &fields, const char *type = "studio")
{
    // The fields are written between the object's opening and its closing brace. The callback must
    // therefore write complete key and value pairs and leave the brace to this helper.
    return bytesOf([&](std::ostream &out) {
        bop::Writer w(out);
        bop::writeObjectBegin(w, bop::KindCustom, type);
        fields(w);
        out.put('}');
    });
}

// Writes a list with exactly one pair object. With parent 4 and sub 2 a reader that accepts it
// yields the single choice multiMaterialChoice(4, 2).
void pairList(bop::Writer &w, const char *listKey, const char *type, uint32_t parent, uint32_t sub)
{
    key(w, listKey);
    w.stream().put('[');
    bop::writeObjectBegin(w, bop::KindCustom, type);
    bop::writeUInt32Field(w, "parent", parent);
    bop::writeUInt32Field(w, "sub", sub);
    w.stream().put('}');
    w.stream().put(']');
}

} // namespace

TEST(StudioDocument, WriterBytesFollowTheLayout)
{
    Studio s(3);
    s.setName("A");
    s.setCamera(5);
    const std::string bytes = bytesOf([&](std::ostream &out) { s.write(out, nullptr); });
    // The lengths are given because the numbers contain zero bytes, at which a plain C string
    // would end: the version field is 2 + 7 + 1 + 4 = 14 bytes. "flags" is a literal of its own
    // because its f is a hex digit and would otherwise be taken into the escape before it. The
    // flags value is 1, as only the camera was set.
    const std::string expected = std::string("\x7B\x01\x73\x06studio", 10) +
                                 std::string("\x73\x07version\x77\x01\x00\x00\x00", 14) +
                                 std::string("\x73\x04name\x55\x73\x01\x41", 10) +
                                 std::string("\x73\x05" "flags\x77\x01\x00\x00\x00", 12);
    // Only the leading 10 + 14 + 10 + 12 = 46 bytes are pinned. Of the rest the test checks just
    // the closing brace and that the thumbnail key is absent.
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(bytes.substr(0, expected.size()), expected);
    EXPECT_EQ(bytes.back(), '}');
    EXPECT_EQ(bytes.find("thumbnail_png_data"), std::string::npos) << "no thumbnail field without a thumbnail";
}

TEST(StudioDocument, RoundTripKeepsEveryField)
{
    // Each id differs from the others, so fields that were swapped would show. The model sets are
    // deliberately unsorted, and the seven thumbnail bytes include a zero, so the data has to be
    // carried by length.
    Studio s(3);
    s.setName("Table lamp, warm");
    s.setCamera(12);
    s.setModelSets({4, 9, 2});
    s.setEnvironment(20);
    s.setImageStyle(30);
    s.setMultiMaterials({multiMaterialChoice(4, 2), multiMaterialChoice(8, 6)});
    s.setThumbnail(std::string("0\x89PNG\0x", 7), true);
    s.setForceEnvironmentThumbnail(true);
    const auto root = parsed(bytesOf([&](std::ostream &out) { s.write(out, nullptr); }));
    ASSERT_TRUE(root);
    Studio back(3);
    ASSERT_TRUE(back.read(*root, nullptr));
    EXPECT_EQ(back.name(), s.name());
    EXPECT_EQ(back.flags(), s.flags());
    EXPECT_EQ(back.camera(), 12);
    EXPECT_EQ(back.modelSets(), (std::vector<uint32_t>{4, 9, 2}));
    EXPECT_EQ(back.environment(), 20);
    EXPECT_EQ(back.imageStyle(), 30);
    EXPECT_EQ(back.multiMaterials(), s.multiMaterials());
    EXPECT_EQ(back.thumbnailData(), s.thumbnailData());
    EXPECT_TRUE(back.forceEnvironmentThumbnail());
    // Nothing set a version on the source studio: the writer puts 1 into the document. A document
    // without that field reads as version 0.
    EXPECT_EQ(back.version(), 1);
}

// One row of the table below: the fields to write, the object's type name, whether read() must
// succeed and what the studio then holds. The check is null for reads that must fail, and the loop
// skips it.
struct ReaderRule {
    const char *what;
    std::function<void(bop::Writer &)> fields;
    const char *type;
    bool reads;
    std::function<void(const Studio &)> check;
};

TEST(StudioDocument, ReaderRules)
{
    const std::vector<ReaderRule> rules = {
        {"a missing name fails the read",
         [](bop::Writer &w) { bop::writeInt32Field(w, "version", 1); }, "studio", false, nullptr},
        {"a name of another type fails the read",
         [](bop::Writer &w) { bop::writeInt32Field(w, "name", 1); }, "studio", false, nullptr},
        {"another type name fails the read",
         [](bop::Writer &w) { bop::writeStringField(w, "name", "A"); }, "studios", false, nullptr},
        {"defaults without the other fields",
         [](bop::Writer &w) { bop::writeStringField(w, "name", "A"); }, "studio", true,
         [](const Studio &s) {
             // A missing version means 0, not the 1 that the writer stores, and that decides how
             // multi-materials are looked up.
             EXPECT_EQ(s.version(), 0);
             EXPECT_EQ(s.flags(), 0u);
             EXPECT_EQ(s.camera(), -1);
             EXPECT_EQ(s.environment(), -1);
             EXPECT_EQ(s.imageStyle(), -1);
             EXPECT_TRUE(s.modelSets().empty());
         }},
        {"wrongly typed scalars read as their defaults",
         [](bop::Writer &w) {
             bop::writeStringField(w, "name", "A");
             // The signedness is the wrong way round for each field: flags are accepted from a
             // signed field, as the next rule shows, and the two ids are not accepted from one. A
             // mismatch counts as an absent field and does not fail the read.
             bop::writeUInt32Field(w, "flags", 5);
             bop::writeInt32Field(w, "camera", 7);
             bop::writeInt32Field(w, "environment", 8);
         },
         "studio", true,
         [](const Studio &s) {
             EXPECT_EQ(s.flags(), 0u);
             EXPECT_EQ(s.camera(), -1);
             EXPECT_EQ(s.environment(), -1);
         }},
        {"flags are kept as stored, a part bit with id -1 too",
         [](bop::Writer &w) {
             bop::writeStringField(w, "name", "A");
             // No ids are written, so the camera stays -1 although its bit, 1, is part of 0x27.
             // The reader does not work the flags out again from the ids it found.
             bop::writeInt32Field(w, "flags", 0x27);
         },
         "studio", true, [](const Studio &s) { EXPECT_EQ(s.flags(), 0x27u); }},
        {"version 1 reads only the id list",
         [](bop::Writer &w) {
             bop::writeInt32Field(w, "version", 1);
             bop::writeStringField(w, "name", "A");
             pairList(w, "multi_material_list_v1", "multi_material_v1", 4, 2);
         },
         "studio", true,
         [](const Studio &s) { EXPECT_EQ(s.multiMaterials(), std::vector<MultiMaterialChoice>{multiMaterialChoice(4, 2)}); }},
        {"version 0 ignores the id list (names need a scene)",
         [](bop::Writer &w) {
             // The list is the same as in the rule above and only the version differs, so it is
             // the version that decides whether the list is used.
             bop::writeInt32Field(w, "version", 0);
             bop::writeStringField(w, "name", "A");
             pairList(w, "multi_material_list_v1", "multi_material_v1", 4, 2);
         },
         "studio", true, [](const Studio &s) { EXPECT_TRUE(s.multiMaterials().empty()); }},
        {"other versions read no multi-materials",
         [](bop::Writer &w) {
             bop::writeInt32Field(w, "version", 2);
             bop::writeStringField(w, "name", "A");
             // 0x20 is the multi-material bit. It survives although the list is skipped, so
             // hasMultiMaterials() can be true while the list is empty.
             bop::writeInt32Field(w, "flags", 0x20);
             pairList(w, "multi_material_list_v1", "multi_material_v1", 4, 2);
         },
         "studio", true,
         [](const Studio &s) {
             EXPECT_TRUE(s.multiMaterials().empty());
             EXPECT_TRUE(s.hasMultiMaterials()) << "the bit stays as read";
             EXPECT_EQ(s.version(), 2);
         }},
        {"a pair without fields is two -1 halves",
         [](bop::Writer &w) {
             bop::writeInt32Field(w, "version", 1);
             bop::writeStringField(w, "name", "A");
             key(w, "multi_material_list_v1");
             w.stream() << "[";
             // The pair's type name is not checked, and a missing half becomes ~0u. The empty pair
             // still makes one entry instead of being dropped.
             bop::writeObjectBegin(w, bop::KindCustom, "anything");
             w.stream() << "}]";
         },
         "studio", true,
         [](const Studio &s) {
             EXPECT_EQ(s.multiMaterials(), std::vector<MultiMaterialChoice>{multiMaterialChoice(~0u, ~0u)});
         }},
        {"a thumbnail of another element type stays empty",
         [](bop::Writer &w) {
             bop::writeStringField(w, "name", "A");
             key(w, "thumbnail_png_data");
             // A float array stands where the reader expects bytes. The field is passed over and
             // the read still succeeds.
             const float f[2] = {1, 2};
             bop::writeFloatArrayValue(w, f, 2);
         },
         "studio", true, [](const Studio &s) { EXPECT_TRUE(s.thumbnailData().empty()); }},
        {"model sets in list order",
         [](bop::Writer &w) {
             bop::writeStringField(w, "name", "A");
             key(w, "model_set_list");
             w.stream() << "[";
             for (uint32_t id : {7u, 3u, 5u}) {
                 // Each id is a tag byte followed by the four bytes of the value as they lie in
                 // memory. The ids 7, 3, 5 are out of order so that sorting would show.
                 w.stream().put('W');
                 w.stream().write(reinterpret_cast<const char *>(&id), 4);
             }
             w.stream() << "]";
         },
         "studio", true, [](const Studio &s) { EXPECT_EQ(s.modelSets(), (std::vector<uint32_t>{7, 3, 5})); }},
    };
    for (const ReaderRule &rule : rules) {
        SCOPED_TRACE(rule.what);
        // Parsing has to succeed even for the rules whose read fails, which places the refusal in
        // Studio::read and not in the parser. A new studio for each rule keeps values from an
        // earlier one out of the checks.
        const auto root = parsed(studioDocument(rule.fields, rule.type));
        ASSERT_TRUE(root);
        Studio s(1);
        EXPECT_EQ(s.read(*root, nullptr), rule.reads);
        if (rule.check)
            rule.check(s);
    }
}

TEST(StudioHierarchyDocument, HiddenItemsAreNotWritten)
{
    // Saved under chunk id 40 and loaded under 41: the id comes from the argument of load(), not
    // from the document.
    StudioHierarchy h(40, nullptr);
    StudioHierarchyItem *folder = StudioHierarchyItem::createFolder("Lamps", h.root());
    StudioHierarchyItem::createStudioItem(1, folder);
    // The hidden studio shares the folder with a visible one, so the folder itself must still be
    // written, with one child left.
    StudioHierarchyItem::createStudioItem(2, folder)->setHidden(true);
    StudioHierarchyItem::createStudioItem(3, h.root());
    const auto root = parsed(bytesOf([&](std::ostream &out) { h.write(out); }));
    ASSERT_TRUE(root);
    const StudioHierarchyPtr back = StudioHierarchy::load(41, *root);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->chunkId(), 41u);
    EXPECT_EQ(back->root()->folderName(), "root");
    ASSERT_EQ(back->root()->childCount(), 2);
    const StudioHierarchyItem *lamps = back->root()->child(0);
    EXPECT_EQ(lamps->folderName(), "Lamps");
    ASSERT_EQ(lamps->childCount(), 1);
    EXPECT_EQ(lamps->child(0)->studioId(), 1);
    EXPECT_EQ(back->root()->child(1)->studioId(), 3);
}

namespace {

// Writes one hierarchy item. Type 1 is a folder with a name and a child list, type 2 a studio item
// with a studio id. The callback adds what follows the type and may call item() again to nest
// children.
void item(bop::Writer &w, uint32_t type, const std::function<void(bop::Writer &)> &rest)
{
    bop::writeObjectBegin(w, bop::KindCustom, "studio_item");
    bop::writeUInt32Field(w, "studio_item_type", type);
    rest(w);
    w.stream().put('}');
}

std::string hierarchyDocument(const std::function<void(bop::Writer &)> &rootItem)
{
    return bytesOf([&](std::ostream &out) {
        bop::Writer w(out);
        bop::writeObjectBegin(w, bop::KindCustom, "studio_hierarchy");
        // The key is already written when the callback runs, so the callback has to supply exactly
        // one value, the root item.
        key(w, "root_studio_item");
        rootItem(w);
        out.put('}');
    });
}

} // namespace

TEST(StudioHierarchyDocument, ABadChildIsDroppedABadRootFailsTheWhole)
{
    const auto good = parsed(hierarchyDocument([](bop::Writer &w) {
        item(w, 1, [](bop::Writer &w) {
            bop::writeStringField(w, "studio_item_folder_name", "root");
            key(w, "studio_item_list");
            w.stream().put('[');
            // Three children follow: a folder without a child list, studio 8 and an item of
            // unknown type 9. The first and last are dropped and their sibling is kept, which
            // leaves a child count of 1.
            item(w, 1, [](bop::Writer &w) { bop::writeStringField(w, "studio_item_folder_name", "no list"); });
            item(w, 2, [](bop::Writer &w) { bop::writeUInt32Field(w, "studio_item_studio_id", 8); });
            item(w, 9, [](bop::Writer &) {});
            w.stream().put(']');
        });
    }));
    ASSERT_TRUE(good);
    StudioHierarchyPtr h = StudioHierarchy::load(1, *good);
    ASSERT_TRUE(h);
    ASSERT_EQ(h->root()->childCount(), 1);
    EXPECT_EQ(h->root()->child(0)->studioId(), 8);

    // The same defect as the dropped child folder, a missing list, but in the root. There is
    // nothing left to keep, so load() returns null.
    const auto noList = parsed(hierarchyDocument([](bop::Writer &w) {
        item(w, 1, [](bop::Writer &w) { bop::writeStringField(w, "studio_item_folder_name", "root"); });
    }));
    ASSERT_TRUE(noList);
    EXPECT_FALSE(StudioHierarchy::load(1, *noList));

    const auto studioRoot = parsed(hierarchyDocument([](bop::Writer &w) {
        item(w, 2, [](bop::Writer &w) { bop::writeUInt32Field(w, "studio_item_studio_id", 4); });
    }));
    ASSERT_TRUE(studioRoot);
    h = StudioHierarchy::load(1, *studioRoot);
    ASSERT_TRUE(h) << "a studio item as root is accepted";
    EXPECT_EQ(h->root()->type(), StudioHierarchyItem::StudioItem);

    const auto wrongType = parsed(studioDocument([](bop::Writer &) {}, "studio_hierarchies"));
    ASSERT_TRUE(wrongType);
    EXPECT_FALSE(StudioHierarchy::load(1, *wrongType));
}
