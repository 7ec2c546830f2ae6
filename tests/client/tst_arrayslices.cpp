/*
 * Checks OXArraySlices::split(), which cuts the text of a JSON array into smaller array texts that
 * are parsed one by one, by comparing the result with Qt's parse of the whole text. checkSplit()
 * holds that comparison, and the test slots feed it hand-written, generated, damaged and
 * device-reply texts at many slice sizes. A failed check inside a helper returns from the helper
 * only, so the slots ask QTest::currentTestFailed() after each checkSplit() call and stop there.
 * The random texts and their mutations come from fixed seeds, so a failing run can be repeated.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

#include <iterator>
#include <optional>

#include "OXArraySlices.h"
#include "fakedata.h"
#include "testsupport/testenv.h"

using Oxvel::OXArraySlices;

namespace {

// The array of a valid array document, nothing for anything else.
std::optional<QJsonArray> wholeArray(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // A well-formed document with an object on top counts as nothing too, since only arrays can be
    // sliced.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return document.array();
}

// The slices' elements in order, nothing when a slice fails to parse.
std::optional<QJsonArray> joinedSlices(const QVector<QByteArray> &slices)
{
    // An empty list of slices would give an empty array, not nullopt; checkSplit() returns before
    // it asks for that case.
    QJsonArray joined;
    for (const QByteArray &slice : slices) {
        const std::optional<QJsonArray> part = wholeArray(slice);
        // One bad slice voids the whole join, which is how the damage in an invalid text shows.
        if (!part)
            return std::nullopt;
        for (const QJsonValue &value : *part)
            joined.append(value);
    }
    return joined;
}

// Makes a text printable for a failure message by percent-encoding NUL, line breaks and non-ASCII
// bytes. Up to 80 bytes, the JSON punctuation listed here stays readable; a longer text is cut to
// its first 80 bytes and has its punctuation encoded too. The cut may fall inside a UTF-8
// character, which does no harm as each byte is encoded on its own.
QByteArray shown(const QByteArray &text)
{
    return text.size() <= 80 ? text.toPercentEncoding(" ,[]{}\":")
                             : text.left(80).toPercentEncoding() + "...";
}

// Splits the text and checks what a caller relies on: no slices, or slices whose parses give
// the whole parse's elements, and some slice failing whenever the whole parse fails. Slices
// hold the elements' bytes as they stand and are at least sliceBytes long but for the last.
void checkSplit(const QByteArray &text, int sliceBytes, QVector<QByteArray> *cut = nullptr)
{
    const QVector<QByteArray> slices = OXArraySlices::split(text, sliceBytes);
    // Handed over before the early return below, so the caller sees an empty list when nothing was
    // cut.
    if (cut)
        *cut = slices;
    // Declining to cut is allowed for valid and invalid texts alike; a slot that expects a cut has
    // to check for it itself.
    if (slices.isEmpty())
        return;
    const QByteArray where = shown(text) + " cut at " + QByteArray::number(sliceBytes);
    const std::optional<QJsonArray> whole = wholeArray(text);
    const std::optional<QJsonArray> joined = joinedSlices(slices);
    // For an invalid text it is enough that one slice fails to parse, because a caller then learns
    // of the error just as it would from the whole text.
    if (!whole) {
        QVERIFY2(!joined, ("every slice of an invalid text parses: " + where).constData());
        return;
    }
    QVERIFY2(joined, ("a slice of a valid text fails to parse: " + where).constData());
    // Compares parsed values, which finds lost, repeated or reordered elements; the last check
    // below compares the bytes.
    QVERIFY2(*joined == *whole, ("the slices' elements differ from the whole's: " + where).constData());

    // One slice would be the whole text over again, so split() must return an empty list instead.
    QVERIFY2(slices.size() >= 2, where.constData());
    QByteArrayList contents;
    for (int i = 0; i < slices.size(); ++i) {
        const QByteArray &slice = slices.at(i);
        QVERIFY2(slice.startsWith('[') && slice.endsWith(']'), where.constData());
        // Takes off the slice's own brackets and leaves the elements with the white space around
        // them.
        contents.append(slice.mid(1, slice.size() - 2));
        // The size counts the bytes between the brackets: at size 4, "[1, 22]" passes with its 5
        // bytes. The last slice holds whatever is left and may be shorter.
        if (i + 1 < slices.size())
            QVERIFY2(contents.last().size() >= sliceBytes, ("a slice is short: " + where).constData());
    }
    // The text is valid here, so its first '[' and last ']' are the outer pair. Cutting drops just
    // the comma at each cut, so joining the contents with commas must give back the bytes in
    // between: "1" and " 22" make "1, 22".
    const int open = text.indexOf('[');
    QCOMPARE(contents.join(','), text.mid(open + 1, text.lastIndexOf(']') - open - 1));
}

// One element nested in `levels` arrays.
QByteArray nested(int levels)
{
    // nested(2) gives [[1]]. The nesting rows add an outer array around this, so their depth is
    // one more than the number passed.
    return QByteArray(levels, '[') + "1" + QByteArray(levels, ']');
}

// Random valid JSON texts: arrays of objects with strings full of JSON's own punctuation and
// escapes, nested values and white space wherever JSON allows it.
class JsonGenerator
{
public:
    explicit JsonGenerator(quint32 seed)
        : m_random(seed)
    {
    }

    // The top-level elements are all objects, and the generator's random state moves on with each
    // call, so a second call on the same generator gives another text.
    QByteArray array(int elements)
    {
        QByteArray text = space() + "[";
        for (int i = 0; i < elements; ++i)
            text += (i ? "," : "") + space() + object(0) + space();
        return text + "]" + space();
    }

private:
    // Gives 0 to bound - 1, so below(n) fits directly as an index into n entries.
    int below(int bound) { return int(m_random.bounded(quint32(bound))); }

    QByteArray space()
    {
        // Three of the eight entries are empty, so white space is often left out. The others use
        // the four characters JSON allows: space, tab, line feed and carriage return. The 8 below
        // has to follow the length of this list.
        static const char *const spaces[] = {"", "", "", " ", "\n", "\r\n", "\t", " \t \n  "};
        return spaces[below(8)];
    }

    QByteArray string()
    {
        // The pieces are JSON source, with escapes already written out, and each is complete in
        // itself; that is why the two halves of the surrogate pair share one piece. Any sequence
        // of them therefore makes a valid string. The last entry is the exception and is replaced
        // in the loop.
        static const char *const pieces[] = {
            ",",
            "[",
            "]",
            "{",
            "}",
            ":",
            "\\\"",
            "\\\\",
            "\\\\\\\"",
            "\\/",
            "\\n",
            "\\t",
            "\\u00e9",
            "\\ud83d\\ude00",
            "a",
            "name",
            " ",
            "\xC3\xA9",
            "\xE2\x82\xAC",
            "\xF0\x9F\x98\x80",
            "\\\\\\\\",
            "\"\"",
        };
        QByteArray text = "\"";
        // Takes zero to seven pieces; zero gives the empty string "".
        for (int i = below(8); i > 0; --i) {
            const char *piece = pieces[below(int(std::size(pieces)))];
            // A bare quote would end the string: written escaped.
            text += qstrcmp(piece, "\"\"") == 0 ? QByteArray("\\\"\\\"") : QByteArray(piece);
        }
        return text + "\"";
    }

    QByteArray value(int depth)
    {
        // Results 6 to 8 nest deeper and are possible only below depth 3. A value at depth 3 draws
        // from 0 to 5, all of them scalars, which is what ends the recursion.
        switch (below(depth < 3 ? 9 : 6)) {
        case 0:
            return string();
        case 1:
            return QByteArray::number(below(100000) - 50000);
        case 2:
            return "-0.5e-3";
        case 3:
            return below(2) ? "true" : "null";
        case 4:
            return "false";
        case 5:
            return string();
        case 6:
        case 7:
            return object(depth + 1);
        default: {
            QByteArray text = "[" + space();
            // Counts down so that i > 1 means another element follows; the last one gets no comma,
            // which JSON would reject.
            for (int i = below(4); i > 0; --i)
                text += value(depth + 1) + space() + (i > 1 ? "," + space() : "");
            return text + "]";
        }
        }
    }

    // Keys start with a letter of their own: Qt's parser leaks the first value of a key given
    // twice when that value is an object or array, which the sanitizer pass reports.
    QByteArray object(int depth)
    {
        QByteArray text = "{" + space();
        for (int i = below(6); i > 0; --i) {
            // i runs from at most 5 down to 1, so the letters are F to B and differ within one
            // object. mid(1) drops the opening quote of the random string and keeps its closing
            // one, which then ends the key.
            const QByteArray key = '"' + QByteArray(1, char('A' + i)) + string().mid(1);
            text += key + space() + ":" + space() + value(depth) + space() + (i > 1 ? "," + space() : "");
        }
        return text + "}";
    }

    QRandomGenerator m_random;
};

// Ranges from cuts at nearly every top-level comma to 1 << 20, or 1048576 bytes. A text shorter
// than that must stay uncut, since its first slice would be too short.
const int kSliceSizes[] = {1, 2, 3, 7, 16, 61, 250, 1000, 1 << 20};

} // namespace

// Cutting a JSON text's top-level array into slices parsed apart.
class TestArraySlices : public QObject
{
    Q_OBJECT
private slots:
    void handWritten_data()
    {
        // The valid column states what Qt's parser says of the text. handWritten() confirms that
        // first, so a wrong entry in the table shows up as such and not as a fault in split().
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");

        QTest::newRow("numbers") << QByteArray("[1,2,3]") << true;
        QTest::newRow("punctuation in strings")
            << QByteArray("[\"a,b\",\"[\",\"]\",\"{\",\"}\",\":\",\"],[\",\"{\\\"a\\\":[1,2]}\"]") << true;
        QTest::newRow("escaped quotes and backslashes")
            << QByteArray("[\"\\\"\",\"\\\\\",\"a\\\\\",\"b\\\\\\\"c,\",\"\\\\\\\\\\\\\",\",\\\\\\\"]\","
                          "\"\\\\\\\\\\\"],[\"]")
            << true;
        QTest::newRow("nested") << QByteArray("[[1,[2,[3]]],{\"a\":{\"b\":[4,{\"c\":\"],\"}]}},[],{}]")
                                << true;
        QTest::newRow("white space everywhere")
            << QByteArray("\r\n\t [ \r\n 1 \t,\n\t{ \"a\" : [ 2 , 3 ] }\r\n ,\t\"x\" ] \r\n\t ") << true;
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[1,2]") << true;
        QTest::newRow("byte order mark, then white space") << QByteArray("\xEF\xBB\xBF \n[1,2]") << true;
        // The length is passed because the text holds a NUL, at which the constructor would
        // otherwise stop.
        QTest::newRow("nul in a string") << QByteArray("[\"a\0b\",1]", 9) << true;
        QTest::newRow("unicode")
            << QByteArray(u8"[\"é,ü\",\"\\u00e9\",\"😀\",{\"ключ\":\"знач,ение\"},\"\\ud83d\\ude00\"]")
            << true;
        // 12345678901234567890 is beyond the signed 64-bit range, and the key given twice must
        // come out the same from a slice as from the whole.
        QTest::newRow("literals, numbers, duplicate keys")
            << QByteArray("[true,false,null,-0.5e-3,12345678901234567890,{\"a\":1,\"a\":2}]") << true;
        QTest::newRow("empty values") << QByteArray("[[],{},\"\",[[]]]") << true;
        // The outer array and 1023 inner ones make 1024 levels; the "too deep" row has one more
        // and is refused. A slice keeps its outer bracket, so elements sit at the same depth as in
        // the whole text.
        QTest::newRow("deepest nesting the parser takes") << "[" + nested(1023) + ",2]" << true;
        // Valid, but with a single element there is no top-level comma to cut at, so no slices are
        // expected.
        QTest::newRow("single element") << QByteArray("[{\"a\":[1,2]}]") << true;
        QTest::newRow("empty array") << QByteArray("[]") << true;
        QTest::newRow("empty array with space") << QByteArray(" [ \n ] ") << true;

        QTest::newRow("garbage after") << QByteArray("[1,2]x") << false;
        QTest::newRow("second array after") << QByteArray("[1,2][3,4]") << false;
        QTest::newRow("closing bracket twice") << QByteArray("[1,2]]") << false;
        QTest::newRow("comma after the last") << QByteArray("[1,2,]") << false;
        QTest::newRow("comma and space after the last") << QByteArray("[1,2, \n]") << false;
        QTest::newRow("empty element") << QByteArray("[1,,2]") << false;
        QTest::newRow("blank element") << QByteArray("[1, \t ,2]") << false;
        QTest::newRow("blank first element") << QByteArray("[ \n,1,2]") << false;
        QTest::newRow("comma first") << QByteArray("[,1,2]") << false;
        QTest::newRow("only a comma") << QByteArray("[,]") << false;
        QTest::newRow("unterminated string") << QByteArray("[1,\"a,2]") << false;
        // The backslash escapes the quote, so the string runs on and the last bracket belongs to
        // it.
        QTest::newRow("string ended by an escaped quote") << QByteArray("[1,\"a\\\",2]") << false;
        QTest::newRow("escape at the end") << QByteArray("[1,\"\\") << false;
        QTest::newRow("bare quote in a string") << QByteArray("[\"a\"b\",1,2]") << false;
        QTest::newRow("quote after a word") << QByteArray("[1,a\"b\",2]") << false;
        QTest::newRow("missing closing bracket") << QByteArray("[1,2") << false;
        QTest::newRow("missing closing bracket, nested") << QByteArray("[[1,2],[3,4]") << false;
        QTest::newRow("only an opening bracket") << QByteArray("[") << false;
        QTest::newRow("closed by a brace") << QByteArray("[1,2}") << false;
        // A scan that only counted depth would find the brackets balanced and cut at the comma.
        // That is acceptable, because the slice "[[1}]" then fails to parse.
        QTest::newRow("mismatched brackets inside") << QByteArray("[[1},2]") << false;
        QTest::newRow("missing comma") << QByteArray("[1 2,3]") << false;
        QTest::newRow("colon between elements") << QByteArray("[1:2,3]") << false;
        QTest::newRow("bare word") << QByteArray("[1,x,2]") << false;
        // 1e400 lies beyond the range of a double, so a number that looks well formed still makes
        // the text invalid.
        QTest::newRow("number out of range") << QByteArray("[1,1e400,2]") << false;
        QTest::newRow("bad unicode escape") << QByteArray("[\"\\u12G4\",1]") << false;
        QTest::newRow("comma after an object's last member") << QByteArray("[{\"a\":1,},2]") << false;
        QTest::newRow("too deep") << "[" + nested(1024) + ",2]" << false;
        QTest::newRow("top-level object") << QByteArray("{\"a\":[1,2]}") << false;
        QTest::newRow("top-level number") << QByteArray("1") << false;
        QTest::newRow("top-level string") << QByteArray("\"[1,2]\"") << false;
        QTest::newRow("byte order mark after white space") << QByteArray(" \xEF\xBB\xBF[1,2]") << false;
        QTest::newRow("two byte order marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[1,2]") << false;
        // JSON does not count vertical tab or form feed as white space, though C's isspace() does.
        QTest::newRow("vertical tab before") << QByteArray("\v[1,2]") << false;
        QTest::newRow("form feed between") << QByteArray("[1,\f2]") << false;
        QTest::newRow("nul after") << QByteArray("[1,2]\0", 6) << false;
        QTest::newRow("nul before") << QByteArray("\0[1,2]", 6) << false;
        QTest::newRow("nul between") << QByteArray("[1,\0 2]", 7) << false;
        QTest::newRow("empty text") << QByteArray() << false;
        QTest::newRow("white space only") << QByteArray(" \n") << false;
    }
    void handWritten()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        const std::optional<QJsonArray> whole = wholeArray(text);
        QCOMPARE(bool(whole), valid);
        // Moving the size one byte at a time puts the earliest possible cut at each place in the
        // first bytes of the text, inside strings, escapes and nested values too.
        for (int sliceBytes = 1; sliceBytes <= 16; ++sliceBytes) {
            checkSplit(text, sliceBytes);
            if (QTest::currentTestFailed())
                return;
        }
        // A valid array is cut unless it has fewer than two elements; one element per slice
        // at size 1.
        if (valid)
            QCOMPARE(OXArraySlices::split(text, 1).size(), whole->size() < 2 ? 0 : whole->size());
    }

    // Where the cuts fall: at the first top-level comma at or beyond the size.
    void cuts_data()
    {
        // The rows cut the text in cuts(), "[1, 22,[3,3] ,4444]". Counted from the byte after the
        // opening bracket, its top-level commas stand at 1, 5 and 12; the comma inside [3,3] is
        // nested and does not count.
        QTest::addColumn<int>("sliceBytes");
        QTest::addColumn<QByteArrayList>("slices");
        QTest::newRow("one element each") << 1 << QByteArrayList{"[1]", "[ 22]", "[[3,3] ]", "[4444]"};
        // Sizes below one act like 1, so each top-level comma becomes a cut.
        QTest::newRow("size below one") << 0 << QByteArrayList{"[1]", "[ 22]", "[[3,3] ]", "[4444]"};
        QTest::newRow("negative size") << -7 << QByteArrayList{"[1]", "[ 22]", "[[3,3] ]", "[4444]"};
        // The comma at 1 comes too early for size 4, so the first cut is at 5. The next slice
        // starts at 6 and ends at the comma at 12 with 6 bytes, which is enough.
        QTest::newRow("a few bytes") << 4 << QByteArrayList{"[1, 22]", "[[3,3] ]", "[4444]"};
        QTest::newRow("more bytes") << 6 << QByteArrayList{"[1, 22,[3,3] ]", "[4444]"};
        QTest::newRow("a comma exactly at the size") << 12 << QByteArrayList{"[1, 22,[3,3] ]", "[4444]"};
        // No top-level comma stands at 13 or later, so the text is left uncut and the list is
        // empty.
        QTest::newRow("one slice is no cut") << 13 << QByteArrayList();
    }
    void cuts()
    {
        QFETCH(int, sliceBytes);
        QFETCH(QByteArrayList, slices);
        QVector<QByteArray> cut;
        checkSplit("[1, 22,[3,3] ,4444]", sliceBytes, &cut);
        if (QTest::currentTestFailed())
            return;
        // Compares bytes, so white space has to stay with its element: the space before 22 and the
        // one after [3,3] are both kept.
        QCOMPARE(QByteArrayList(cut.begin(), cut.end()), slices);
    }

    // Generated arrays cut at many sizes; and the same texts with one byte deleted, inserted
    // or replaced, or cut short, which may make them invalid anywhere.
    void generated()
    {
        // Characters that mean something to JSON, plus a stray letter and digit, so that one
        // changed byte often moves a string's end or a nesting level. The -1 below leaves out the
        // terminating NUL.
        static const char structural[] = "\",[]{}\\: x0\n";
        // One generator serves all the texts in turn, so a change to the loops or the texts also
        // changes the later mutations.
        QRandomGenerator mutations(19);
        for (quint32 seed = 1; seed <= 150; ++seed) {
            // Gives 1 to 12 elements: seed 11 makes 12 and seed 12 makes 1, so the single-element
            // case is covered as well.
            const QByteArray text = JsonGenerator(seed).array(1 + int(seed % 12));
            const std::optional<QJsonArray> whole = wholeArray(text);
            // Tests the generator itself: an invalid text would otherwise take checkSplit()'s
            // branch for invalid input and prove little.
            QVERIFY2(whole, shown(text).constData());
            for (const int sliceBytes : kSliceSizes) {
                checkSplit(text, sliceBytes);
                if (QTest::currentTestFailed())
                    return;
            }
            QCOMPARE(OXArraySlices::split(text, 1).size(), whole->size() < 2 ? 0 : whole->size());
            for (int m = 0; m < 12; ++m) {
                QByteArray mutated = text;
                // The text holds at least its two brackets, so the bound is above zero and the
                // index is inside the text.
                const int at = int(mutations.bounded(quint32(text.size())));
                const char byte = structural[mutations.bounded(quint32(sizeof structural - 1))];
                // The twelve rounds apply each of the four kinds of damage three times.
                switch (m % 4) {
                case 0:
                    mutated.remove(at, 1);
                    break;
                case 1:
                    mutated.insert(at, byte);
                    break;
                case 2:
                    mutated[at] = byte;
                    break;
                default:
                    // Keeps the first `at` bytes, so at 0 the empty text is tried.
                    mutated.truncate(at);
                    break;
                }
                for (const int sliceBytes : {1, 5, 40}) {
                    // Some mutations leave the text valid, such as one inside a string.
                    // checkSplit() parses the text again and decides by itself which rules apply.
                    checkSplit(mutated, sliceBytes);
                    if (QTest::currentTestFailed())
                        return;
                }
            }
        }
    }

    // Realistic device replies, as the service writes them and indented.
    void deviceReplies_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("fixture") << OxvelTest::readFile(OxvelTest::dataPath("devices-detailed.json"));
        const QByteArray generated = OxvelTest::generatedDevicesDetailedJson(3, 40);
        QTest::newRow("generated") << generated;
        // The indented form holds the same elements with line breaks and spaces between them, so
        // the cuts fall among white space.
        QTest::newRow("generated, indented")
            << QJsonDocument::fromJson(generated).toJson(QJsonDocument::Indented);
    }
    void deviceReplies()
    {
        QFETCH(QByteArray, text);
        const std::optional<QJsonArray> whole = wholeArray(text);
        // With two elements or more there is a top-level comma, which the check for a cut below
        // depends on.
        QVERIFY(whole && whole->size() >= 2);
        for (int sliceBytes = 1; sliceBytes <= 16; ++sliceBytes) {
            QVector<QByteArray> cut;
            checkSplit(text, sliceBytes, &cut);
            if (QTest::currentTestFailed())
                return;
            // checkSplit() accepts an uncut text, so without this check a split() that never cut
            // anything would pass.
            QVERIFY(!cut.isEmpty());
        }
        // Here no cut is demanded, since the larger sizes may exceed the text.
        for (const int sliceBytes : kSliceSizes) {
            checkSplit(text, sliceBytes);
            if (QTest::currentTestFailed())
                return;
        }
    }
};

// Defines main() with a QCoreApplication, so the test runs without a display and cannot be linked
// into one program with another test's main. The .moc include is needed because the Q_OBJECT class
// is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestArraySlices)
#include "tst_arrayslices.moc"
