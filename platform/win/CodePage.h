#pragma once
// The one "ANSI" code page of the system: Windows-1252, used for every text
// file read or written as ANSI and for the ANSI resources. Characters outside
// it encode as "?" (code 63), one per character (a surrogate pair is one).
// The five bytes 1252 leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) decode to
// the control characters of the same number and encode back, so every byte
// survives a round trip.
#include <QByteArray>
#include <QString>

namespace win::ansi {

QByteArray encode(const QString& text);
QString decode(const QByteArray& bytes);
// Asc() of a character after conversion to ANSI: its byte, 63 when it has none.
int charCode(QChar c);
// Whether the character exists in the code page.
bool representable(QChar c);

}  // namespace win::ansi
