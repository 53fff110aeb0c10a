#pragma once
// RFC 2047 encoded words ("=?charset?B?...?=", "=?charset?Q?...?=") in
// header values, decoded here rather than by the MIME library: each word's
// base64 is decoded on its own (a word's "=" padding ends only that word),
// the bytes of adjacent words of one charset are joined before they are
// converted (a character split over two words comes out whole), and every
// charset the system's iconv knows is converted. A word whose charset is
// unknown stays as it was sent.
#include <QByteArray>
#include <QString>

#include <vector>

namespace outlook::detail {

// An unstructured header value (a subject) as raw bytes, folded or not:
// unfolded, its encoded words decoded, the whitespace between two adjacent
// encoded words dropped. Bytes outside encoded words are read in the first
// of fallbackCharsets that takes them whole (the last entry is used
// regardless).
QString decodeHeaderText(const QByteArray& raw, const std::vector<QByteArray>& fallbackCharsets);

// A structured header value (addresses, a disposition with its file name)
// as raw bytes, every run of adjacent encoded words replaced by one UTF-8
// encoded word holding the run's decoded text, so that the MIME library's
// own parser reads it without decoding any of the sender's words itself.
// Everything else stays byte for byte.
QByteArray withEncodedWordsJoined(const QByteArray& raw);

}  // namespace outlook::detail
