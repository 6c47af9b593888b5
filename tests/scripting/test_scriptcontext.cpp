// Script contexts: their life cycle, runs, exit codes and output.
#include "scripttest.h"

using namespace scripttest;

namespace {

class ScriptContextLife : public ScriptTest {};

TEST_F(ScriptContextLife, Placeholder)
{
    EXPECT_EQ(eval(QStringLiteral("1 + 1")), QStringLiteral("2"));
}

} // namespace
