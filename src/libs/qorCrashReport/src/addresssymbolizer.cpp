#include "addresssymbolizer.h"

#include "readwithin.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <vector>

namespace {

// A null-ended array of pointers into the texts, as exec takes its arguments.
std::vector<char *> pointers(std::vector<QByteArray> &texts)
{
    std::vector<char *> list;
    for (QByteArray &text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

// Runs the program (looked up on PATH) and answers its standard output, or nothing when it
// cannot start, fails, or has not ended by the deadline (it is then killed).
std::optional<QByteArray> runTool(const QString &program, const QStringList &arguments, int timeoutMs)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    std::vector<QByteArray> words = {QFile::encodeName(program)};
    for (const QString &argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char *> argv = pointers(words);
    // The tool's words (" at ") in their untranslated form.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    std::vector<QByteArray> variables;
    for (const QString &entry : environment.toStringList())
        variables.push_back(entry.toLocal8Bit());
    std::vector<char *> envp = pointers(variables);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return std::nullopt;
    }

    QElapsedTimer clock;
    clock.start();
    bool ended = false;
    const QByteArray output = qorCrashReport::readWithin(out[0], timeoutMs, &ended);
    ::close(out[0]);

    int status = 0;
    // Output closed: the tool is ending; it may take the rest of the time for that.
    while (ended) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if ((done < 0 && errno != EINTR) || clock.elapsed() >= timeoutMs)
            ended = false;
        else
            ::usleep(10000);
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

// The ELF type of the file (ET_EXEC, ET_DYN), or ET_NONE when it cannot be read.
int elfType(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ET_NONE;
    const QByteArray header = file.read(sizeof(Elf64_Ehdr));
    if (header.size() < int(sizeof(Elf64_Ehdr)) || !header.startsWith(ELFMAG))
        return ET_NONE;
    Elf64_Half type = ET_NONE;
    memcpy(&type, header.constData() + offsetof(Elf64_Ehdr, e_type), sizeof type);
    return type;
}

} // namespace

AddressSymbolizer::AddressSymbolizer(const QByteArray &memoryMap)
{
    // "start-end perms offset dev inode   path"; the path may hold blanks.
    for (const QByteArray &line : memoryMap.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6)
            continue;
        const int slash = line.indexOf('/');
        const QList<QByteArray> range = fields.at(0).split('-');
        if (slash < 0 || range.size() != 2)
            continue;
        bool startOk = false;
        bool endOk = false;
        bool offsetOk = false;
        Mapping mapping;
        mapping.start = range.at(0).toULongLong(&startOk, 16);
        mapping.end = range.at(1).toULongLong(&endOk, 16);
        const quint64 offset = fields.at(2).toULongLong(&offsetOk, 16);
        mapping.path = QFile::decodeName(line.mid(slash));
        if (!startOk || !endOk || !offsetOk)
            continue;
        mappings.append(mapping);
        if (offset == 0 && !firstMapping.contains(mapping.path))
            firstMapping.insert(mapping.path, mapping.start);
    }
}

QString AddressSymbolizer::modulePath(quint64 address) const
{
    for (const Mapping &mapping : mappings) {
        if (address >= mapping.start && address < mapping.end)
            return mapping.path;
    }
    return QString();
}

void AddressSymbolizer::setProgram(const QString &modulePath, const QString &file)
{
    programModule = modulePath;
    programFile = file;
}

QString AddressSymbolizer::fileOf(const QString &modulePath) const
{
    return modulePath == programModule ? programFile : modulePath;
}

quint64 AddressSymbolizer::loadBias(const QString &path) const
{
    if (elfType(fileOf(path)) == ET_EXEC)
        return 0;
    return firstMapping.value(path, 0);
}

QString AddressSymbolizer::symbolText(const QString &line)
{
    const QString text = line.trimmed();
    if (text.isEmpty() || text.startsWith(QLatin1String("??")) || text.startsWith(QLatin1String("0x")))
        return QString();
    // Without a source line the name comes from the nearest exported symbol, which for an
    // internal function is another function's: the system's own description is then better.
    const int at = text.lastIndexOf(QLatin1String(" at "));
    if (at < 0 || text.midRef(at + 4).startsWith(QLatin1String("??")))
        return QString();
    return text;
}

QStringList AddressSymbolizer::symbolize(const QVector<Frame> &frames, int budgetMs) const
{
    QStringList texts;
    for (int i = 0; i < frames.size(); ++i)
        texts.append(QString());

    // The frames of each module: the program's first, then in the order the modules appear.
    std::map<QString, QVector<int>> byModule;
    QStringList order;
    for (int i = 0; i < frames.size(); ++i) {
        const QString path = modulePath(frames.at(i).address);
        if (path.isEmpty() || !firstMapping.contains(path))
            continue;
        if (!byModule.count(path)) {
            if (path == programModule)
                order.prepend(path);
            else
                order.append(path);
        }
        byModule[path].append(i);
    }

    QElapsedTimer clock;
    clock.start();
    for (const QString &path : qAsConst(order)) {
        const qint64 left = budgetMs - clock.elapsed();
        if (left <= 0)
            break;
        const QVector<int> &indexes = byModule[path];
        const quint64 bias = loadBias(path);
        QStringList arguments = {QStringLiteral("-C"), QStringLiteral("-f"), QStringLiteral("-p"),
                                 QStringLiteral("-e"), fileOf(path)};
        for (int index : indexes) {
            const Frame &frame = frames.at(index);
            const quint64 lookup = frame.address - bias - (frame.exact ? 0 : 1);
            arguments.append(QStringLiteral("0x") + QString::number(lookup, 16));
        }
        const std::optional<QByteArray> output = runTool(tool, arguments, int(left));
        if (!output)
            continue;
        const QStringList lines =
            QString::fromLocal8Bit(*output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // One line per address; anything else is not an answer we can pair with the frames.
        if (lines.size() != indexes.size())
            continue;
        for (int k = 0; k < indexes.size(); ++k)
            texts[indexes.at(k)] = symbolText(lines.at(k));
    }
    return texts;
}
