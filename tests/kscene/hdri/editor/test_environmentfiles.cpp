// The environment controller's file operations: a file as the map, .hdz
// imports, and the painted map and the environment written out, with the
// engine image given back whatever the writer answered.
#include <QtCore/QFile>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "editorfixture.h"
#include "kscene/hdri/editor/commands/commandids.h"
#include "kscene/hdri/files/hdrwriters.h"
#include "kscene/hdri/files/hdzfile.h"
#include "vyrrender/images/vyrimageloader.h"

using namespace editortest;

namespace {

// Reads the whole file in binary mode, so no byte is translated. A file that cannot be opened
// gives an empty string, which makes the callers' comparisons fail without throwing.
std::string bytesOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Red repeats after 7 columns, green is the row number and so exceeds 1 from row 2 on, and blue is
// constant. Pixel (9, 3) is (2/7, 3, 0.5).
EnvironmentImagePtr ramp(int width, int height)
{
    EnvironmentImagePtr image = EnvironmentImage::create(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->at(x, y) = vyrColor(float(x % 7) / 7.f, float(y), 0.5f);
    return image;
}

class EnvironmentFiles : public Document {
protected:
    // Uses EXPECT because an ASSERT cannot stand in a function that returns a value. After a
    // failed write the failure is recorded and the path is returned all the same.
    QString hdr(const std::string &name)
    {
        const std::string path = dir.file(name);
        EXPECT_TRUE(writeRadiance(path, *ramp(8, 4)));
        return QString::fromStdString(path);
    }
    testsupport::TempDir dir;
};

class EngineFiles : public Engine {};

} // namespace

TEST_F(EnvironmentFiles, AFileReplacesTheMapOnceAndThenOnlyItsImage)
{
    pinIn(env->map()->root(), "Key");
    const QString first = hdr("first.hdr");
    // An empty path and a file that does not exist are refused before anything reaches the stack.
    EXPECT_FALSE(ctrl->setLightingEnvironment(QString()));
    EXPECT_FALSE(ctrl->setLightingEnvironment(QString::fromStdString(dir.file("missing.hdr"))));
    EXPECT_EQ(stack.count(), 0);

    ASSERT_TRUE(ctrl->setLightingEnvironment(first));
    EXPECT_EQ(stack.undoText(), QStringLiteral("Import Environment"));
    EXPECT_EQ(env->map()->root()->childCount(), 0) << "the pins go with the old map";
    EXPECT_EQ(env->mapName(), first.toStdString());
    // True although nothing happened: the result tells that the file is the map now, not that a
    // step was made.
    EXPECT_TRUE(ctrl->setLightingEnvironment(first));
    EXPECT_EQ(stack.count(), 1) << "the map it is already";

    const QString second = hdr("second.hdr");
    // The map is an image already, so this time its image is exchanged and not the map, which the
    // text of the step shows.
    ASSERT_TRUE(ctrl->setLightingEnvironment(second));
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.undoText(), QStringLiteral("HDR Background Type"));
    // The first undo brings back the image of the first file, the second the old map together with
    // its pin.
    stack.undo();
    stack.undo();
    EXPECT_EQ(names(*env->map()->root()), (std::vector<std::string>{"Key"}));

    env->setLocked(true);
    EXPECT_FALSE(ctrl->setLightingEnvironment(second));
    // Both undone steps are still there to redo, so the index is checked here and not the count.
    EXPECT_EQ(stack.index(), 0);
}

TEST_F(EnvironmentFiles, OnlyImagesWiderThan4000KeepTheirSize)
{
    // The two widths on either side of the limit: 4001 keeps its size and 4000, the limit itself,
    // does not.
    for (const int width : {4001, 4000}) {
        const std::string path = dir.file("wide" + std::to_string(width) + ".hdz");
        ASSERT_TRUE(writeHdz(path, *ramp(width, 2)));
        HdzFile file;
        ASSERT_TRUE(file.read(path));
        // The file is read and then unpacked into the temporary directory before the import is
        // given it.
        ASSERT_TRUE(file.explode("wide" + std::to_string(width), dir.path()));
        // Both rounds use the same stack, so each one counts from where it starts.
        const int steps = stack.count();
        ctrl->importHdz(file);
        ASSERT_EQ(stack.count(), steps + 1);
        EXPECT_EQ(stack.undoText(), QStringLiteral("Import Environment"));
        const BrushPtr background = env->map()->background();
        ASSERT_EQ(background->kind(), KindImage);
        const std::pair<int32_t, int32_t> own(width, 2);
        if (width > 4000) {
            EXPECT_EQ(background->size(), own);
        } else {
            // Says just that the size changed; which size the import picks is left open here.
            EXPECT_NE(background->size(), own);
        }
    }
    // The lock is set on the environment itself, so it adds no step, and the import must then
    // leave the stack as it is.
    env->setLocked(true);
    HdzFile empty;
    const int steps = stack.count();
    ctrl->importHdz(empty);
    EXPECT_EQ(stack.count(), steps);
}

