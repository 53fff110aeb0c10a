#pragma once
// The store's internal interface: what the libraries built on the mail client
// (office, the MAPI kit, the mail host) use of the shared store beyond the
// object model. They keep tables of their own in the store (SQL through Db,
// Stmt and Transaction), read an item's stored state, keep values in JSON,
// and the host runs the client's side of a session. Nothing here is for the
// system's own code, which goes through Outlook.h and Store.h.
#include "platform/outlook/Outlook.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace outlook::access {

// ---- SQL on the store -----------------------------------------------------------
// A prepared statement; columns and parameters are numbered as in SQLite
// (parameters from 1, columns from 0). Failures raise 0x80004005. On a
// connection a Db opened, the statement of a text is prepared once and kept
// by the connection: a Stmt takes a kept one (reset, no parameters bound)
// and gives it back when it ends; one in use elsewhere (a Stmt of the same
// text inside another's loop) makes a second.
class StatementCache;
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int i, const QString& v);
    Stmt& bind(int i, qint64 v);
    Stmt& bind(int i, int v) { return bind(i, static_cast<qint64>(v)); }
    Stmt& bind(int i, long v) { return bind(i, static_cast<qint64>(v)); }
    Stmt& bind(int i, double v);
    Stmt& bindText(int i, const QByteArray& utf8);  // text already in UTF-8
    Stmt& bindBlob(int i, const QByteArray& v);
    Stmt& bindNull(int i);
    bool step();  // true while a row is there
    void run();   // step to the end
    QString text(int col) const;
    qint64 integer(int col) const;
    double real(int col) const;
    QByteArray blob(int col) const;
    bool isNull(int col) const;
    bool isBlob(int col) const;
    void reset();

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    std::shared_ptr<StatementCache> m_cache;  // where it goes back to; none: finalised
    QByteArray m_key;                         // its text, as the cache keeps it
};

// One connection to a profile's store file (WAL, with a busy time-out). The
// file is made only when asked (a new profile); else a missing one raises
// 0x8004010F and nothing is created. The profile folder and its files are
// the owner's alone (0700 and 0600, whatever the umask; wider modes of an
// older profile are tightened). A store the process may not write is opened
// for reading. A team's public store (Access::Team) lives in a folder its
// group may write instead: the folder 2770, the store and its journal 0660.
class Db {
public:
    enum class Open { Existing, Create };
    enum class Access { Private, Team };
    explicit Db(const QString& file, Open open = Open::Existing, Access access = Access::Private);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    sqlite3* handle() const { return m_db; }
    void exec(const char* sql);
    qint64 lastInsertId() const;
    int changes() const;
    int depth = 0;  // open transactions (nested ones join the outer)

private:
    sqlite3* m_db = nullptr;
    std::shared_ptr<StatementCache> m_statements;  // the statements kept prepared
};

// One write transaction (BEGIN IMMEDIATE ... COMMIT); nested ones join the
// outer. Left without commit(), it rolls back.
class Transaction {
public:
    explicit Transaction(Db& db);
    ~Transaction();
    void commit();

private:
    Db& m_db;
    bool m_outer;
    bool m_done = false;
};

// ---- Sessions ----------------------------------------------------------------------
// An attachment of its own to a profile, without polling of the event log
// (the MAPI kit's connection when the process is not attached to the client).
SessionPtr attach(const QString& profile);
Db& db(const SessionPtr& session);
// A session of the process's event loop polls the event log when another
// process's commit wakes it, and at the latest after the fallback interval
// (50 ms where no wake-up can reach it, else 2 s). Tests set a long one
// to show the wake-up alone; 0 restores the default.
void setFallbackPollInterval(int ms);
// Tells the session apart from the other attachments in the store's tables.
QString origin(const SessionPtr& session);
QString profile(const SessionPtr& session);
// "explorer" or "inspector" for an open window; empty when it is closed or
// gone.
QString openWindowKind(const SessionPtr& session, qint64 windowId);
// The process's object of a stored item; Nothing when no such item exists.
ItemPtr itemFor(const SessionPtr& session, const QString& entryId);

// ---- Item state -----------------------------------------------------------------------
struct UserProp {
    QString name;
    int type = olText;
    vb::Variant value;
};
struct AttachmentData {
    int type = olByValue;
    QString fileName;
    QString displayName;
    QByteArray bytes;
};
struct ItemState {
    QString entryId;  // empty until first saved
    QString messageClass = QStringLiteral("IPM.Note");
    QHash<QString, vb::Variant> props;  // built-ins by canonical name
    std::vector<UserProp> userProps;
    std::vector<AttachmentData> attachments;
    qint64 version = 0;
    bool saved = true;
    // The attachments are those of the saved row (a working copy then refers
    // to the row instead of carrying their bytes, and a save keeps them).
    bool attachmentsFromRow = false;
    // The long texts as the row of rowTextsOf held them when this state was
    // read from it or written to it, sharing their data with props: a save
    // writes again only the long texts that changed since.
    QString rowTextsOf;
    QHash<QString, QString> rowTexts;

    const UserProp* findUserProp(const QString& name) const;
    UserProp* findUserProp(const QString& name);
};

// What the store holds of an item: its saved row, or the object's own
// unsaved state while it has never been saved. An item no longer stored
// raises 0x8004010A.
ItemState storedState(const ItemBase& item);
// Canonical name of a built-in property (case-insensitive lookup); empty
// when the name is no built-in. builtinDefault: its value on a new item.
QString builtinName(const QString& name);
vb::Variant builtinDefault(const QString& canonical);
// The HTML body an item gives: its own, else its plain text as HTML with the
// line breaks kept (empty when it has no text at all).
QString htmlBody(const ItemState& state);
// The message file of our own format (an item with its attachments) that
// SaveAs and embedded attachments write, and that the store reads back.
QByteArray messageFileBytes(const ItemState& state);
bool parseMessageFile(const QByteArray& bytes, ItemState* state);
// A value in JSON and back, with its type kept.
QJsonObject variantToJson(const vb::Variant& v);
vb::Variant variantFromJson(const QJsonObject& o);

// ---- The running client ----------------------------------------------------------------
// The host's side of its session: "mailhost quit" asks it to end, a mail
// submitted anywhere asks it to send.
Event<>& hostQuitRequested(const SessionPtr& session);
Event<>& sendRequested(const SessionPtr& session);
// The client's windows are closed (at its start none survive from an earlier
// run; at its end none stay open).
void closeAllWindows(const SessionPtr& session);
// Drops the event log's entries every process has long read (all but the
// last 100,000).
void pruneEventLog(const SessionPtr& session);
// The client ends: Quit reaches every attached process.
void announceQuit(const SessionPtr& session);

}  // namespace outlook::access
