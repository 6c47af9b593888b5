// The process's last word on a fatal signal: with a dump kind set, a short
// report (signal, process, back trace; the extended kind adds the memory
// map) is written to a folder private to the user before the process ends
// with the signal. Nothing is written while the kind is 0, the default.
#pragma once

#include <QtCore/QString>

namespace viewer {

enum CrashDumpKind { NoCrashDump = 0, MinimalCrashDump = 1, ExtendedCrashDump = 2 };

// Stores the kind; for 1 and 2 also prepares the private folder and the
// file name, so the signal path only writes. True when a dump can be
// written (always for 0).
bool setCrashDumpKind(int kind);
int crashDumpKind();

// Installs the writer for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT.
void installCrashDumpWriter();

// The folder and the file the next dump goes to; empty with kind 0.
QString crashDumpFolder();
QString crashDumpPath();

// Writes a dump now as the signal path would (for tests); false when the
// kind is 0 or the file could not be made.
bool writeCrashDump(int signalNumber);

} // namespace viewer