TEST_F(EnvironmentFiles, WithoutAnEngineNothingIsWritten)
{
    EXPECT_FALSE(ctrl->saveImage(QString::fromStdString(dir.file("t.hdr"))));
    // The refusal must come before the file is opened, or an empty one would be left behind.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("t.hdr"))));
    EXPECT_FALSE(ctrl->saveEnvironmentFile(QString()));
    EXPECT_FALSE(ctrl->saveEnvironmentFile(QString::fromStdString(dir.file("t.zlf"))));
}

TEST_F(EngineFiles, ThePaintedMapIsWrittenByItsSuffix)
{
    KEnvironmentCtrl *env = current();
    ASSERT_TRUE(env);
    // Gives the environment a map that has to be painted, since the checks below look at the
    // engine's painted image. It is also the one step on the stack that the test counts at the
    // end.
    env->mapCtrl()->useGradientBackground();
    manager->forceUpdate();
    answer();
    ASSERT_FALSE(env->isPlainImage());
    vyrScene *scene = module->scene();
    const std::string painted = environmentImageName(env->id());

    const std::string exr = dir.file("t.EXR"), radiance = dir.file("t.hdr"), png = dir.file("t.png"),
                      hdz = dir.file("t.hdz");
    // Held by a reference of ours, so that the unlock after each write shows.
    vyrImage *held = vyr_image_load(scene, painted.c_str(), true, nullptr);
    ASSERT_TRUE(held);
    const auto unlocked = [&] { return !vyr_image_is_locked(scene, held); };
    // The suffix is matched without regard to case, so .EXR picks the OpenEXR writer.
    ASSERT_TRUE(env->saveImage(QString::fromStdString(exr)));
    EXPECT_EQ(bytesOf(exr).substr(0, 4), std::string("\x76\x2f\x31\x01", 4));
    EXPECT_TRUE(unlocked()) << "after the OpenEXR file";
    ASSERT_TRUE(env->saveImage(QString::fromStdString(radiance)));
    EXPECT_EQ(bytesOf(radiance).substr(0, 10), "#?RADIANCE");
    EXPECT_TRUE(unlocked()) << "after the Radiance file";
    ASSERT_TRUE(env->saveImage(QString::fromStdString(hdz)));
    HdzFile back;
    EXPECT_TRUE(back.readHeader(hdz));
    EXPECT_GT(back.width(), 0);
    EXPECT_TRUE(unlocked()) << "after the .hdz file";
    // A suffix without a writer is refused, creates no file and leaves the image unlocked.
    EXPECT_FALSE(env->saveImage(QString::fromStdString(png)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(png)));
    EXPECT_TRUE(unlocked()) << "after the refused suffix";
    // A writer that cannot write: false, unlocked, nothing left behind.
    const std::string nowhere = dir.file("missing/t.hdr");
    EXPECT_FALSE(env->saveImage(QString::fromStdString(nowhere)));
    EXPECT_TRUE(unlocked()) << "after the failed write";
    EXPECT_EQ(stack.count(), 1) << "exports change nothing";
    EXPECT_NE(vyr_image_find(scene, painted.c_str()), nullptr) << "our reference still holds it";
    // Gives back the reference taken above, because the next part needs the image gone from the
    // scene.
    vyr_image_free(scene, held, false);

    // Not resident: painted for the export and let go again.
    vyr_image_free(scene, painted.c_str());
    ASSERT_EQ(vyr_image_find(scene, painted.c_str()), nullptr);
    ASSERT_TRUE(env->saveImage(QString::fromStdString(radiance)));
    // The export paints the image for itself and must not leave it resident once the file is
    // written.
    EXPECT_EQ(vyr_image_find(scene, painted.c_str()), nullptr);
}

