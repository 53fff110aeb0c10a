// The process's database connection: which database, the connection file,
// recordsets and commands on the connection, Null to typed defaults.
#include "storage/Database.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "platform/ado/Ado.h"
#include "platform/com/Com.h"
#include "platform/scripting/FileSystemObject.h"
#include "platform/scripting/ReplaceFile.h"
#include "platform/vb/Runtime.h"
#include "storage/ConnectionDialogs.h"
#include "storage/DatabaseCreation.h"
#include "storage/Settings.h"

namespace storage {

using foundation::fncStripTrailingSlash;
using foundation::subHandleError;
using foundation::subSetAction;

std::shared_ptr<ado::Connection> cnnDatabase;
bool blnAskForConnection = false;
QString strAccessFile = kAccessFileName;
std::shared_ptr<cSettings> objSettings;

namespace {
QString g_appPath;
bool g_joinedExistingDatabase = false;

// The program's own folder without a trailing separator.
QString programFolder()
{
    return fncStripTrailingSlash(vb::App().path);
}

// Writes the text as the whole content of "DBConnection.txt". Every user of
// the program folder starts from it, and it may hold a password: the owner
// and the folder's group read it, nobody else; it is replaced in one step, so
// another program never reads half of it.
void writeConnectionFile(const QString& strPath, const QString& strConnection)
{
    scripting::replaceTextFile(strPath, strConnection, scripting::FileReaders::OwnerAndFolderGroup);
}

cSettings& settings()
{
    if (!objSettings)
        objSettings = std::make_shared<cSettings>();
    return *objSettings;
}
}  // namespace

bool takeJoinedExistingDatabase()
{
    const bool joined = g_joinedExistingDatabase;
    g_joinedExistingDatabase = false;
    return joined;
}

QString& appPath()
{
    if (g_appPath.isEmpty())
        g_appPath = programFolder() + QLatin1Char('\\');
    return g_appPath;
}

void subSetDBFileName()
{
    foundation::subSetupFS();
    const auto& fs = foundation::objFSO;
    const QString folder = programFolder() + QLatin1Char('\\');
    if (fs->FileExists(folder + kAccessFileName)) {
        strAccessFile = kAccessFileName;
    } else if (fs->FileExists(folder + kOldAccessFileName)) {
        const bool renamed =
            vb::ignoreErrors([&] { fs->MoveFile(folder + kOldAccessFileName, folder + kAccessFileName); });
        strAccessFile = renamed ? kAccessFileName : kOldAccessFileName;
        vb::clearLastIgnoredError();
    } else {
        strAccessFile = kAccessFileName;
    }
}

QString fncGetConnection()
{
    try {
        for (;;) {
            subSetAction(QStringLiteral("Checking if database .mdb file exists"));
            foundation::subSetupFS();
            const auto& fs = foundation::objFSO;
            const QString folder = fncStripTrailingSlash(appPath());
            const QString accessPath = folder + QLatin1Char('\\') + strAccessFile;
            subSetAction(QStringLiteral("strAccessPath = ") + accessPath);
            const QString accessConnection =
                QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;") + QStringLiteral("Data Source=") + accessPath;
            if (fs->FileExists(accessPath)) {
                settings().ReportTo = 2;
                settings().ReportToValue = accessPath;
                return accessConnection;
            }
            const QString connectionFile = folder + QLatin1Char('\\') + kConnectionFileName;
            if (fs->FileExists(connectionFile)) {
                auto stream = fs->OpenTextFile(connectionFile, scripting::ForReading);
                if (!stream->AtEndOfStream()) {
                    const QString text = stream->ReadAll();
                    stream->Close();
                    settings().ReportTo = 3;
                    settings().ReportToValue = text;
                    return text;
                }
                stream->Close();
                stream.reset();
                fs->DeleteFile(connectionFile, true);
                continue;
            }
            if (!blnAskForConnection)
                return {};

            auto& chooser = ui::form<frmChooseConnection>();
            chooser.strSQLScriptFileName = kSqlScriptFileName;
            chooser.Show(ui::vbModal);
            switch (chooser.intConnectionOption) {
            case 1: {
                if (!fncCreateAccessDB(accessPath)) {
                    // Reported and removed: choose again. The failed choice
                    // is forgotten, so that closing the dialog now leaves
                    // without a database instead of making the file again.
                    chooser.intConnectionOption = 0;
                    continue;
                }
                settings().ReportTo = 2;
                settings().ReportToValue = accessPath;
                return accessConnection;
            }
            case 2:
            case 3: {
                QString connection;
                if (chooser.intConnectionOption == 2) {
                    connection = fncCreateSQLDB(kDefaultSqlDatabase);
                } else {
                    auto& logon = ui::form<frmSQLLogon>();
                    // Also after a new database's logon was left.
                    logon.blnNewDB = false;
                    logon.Show(ui::vbModal);
                    if (logon.isLoaded())
                        connection = logon.strConnection;
                }
                if (connection.isEmpty()) {
                    // The logon was cancelled (or no database was made):
                    // choose again at once, so that this query, the first
                    // save of a first run, runs on the database chosen then
                    // and finds out whether it joined one in use. Closing
                    // the dialog now leaves without a database.
                    chooser.intConnectionOption = 0;
                    continue;
                }
                writeConnectionFile(connectionFile, connection);
                settings().ReportTo = 3;
                settings().ReportToValue = connection;
                g_joinedExistingDatabase = chooser.intConnectionOption == 3;
                return connection;
            }
            default:
                // Closed without a choice: that is the person's answer for
                // this process, and no later query asks again (a first run,
                // whose save asks once per table, ends without a database at
                // the first close; the next start asks anew).
                if (!chooser.isLoaded())
                    blnAskForConnection = false;
                return {};
            }
        }
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("fncGetConnection"));
        return {};
    }
}

