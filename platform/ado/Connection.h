#pragma once
// ADODB.Connection. "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<path>"
// opens the SQLite file at that path (the Access-file kind; ";Mode=Read"
// opens it for reading only);
// "Provider=SQLOLEDB..." is translated to ODBC (FreeTDS); a string without a
// provider ("DRIVER=..."/"DSN=...") or with "Provider=MSDASQL" goes to ODBC as
// given; an ODBC string of the Access driver ("DSN=...;DBQ=<file>", or a
// DRIVER whose name holds "Access" or "*.mdb") reads the file with the Jet
// provider. Failures raise vb::Error with the provider's description.
#include "platform/ado/AdoConstants.h"
#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <memory>

namespace ado {

class Recordset;
class Session;

class Connection : public vb::Object {
public:
    Connection();
    ~Connection() override;
    QString typeName() const override { return QStringLiteral("Connection"); }

    QString ConnectionString() const;
    void setConnectionString(const QString& text);  // raises 3705 while open
    int32_t CommandTimeout() const { return m_commandTimeout; }
    void setCommandTimeout(int32_t seconds) { m_commandTimeout = seconds; }
    int32_t ConnectionTimeout() const { return m_connectionTimeout; }
    void setConnectionTimeout(int32_t seconds) { m_connectionTimeout = seconds; }
    int CursorLocation() const { return m_cursorLocation; }
    void setCursorLocation(int location) { m_cursorLocation = location; }
    // The provider name of the string ("Microsoft.Jet.OLEDB.4.0", "SQLOLEDB.1",
    // "MSDASQL" for ODBC strings).
    QString Provider() const;

    // Open(): uses ConnectionString; a non-empty argument replaces it.
    void Open(const QString& connectionString = {}, const QString& userId = {}, const QString& password = {},
              long options = -1);
    void Close();  // raises 3704 when closed
    int State() const;  // adStateClosed / adStateOpen

    // Runs a text command; rows give an open read-only recordset, other
    // statements give a closed one (or none with adExecuteNoRecords).
    std::shared_ptr<Recordset> Execute(const QString& commandText, int32_t* recordsAffected = nullptr,
                                       long options = -1);

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

    // The open provider session (raises 3709 when closed). For the recordset
    // and command objects.
    Session& session() const;
    std::shared_ptr<Session> sessionPtr() const;

private:
    QString m_connectionString;
    int32_t m_commandTimeout = 30;
    int32_t m_connectionTimeout = 15;
    int m_cursorLocation = adUseServer;
    std::shared_ptr<Session> m_session;
};

using ConnectionPtr = std::shared_ptr<Connection>;

// Registers "ADODB.Connection", "ADODB.Recordset", "ADODB.Command" and
// "DAO.DBEngine.36" with com::registerFactory. Called by the programs at
// start; linking the library also registers them before main.
void registerClasses();

}  // namespace ado
