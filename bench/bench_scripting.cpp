// The embedded Python: a context made and an empty script run, and a
// 10,000-step vyrmath loop, beside a plain python3.11 process starting and
// running the same loop over a Vector class written in Python.
#include <benchmark/benchmark.h>

#include "scripting/runtime/kscriptcontext.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>

#include <cstdlib>

namespace {

// Each step halves the distance to (1, 2, 3), so the values stay bounded however long the loop is:
// x goes 0, 0.5, 0.75, 0.875.
const char *const kVyrmathLoop = "import vyrmath\n"
                                 "v = vyrmath.Vector(0)\n"
                                 "for i in range(10000):\n"
                                 "    v = v.add((1, 2, 3)).mul(0.5)\n";

// The same loop for a plain interpreter: the two operations in Python, the
// loop timed inside the process so that its start-up is left out.
const char *const kPlainLoop = "import time\n"
                               "class Vector:\n"
                               "    def __init__(self, x, y=None, z=None):\n"
                               "        if y is None:\n"
                               "            x, y, z = (x, x, x) if not isinstance(x, tuple) else x\n"
                               "        self.x, self.y, self.z = float(x), float(y), float(z)\n"
                               "    def add(self, o):\n"
                               "        o = o if isinstance(o, Vector) else Vector(o)\n"
                               "        return Vector(self.x + o.x, self.y + o.y, self.z + o.z)\n"
                               "    def mul(self, s):\n"
                               "        return Vector(self.x * s, self.y * s, self.z * s)\n"
                               "start = time.perf_counter_ns()\n"
                               "v = Vector(0)\n"
                               "for i in range(10000):\n"
                               "    v = v.add((1, 2, 3)).mul(0.5)\n"
                               "print(time.perf_counter_ns() - start)\n";

QString plainPython() { return QStringLiteral(VYR_PYTHON_EXECUTABLE); }

// The context is a local of the loop body, so each iteration times its construction, the empty run
// and its destruction. A null result from run counts as failure.
void BM_ContextWithEmptyScript(benchmark::State &state)
{
    for (auto _ : state) {
        KScriptContext context;
        if (!context.isValid() || context.run(QString(), KScriptContext::File, false).isNull()) {
            state.SkipWithError("the context did not run");
            break;
        }
    }
}
BENCHMARK(BM_ContextWithEmptyScript)->Unit(benchmark::kMillisecond);

// The script is a bare pass, so the time is that of starting and ending the interpreter. -I
// isolates it from PYTHON* variables and the user's site folder. The child's work shows in the
// wall-clock column, not in this process's CPU time.
void BM_PlainPythonProcessStart(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess python;
        python.start(plainPython(), {QStringLiteral("-I"), QStringLiteral("-c"), QStringLiteral("pass")});
        // False after ten seconds or if the process never started; the exit code catches an
        // interpreter that ran but failed.
        if (!python.waitForFinished(10000) || python.exitCode() != 0) {
            state.SkipWithError("python3.11 did not run");
            break;
        }
    }
}
BENCHMARK(BM_PlainPythonProcessStart)->Unit(benchmark::kMillisecond);

void BM_VyrmathLoop(benchmark::State &state)
{
    // Made once outside the loop, so its start-up is not part of the result, just as kPlainLoop
    // leaves out the interpreter's.
    KScriptContext context;
    for (auto _ : state) {
        context.run(QString::fromLatin1(kVyrmathLoop), KScriptContext::File, false);
        if (context.hasFailed()) {
            state.SkipWithError(context.errorText().toStdString().c_str());
            break;
        }
    }
}
BENCHMARK(BM_VyrmathLoop)->Unit(benchmark::kMillisecond);

void BM_PlainPythonLoop(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess python;
        python.start(plainPython(), {QStringLiteral("-I"), QStringLiteral("-c"), QString::fromLatin1(kPlainLoop)});
        // Stays false on a timeout and when the output is not a number. A Python exception prints
        // to standard error, which leaves standard output empty and fails the conversion.
        bool ok = false;
        const double ns = python.waitForFinished(30000) ? python.readAllStandardOutput().trimmed().toDouble(&ok) : 0;
        if (!ok) {
            state.SkipWithError("python3.11 did not run the loop");
            break;
        }
        // The script prints nanoseconds and the library wants seconds: 25,000,000 becomes 0.025,
        // shown as 25 ms.
        state.SetIterationTime(ns * 1e-9);
    }
}
// Manual time makes the library use the value from SetIterationTime, so process start and exit do
// not count.
BENCHMARK(BM_PlainPythonLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// Written out instead of BENCHMARK_MAIN so that a QCoreApplication exists for as long as the
// benchmarks run.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
