#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// Turns code addresses of a crashed process into function names and source lines with
// addr2line (binutils): one run per module, with each address relative to the module's load
// base (executables and libraries are position-independent). The modules come from the crashed
// process's memory map (the text of /proc/<pid>/maps).
class AddressSymbolizer
{
public:
    explicit AddressSymbolizer(const QByteArray &memoryMap);

    struct Frame
    {
        quint64 address = 0;
        // False for a return address: the call lies just before it, so the lookup uses the
        // byte before (a return address can belong to the next line or function).
        bool exact = false;
    };

    // The file of the module that holds the address; empty when no file-backed module does.
    QString modulePath(quint64 address) const;
    // The running program's module in the map and the file addr2line reads for it (other
    // modules are read at their own path). Its frames matter most, so they go first.
    void setProgram(const QString &modulePath, const QString &file);
    // The tool's name or path, looked up on PATH; "addr2line" by default.
    void setTool(const QString &program) { tool = program; }

    // One text per frame: "function at file:line", or empty when there is no symbol (no
    // function or no source line known, the tool missing, failing or out of time). All runs
    // together take at most budgetMs; frames left when it runs out get none.
    QStringList symbolize(const QVector<Frame> &frames, int budgetMs) const;

    // One line of addr2line's pretty output turned into the symbol text (empty: none).
    static QString symbolText(const QString &line);

private:
    struct Mapping
    {
        quint64 start = 0;
        quint64 end = 0;
        QString path;
    };
    // Address from which the module's own addresses count: its first mapping, or 0 for an
    // executable linked at fixed addresses.
    quint64 loadBias(const QString &path) const;
    QString fileOf(const QString &modulePath) const;

    QVector<Mapping> mappings;
    QHash<QString, quint64> firstMapping;
    QString programModule;
    QString programFile;
    QString tool = QStringLiteral("addr2line");
};
