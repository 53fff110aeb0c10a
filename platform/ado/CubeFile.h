#pragma once
// The statistics cube file ("Brannock.cub"): the one reader and writer of the
// format, shared by the OLAP provider that builds it, the cube viewer and the
// tests.
//
// The file is a SQLite database (application_id 0x51434231 "QCB1",
// user_version 1) with these tables:
//   cube(name, built)                      one row: the cube's name, when built (ISO text, UTC)
//   dimensions(pos, name, is_time)         in the order of the definition (pos from 0)
//   levels(dimension, pos, name, type, col)
//                                          type ALL, REGULAR, YEAR, QUARTER, MONTH, WEEK or DAY;
//                                          col: the fact column "l<col>" holding the level's
//                                          member (NULL for an ALL level)
//   measures(pos, name, function)          function COUNT or SUM; fact column "m<pos>"
//   facts(l0.., m0..)                      one row per source row: every level's member as a
//                                          text ("" for none), every measure's value as a
//                                          number (NULL for none)
// Members of the time levels are sortable texts of the date: year "2026",
// quarter "2026 Q1", month "2026-03", week "2026-W09" (ISO weeks), day
// "2026-03-04". A COUNT measure holds 1 for a counted row.
//
// The writer builds the file under a temporary name beside the target and
// renames it when complete: a build that fails leaves no file.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ado::cube {

enum class LevelType { All, Regular, Year, Quarter, Month, Week, Day };

struct Level {
    QString name;
    LevelType type = LevelType::Regular;
    int column = -1;  // fact column; -1 for the ALL level
};

struct Dimension {
    QString name;
    bool time = false;
    std::vector<Level> levels;
};

struct Measure {
    QString name;
    QString function;  // "COUNT" or "SUM"
};

struct Definition {
    QString name;
    std::vector<Dimension> dimensions;
    std::vector<Measure> measures;
    // Gives every level but the ALL levels its fact column, in order.
    void numberColumns();
    int levelColumnCount() const;
};

// A failed read or write of a cube file; the message says what is wrong in
// words for a person.
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

QString levelTypeName(LevelType type);
// The member of a time level for a date, or for an automation date.
QString timeMember(LevelType type, const QDate& date);
QString timeMember(LevelType type, double serial);

struct FactRow {
    QStringList members;                       // one per level column
    std::vector<std::optional<double>> values;  // one per measure
};

class Writer {
public:
    // Starts the file; nothing is at the target until commit().
    Writer(const QString& targetPath, const Definition& definition);
    ~Writer();  // removes the unfinished file
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void add(const FactRow& row);
    // Finishes the file and puts it in place.
    void commit();

private:
    void start();
    void cleanUp();
    void exec(const char* sql);
    [[noreturn]] void fail(const QString& what);
    QString m_target;
    QString m_temp;
    Definition m_definition;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    bool m_done = false;
};

// Tests: runs at the end of every write, before the file is put in place; it
// may throw to make the write fail there.
void setWriteHook(std::function<void()> hook);

// One line of a summary: a member of the chosen level and the measures over
// its rows (COUNT counts, SUM adds; empty when no row has a value).
struct SummaryLine {
    QString member;
    std::vector<std::optional<double>> values;
};

class Reader {
public:
    // Opens a cube file for reading; FileError when it is missing, not a
    // cube file or damaged.
    explicit Reader(const QString& path);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    const Definition& definition() const { return m_definition; }
    QString built() const { return m_built; }
    qint64 rowCount() const;
    // The members of a level (not an ALL level) in their order, each with
    // its measures; the ALL level gives one line, the total.
    std::vector<SummaryLine> summary(int dimension, int level) const;
    // The measures over every row.
    SummaryLine total() const;

private:
    std::vector<SummaryLine> query(const QString& groupColumn) const;
    sqlite3* m_db = nullptr;
    Definition m_definition;
    QString m_built;
};

}  // namespace ado::cube