// Another thread lets the painted map's pixels go whenever nothing holds
// them, as an engine thread does once it has read them: every export still
// finds them and writes them whole.
TEST_F(EngineFiles, AnExportHoldsThePixelsAnotherThreadLetsGo)
{
    KEnvironmentCtrl *env = current();
    ASSERT_TRUE(env);
    env->mapCtrl()->useGradientBackground();
    manager->forceUpdate();
    answer();
    vyrScene *scene = module->scene();
    const std::string painted = environmentImageName(env->id());
    const QString file = QString::fromStdString(dir.file("t.hdr"));
    // Both values are shared between the two threads and are therefore atomic: done ends the other
    // thread, released counts the times it really let the image go.
    std::atomic<bool> done{false};
    std::atomic<int> released{0};
    std::thread other([&] {
        while (!done.load()) {
            if (vyr_image_free(scene, painted.c_str()))
                released.fetch_add(1);
            std::this_thread::yield();
        }
    });
    // Until the other thread has let go a few times, within a bound that
    // only a hang reaches.
    int exports = 0, written = 0;
    std::string first;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Runs until there are at least 40 exports and at least 5 releases, whichever takes longer, or
    // until the time is up. The body has no assertion that returns early, since leaving with the
    // thread still running would end the program.
    while ((exports < 40 || released.load() < 5) && std::chrono::steady_clock::now() < end) {
        written += env->saveImage(file) ? 1 : 0;
        // Keeps the bytes of the first export for the comparison at the end, as each export
        // overwrites the same file.
        if (++exports == 1)
            first = bytesOf(file.toStdString());
        // Resident now and then, so that the look-up finds what is let go.
        vyr_image_free(scene, vyr_image_load(scene, painted.c_str(), true, nullptr), true);
    }
    // The flag has to be set before the join, or the thread would loop forever. Both come before
    // the checks, because the thread works on locals of this test.
    done.store(true);
    other.join();
    EXPECT_EQ(written, exports);
    // If the time ran out first, this check and the next tell which of the two goals was missed.
    EXPECT_GE(exports, 40);
    EXPECT_GE(released.load(), 5) << "the other thread let go meanwhile";
    EXPECT_EQ(first.substr(0, 10), "#?RADIANCE");
    EXPECT_EQ(bytesOf(file.toStdString()), first) << "the same picture each time";
}

TEST_F(EngineFiles, AnEnvironmentFileSavesAndImportsAsTheMap)
{
    KEnvironmentCtrl *env = current();
    ASSERT_TRUE(env);
    const PinPtr pin = env->mapCtrl()->addPin();
    answer();
    const std::string file = dir.file("studio.zlf");
    ASSERT_TRUE(env->saveEnvironmentFile(QString::fromStdString(file)));
    EXPECT_GT(bytesOf(file).size(), 0u);

    // Takes the pin out of the map, so that the one found after the import can only have come from
    // the file. The local pointer keeps the old pin for the comparison.
    env->mapCtrl()->removeElement(pin);
    ASSERT_EQ(env->mapCtrl()->root()->childCount(), 0);
    // The upper-case suffix takes the environment-file path too.
    const std::string upper = dir.file("STUDIO.ZLF");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(file), QString::fromStdString(upper)));
    const int steps = stack.count();
    // Counted before the import, because reading the file brings in an environment of its own that
    // must not show up in the module's list.
    const size_t listed = module->environmentIds().size();
    ASSERT_TRUE(env->setLightingEnvironment(QString::fromStdString(upper)));
    EXPECT_EQ(stack.count(), steps + 1);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Import Environment"));
    ASSERT_EQ(env->mapCtrl()->root()->childCount(), 1);
    EXPECT_EQ(env->mapCtrl()->root()->child(0)->name(), pin->name());
    EXPECT_NE(env->mapCtrl()->root()->child(0), pin) << "a copy of what the file holds";
    EXPECT_EQ(module->environmentIds().size(), listed) << "the file's own environment is not listed";

    const std::string broken = dir.file("broken.zlf");
    testsupport::writeFile(broken, "not an environment");
    // The suffix is right but the content is not, so the import fails and adds no step.
    EXPECT_FALSE(env->setLightingEnvironment(QString::fromStdString(broken)));
    EXPECT_EQ(stack.count(), steps + 1);
}
