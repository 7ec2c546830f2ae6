#include "qorCrashReport.h"

#include "addresssymbolizer.h"
#include "readwithin.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPair>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <err.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

extern char **environ;

namespace qorCrashReport {
namespace {

constexpr int kMaxFrames = 64;
constexpr size_t kAlternateStackSize = 131072;
// Marks the start of the crashing process's report on the helper's standard input.
constexpr char kReportMarker[] = "oxvel-crash-report-1";
constexpr char kHelperArgument[] = "-write-crash-log";
// The running executable, whatever name or path started it.
constexpr char kProgramPath[] = "/proc/self/exe";
// How long the helper waits for the report to arrive; the part that may need a lock (the
// frames' descriptions) comes last, and the helper goes on without it after this.
constexpr int kReportWaitMs = 3000;

// ---- state prepared at installation, only read by the handler ----------------------------
QString sCrashReportDirPath;
// Only whether there is one matters here: the helper calls its own copy of it.
LogWrittenCallback sLogWrittenCallback = nullptr;
void *sStackTraces[kMaxFrames];
alignas(16) char sAlternateStack[kAlternateStackSize];
// The report's fixed part: the marker, the application name, its version, the folder and
// whether a callback is installed.
const char *sReportHeader = nullptr;
size_t sReportHeaderSize = 0;
// The helper's arguments: the program's own first argument (its name in window lists), the mode.
char *sHelperArgv[] = {const_cast<char *>(kProgramPath), const_cast<char *>(kHelperArgument), nullptr};
// Thread that handles a crash signal; 0 while none does.
std::atomic<pid_t> sHandlingThread{0};
// Written by the SIGTERM/SIGINT handler, read by the event loop.
int sQuitPipe[2] = {-1, -1};

// ---- the dying process: async-signal-safe only -------------------------------------------

void sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return;
        data += sent;
        size -= size_t(sent);
    }
}

// Sends the number as text followed by a NUL.
void sendNumber(int fd, long long value, int base)
{
    char text[32];
    char *end = text + sizeof text;
    char *at = end;
    *--at = '\0';
    const bool negative = value < 0;
    unsigned long long rest =
        negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        *--at = "0123456789abcdef"[rest % unsigned(base)];
        rest /= unsigned(base);
    } while (rest != 0);
    if (negative)
        *--at = '-';
    sendAll(fd, at, size_t(end - at));
}

void sendFile(int fd, const char *path)
{
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(file, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        sendAll(fd, chunk, size_t(got));
    }
    ::close(file);
}

// Starts the helper with its standard input on the given socket; answers its process id, or -1.
pid_t startHelper(int helperInput)
{
    const pid_t child = ::vfork();
    if (child == 0) {
        // dup2 clears close-on-exec on the copy; a socket that already is fd 0 needs it cleared.
        if (helperInput == STDIN_FILENO)
            ::fcntl(STDIN_FILENO, F_SETFD, 0);
        else
            ::dup2(helperInput, STDIN_FILENO);
        ::execve(kProgramPath, sHelperArgv, environ);
        ::_exit(127);
    }
    return child;
}

void exitOnAlarm(int)
{
    ::_exit(1);
}

// Hands the crash to the helper and waits, under the alarm, for its answer that the file is
// written (or could not be).
void handOff(int signal, int code, long long time, int frameCount)
{
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
        return;
    const pid_t helper = startHelper(channel[1]);
    ::close(channel[1]);
    if (helper < 0) {
        ::close(channel[0]);
        return;
    }
    const int fd = channel[0];
    sendAll(fd, sReportHeader, sReportHeaderSize);
    sendNumber(fd, signal, 10);
    sendNumber(fd, code, 10);
    sendNumber(fd, time, 10);
    sendNumber(fd, frameCount, 10);
    for (int i = 0; i < frameCount; ++i)
        sendNumber(fd, static_cast<long long>(reinterpret_cast<quintptr>(sStackTraces[i])), 16);
    sendFile(fd, "/proc/self/maps");
    sendAll(fd, "", 1);
    // The system's description of each frame; it writes to the socket itself.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
    ::backtrace_symbols_fd(sStackTraces, frameCount, fd);
    ::shutdown(fd, SHUT_WR);

    char answer = 0;
    while (::read(fd, &answer, 1) < 0 && errno == EINTR) {
    }
}

