/*
 * Exercises the store that keeps one untyped pointer per scene and name, first from a single
 * thread and then from four at once. A handle comes from an open and goes back with a close, while
 * the stored pointer stays with the scene and name after that close. The threaded test hands one
 * shared Race to openSetGet and reads its tally once the threads are joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

TEST(Repository, OnePointerPerNameAndScene)
{
    vyrScene *scene = vyr_scene_new();
    vyrScene *other = vyr_scene_new();
    int value = 0;

    vyrRepository *writer = vyr_repository_open(scene, "vyrRT_opt");
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(vyr_repository_get_pointer(writer), nullptr);
    vyr_repository_set_pointer(writer, &value);
    vyr_repository_close(writer);

    vyrRepository *reader = vyr_repository_open(scene, "vyrRT_opt");
    EXPECT_EQ(vyr_repository_get_pointer(reader), &value) << "outlives the first handle";
    vyr_repository_close(reader);

    vyrRepository *elsewhere = vyr_repository_open(other, "vyrRT_opt");
    EXPECT_EQ(vyr_repository_get_pointer(elsewhere), nullptr);
    vyrRepository *otherName = vyr_repository_open(scene, "ImageStyleApi");
    EXPECT_EQ(vyr_repository_get_pointer(otherName), nullptr);
    vyr_repository_close(elsewhere);
    vyr_repository_close(otherName);

    // A null scene, name or handle is tolerated: open and get answer null, and set and close
    // simply return.
    EXPECT_EQ(vyr_repository_open(nullptr, "x"), nullptr);
    EXPECT_EQ(vyr_repository_open(scene, nullptr), nullptr);
    EXPECT_EQ(vyr_repository_get_pointer(nullptr), nullptr);
    vyr_repository_set_pointer(nullptr, &value);
    vyr_repository_close(nullptr);
    vyr_scene_delete(scene);
    vyr_scene_delete(other);
}

struct Race {
    vyrScene *scene = nullptr;
    std::atomic<int> sawOwnOrOther{0};
    int slots[8] = {};
};

void openSetGet(void *data)
{
    auto *race = static_cast<Race *>(data);
    for (int i = 0; i < 2000; ++i) {
        vyrRepository *entry = vyr_repository_open(race->scene, "shared");
        // The threads overwrite one another with different addresses; i = 9, for example, stores
        // slots[1].
        vyr_repository_set_pointer(entry, &race->slots[i % 8]);
        void *seen = vyr_repository_get_pointer(entry);
        // Another thread may have set its own slot between this set and get, so an address
        // anywhere in the array counts, while null does not.
        if (seen >= static_cast<void *>(race->slots) && seen < static_cast<void *>(race->slots + 8))
            race->sawOwnOrOther.fetch_add(1);
        vyr_repository_close(entry);
    }
}

TEST(Repository, OpensFromManyThreadsShareOneEntry)
{
    Race race;
    race.scene = vyr_scene_new();
    std::vector<uint64_t> handles(4);
    for (uint64_t &handle : handles)
        ASSERT_EQ(vyr_thread_start(openSetGet, &race, &handle, 0), 0);
    for (uint64_t handle : handles)
        ASSERT_EQ(vyr_thread_join(handle), 0);
    // Four threads of 2000 rounds make 8000, so one bad read fails the test.
    EXPECT_EQ(race.sawOwnOrOther.load(), 8000);
    vyrRepository *a = vyr_repository_open(race.scene, "shared");
    vyrRepository *b = vyr_repository_open(race.scene, "shared");
    EXPECT_EQ(a, b);
    vyr_repository_close(a);
    vyr_repository_close(b);
    vyr_scene_delete(race.scene);
}

} // namespace
