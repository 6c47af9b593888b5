// The file kinds a drop from outside brings: environments, textures and
// backplates by suffix, with "any" or "all" of the files counting.
#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtCore/QUrl>

#include <memory>

#include "vyrcore/kmimetypes.h"

namespace {

// The caller owns the returned object, so each test puts it straight into a unique_ptr. URLs
// follow the order of the paths, and that order matters because the tests compare whole lists.
QMimeData *files(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

} // namespace

TEST(KMimeDecoders, SuffixesDecideTheKindInAnyCase)
{
    std::unique_ptr<QMimeData> data(
        files({"/m/sky.HDR", "/m/wall.png", "/m/studio.zlf", "/m/plate.JPG", "/m/map.exr", "/m/notes.txt"}));
    EXPECT_EQ(KMimeTypes::decodeEnvironments(data.get()),
              (QStringList{"/m/sky.HDR", "/m/studio.zlf", "/m/map.exr"}));
    // Kinds overlap: sky.HDR and map.exr are environments as well as textures, while studio.zlf is
    // an environment only. Results keep the order of the drop and the spelling of each path.
    EXPECT_EQ(KMimeTypes::decodeTextures(data.get()),
              (QStringList{"/m/sky.HDR", "/m/wall.png", "/m/plate.JPG", "/m/map.exr"}));
    EXPECT_EQ(KMimeTypes::decodeBackplates(data.get()), (QStringList{"/m/wall.png", "/m/plate.JPG"}));
    // The second argument means "any". Three of the six files are environments, so true passes and
    // false, which wants all of them, fails.
    EXPECT_TRUE(KMimeTypes::isEnvironment(data.get(), true));
    EXPECT_FALSE(KMimeTypes::isEnvironment(data.get(), false));
    EXPECT_TRUE(KMimeTypes::isBackplate(data.get(), true));
    EXPECT_FALSE(KMimeTypes::isTexture(data.get(), false)) << "the text file is none";
}

TEST(KMimeDecoders, AllOfAKindCountsWithoutAny)
{
    std::unique_ptr<QMimeData> data(files({"/m/a.hdz", "/m/b.exr"}));
    EXPECT_TRUE(KMimeTypes::isEnvironment(data.get(), false));
    EXPECT_FALSE(KMimeTypes::isBackplate(data.get(), true));
}

TEST(KMimeDecoders, DataWithoutLocalFilesHoldsNone)
{
    QMimeData text;
    // The path is plain text here, not a URL, so its suffix must not count.
    text.setText("/m/sky.hdr");
    EXPECT_FALSE(KMimeTypes::isEnvironment(&text, true));
    EXPECT_TRUE(KMimeTypes::decodeEnvironments(&text).isEmpty());
    QMimeData remote;
    remote.setUrls({QUrl("https://example.com/sky.hdr")});
    EXPECT_FALSE(KMimeTypes::isEnvironment(&remote, true));
    // "All files match" would hold trivially for an empty set, yet a drop without local files must
    // answer false.
    EXPECT_FALSE(KMimeTypes::isTexture(&remote, false));
    EXPECT_FALSE(KMimeTypes::isEnvironment(nullptr, true));
    EXPECT_TRUE(KMimeTypes::decodeTextures(nullptr).isEmpty());
    // No suffix means no kind.
    std::unique_ptr<QMimeData> folder(files({"/m/folder"}));
    EXPECT_TRUE(KMimeTypes::decodeBackplates(folder.get()).isEmpty());
}