void _posixSignalHandler(int signal, siginfo_t *info, void *)
{
    const pid_t self = pid_t(::syscall(SYS_gettid));
    pid_t none = 0;
    if (!sHandlingThread.compare_exchange_strong(none, self)) {
        // A signal while this thread handles one (an abort inside the handler): one log only.
        if (none == self)
            ::_exit(1);
        // Another thread crashed at the same time: the first handler ends the process.
        for (;;)
            ::pause();
    }
    const int frameCount = ::backtrace(sStackTraces, kMaxFrames);
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);

    struct sigaction bound = {};
    bound.sa_handler = exitOnAlarm;
    bound.sa_flags = SA_ONSTACK;
    ::sigaction(SIGALRM, &bound, nullptr);
    ::alarm(kHelperWaitSeconds);

    handOff(signal, info ? info->si_code : 0, static_cast<long long>(now.tv_sec), frameCount);
    ::_exit(1);
}

void _posixQuitHandler(int)
{
    const int saved = errno;
    const char byte = 1;
    const ssize_t written = ::write(sQuitPipe[1], &byte, 1);
    (void)written;
    errno = saved;
}

void _posixSetupSignalHandler()
{
    stack_t stack = {};
    stack.ss_sp = sAlternateStack;
    stack.ss_size = kAlternateStackSize;
    stack.ss_flags = 0;
    if (::sigaltstack(&stack, nullptr) != 0)
        err(1, "sigaltstack");

    for (int signal : {SIGSEGV, SIGFPE, SIGINT, SIGILL, SIGTERM, SIGABRT}) {
        struct sigaction action = {};
        sigemptyset(&action.sa_mask);
        if (signal == SIGINT || signal == SIGTERM) {
            action.sa_handler = _posixQuitHandler;
            action.sa_flags = SA_ONSTACK | SA_RESTART;
        } else {
            // SA_NODEFER: the same signal again during handling reaches the handler, which
            // ends the process, instead of the system's default action.
            action.sa_sigaction = _posixSignalHandler;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        }
        if (::sigaction(signal, &action, nullptr) != 0)
            err(1, "sigaction");
    }
}

