/*
 * Edits a desktop entry as a list of text lines, so whatever is not touched is written back in
 * place. Lookups and changes go through lineOf(), which searches the main group alone; value() and
 * setValue() convert between the stored and the plain text with unescape() and escape(). Quoting
 * for Exec is a separate layer: callers apply quoteExecArgument() before setValue(), and
 * execArguments() to what value() returns.
 */
#include "desktopentry.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <iterator>

namespace {

const QString kMainGroup = QStringLiteral("[Desktop Entry]");

bool isGroupHeader(const QString &line)
{
    return line.startsWith(QLatin1Char('['));
}

// The key of a "key=value" line, or an empty text for comments and blank lines.
QString keyOf(const QString &line)
{
    // Checked before the equals sign, so a commented-out "#Name=x" does not count as a key.
    if (line.startsWith(QLatin1Char('#')))
        return QString();
    const int equals = line.indexOf(QLatin1Char('='));
    return equals < 0 ? QString() : line.left(equals).trimmed();
}

// The escapes of string values: the character and the letter that follows the backslash.
struct Escape
{
    char plain;
    char code;
};
// Both directions search this one table, which keeps escape() and unescape() in step.
constexpr Escape kEscapes[] = {{'\\', '\\'}, {'\n', 'n'}, {'\t', 't'}, {'\r', 'r'}, {' ', 's'}};

} // namespace

bool DesktopEntry::load(const QString &path)
{
    lines.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines.append(line);
    }
    // Text ending in a newline splits into a last empty line; dropping it keeps the file from
    // growing, because save() adds one newline itself.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return true;
}

bool DesktopEntry::save(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Write results need no check here: QSaveFile remembers an error, and commit() then returns
    // false and leaves the old file in place.
    file.write(lines.join(QLatin1Char('\n')).toUtf8());
    file.write("\n");
    return file.commit();
}

// Returns the first match, so with duplicate keys value() reads and setValue() replaces the same
// line. The group flag is updated at each header, which keeps an equal key in another group from
// matching.
int DesktopEntry::lineOf(const QString &key) const
{
    bool inMainGroup = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (isGroupHeader(line))
            inMainGroup = line == kMainGroup;
        else if (inMainGroup && keyOf(line) == key)
            return i;
    }
    return -1;
}

std::optional<QString> DesktopEntry::value(const QString &key) const
{
    const int index = lineOf(key);
    if (index < 0)
        return std::nullopt;
    const QString &line = lines.at(index);
    // Cuts at the first equals sign, so "Exec=a=b" yields "a=b". Trimming must precede unescaping,
    // or a leading blank stored as \s would be lost.
    return unescape(line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed());
}

void DesktopEntry::setValue(const QString &key, const QString &value)
{
    const QString line = key + QLatin1Char('=') + escape(value);
    const int index = lineOf(key);
    if (index >= 0) {
        lines[index] = line;
        return;
    }
    int header = -1;
    for (int i = 0; i < lines.size() && header < 0; ++i) {
        if (lines.at(i).trimmed() == kMainGroup)
            header = i;
    }
    // An entry without the main group, such as a newly constructed one, gets the header as its
    // first line.
    if (header < 0) {
        lines.prepend(kMainGroup);
        header = 0;
    }
    // With the header at 0, one key at 1, a blank line at 2 and another group at 3, end stops at 3
    // and steps back to 2, so the new key lands directly below the existing one.
    int end = header + 1;
    while (end < lines.size() && !isGroupHeader(lines.at(end).trimmed()))
        ++end;
    // Keep blank lines that separate the main group from the next one after the new key.
    while (end > header + 1 && lines.at(end - 1).trimmed().isEmpty())
        --end;
    lines.insert(end, line);
}

// For example, /opt/a$b 5% becomes "/opt/a\$b 5%%". When setValue() stores this, escape() doubles
// the backslash again, and value() undoes that outer layer.
QString DesktopEntry::quoteExecArgument(const QString &argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

// Splits at blanks outside quotes, so "/opt/my app" --x 50%% gives /opt/my app, --x and 50%.
// Quotes may start inside a word, and a single percent sign is kept as it stands. If a quote is
// never closed, the rest of the text belongs to the last argument.
QStringList DesktopEntry::execArguments(const QString &exec)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool inQuotes = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                // Taking the next character here keeps an escaped quote from ending the quoted
                // part.
                current += exec.at(++i);
            } else if (c == QLatin1Char('%') && i + 1 < exec.size() && exec.at(i + 1) == QLatin1Char('%')) {
                current += exec.at(++i);
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            // Set at the opening quote, so that "" counts as an empty argument.
            inArgument = true;
        } else if (c == QLatin1Char('%') && i + 1 < exec.size() && exec.at(i + 1) == QLatin1Char('%')) {
            current += exec.at(++i);
            inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}

QString DesktopEntry::escape(const QString &text)
{
    QString escaped;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const auto escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                         [c](const Escape &e) { return QLatin1Char(e.plain) == c; });
        // A blank needs its escape only at the start, where it would be trimmed away.
        if (escape != std::end(kEscapes) && (escape->plain != ' ' || i == 0)) {
            escaped += QLatin1Char('\\');
            escaped += QLatin1Char(escape->code);
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Consumes a backslash together with its letter from left to right, so \\n becomes a backslash and
// an n, not a line break. Unknown pairs such as \q and a lone backslash at the end are kept
// unchanged.
QString DesktopEntry::unescape(const QString &text)
{
    QString plain;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            plain += c;
            continue;
        }
        const QChar next = text.at(++i);
        const auto escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                         [next](const Escape &e) { return QLatin1Char(e.code) == next; });
        if (escape != std::end(kEscapes))
            plain += QLatin1Char(escape->plain);
        else
            plain += QLatin1Char('\\') + QString(next);
    }
    return plain;
}
