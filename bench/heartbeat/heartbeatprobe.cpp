// A heartbeat probe for checks of the real program, loaded into it with LD_PRELOAD; it needs no
// change to the program. Once the application object exists it beats every 5 ms on the GUI
// thread and writes, to the file named by OXVEL_HEARTBEAT_OUT, every gap between two beats above
// a threshold, and every second and at exit the longest gap and the peak resident memory
// (VmHWM), so that a killed run still leaves its figures.
//
// For a driving script (bench/real-binary-check) it also reads commands from a FIFO, one a line:
//   mark NAME   writes the longest gap since the previous mark and starts over
//   click NAME  clicks the middle of the visible QML item of that objectName
// and reports the count and the model of one named view whenever they change, and the first
// frame the view's window shows after that. A thread of its own watches what the process reads
// (/proc/self/io) and reports each run of reads of 1 MiB or more when it ends: for a long answer
// of the service, its arrival (Qt's network thread reads it, whatever the GUI thread does).
//
// Environment:
//   OXVEL_HEARTBEAT_OUT           the file written (without it the probe does nothing)
//   OXVEL_HEARTBEAT_THRESHOLD_MS  the shortest gap written (default 50)
//   OXVEL_HEARTBEAT_CONTROL       the FIFO of commands
//   OXVEL_HEARTBEAT_WATCH         the objectName of the view reported
//
// Lines written; times in ms, mono on CLOCK_MONOTONIC, wall since the epoch:
//   start pid=P mono=T wall=W
//   gap ms=G mono=T wall=W                          a gap ending at T
//   status longest=G vmhwm_kib=K mono=T wall=W
//   mark name=N longest=G vmhwm_kib=K rss_kib=R user=U sys=S mono=T wall=W   U, S: CPU time of all threads
//   click name=N result=ok|missing mono=T wall=W
//   view name=N count=C model=M mono=T wall=W
//   frame name=N count=C mono=T wall=W
//   input bytes=B started=T0 ended=T1 mono=T wall=W  a run of reads from T0 to T1
//   exit longest=G since_mark=G vmhwm_kib=K mono=T wall=W
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kBeatMs = 5;
constexpr int kStatusMs = 1000;
// How many beats pass between two searches for the watched view while it is not there.
constexpr int kBeatsPerSearch = 20;

