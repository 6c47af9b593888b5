// The output router and the _console module that feeds it.
#include "scripttest.h"

#include "scripting/runtime/scriptoutputrouter.h"

using namespace scripttest;

namespace {

TEST(ScriptOutputRouter, EchoPrefixesEveryNonBlankPiece)
{
    ScriptOutputRouter &router = ScriptOutputRouter::instance();
    // The router is a single instance shared by the tests in this process. An identity of its own
    // keeps this test's text apart from theirs, and the remove at the end drops it.
    const QString id = QStringLiteral("{echo-test}");
    router.setEcho(id, ScriptOutputRouter::Both, true);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    router.write(QStringLiteral("hello"), id, ScriptOutputRouter::Out);
    router.write(QStringLiteral("\n"), id, ScriptOutputRouter::Out);
    router.write(QStringLiteral("   "), id, ScriptOutputRouter::Out);
    router.write(QStringLiteral("bad"), id, ScriptOutputRouter::Err);
    // Only the first and last writes contain visible text and get a prefix. The newline and the
    // spaces pass through bare, so a line written as "hello" and then "\n" is marked once.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[pyout] hello\n   ");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[pyerr] bad");
    EXPECT_EQ(router.text(id, ScriptOutputRouter::Out), QString()) << "echoed text is not kept";

    // Besides emptying the buffers, clear ends echoing, so the next write is stored again.
    router.clear(id, ScriptOutputRouter::Both);
    router.write(QStringLiteral("kept"), id, ScriptOutputRouter::Err);
    EXPECT_EQ(router.text(id, ScriptOutputRouter::Err), QStringLiteral("kept")) << "clear switches echo off";
    EXPECT_EQ(router.text(id, ScriptOutputRouter::Both), QString()) << "Both reads standard output";
    // For remove, Both does cover the two channels, unlike for text, so the stored error text is
    // gone as well.
    router.remove(id, ScriptOutputRouter::Both);
    EXPECT_EQ(router.text(id, ScriptOutputRouter::Err), QString());
}

TEST(ScriptOutputRouter, ForgettingTheEmptyIdentityForgetsEveryOne)
{
    ScriptOutputRouter &router = ScriptOutputRouter::instance();
    router.write(QStringLiteral("a"), QStringLiteral("{one}"), ScriptOutputRouter::Out);
    router.write(QStringLiteral("b"), QStringLiteral("{two}"), ScriptOutputRouter::Out);
    router.write(QStringLiteral("c"), QStringLiteral("{two}"), ScriptOutputRouter::Err);
    // The empty identity works as a wildcard here, but within the given channel: the error text of
    // {two} survives.
    router.remove(QString(), ScriptOutputRouter::Out);
    EXPECT_EQ(router.text(QStringLiteral("{one}"), ScriptOutputRouter::Out), QString());
    EXPECT_EQ(router.text(QStringLiteral("{two}"), ScriptOutputRouter::Out), QString());
    EXPECT_EQ(router.text(QStringLiteral("{two}"), ScriptOutputRouter::Err), QStringLiteral("c"));
    // Clears the remaining error text, again for every identity, so that it does not reach later
    // tests.
    router.remove(QString(), ScriptOutputRouter::Err);
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class ConsoleModule : public ScriptTest {};

TEST_F(ConsoleModule, WritesWithOrWithoutAnIdentityAndRefusesWhatIsNotText)
{
    ScriptOutputRouter &router = ScriptOutputRouter::instance();
    // Text without an identity is stored under the empty one, while VYR_IDENT sends it to the
    // buffers this context reads. An empty string is accepted and adds nothing.
    m_context->run(QStringLiteral("import _console\n_console.out('loose')\n_console.err('mine', VYR_IDENT)\n"
                                  "_console.out('')"),
                   KScriptContext::File, false);
    EXPECT_FALSE(m_context->hasFailed()) << m_context->errorText().toStdString();
    EXPECT_EQ(router.text(QString(), ScriptOutputRouter::Out), QStringLiteral("loose"));
    // Error text alone does not mean failure: the script wrote to the error channel and hasFailed
    // is still false.
    EXPECT_EQ(m_context->errorText(), QStringLiteral("mine"));
    router.remove(QString(), ScriptOutputRouter::Out);

    struct Case {
        const char *call;
        const char *outcome;
    };
    // The first four rows fail on argument count, type or keyword use. The last is the valid form
    // and does write an 'x' for this context.
    const Case cases[] = {
        {"_console.out()", "TypeError: function takes at least 1 argument (0 given)"},
        {"_console.out(5)", "TypeError: argument 1 must be str, not int"},
        {"_console.err('x', 7)", "TypeError: argument 2 must be str, not int"},
        {"_console.out('x', ident='y')", "TypeError: out() takes no keyword arguments"},
        {"_console.out('x', VYR_IDENT)", "None"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eval(QString::fromLatin1(c.call)), QString::fromLatin1(c.outcome)) << c.call;
    m_context->run(QStringLiteral("_console.out(5, VYR_IDENT)"), KScriptContext::File, false);
    EXPECT_TRUE(m_context->hasFailed());
    // The 'x' from the last row of the table is absent too, so earlier output does not carry over
    // into what this run reports.
    EXPECT_EQ(m_context->outputText(), QString()) << "a refused call writes nothing";
}

TEST_F(ConsoleModule, TwoContextsKeepTheirOwnBuffers)
{
    // Both contexts are alive together, and the first is read only after the second has printed,
    // so output going to the wrong identity would show up in either check.
    KScriptContext other;
    m_context->run(QStringLiteral("print('first')"), KScriptContext::File, false);
    other.run(QStringLiteral("print('second')"), KScriptContext::File, false);
    EXPECT_EQ(m_context->outputText(), QStringLiteral("first\n"));
    EXPECT_EQ(other.outputText(), QStringLiteral("second\n"));
}

} // namespace
