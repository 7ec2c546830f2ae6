#pragma once

#include <QByteArray>
#include <QVector>

namespace Oxvel {

// The elements of a JSON text's top-level array, cut into slices of whole elements so that
// they can be parsed apart (on several threads). Each slice is a JSON array text of its own,
// "[" e_i "," ... "," e_j "]", with the elements' bytes as they stand, in order; a slice adds
// the same one level of nesting the whole text had.
//
// Either the text is not cut, or parsing every slice with QJsonDocument::fromJson and joining
// their elements gives exactly the whole text's array; and when the whole text is no valid
// array document, not cut or at least one slice fails to parse. The scan checks only what
// lies between elements (brackets, commas, strings, the text around the array); an element's
// own faults are found by the parse of its slice.
class OXArraySlices
{
public:
    // Slices of about `sliceBytes` bytes each: a slice ends at the first top-level comma at
    // or beyond `sliceBytes` bytes of elements (one element per slice when it is below 1).
    // Empty when the text is not cut: when it is no top-level array (a UTF-8 byte order mark
    // and JSON white space may precede it, white space follow it), when it gives fewer than
    // two slices, or when the scan meets anything the whole parse would reject around the
    // elements (an unterminated string or array, an empty element, a comma after the last,
    // anything after the closing bracket). The caller then parses the whole text as before.
    static QVector<QByteArray> split(const QByteArray &utf8, int sliceBytes);
};

} // namespace Oxvel
