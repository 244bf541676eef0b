#pragma once

#include <QByteArray>
#include <QString>

// JSON text as the Elasticsearch servers read a request body: every version
// takes comments where white space may stand, "/* ... */" and "//" up to
// the end of the line ("#" is no comment to them). JsonWithoutComments
// gives the text with each character (UTF-16 unit, or byte) of every
// comment made a blank and everything else left in its place, so that what
// a parser of plain JSON says of a position holds for the text as written.
// A comment's line break stays a line break. A "/*" that is never closed is
// left as it is, and AUnclosed (when given) receives its position; -1 when
// every comment is closed.
QString JsonWithoutComments(const QString& AText, qsizetype* AUnclosed = nullptr);
QByteArray JsonWithoutComments(const QByteArray& AUtf8, qsizetype* AUnclosed = nullptr);

// The end of the JSON string literal that starts at APos (a double quote):
// the index after its closing quote, or the end of the text when it is not
// closed. A backslash always takes the character after it along.
qsizetype JsonStringEnd(const QString& AText, qsizetype APos);
