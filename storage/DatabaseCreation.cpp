// Making a new helpdesk database: the Access-kind file table by table with
// its captions, or a SQL Server database from the shipped script.
#include "storage/DatabaseCreation.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/Phrases.h"
#include "platform/ado/Ado.h"
#include "platform/ado/Dao.h"
#include "platform/com/Com.h"
#include "platform/scripting/FileSystemObject.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/Runtime.h"
#include "storage/ConnectionDialogs.h"
#include "storage/ConnectionString.h"
#include "storage/Database.h"
#include "storage/Schema.h"

namespace storage {

using foundation::fncStripTrailingSlash;
using foundation::subHandleError;
using foundation::subSetAction;

namespace {

// The module's state while an Access-kind file is being made.
struct CreationState {
    QString path;
    std::shared_ptr<dao::DBEngine> engine;
    std::shared_ptr<dao::Database> db;
    std::shared_ptr<dao::TableDef> td;
    bool madeFile = false;  // the file at the path is this creation's own
};
// One creation at a time shares this state: fncCreateAccessDB sets path and clears madeFile, then
// fncCreateV7DB, subAddTicketColumns and subAddLookupTables run in that order on the same db, and
// finishCreation ends it.
CreationState g_creation;

// Closes the file being made and lets the objects go; when the creation
// failed, the file it made (and only that one) is removed, so that no
// process ever takes an incomplete file for the helpdesk database.
void finishCreation(bool failed)
{
    // The table and database objects are let go, and the file closed, before any delete of the
    // file is tried.
    g_creation.td.reset();
    if (g_creation.db)
        vb::ignoreErrors([] { g_creation.db->Close(); });
    g_creation.db.reset();
    g_creation.engine.reset();
    // When CreateDatabase itself fails, for example because a file already lies at the path,
    // madeFile is still false and that file is left alone.
    if (failed && g_creation.madeFile) {
        foundation::subSetupFS();
        const auto& fs = foundation::objFSO;
        const QString path = g_creation.path;
        vb::ignoreErrors([&] {
            if (fs->FileExists(path))
                fs->DeleteFile(path, true);
        });
    }
    // A second call, such as fncCreateAccessDB's after a step already failed and cleaned up, finds
    // db unset and madeFile false and does nothing.
    g_creation.madeFile = false;
    // Drops the errors swallowed by Close and DeleteFile so that no later check sees them.
    vb::clearLastIgnoredError();
}

// The phrase of a key in the loaded language ("" for an unknown key).
QString phraseOf(const QString& key)
{
    const QString* variable = foundation::phraseVariable(key);
    return variable ? *variable : QString();
}

// A caption spec reads as follows: "=text" is the text itself; "a&b" is the phrases of a and b
// joined by a blank; "a+rest" is the phrase of a followed by rest as written; anything else is one
// phrase key. An empty or null spec gives "". For example, "=ID" gives "ID". "&" is looked for
// before "+", so a spec holding both is split at the "&".
QString captionText(const char* spec)
{
    const QString s = QString::fromLatin1(spec ? spec : "");
    if (s.isEmpty())
        return {};
    if (s.startsWith(QLatin1Char('=')))
        return s.mid(1);
    const qsizetype amp = s.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        return phraseOf(s.left(amp)) + QLatin1Char(' ') +
               phraseOf(s.mid(amp + 1));
    const qsizetype plus = s.indexOf(QLatin1Char('+'));
    if (plus >= 0)
        return phraseOf(s.left(plus)) + s.mid(plus + 1);
    return phraseOf(s);
}

void addCaption(const std::shared_ptr<dao::Field>& field, const QString& caption)
{
    // Without a caption the field gets no Caption property at all.
    if (caption.isEmpty())
        return;
    field->Properties()->Append(field->CreateProperty(QStringLiteral("Caption"), dao::dbMemo, vb::Variant(caption)));
}

// Builds the tables of one schema step in schema order. A table with a key field is created new;
// one without is looked up by name so that fields can be added to it. Any error reaches the
// caller's catch.
void makeTablesOfStep(int step)
{
    for (const TableDef& table : helpdeskSchema()) {
        if (table.step != step)
            continue;
        // tblOtherSettings is made by its own routine, which also cleans up after a failure.
        if (QLatin1String(table.table) == QLatin1String("tblOtherSettings")) {
            subAddOtherSettingsTable(g_creation.db);
            continue;
        }
        if (table.keyField)
            g_creation.td = fncCreateTable(g_creation.db, QString::fromLatin1(table.table),
                                           QString::fromLatin1(table.keyField), captionText(table.keyCaption));
        else
            g_creation.td = g_creation.db->TableDefs(QString::fromLatin1(table.table));
        for (const FieldSpec& field : table.fields)
            fncAddField(g_creation.td, QString::fromLatin1(field.name), captionText(field.caption), field.daoType, 255);
    }
}

}  // namespace

// The key is an autonumber Long. The table is appended to the database before its caption and its
// "PrimaryKey" index on that key are added. The returned table is where the caller adds its other
// fields.
std::shared_ptr<dao::TableDef> fncCreateTable(const std::shared_ptr<dao::Database>& db, const QString& strTable,
                                              const QString& strIDField, const QString& strIDCaption)
{
    auto td = db->CreateTableDef(strTable);
    auto key = td->CreateField(strIDField, dao::dbLong);
    key->setAttributes(dao::dbAutoIncrField);
    td->Fields()->Append(key);
    db->TableDefs()->Append(td);
    addCaption(key, strIDCaption);
    auto index = td->CreateIndex(QStringLiteral("PrimaryKey"));
    index->setPrimary(true);
    index->Fields()->Append(index->CreateField(strIDField));
    td->Indexes()->Append(index);
    return td;
}

void fncAddField(const std::shared_ptr<dao::TableDef>& td, const QString& strName, const QString& strCaption,
                 int lngType, int intSize)
{
    std::shared_ptr<dao::Field> field;
    // Only text fields use intSize and accept empty strings; for any other type the size is
    // ignored.
    if (lngType == dao::dbText) {
        field = td->CreateField(strName, lngType, intSize);
        field->setAllowZeroLength(true);
    } else {
        field = td->CreateField(strName, lngType);
    }
    td->Fields()->Append(field);
    addCaption(field, strCaption);
}

bool fncCreateV7DB()
{
    try {
        subSetAction(QStringLiteral("Creating a new DAO.DBEngine"));
        g_creation.engine = com::CreateObjectAs<dao::DBEngine>(QStringLiteral("DAO.DBEngine.36"));
        subSetAction(QStringLiteral("Creating version Qln V7 database at ") + g_creation.path);
        g_creation.db = g_creation.engine->CreateDatabase(g_creation.path, QString::fromLatin1(dao::dbLangGeneral),
                                                          dao::dbVersion40);
        // Set only after CreateDatabase has returned, so a file that was there before is never
        // removed.
        g_creation.madeFile = true;
        // An error in any table of step 1 lands in the catch below, which deletes the file.
        makeTablesOfStep(1);
        return true;
    } catch (const vb::Error& e) {
        // The report ends the process: the incomplete file goes first.
        finishCreation(true);
        subHandleError(e, QStringLiteral("fncCreateV7DB"));
        return false;
    }
}

// Step 2 adds columns to the tables of step 1. Each failure is swallowed and work goes on, while
// ok remembers that something failed.
bool subAddTicketColumns()
{
    bool ok = true;
    for (const TableDef& table : helpdeskSchema()) {
        if (table.step != 2)
            continue;
        ok &= vb::ignoreErrors([&] { g_creation.td = g_creation.db->TableDefs(QString::fromLatin1(table.table)); });
        for (const FieldSpec& field : table.fields)
            ok &= vb::ignoreErrors([&] {
                fncAddField(g_creation.td, QString::fromLatin1(field.name), captionText(field.caption), field.daoType,
                            255);
            });
    }
    vb::clearLastIgnoredError();
    return ok;
}

bool subAddLookupTables()
{
    bool ok = true;
    for (const TableDef& table : helpdeskSchema()) {
        if (table.step != 3)
            continue;
        if (!g_creation.db)
            return false;  // discarded by a failed step whose report returned
        if (QLatin1String(table.table) == QLatin1String("tblOtherSettings")) {
            // When this fails for the file being made, subAddOtherSettingsTable has already
            // deleted it and rethrown, so ok turns false and the next table's db check ends the
            // step.
            ok &= vb::ignoreErrors([&] { subAddOtherSettingsTable(g_creation.db); });
            continue;
        }
        bool made = vb::ignoreErrors([&] {
            g_creation.td = fncCreateTable(g_creation.db, QString::fromLatin1(table.table),
                                           QString::fromLatin1(table.keyField), captionText(table.keyCaption));
        });
        ok &= made;
        // A table that could not be made gets no fields, because td would still point at the
        // previous table.
        if (!made)
            continue;
        for (const FieldSpec& field : table.fields)
            ok &= vb::ignoreErrors([&] {
                fncAddField(g_creation.td, QString::fromLatin1(field.name), captionText(field.caption), field.daoType,
                            255);
            });
    }
    vb::clearLastIgnoredError();
    return ok;
}

// Works on any database. Only when db is the file being made does a failure delete that file and
// rethrow; for another database the error is just reported.
void subAddOtherSettingsTable(const std::shared_ptr<dao::Database>& db)
{
    try {
        subSetAction(QStringLiteral("Adding tblOtherSettings to database"));
        for (const TableDef& table : helpdeskSchema()) {
            if (QLatin1String(table.table) != QLatin1String("tblOtherSettings"))
                continue;
            auto td = fncCreateTable(db, QString::fromLatin1(table.table), QString::fromLatin1(table.keyField),
                                     captionText(table.keyCaption));
            for (const FieldSpec& field : table.fields)
                fncAddField(td, QString::fromLatin1(field.name), captionText(field.caption), field.daoType, 255);
        }
    } catch (const vb::Error& e) {
        // The report ends the process: a file being made goes first.
        const bool making = db && db == g_creation.db;
        if (making)
            finishCreation(true);
        subHandleError(e, QStringLiteral("subAddOtherSettingsTable"));
        if (making)
            throw;  // the step failed
    }
}

// Each step runs only if the ones before it succeeded. For example, if step 2 fails, ok is false,
// finishCreation(true) deletes the file, the message is shown, and false sends fncGetConnection
// back to the choice dialog. On success the complete file is closed and kept.
bool fncCreateAccessDB(const QString& strPath)
{
    g_creation.path = strPath;
    g_creation.madeFile = false;
    bool ok = fncCreateV7DB();
    if (ok)
        ok = subAddTicketColumns();
    if (ok)
        ok = subAddLookupTables();
    // A file that lacks tables would fail later at every query: it is
    // removed, so that the choice comes again.
    finishCreation(!ok);
    if (!ok) {
        ui::MsgBox(QStringLiteral("Failed to create the database ") + strPath +
                       QStringLiteral("\r\nThe incomplete file has been removed. Please choose the database again."),
                   ui::vbCritical);
    }
    return ok;
}

// Returns "" when the script is missing or the logon is cancelled. Otherwise it asks again after
// every bad name, failed connection or failed batch, until a database is made.
QString fncCreateSQLDB(const QString& strDefaultDBName)
{
    QString result;
    std::shared_ptr<ado::Connection> connection;
    std::shared_ptr<ado::Command> command;
    vb::ignoreErrors([&] {
        foundation::subSetupFS();
        const auto& fs = foundation::objFSO;
        const QString scriptPath = fncStripTrailingSlash(vb::App().path) + QLatin1Char('\\') + kSqlScriptFileName;
        if (!fs->FileExists(scriptPath)) {
            ui::MsgBox(QStringLiteral("Failed to find file ") + scriptPath, ui::vbCritical | ui::vbOKOnly);
            return;
        }
        auto stream = fs->OpenTextFile(scriptPath, scripting::ForReading);
        const QString scriptText = stream->AtEndOfStream() ? QString() : stream->ReadAll();
        stream->Close();

        for (;;) {
            auto& logon = ui::form<frmSQLLogon>();
            logon.blnNewDB = true;
            logon.Show(ui::vbModal);
            // Cancel or the close box: no database is made here, and the
            // caller shows the database choice again.
            if (!logon.isLoaded() || logon.strConnection.isEmpty())
                break;
            const QString serverConnection = logon.strConnection;
            QString name = logon.databaseText();
            // A blank database box falls back to the program's default name.
            if (name.trimmed().isEmpty())
                name = kDefaultSqlDatabase;
            // The name is checked before it goes into the script text.
            if (!isAcceptableDatabaseName(name)) {
                ui::MsgBox(QStringLiteral("The database name \"") + name +
                               QStringLiteral("\" can hold only letters, digits, \"_\", \"-\" and blanks, and no capital \"GO\"."),
                           ui::vbCritical);
                continue;
            }
            const bool opened = vb::ignoreErrors([&] {
                connection = com::CreateObjectAs<ado::Connection>(QStringLiteral("ADODB.Connection"));
                connection->Open(serverConnection);
            });
            if (!opened) {
                ui::MsgBox(QStringLiteral("Connection failed with connection string ") +
                               connectionWithoutPassword(serverConnection),
                           ui::vbCritical);
                connection.reset();
                continue;
            }
            QString script = scriptText;
            // Every exact-case occurrence of the caller's default name in the script becomes the
            // chosen name. For example, "QuillonSQL" becomes "HelpDesk" throughout.
            script.replace(strDefaultDBName, name, Qt::CaseSensitive);
            bool allRan = true;
            for (const QString& batch : splitSqlBatches(script)) {
                if (batch.trimmed().isEmpty())
                    continue;
                const bool ran = vb::ignoreErrors([&] {
                    command = com::CreateObjectAs<ado::Command>(QStringLiteral("ADODB.Command"));
                    command->setActiveConnection(connection);
                    command->setCommandText(batch);
                    command->setCommandType(ado::adCmdText);
                    command->Execute();
                });
                // The first failing batch stops the run, and the logon is shown again. Batches
                // that already ran are not undone.
                if (!ran) {
                    ui::MsgBox(QStringLiteral("Failed to run sql command ") + QStringLiteral("\r\n") + batch,
                               ui::vbCritical);
                    allRan = false;
                    break;
                }
            }
            if (!allRan) {
                vb::ignoreErrors([&] { connection->Close(); });
                connection.reset();
                continue;
            }
            // The name is quoted by quoteConnectionValue, so whatever it holds stays one value.
            result = serverConnection + QStringLiteral(";Initial Catalog=") + quoteConnectionValue(name);
            break;
        }
    });
    // The connection is closed on success too: only its string is returned, and it is reopened
    // later through the connection file.
    if (connection)
        vb::ignoreErrors([&] { connection->Close(); });
    connection.reset();
    command.reset();
    vb::clearLastIgnoredError();
    return result;
}

}  // namespace storage
