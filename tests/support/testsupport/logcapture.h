#pragma once

#include <QString>
#include <QStringList>

namespace OxvelTest {

// Records every message logged while it lives, passes each one on to the handler it found,
// and puts that handler back when it goes. Install it once QtTest runs (initTestCase or a test
// function): QtTest installs its own handler when it starts and would replace an earlier one.
class LogCapture
{
public:
    enum class Format
    {
        Message,            // the message's text
        CategoryAndMessage, // "<category> <text>", for tests that look at one category's lines
    };

    explicit LogCapture(Format format = Format::Message);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    // Whether, or how often, a line equal to `line` was logged.
    bool contains(const QString &line) const;
    int count(const QString &line) const;
    // Lines that contain any of the texts.
    int countContaining(const QStringList &texts) const;
    void clear();

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message);

    const Format format;
    QStringList recorded;
    LogCapture *outer = nullptr;
    QtMessageHandler previous = nullptr;
};

} // namespace OxvelTest
