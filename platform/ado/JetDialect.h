#pragma once
// Internal: the Jet SQL dialect on SQLite. Text rules (Like with case folding
// beyond ASCII, comparison without case), the rewrite of Jet-only forms into
// SQLite, and the declared column types of the Access-kind file.
#include <QString>
#include <optional>
#include <string>

namespace ado::jet {

// Jet's Like: % any run, _ one character, [abc] [a-z] [!abc] a list; letters
// compare without case (Unicode case folding). An unclosed "[" is itself.
// escape: an optional character that makes the next one literal.
bool likeMatch(const QString& pattern, const QString& text, std::optional<QChar> escape = std::nullopt);
// The same on UTF-8 bytes (the file's own text), without a copy for ASCII.
bool likeMatchUtf8(const char* pattern, int patternBytes, const char* text, int textBytes,
                   std::optional<QChar> escape = std::nullopt);

// Order of texts without regard to case: base letters first (accents and
// case set aside, so "Åsa" sorts between "alice" and "bob"), then accents;
// two texts are equal exactly when they differ in case alone.
int compareText(const QString& a, const QString& b);

// A Like pattern read once for many texts given as UTF-8. The common shapes
// "%text%" and "text%" of ASCII text without wildcards take a fast road;
// every other pattern, and a text the fast road cannot settle (one with
// letters beyond ASCII, which may fold to ASCII ones), goes the way of
// likeMatch.
class LikePattern {
public:
    LikePattern(const char* pattern, int bytes, std::optional<QChar> escape = std::nullopt);
    bool matches(const char* text, int bytes) const;
    const std::optional<QChar>& escape() const { return m_escape; }

private:
    enum class Shape { Contains, Prefix, General };
    bool matchesGeneral(const char* text, int bytes) const;

    Shape m_shape = Shape::General;
    std::string m_pattern;
    std::string m_literal;  // Contains, Prefix: the text, ASCII letters in lower case
    std::optional<QChar> m_escape;
    bool m_asciiPattern = false;
};
bool textEqualsNoCase(const QString& a, const QString& b);

// Jet forms rewritten for SQLite, outside quoted texts: "a / b" divides as
// reals, True/False are -1/0, "text" is a string, [table.column] names a
// column of a table, #m/d/yyyy# is a date, Mod is %. Anything else as given.
QString rewrite(const QString& sql);

// ADO type of a declared column type ("TEXT(255)" -> adVarWChar, 255).
struct DeclaredType {
    int adoType = 0;  // 0: unknown, take the stored value's kind
    int size = 0;
};
DeclaredType declaredType(const QString& decl);

}  // namespace ado::jet