// SIGTERM and SIGINT end the event loop the way a quit from the menu does.
void setUpQuitRequests()
{
    if (sQuitPipe[0] >= 0)
        return;
    if (::pipe2(sQuitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        err(1, "pipe");
    auto *notifier = new QSocketNotifier(sQuitPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char drain[64];
        while (::read(sQuitPipe[0], drain, sizeof drain) > 0) {
        }
        qDebug() << "Quit requested by a termination signal";
        QCoreApplication::quit();
    });
}

// ---- the helper ----------------------------------------------------------------------------

struct CrashReport
{
    QString appName;
    QString appVersion;
    QString folder;
    bool hasCallback = false;
    int signal = 0;
    int code = 0;
    qint64 time = 0;
    QVector<quint64> frames;
    QByteArray memoryMap;
    QList<QByteArray> descriptions;
};

// Reads standard input until the crashing process closes it, or until the wait runs out (it
// may be stuck in the descriptions; what came until then is used).
QByteArray readReport()
{
    return readWithin(STDIN_FILENO, kReportWaitMs);
}

bool parseReport(const QByteArray &input, CrashReport &report)
{
    int at = 0;
    bool ok = true;
    auto field = [&input, &at, &ok]() {
        const int end = input.indexOf('\0', at);
        if (end < 0) {
            ok = false;
            return QByteArray();
        }
        const QByteArray value = input.mid(at, end - at);
        at = end + 1;
        return value;
    };
    if (field() != kReportMarker || !ok)
        return false;
    report.appName = QString::fromUtf8(field());
    report.appVersion = QString::fromUtf8(field());
    report.folder = QFile::decodeName(field());
    report.hasCallback = field() == "1";
    report.signal = field().toInt();
    report.code = field().toInt();
    report.time = field().toLongLong();
    const int count = field().toInt();
    if (!ok)
        return false;
    for (int i = 0; i < count && ok; ++i) {
        const QByteArray address = field();
        if (ok)
            report.frames.append(address.toULongLong(nullptr, 16));
    }
    report.memoryMap = field();
    report.descriptions = input.mid(at).split('\n');
    // A report cut short keeps its frames; a missing memory map only costs the symbols.
    return true;
}

QString frameDescription(const CrashReport &report, const AddressSymbolizer &symbolizer, int index)
{
    if (index < report.descriptions.size() && !report.descriptions.at(index).isEmpty()) {
        // backtrace_symbols_fd leaves out the blank that backtrace_symbols puts before the address.
        QString description = QString::fromLocal8Bit(report.descriptions.at(index));
        const int address = description.lastIndexOf(QLatin1String(")[0x"));
        if (address >= 0)
            description.insert(address + 1, QLatin1Char(' '));
        return description;
    }
    // The same form as the system's when the crashing process could not describe the frame.
    const quint64 address = report.frames.at(index);
    const QString module = symbolizer.modulePath(address);
    return (module.isEmpty() ? QString() : module + QStringLiteral(" ")) + QStringLiteral("[0x") +
           QString::number(address, 16) + QLatin1Char(']');
}

// The frame lines: from the third frame (the two innermost are the handler and the signal
// trampoline) to the last but one. A frame with a symbol shows its module, its address and the
// symbol text in place of the system's function and offset.
QStringList _stackTrace(const CrashReport &report)
{
    AddressSymbolizer symbolizer(report.memoryMap);
    // The running executable, by the helper's own link to it: the same file even when it was
    // replaced or removed since the start.
    symbolizer.setProgram(QFileInfo(QString::fromLatin1(kProgramPath)).symLinkTarget(),
                          QStringLiteral("/proc/%1/exe").arg(::getpid()));
    QVector<AddressSymbolizer::Frame> frames;
    for (int i = 2; i <= report.frames.size() - 2; ++i)
        // The frame after the trampoline is the interrupted instruction itself.
        frames.append({report.frames.at(i), i == 2});
    const QStringList symbols = symbolizer.symbolize(frames, kSymbolizeBudgetMs);

    QStringList lines;
    for (int i = 2; i <= report.frames.size() - 2; ++i) {
        const QString description = frameDescription(report, symbolizer, i);
        const QString &symbol = symbols.at(i - 2);
        if (symbol.isEmpty()) {
            lines.append(description);
            continue;
        }
        const int bracket = description.lastIndexOf(QLatin1String(" ["));
        const int paren = description.lastIndexOf(QLatin1Char('('), bracket);
        QString module = paren > 0     ? description.left(paren)
                         : bracket > 0 ? description.left(bracket)
                                       : QString();
        if (module.isEmpty())
            module = symbolizer.modulePath(report.frames.at(i));
        lines.append(
            QStringLiteral("%1 [0x%2] %3").arg(module, QString::number(report.frames.at(i), 16), symbol));
    }
    return lines;
}

// Writes the file; answers its path and whether it was written.
QPair<QString, bool> _writeLog(const CrashReport &report, const QStringList &frameLines)
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(report.time);
    QStringList lines = {QStringLiteral("%1 v%2").arg(report.appName, report.appVersion),
                         QLocale::system().toString(time, QStringLiteral("dd MMM yyyy @ HH:mm:ss")),
                         QString(), signalText(report.signal, report.code), QString()};
    lines += frameLines;

    QDir().mkpath(report.folder);
    const QString path =
        QStringLiteral("%1/%2 %3 Crash.log")
            .arg(report.folder, time.toString(QStringLiteral("yyyyMMdd-HHmmss")), report.appName);
    QFile file(path);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    for (const QString &line : qAsConst(lines)) {
        if (written)
            written = file.write(line.toUtf8() + '\n') >= 0 && file.flush();
    }
    file.close();
    return {path, written};
}

} // namespace

