#pragma once

#include <QString>
#include <QStringList>

// The crash-log writer. On SIGSEGV, SIGFPE, SIGILL or SIGABRT it writes a log of its own (the
// signal, the crashing thread's frames with the program's own functions and source lines),
// tells the user through the callback and ends the process with status 1. SIGTERM and SIGINT
// (log-out, Ctrl+C) ask the event loop to quit instead, so the normal exit path runs.
//
// Nothing unsafe runs in the dying process: its handler captures the frames into memory
// prepared at installation and hands them, with the process's memory map, to a helper (the
// program itself, started in crash-log mode), which symbolises them, writes the file and calls
// the callback. The dying process waits a bounded time for the file, never for the callback.
namespace qorCrashReport {

// Arguments: the log file's path and whether the file was written.
using LogWrittenCallback = void (*)(const QString &logPath, bool written);

// Installs the handlers; once per process. An empty folder means the default one, "<app name>
// Crash Logs" in the application's local data folder. Needs the application object, its name
// and its version. Ends the process with status 1 when the handlers cannot be installed.
void setSignalHandler(const QString &crashReportDirPath, LogWrittenCallback callback);

// True when the program was started as the crash-log helper; main answers this before
// anything else (the single-instance guard included) and then returns runHelper's result.
bool isHelperInvocation(const QStringList &arguments);
// The helper's whole life: reads the crash from standard input, writes the log, tells the
// crashing process, then makes a QApplication and calls the callback (may be null).
int runHelper(int &argc, char **argv, LogWrittenCallback callback);

// The text of a signal as the log's fourth line shows it; the code is the signal's si_code.
QString signalText(int signal, int code);

// How long the dying process waits for the helper's answer, and how long the helper may spend
// turning addresses into symbols before it writes the frames as they are.
constexpr unsigned kHelperWaitSeconds = 15;
constexpr int kSymbolizeBudgetMs = 5000;

} // namespace qorCrashReport
