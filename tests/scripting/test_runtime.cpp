// The runtime the contexts run on: the linked one, started isolated from the
// user's Python settings, with an explicit search path.
#include "scripttest.h"

#include "scripting/runtime/pyinclude.h"
#include "scripting/runtime/pythondiscovery.h"
#include "scripting/runtime/pythonruntime.h"
#include "support/testsupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <dlfcn.h>

using namespace scripttest;

namespace {

// Checks the embedded Python from two sides: what the interpreter reports about itself through
// eval(), and what the C++ helpers for its library, version and folders return. The first test
// brings both together, so the search path given to the runtime must come back from sys.path with
// the same folders in the same order. The fixture adds nothing to ScriptTest. The last test does
// without it, since checkScriptFolders() takes the base folder as an argument.
class PythonRuntime : public ScriptTest {};

TEST_F(PythonRuntime, IsTheLinkedOneAndIgnoresTheUsersPythonSettings)
{
    // The junk is really there for the runtime to ignore.
    ASSERT_STREQ(std::getenv("PYTHONPATH"), kJunkFolder);
    ASSERT_STREQ(std::getenv("PYTHONHOME"), kJunkFolder);

    Dl_info info{};
    // dladdr() returns 0 on failure and otherwise names the library that holds the given function.
    // Canonical paths resolve symbolic links, so a link and its target compare equal.
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&Py_InitializeFromConfig), &info), 0);
    EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath(),
              QFileInfo(QStringLiteral(VYR_TEST_PYTHON_LIBRARY)).canonicalFilePath());

    const QString stdlib = QStringLiteral(VYR_TEST_PYTHON_STDLIB);
    // eval() gives a string the way Python's repr shows it, so the expected texts carry single
    // quotes.
    EXPECT_EQ(eval(QStringLiteral("__import__('sys').version")), QStringLiteral("'%1'").arg(QString::fromUtf8(Py_GetVersion())));
    EXPECT_EQ(eval(QStringLiteral("__import__('os').__file__")), QStringLiteral("'%1/os.py'").arg(stdlib));
    EXPECT_EQ(eval(QStringLiteral("__import__('json').__file__")), QStringLiteral("'%1/json/__init__.py'").arg(stdlib));
    EXPECT_EQ(eval(QStringLiteral("__import__('sys').executable")), QStringLiteral("'%1'").arg(VYR_TEST_PYTHON_EXECUTABLE));
    const QString flags = eval(QStringLiteral("tuple(getattr(__import__('sys').flags, f) for f in "
                                              "('isolated', 'ignore_environment', 'no_user_site', 'utf8_mode'))"));
    EXPECT_EQ(flags, QStringLiteral("(1, 1, 1, 1)"));
    EXPECT_EQ(eval(QStringLiteral("__import__('site').ENABLE_USER_SITE")), QStringLiteral("False"));

    // Nothing of the junk nor of another Python reaches the search path,
    // and the path is what the runtime was started with.
    const QString everything =
        eval(QStringLiteral("repr((__import__('sys').path, __import__('sys').prefix, __import__('sys').executable))"));
    EXPECT_FALSE(everything.contains(QLatin1String("python-junk"))) << everything.toStdString();
    EXPECT_FALSE(everything.contains(QLatin1String(".pyenv"))) << everything.toStdString();
    const QStringList searchPath = scripting::runtimeSearchPath();
    const QString base = scripting::applicationFolder();
    // The two at() calls below need these entries; at() on a shorter list would stop the whole
    // test program.
    ASSERT_GE(searchPath.size(), 3);
    EXPECT_EQ(searchPath.at(0), base + QStringLiteral("/py-modules"));
    EXPECT_EQ(searchPath.at(1), base + QStringLiteral("/py-dist"));
    EXPECT_TRUE(searchPath.contains(stdlib));
    for (const QString &folder : searchPath)
        EXPECT_TRUE(QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir()) << folder.toStdString();
    // Rebuilds the text Python shows for a list of strings, such as ['/a/py-modules',
    // '/a/py-dist'], so that one comparison covers content, order and length. It relies on folder
    // names that repr does not escape.
    QStringList quoted;
    for (const QString &folder : searchPath)
        quoted << QStringLiteral("'%1'").arg(folder);
    EXPECT_EQ(eval(QStringLiteral("__import__('sys').path")), QStringLiteral("[%1]").arg(quoted.join(QStringLiteral(", "))));
}

TEST_F(PythonRuntime, LocalPythonIsTheLinkedInstallationSearchedOnce)
{
    // The recorder is in place before the first call, so a message from either call fails the
    // test.
    testsupport::QtMessages messages;
    const QStringList first = findLocalPythonPaths();
    EXPECT_EQ(findLocalPythonPaths(), first);
    EXPECT_TRUE(messages.all().isEmpty()) << "the search runs once per process";
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first.first(), QStringLiteral(VYR_TEST_PYTHON_STDLIB));
    for (const QString &folder : first) {
        EXPECT_TRUE(QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir()) << folder.toStdString();
        EXPECT_FALSE(folder.contains(QLatin1String(".pyenv"))) << folder.toStdString();
    }
    EXPECT_EQ(linkedPythonVersion(), builtPythonVersion());
    EXPECT_EQ(linkedStandardLibrary().value(0), first.first());
}

TEST(PythonRuntimeFolders, BothProgramFoldersMustExist)
{
    testsupport::TempDir dir;
    const QString base = QString::fromStdString(dir.path());
    testsupport::QtMessages messages;
    EXPECT_FALSE(scripting::checkScriptFolders(base));
    EXPECT_TRUE(messages.contains(QStringLiteral("The modules folder must exist:")));
    ASSERT_TRUE(QDir(base).mkdir(QStringLiteral("py-modules")));
    // Drops the first message, so that what is found next comes from the second check alone.
    messages.clear();
    EXPECT_FALSE(scripting::checkScriptFolders(base));
    EXPECT_TRUE(messages.contains(QStringLiteral("The dist folder must exist:")));
    ASSERT_TRUE(QDir(base).mkdir(QStringLiteral("py-dist")));
    EXPECT_TRUE(scripting::checkScriptFolders(base));
    // The first two entries of the runtime's search path are built from this same folder, so it
    // has to pass too.
    EXPECT_TRUE(scripting::checkScriptFolders(scripting::applicationFolder()));
}

} // namespace
