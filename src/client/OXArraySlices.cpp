#include "OXArraySlices.h"

#include <cstring>

namespace Oxvel {

namespace {

// What a byte outside strings means to the scan.
enum Kind : unsigned char
{
    Other,
    Quote,
    Open,
    Close,
    Comma
};

struct KindTable
{
    Kind kinds[256] = {};
    constexpr KindTable()
    {
        kinds[static_cast<unsigned char>('"')] = Quote;
        kinds[static_cast<unsigned char>('[')] = Open;
        kinds[static_cast<unsigned char>('{')] = Open;
        kinds[static_cast<unsigned char>(']')] = Close;
        kinds[static_cast<unsigned char>('}')] = Close;
        kinds[static_cast<unsigned char>(',')] = Comma;
    }
};
constexpr KindTable kKinds;

// JSON's white space; QJsonDocument takes nothing else between tokens.
inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char *skipSpace(const char *p, const char *end)
{
    while (p < end && isSpace(*p))
        ++p;
    return p;
}

// The closing quote of the string whose contents start at `p`, or nullptr when it never
// closes. A quote closes it unless an odd run of backslashes stands before it; the run lies
// inside the string, since the opening quote ends it at the latest.
const char *stringEnd(const char *p, const char *end)
{
    while (p < end) {
        const auto *quote = static_cast<const char *>(std::memchr(p, '"', static_cast<size_t>(end - p)));
        if (!quote)
            return nullptr;
        const char *q = quote;
        while (q[-1] == '\\')
            --q;
        if ((quote - q) % 2 == 0)
            return quote;
        p = quote + 1;
    }
    return nullptr;
}

// Whether an element starts at `p` (after the opening bracket or a top-level comma):
// something other than white space before the next comma or closing bracket.
bool elementStarts(const char *p, const char *end)
{
    p = skipSpace(p, end);
    return p < end && *p != ',' && *p != ']';
}

// A slice's contents: from just after the opening bracket or a comma to just before the next
// cutting comma or the closing bracket.
struct Cut
{
    int begin;
    int end;
};

// The cuts of the top-level array that starts after `p`, or none when the text is not cut.
QVector<Cut> scanElements(const char *const begin, const char *p, const char *const end, ptrdiff_t wanted)
{
    if (!elementStarts(p, end))
        return {};
    QVector<Cut> cuts;
    const char *sliceStart = p;
    int depth = 0; // nesting inside the top-level array's elements
    for (; p < end; ++p) {
        switch (kKinds.kinds[static_cast<unsigned char>(*p)]) {
        case Other:
            break;
        case Quote:
            p = stringEnd(p + 1, end);
            if (!p)
                return {};
            break;
        case Open:
            ++depth;
            break;
        case Close:
            if (depth > 0) {
                --depth;
                break;
            }
            // The top-level array ends here; only white space may follow it.
            if (*p != ']' || skipSpace(p + 1, end) != end)
                return {};
            cuts.append({int(sliceStart - begin), int(p - begin)});
            return cuts;
        case Comma:
            if (depth > 0)
                break;
            if (!elementStarts(p + 1, end))
                return {};
            if (p - sliceStart >= wanted) {
                cuts.append({int(sliceStart - begin), int(p - begin)});
                sliceStart = p + 1;
            }
            break;
        }
    }
    // The top-level array never closed.
    return {};
}

} // namespace

QVector<QByteArray> OXArraySlices::split(const QByteArray &utf8, int sliceBytes)
{
    const char *const begin = utf8.constData();
    const char *const end = begin + utf8.size();
    const char *p = begin;
    // QJsonDocument skips a byte order mark right at the start, and only there.
    if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3;
    p = skipSpace(p, end);
    if (p == end || *p != '[')
        return {};
    const QVector<Cut> cuts = scanElements(begin, p + 1, end, sliceBytes < 1 ? 1 : sliceBytes);
    if (cuts.size() < 2)
        return {};

    QVector<QByteArray> slices;
    slices.reserve(cuts.size());
    for (const Cut &cut : cuts) {
        const int length = cut.end - cut.begin;
        QByteArray slice(length + 2, Qt::Uninitialized);
        char *out = slice.data();
        out[0] = '[';
        std::memcpy(out + 1, begin + cut.begin, static_cast<size_t>(length));
        out[length + 1] = ']';
        slices.append(std::move(slice));
    }
    return slices;
}

} // namespace Oxvel