QString signalText(int signal, int code)
{
    switch (signal) {
    case SIGSEGV:
        return QStringLiteral("Caught SIGSEGV: Segmentation Fault");
    case SIGINT:
        return QStringLiteral("Caught SIGINT: Interactive attention signal, (usually ctrl+c)");
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV:
            return QStringLiteral("Caught SIGFPE: (integer divide by zero)");
        case FPE_INTOVF:
            return QStringLiteral("Caught SIGFPE: (integer overflow)");
        case FPE_FLTDIV:
            return QStringLiteral("Caught SIGFPE: (floating-point divide by zero)");
        case FPE_FLTOVF:
            return QStringLiteral("Caught SIGFPE: (floating-point overflow)");
        case FPE_FLTUND:
            return QStringLiteral("Caught SIGFPE: (floating-point underflow)");
        case FPE_FLTRES:
            return QStringLiteral("Caught SIGFPE: (floating-point inexact result)");
        case FPE_FLTINV:
            return QStringLiteral("Caught SIGFPE: (floating-point invalid operation)");
        case FPE_FLTSUB:
            return QStringLiteral("Caught SIGFPE: (subscript out of range)");
        default:
            return QStringLiteral("Caught SIGFPE: Arithmetic Exception");
        }
    case SIGILL:
        switch (code) {
        case ILL_ILLOPC:
            return QStringLiteral("Caught SIGILL: (illegal opcode)");
        case ILL_ILLOPN:
            return QStringLiteral("Caught SIGILL: (illegal operand)");
        case ILL_ILLADR:
            return QStringLiteral("Caught SIGILL: (illegal addressing mode)");
        case ILL_ILLTRP:
            return QStringLiteral("Caught SIGILL: (illegal trap)");
        case ILL_PRVOPC:
            return QStringLiteral("Caught SIGILL: (privileged opcode)");
        case ILL_PRVREG:
            return QStringLiteral("Caught SIGILL: (privileged register)");
        case ILL_COPROC:
            return QStringLiteral("Caught SIGILL: (coprocessor error)");
        case ILL_BADSTK:
            return QStringLiteral("Caught SIGILL: (internal stack error)");
        default:
            return QStringLiteral("Caught SIGILL: Illegal Instruction");
        }
    case SIGTERM:
        return QStringLiteral("Caught SIGTERM: a termination request was sent to the program");
    case SIGABRT:
        return QStringLiteral("Caught SIGABRT: usually caused by an abort() or assert()");
    default:
        return QStringLiteral("Unrecognized Signal");
    }
}

void setSignalHandler(const QString &crashReportDirPath, LogWrittenCallback callback)
{
    sCrashReportDirPath =
        crashReportDirPath.isEmpty()
            ? QStringLiteral("%1/%2 Crash Logs")
                  .arg(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation),
                       QCoreApplication::applicationName())
            : crashReportDirPath;
    sLogWrittenCallback = callback;

    QByteArray header(kReportMarker, int(sizeof kReportMarker));
    header += QCoreApplication::applicationName().toUtf8() + '\0';
    header += QCoreApplication::applicationVersion().toUtf8() + '\0';
    header += QFile::encodeName(sCrashReportDirPath) + '\0';
    header += callback ? "1" : "0";
    header += '\0';
    // Never freed: a handler may read it until the very end of the process.
    char *copy = new char[size_t(header.size())];
    memcpy(copy, header.constData(), size_t(header.size()));
    sReportHeader = copy;
    sReportHeaderSize = size_t(header.size());

    const QByteArray programName = QFile::encodeName(QCoreApplication::arguments().value(0));
    if (!programName.isEmpty())
        sHelperArgv[0] = qstrdup(programName.constData());

    // The first capture loads the unwinder (it allocates); the handler must not be the first.
    ::backtrace(sStackTraces, kMaxFrames);

    setUpQuitRequests();
    _posixSetupSignalHandler();
}

bool isHelperInvocation(const QStringList &arguments)
{
    return arguments.size() == 2 && arguments.at(1) == QLatin1String(kHelperArgument);
}

int runHelper(int &argc, char **argv, LogWrittenCallback callback)
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    CrashReport report;
    if (!parseReport(readReport(), report)) {
        fputs("No crash report on standard input\n", stderr);
        return 2;
    }
    const QPair<QString, bool> log = _writeLog(report, _stackTrace(report));

    // The crashing process may end now; the callback (a message box) is the helper's alone.
    const char answer = log.second ? '1' : '0';
    const ssize_t sent = ::write(STDIN_FILENO, &answer, 1);
    (void)sent;
    ::close(STDIN_FILENO);

    if (!callback || !report.hasCallback)
        return 0;
    QCoreApplication::setApplicationName(report.appName);
    QCoreApplication::setApplicationVersion(report.appVersion);
    QApplication app(argc, argv);
    callback(log.first, log.second);
    return 0;
}

} // namespace qorCrashReport
