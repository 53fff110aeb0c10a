#pragma once
// Internal: the Jet provider's session on a SQLite file.
#include "platform/ado/Provider.h"

#include <QHash>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace ado::jet {

class JetSession : public Session {
public:
    enum class Mode { OpenExisting, OpenReadOnly, CreateNew };
    // Opens (or makes) the file; a missing, damaged or foreign file raises
    // 0x80004005 with a clear description and is not changed.
    JetSession(const QString& path, Mode mode);
    ~JetSession() override;

    RowSet execute(const QString& sql, const std::vector<vb::Variant>& params) override;
    vb::Variant insertRow(const QString& table, const QStringList& columns, const std::vector<vb::Variant>& values,
                          const QString& counterColumn) override;
    bool insertRowReturning(const QString& table, const QStringList& columns, const std::vector<vb::Variant>& values,
                            const std::vector<ColumnInfo>& returning, RowSet& stored) override;
    QStringList keyColumns(const QString& table) override;
    QString quoteName(const QString& name) const override;
    bool textEquals(const QString& a, const QString& b) const override;
    void close() override;

    // Runs text of our own (no dialect rewrite), for the DAO creation.
    RowSet executeRaw(const QString& sql, const std::vector<vb::Variant>& params = {});
    // Replaces a table's stored text (same columns; comments and constraint
    // names only).
    void replaceTableText(const QString& table, const QString& text);
    QString tableText(const QString& table);
    const QString& path() const { return m_path; }
    sqlite3* handle() const { return m_db; }

private:
    sqlite3_stmt* prepare(const QString& sql);
    // adoTypes: the types to read the columns as (else their declared types).
    RowSet run(sqlite3_stmt* stmt, const std::vector<vb::Variant>& params, bool describe,
               const std::vector<int>* adoTypes = nullptr);
    QString insertText(const QString& table, const QStringList& columns) const;
    [[noreturn]] void fail(int rc, const QString& context = {}) const;
    void checkOpen() const;

    QString m_path;
    sqlite3* m_db = nullptr;
    int m_busyTimeout = 0;
    QHash<QString, sqlite3_stmt*> m_cache;
    QHash<QString, QStringList> m_keys;
};

}  // namespace ado::jet