void subSetupConnection()
{
    try {
        // The shutdown routine closes the connection this opens.
        foundation::setShutdownStep(foundation::ShutdownStep::CloseConnection, [] { subCloseConnection(); });
        subSetAction(QStringLiteral("Checking if the ADO connection is up or not"));
        if (cnnDatabase)
            return;
        QString connection;
        if (settings().ReportTo == 3 && settings().ReportToValue.startsWith(QLatin1String("Pro")))
            connection = settings().ReportToValue;
        else
            connection = fncGetConnection();
        if (connection.isEmpty())
            return;
        subSetAction(QStringLiteral("Trying to open a connection to the database"));
        cnnDatabase = com::CreateObjectAs<ado::Connection>(QStringLiteral("ADODB.Connection"));
        cnnDatabase->setConnectionString(connection);
        cnnDatabase->Open();
    } catch (const vb::Error& e) {
        cnnDatabase.reset();
        subHandleError(e, QStringLiteral("subSetupConnection"));
    }
}

void subCloseConnection()
{
    if (cnnDatabase) {
        vb::ignoreErrors([] { cnnDatabase->Close(); });
        cnnDatabase.reset();
    }
    vb::clearLastIgnoredError();
}

RecordsetPtr fncReturnRecordset(const QString& strSource, bool blnReadOnly, bool blnReportErrors, bool blnBatch)
{
    try {
        subSetupConnection();
        subSetAction(QStringLiteral("Creating a new ADOB.Recordset. If this fails, please try re-installing MDAC"));
        auto rs = com::CreateObjectAs<ado::Recordset>(QStringLiteral("ADODB.Recordset"));
        subSetAction(QStringLiteral("Attempting to open a recordset from ") + strSource);
        if (!cnnDatabase)
            return nullptr;
        rs->setActiveConnection(cnnDatabase);
        rs->setSource(strSource);
        rs->setCursorLocation(ado::adUseClient);
        if (blnReadOnly) {
            rs->setLockType(ado::adLockReadOnly);
            rs->setCursorType(ado::adOpenStatic);
        } else {
            rs->setLockType(blnBatch ? ado::adLockBatchOptimistic : ado::adLockOptimistic);
            rs->setCursorType(ado::adOpenDynamic);
        }
        rs->Open();
        return rs;
    } catch (const vb::Error& e) {
        if (blnReportErrors)
            subHandleError(e, QStringLiteral("fncReturnRecordset"));
        return nullptr;
    }
}

std::shared_ptr<ado::Command> fncCreateCommand()
{
    try {
        subSetAction(QStringLiteral("Creating a new ADODB.Command object"));
        subSetupConnection();
        if (!cnnDatabase)
            return nullptr;
        auto command = com::CreateObjectAs<ado::Command>(QStringLiteral("ADODB.Command"));
        command->setActiveConnection(cnnDatabase);
        command->setCommandType(ado::adCmdText);
        return command;
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("fncCreateCommand"));
        return nullptr;
    }
}

vb::Variant fncNullToDefault(const vb::Variant& varValue, int32_t lngADOType)
{
    switch (lngADOType) {
    case 3: case 4: case 5: case 6: case 14: case 20:
        return varValue.isNull() ? vb::Variant(int16_t(0)) : varValue;
    case 129: case 130: case 200: case 201: case 202: case 203:
        return varValue.isNull() ? vb::Variant(QString()) : vb::Variant(varValue.toString());
    default:
        return vb::Variant();
    }
}

void resetStorageForTests()
{
    subCloseConnection();
    objSettings.reset();
    blnAskForConnection = false;
    strAccessFile = kAccessFileName;
    g_appPath.clear();
    g_joinedExistingDatabase = false;
}

}  // namespace storage
