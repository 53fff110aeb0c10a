#pragma once
// The resources each program embeds: custom resources ("CUSTOM" by name or
// by number) and pictures, read as their exact stored bytes. A program's
// resources form a bundle named after it; the program names its bundle at
// start-up (setResourceBundle), and code carried by a library that is loaded
// into another program (the add-in) names its own bundle on every call.
//
// Embedding: in the program's CMakeLists.txt,
//   quillon_add_resources(<target> BUNDLE <bundle> ENTRIES <TYPE>/<NAME> <file> ...)
// e.g. ENTRIES CUSTOM/LANGUAGE phrases.txt CUSTOM/101 ExampleCallers.txt
// BITMAP/BACKGROUND bg.png. The entry becomes ":/quillon-res/<bundle>/<TYPE>/<NAME>".
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

class QImage;

namespace vb {
class Variant;
}

namespace win {

// Error 326: "Resource with identifier '<id>' not found".
constexpr int32_t ResourceNotFound = 326;

void setResourceBundle(const QString& bundle);
QString resourceBundle();

// LoadResData(id, type): id is a name ("LANGUAGE", "TICKET_CLOSE") or a
// number (101); names compare without regard to case. An empty bundle means
// the program's own. Missing raises ResourceNotFound.
QByteArray LoadResData(const vb::Variant& id, const QString& type, const QString& bundle = {});
bool resourceExists(const vb::Variant& id, const QString& type, const QString& bundle = {});

// A picture resource decoded (PNG, BMP, ICO, ...); missing raises ResourceNotFound.
QImage LoadResPicture(const vb::Variant& id, const QString& type, const QString& bundle = {});

// Tests: entries ("<TYPE>/<NAME>", in every bundle) that act as missing, as
// in a build that left them out; an empty list brings them all back.
void setMissingResourcesForTests(const QStringList& entries);

}  // namespace win
