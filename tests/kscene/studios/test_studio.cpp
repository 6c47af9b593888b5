// The studio record's part bits and the studio hierarchy tree.
#include <gtest/gtest.h>

#include "kscene/studios/studio.h"
#include "kscene/studios/studiohierarchy.h"

using namespace studios;

// -1 means that a part is not set; 0 would be a possible id. The version starts at 1.
TEST(Studio, ANewStudioIsEmpty)
{
    Studio s(7);
    EXPECT_EQ(s.id(), 7);
    EXPECT_EQ(s.flags(), 0u);
    EXPECT_EQ(s.camera(), -1);
    EXPECT_EQ(s.environment(), -1);
    EXPECT_EQ(s.imageStyle(), -1);
    EXPECT_EQ(s.version(), 1);
    EXPECT_TRUE(s.isEmpty());
}

// Each setter also updates the flag bit of its part, so the has...() queries follow the value last
// set.
TEST(Studio, PartSettersKeepTheirBitsInStep)
{
    Studio s(1);
    s.setCamera(5);
    EXPECT_TRUE(s.hasCamera());
    s.setCamera(-1);
    EXPECT_FALSE(s.hasCamera());
    EXPECT_EQ(s.camera(), -1);

    // Raises the bit with no list behind it, to show that the setter lowers it again instead of
    // leaving it as found.
    s.setFlags(StudioHasModelSets);
    s.setModelSets({});
    EXPECT_FALSE(s.hasModelSets()) << "an empty list clears a bit set through setFlags";

    s.setImageStyle(3);
    EXPECT_TRUE(s.hasImageStyle());
    EXPECT_TRUE(s.isEmpty()) << "an image style alone does not count";

    s.setThumbnail("0png", true);
    // Masks both thumbnail bits, since the image style set above has a bit of its own in the same
    // word.
    EXPECT_EQ(s.flags() & (StudioHasThumbnail | StudioRenderedThumbnail), StudioHasThumbnail | StudioRenderedThumbnail);
    s.setThumbnail("0png", false);
    EXPECT_EQ(s.flags() & (StudioHasThumbnail | StudioRenderedThumbnail), uint32_t(StudioHasThumbnail));
    // Without image data the rendered mark is dropped too, although true is passed.
    s.setThumbnail("", true);
    EXPECT_EQ(s.flags() & (StudioHasThumbnail | StudioRenderedThumbnail), 0u);

    s.setMultiMaterials({multiMaterialChoice(4, 2)});
    EXPECT_TRUE(s.hasMultiMaterials());
    EXPECT_FALSE(s.isEmpty());
}

// Name, camera and flags are taken over, active and deleted bits included. The id, the
// forced-thumbnail setting and the version stay the target's own.
TEST(Studio, CopyingContentsKeepsIdentityAndCopiesTheWholeWord)
{
    auto source = std::make_shared<Studio>(1);
    source->setName("Source");
    source->setCamera(9);
    // Adds to the word instead of replacing it, so the bit raised by setCamera() survives.
    source->setFlags(source->flags() | StudioActive | StudioDeleted);
    source->setForceEnvironmentThumbnail(true);
    // Differs from the default of 1, so the last check can tell a kept version from a copied one.
    source->setVersion(0);
    Studio target(2);
    target.copyContentsFrom(source);
    EXPECT_EQ(target.id(), 2);
    EXPECT_EQ(target.name(), "Source");
    EXPECT_EQ(target.camera(), 9);
    EXPECT_TRUE(target.flags() & StudioActive);
    EXPECT_TRUE(target.isDeleted());
    EXPECT_FALSE(target.forceEnvironmentThumbnail());
    EXPECT_EQ(target.version(), 1);
}

// Creating an item with a parent appends it to that parent; one created without a parent has to be
// inserted.
TEST(StudioHierarchyItem, ChildrenByIndexInsertAndRemove)
{
    StudioHierarchyItem *root = StudioHierarchyItem::createFolder("root", nullptr);
    std::unique_ptr<StudioHierarchyItem> owner(root);
    StudioHierarchyItem *a = StudioHierarchyItem::createStudioItem(1, root);
    StudioHierarchyItem *b = StudioHierarchyItem::createStudioItem(2, root);
    EXPECT_EQ(root->child(-1), nullptr);
    EXPECT_EQ(root->child(2), nullptr);
    auto *c = StudioHierarchyItem::createStudioItem(3, nullptr);
    // An index past the end is cut back to the end, so 1000 puts c at position 2.
    EXPECT_TRUE(root->insertChild(c, 1000));
    EXPECT_EQ(root->child(2), c);
    EXPECT_EQ(c->parent(), root);
    EXPECT_EQ(b->indexInParent(), 1);
    StudioHierarchyItem stranger;
    EXPECT_FALSE(root->removeChild(&stranger));
    EXPECT_EQ(root->childCount(), 3);
    // Removal only unlinks the item. It then belongs to the caller, hence the delete at the end.
    EXPECT_TRUE(root->removeChild(a));
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(root->child(0), b);
    delete a;
}

// Two items share id 5. The one inside the folder wins, because the folder comes before the second
// item, and being hidden does not exclude it.
TEST(StudioHierarchyItem, FindStudioIsDepthFirstInChildOrder)
{
    std::unique_ptr<StudioHierarchyItem> root(StudioHierarchyItem::createFolder("root", nullptr));
    StudioHierarchyItem *folder = StudioHierarchyItem::createFolder("f", root.get());
    StudioHierarchyItem *nested = StudioHierarchyItem::createStudioItem(5, folder);
    StudioHierarchyItem::createStudioItem(5, root.get());
    nested->setHidden(true);
    EXPECT_EQ(root->findStudio(5), nested);
    EXPECT_EQ(root->findStudio(6), nullptr);
    // Applies the function to the nested items as well, here 5 to 15.
    root->remapStudioIds([](vyr::StudioId id) { return id + 10; });
    EXPECT_EQ(nested->studioId(), 15);
}

// Children 2, 3 and 4 follow 0 and 1 in their old order, so index and id agree afterwards.
TEST(StudioHierarchyItem, MergingMovesTheChildrenToTheEnd)
{
    std::unique_ptr<StudioHierarchyItem> a(StudioHierarchyItem::createFolder("a", nullptr));
    std::unique_ptr<StudioHierarchyItem> b(StudioHierarchyItem::createFolder("b", nullptr));
    for (int i = 0; i < 2; ++i)
        StudioHierarchyItem::createStudioItem(i, a.get());
    for (int i = 2; i < 5; ++i)
        StudioHierarchyItem::createStudioItem(i, b.get());
    EXPECT_FALSE(a->mergeFrom(nullptr));
    EXPECT_TRUE(a->mergeFrom(b.get()));
    ASSERT_EQ(a->childCount(), 5);
    EXPECT_EQ(b->childCount(), 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a->child(i)->studioId(), i);
        // The moved items must name their new parent, because the old one is destroyed separately.
        EXPECT_EQ(a->child(i)->parent(), a.get());
    }
}