double clockMs(clockid_t id)
{
    timespec now{};
    clock_gettime(id, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double timeMs(const timeval &time)
{
    return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3;
}

// A figure of /proc/self/status in KiB ("VmHWM:", the peak resident memory, or "VmRSS:").
long statusKiB(const char *field)
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    const size_t length = std::strlen(field);
    long kib = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, length) == 0) {
            kib = std::strtol(line + length, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kib;
}

long peakResidentKiB()
{
    return statusKiB("VmHWM:");
}

// List delegates have no QObject parent, so the search walks the visual tree.
QQuickItem *findVisibleItem(QQuickItem *root, const QString &name)
{
    if (root == nullptr || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findVisibleItem(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem *findVisibleItem(const QString &name)
{
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (quick == nullptr || !quick->isVisible())
            continue;
        if (QQuickItem *found = findVisibleItem(quick->contentItem(), name))
            return found;
    }
    return nullptr;
}

// The bytes the process reads, less the watcher's own reads, sampled every 5 ms: a run of
// reads of at least 1 MiB without a pause of 100 ms is reported once it ends.
class InputWatch
{
public:
    using Report = std::function<void(long long bytes, double startedMs, double endedMs)>;

    explicit InputWatch(Report report)
        : thread([this, report] { run(report); })
    {
    }
    ~InputWatch()
    {
        stopping = true;
        thread.join();
    }
    InputWatch(const InputWatch &) = delete;
    InputWatch &operator=(const InputWatch &) = delete;

private:
    static constexpr long long kRunBytes = 1 << 20;
    static constexpr long long kQuietBytes = 4096;
    static constexpr double kPauseMs = 100;

    void run(const Report &report)
    {
        const int io = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
        if (io < 0)
            return;
        long long own = 0;
        long long previous = -1;
        long long bytes = 0;
        double started = 0;
        double grew = 0;
        double sampled = clockMs(CLOCK_MONOTONIC);
        while (!stopping) {
            char text[512];
            const ssize_t got = ::pread(io, text, sizeof text - 1, 0);
            if (got <= 0)
                break;
            text[got] = '\0';
            long long read = 0;
            if (std::sscanf(text, "rchar: %lld", &read) != 1)
                break;
            // The figure read does not count this read yet.
            const long long total = read - own;
            own += got;
            const double now = clockMs(CLOCK_MONOTONIC);
            const long long grown = previous < 0 ? 0 : total - previous;
            previous = total;
            if (grown > kQuietBytes) {
                if (bytes == 0)
                    started = sampled;
                grew = now;
            }
            if (bytes > 0 || grown > kQuietBytes)
                bytes += grown;
            if (bytes > 0 && now - grew > kPauseMs) {
                if (bytes >= kRunBytes)
                    report(bytes, started, grew);
                bytes = 0;
            }
            sampled = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(kBeatMs));
        }
        ::close(io);
    }

    std::atomic<bool> stopping{false};
    std::thread thread;
};

class HeartbeatProbe
{
public:
    HeartbeatProbe(FILE *output, double thresholdMs, const QByteArray &controlPath, const QString &watched)
        : file(output)
        , threshold(thresholdMs)
        , watchName(watched)
    {
        write("start pid=%ld", long(::getpid()));
        lastBeat = clockMs(CLOCK_MONOTONIC);
        beatTimer.setTimerType(Qt::PreciseTimer);
        beatTimer.setInterval(kBeatMs);
        QObject::connect(&beatTimer, &QTimer::timeout, [this] { beat(); });
        beatTimer.start();
        statusTimer.setInterval(kStatusMs);
        QObject::connect(&statusTimer, &QTimer::timeout,
                         [this] { write("status longest=%.1f vmhwm_kib=%ld", longest, peakResidentKiB()); });
        statusTimer.start();
        if (!controlPath.isEmpty())
            openControl(controlPath);
        input = std::make_unique<InputWatch>([this](long long bytes, double startedMs, double endedMs) {
            write("input bytes=%lld started=%.3f ended=%.3f", bytes, startedMs, endedMs);
        });
    }

    ~HeartbeatProbe()
    {
        input.reset();
        QObject::disconnect(frameConnection);
        if (controlFd >= 0)
            ::close(controlFd);
        const double gap = clockMs(CLOCK_MONOTONIC) - lastBeat;
        write("exit longest=%.1f since_mark=%.1f vmhwm_kib=%ld", qMax(longest, gap), qMax(phaseLongest, gap),
              peakResidentKiB());
        std::fclose(file);
    }

    HeartbeatProbe(const HeartbeatProbe &) = delete;
    HeartbeatProbe &operator=(const HeartbeatProbe &) = delete;

private:
    // One line with the times appended; the render thread writes frame lines too.
    void write(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        const std::lock_guard<std::mutex> lock(writing);
        va_list arguments;
        va_start(arguments, format);
        std::vfprintf(file, format, arguments);
        va_end(arguments);
        std::fprintf(file, " mono=%.3f wall=%.3f\n", clockMs(CLOCK_MONOTONIC), clockMs(CLOCK_REALTIME));
        std::fflush(file);
    }

    void beat()
    {
        const double now = clockMs(CLOCK_MONOTONIC);
        note(now - lastBeat);
        lastBeat = now;
        if (!watchName.isEmpty())
            watchView();
    }

    void note(double gap)
    {
        longest = qMax(longest, gap);
        phaseLongest = qMax(phaseLongest, gap);
        if (gap > threshold)
            write("gap ms=%.1f", gap);
    }

    // Opened for writing too, so the FIFO never reports an end when a writer closes it.
    void openControl(const QByteArray &path)
    {
        controlFd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (controlFd < 0) {
            write("error control=%s not-opened", path.constData());
            return;
        }
        notifier = std::make_unique<QSocketNotifier>(controlFd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { readControl(); });
    }

    void readControl()
    {
        char chunk[512];
        ssize_t got = 0;
        while ((got = ::read(controlFd, chunk, sizeof chunk)) > 0)
            pending.append(chunk, int(got));
        int end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (!line.isEmpty())
                command(line);
        }
    }

    void command(const QByteArray &line)
    {
        const int space = line.indexOf(' ');
        const QByteArray verb = line.left(space);
        const QByteArray name = space < 0 ? QByteArray() : line.mid(space + 1).trimmed();
        if (verb == "mark") {
            const double now = clockMs(CLOCK_MONOTONIC);
            note(now - lastBeat);
            lastBeat = now;
            rusage used{};
            ::getrusage(RUSAGE_SELF, &used);
            write("mark name=%s longest=%.1f vmhwm_kib=%ld rss_kib=%ld user=%.1f sys=%.1f", name.constData(),
                  phaseLongest, peakResidentKiB(), statusKiB("VmRSS:"), timeMs(used.ru_utime),
                  timeMs(used.ru_stime));
            phaseLongest = 0;
        } else if (verb == "click") {
            QQuickItem *item = findVisibleItem(QString::fromUtf8(name));
            const bool found = item != nullptr && item->window() != nullptr;
            // Written first: the click turns the event loop, and what it starts is reported on.
            write("click name=%s result=%s", name.constData(), found ? "ok" : "missing");
            if (found) {
                const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
                QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, middle.toPoint());
            }
        } else {
            write("error command=%s unknown", line.constData());
        }
    }

    void watchView()
    {
        if (view.isNull()) {
            if (++beatsSinceSearch < kBeatsPerSearch)
                return;
            beatsSinceSearch = 0;
            view = findVisibleItem(watchName);
            if (view.isNull() || view->window() == nullptr)
                return;
            QObject::disconnect(frameConnection);
            frameConnection = QObject::connect(
                view->window(), &QQuickWindow::frameSwapped, view->window(),
                [this] {
                    if (framePending.exchange(false))
                        write("frame name=%s count=%d", qPrintable(watchName), frameCount.load());
                },
                Qt::DirectConnection);
        }
        const int count = view->property("count").toInt();
        const auto *model = view->property("model").value<QObject *>();
        if (count == lastCount && model == lastModel)
            return;
        lastCount = count;
        lastModel = model;
        write("view name=%s count=%d model=%p", qPrintable(watchName), count,
              static_cast<const void *>(model));
        frameCount = count;
        framePending = true;
        view->window()->update();
    }

    FILE *file;
    const double threshold;
    double lastBeat = 0;
    double longest = 0;
    double phaseLongest = 0;
    QTimer beatTimer;
    QTimer statusTimer;
    int controlFd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray pending;
    const QString watchName;
    QPointer<QQuickItem> view;
    int beatsSinceSearch = kBeatsPerSearch;
    int lastCount = -1;
    const QObject *lastModel = nullptr;
    QMetaObject::Connection frameConnection;
    std::atomic<bool> framePending{false};
    std::atomic<int> frameCount{0};
    std::mutex writing;
    // Stopped first when the probe ends: it writes through the probe.
    std::unique_ptr<InputWatch> input;
};

HeartbeatProbe *probe = nullptr;

void stopProbe()
{
    delete probe;
    probe = nullptr;
}

// Runs while the application object is being made: the probe itself starts with the first
// turn of the event loop, once that object is whole and has its event dispatcher.
void startProbe()
{
    const QByteArray out = qgetenv("OXVEL_HEARTBEAT_OUT");
    if (out.isEmpty() || probe != nullptr)
        return;
    // Programs the application starts (the browser, the crash-log helper) are not measured.
    ::unsetenv("LD_PRELOAD");
    FILE *file = std::fopen(out.constData(), "a");
    if (file == nullptr)
        return;
    bool ok = false;
    double threshold = qEnvironmentVariable("OXVEL_HEARTBEAT_THRESHOLD_MS").toDouble(&ok);
    if (!ok || threshold < 0)
        threshold = 50;
    const QByteArray control = qgetenv("OXVEL_HEARTBEAT_CONTROL");
    const QString watched = qEnvironmentVariable("OXVEL_HEARTBEAT_WATCH");
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [file, threshold, control, watched] {
            probe = new HeartbeatProbe(file, threshold, control, watched);
            qAddPostRoutine(stopProbe);
        },
        Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
