#pragma once
// The providers behind a Connection. The Jet provider (a SQLite file) and the
// ODBC providers (SQL Server through FreeTDS, hand-written ODBC strings) are
// built in; other providers (the OLAP one) register a factory by the name
// given in "Provider=".
#include "platform/vb/Variant.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/RowStore.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ado {

// One column of a result, as the Field objects describe it.
struct ColumnInfo {
    QString name;
    int type = 202;              // DataTypeEnum
    int32_t definedSize = 0;     // characters for text, bytes otherwise
    QString baseTable;           // "" for an expression
    QString baseColumn;
    bool key = false;            // part of the base table's primary key
    bool autoIncrement = false;  // the base table's counter
};

// A provider gives its rows either as values (rows) or stored by cell
// (cells, which the Jet provider fills straight from the statement).
struct RowSet {
    bool hasRows = false;  // the statement returns rows (a SELECT)
    std::vector<ColumnInfo> columns;
    std::vector<std::vector<vb::Variant>> rows;
    RowStore cells;
    int64_t rowsAffected = -1;

    size_t rowCount() const { return rows.empty() ? cells.rowCount() : rows.size(); }
    vb::Variant value(size_t row, size_t col) const { return rows.empty() ? cells.value(row, col) : rows[row][col]; }
};

// An open provider connection.
class Session {
public:
    virtual ~Session() = default;
    // Runs one statement with positional "?" parameters.
    virtual RowSet execute(const QString& sql, const std::vector<vb::Variant>& params) = 0;
    // Adds a row to a base table and returns the counter it got (Empty when
    // the table has none).
    virtual vb::Variant insertRow(const QString& table, const QStringList& columns,
                                  const std::vector<vb::Variant>& values, const QString& counterColumn) = 0;
    // Adds a row and reads the named base columns of the stored row back in
    // the same statement, each as its field's type (returning[i].type) says,
    // into stored. A provider that cannot answers false; the recordset then
    // calls insertRow and reads the row back by its key.
    virtual bool insertRowReturning(const QString& table, const QStringList& columns,
                                    const std::vector<vb::Variant>& values, const std::vector<ColumnInfo>& returning,
                                    RowSet& stored)
    {
        return false;
    }
    // The primary key columns of a base table.
    virtual QStringList keyColumns(const QString& table) = 0;
    virtual QString quoteName(const QString& name) const = 0;
    // Text comparison of the store (Find, which runs on the client).
    virtual bool textEquals(const QString& a, const QString& b) const = 0;
    virtual void close() = 0;
};

struct OpenRequest {
    QString connectionString;       // as given
    ConnectionProperties properties;
    QString userId;
    QString password;
    long options = -1;
};

using ProviderFactory = std::function<std::unique_ptr<Session>(const OpenRequest&)>;
// providerName compares without case against the "Provider=" value up to its
// first "." (e.g. "MSOLAP" serves "MSOLAP" and "MSOLAP.2"). A registered
// provider takes the place of a built-in one of that name; an empty factory
// removes the registration.
void registerProvider(const QString& providerName, ProviderFactory factory);

// Tests: a hook run before every Connection.Open; it may throw vb::Error to
// make the open fail as a provider would.
void setOpenHook(std::function<void(const OpenRequest&)> hook);

// SQLite busy time-out for the Jet provider in milliseconds (default 5000);
// tests set 0 to meet a lock at once.
void setBusyTimeout(int milliseconds);
int busyTimeout();

}  // namespace ado
