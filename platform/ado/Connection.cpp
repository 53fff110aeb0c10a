/*
 * Opens database sessions for a scriptable connection object by choosing a backend from the
 * connection string's Provider key. A process-wide registry holds provider factories keyed by the
 * provider's first dotted segment, an optional hook that sees each open request, and a busy
 * timeout. Open parses the string, passes the request to the hook, then tries registered
 * factories, Jet/ACE files, SQL Server OLE DB strings rewritten as ODBC, Access-driver ODBC
 * strings and plain ODBC strings in that order, raising for anything else. The presence of
 * m_session is the whole open state: Close, State, Execute and session() all test it. Late-bound
 * calls go through a member table, and a static initializer registers the creatable classes before
 * main.
 */
#include "platform/ado/Connection.h"

#include "platform/ado/Command.h"
#include "platform/ado/Dao.h"
#include "platform/ado/JetSession.h"
#include "platform/ado/OdbcSession.h"
#include "platform/ado/OlapProvider.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"
#include "platform/com/Com.h"
#include "platform/vb/LateBinding.h"

#include <QFileInfo>
#include <QHash>

namespace ado {

namespace {

// Source name passed with every error raised in this file.
const QString kSource = QStringLiteral("ADODB.Connection");

// Shared by registerProvider, setOpenHook, setBusyTimeout and Open; built on first use through
// registry(), so the static initializer at the end of the file can register providers before main.
struct Registry {
    QHash<QString, ProviderFactory> providers;
    std::function<void(const OpenRequest&)> hook;
    // Milliseconds; only stored and returned in this file.
    int busyTimeout = 5000;
};
Registry& registry()
{
    static Registry r;
    return r;
}

// Lookup key: the text before the first dot, trimmed and case-folded, so "MSOLAP.4" and "msolap"
// both give "msolap"; an absent provider gives "".
QString providerKey(const QString& provider) { return provider.section(u'.', 0, 0).trimmed().toCaseFolded(); }

// "DBQ=<file>" naming an existing file, with the Access driver or a DSN.
bool isAccessOdbcString(const ConnectionProperties& props)
{
    const QString dbq = props.value(QStringLiteral("DBQ"));
    // The copy is needed because replace() changes its string; backslashes become slashes before
    // the file test, and an absent DBQ fails early.
    if (dbq.isEmpty() || !QFileInfo(QString(dbq).replace(u'\\', u'/')).isFile())
        return false;
    const QString driver = props.value(QStringLiteral("DRIVER"));
    return driver.isEmpty() || driver.contains(QLatin1String("Access"), Qt::CaseInsensitive) ||
           driver.contains(QLatin1String(".mdb"), Qt::CaseInsensitive);
}

}  // namespace

void registerProvider(const QString& providerName, ProviderFactory factory)
{
    // A null factory unregisters the key; otherwise insert replaces any factory already held for
    // it.
    if (!factory)
        registry().providers.remove(providerKey(providerName));
    else
        registry().providers.insert(providerKey(providerName), std::move(factory));
}

// An empty function turns the hook off.
void setOpenHook(std::function<void(const OpenRequest&)> hook) { registry().hook = std::move(hook); }
void setBusyTimeout(int milliseconds) { registry().busyTimeout = milliseconds; }
int busyTimeout() { return registry().busyTimeout; }

Connection::Connection() = default;

Connection::~Connection()
{
    // Close leaves m_session null, so a closed connection closes nothing here.
    if (m_session)
        m_session->close();
}

QString Connection::ConnectionString() const { return m_connectionString; }

void Connection::setConnectionString(const QString& text)
{
    if (m_session)
        vb::raiseError(errors::ObjectOpen, QStringLiteral("Operation is not allowed when the object is open."), kSource);
    m_connectionString = text;
}

QString Connection::Provider() const
{
    const ConnectionProperties props = parseConnectionString(m_connectionString);
    const QString p = props.value(QStringLiteral("Provider"));
    return p.isEmpty() ? QStringLiteral("MSDASQL") : p;
}

void Connection::Open(const QString& connectionString, const QString& userId, const QString& password, long options)
{
    if (m_session)
        vb::raiseError(errors::ObjectOpen, QStringLiteral("Operation is not allowed when the object is open."), kSource);
    // An empty argument keeps the stored string; a non-empty one replaces it and stays after Open.
    if (!connectionString.isEmpty())
        m_connectionString = connectionString;
    OpenRequest req;
    req.connectionString = m_connectionString;
    req.properties = parseConnectionString(m_connectionString);
    req.userId = userId;
    req.password = password;
    req.options = options;
    // The hook sees the parsed request before any provider is tried or any session exists.
    if (registry().hook)
        registry().hook(req);

    const QString provider = req.properties.value(QStringLiteral("Provider"));
    const QString key = providerKey(provider);
    std::shared_ptr<Session> session;
    // Registered factories are tried first, so registering "Microsoft" would take over every Jet
    // and ACE string (key "microsoft").
    if (auto it = registry().providers.constFind(key); it != registry().providers.constEnd()) {
        session = it.value()(req);
    } else if (key == u"microsoft" && (provider.contains(QLatin1String(".Jet.OLEDB"), Qt::CaseInsensitive) ||
                                       provider.contains(QLatin1String(".ACE.OLEDB"), Qt::CaseInsensitive))) {
        // "Mode=Read" opens the file for reading only.
        const QString mode = req.properties.value(QStringLiteral("Mode")).trimmed();
        // Only the exact word "Read", any case, opens read-only; "ReadWrite" or "Share Deny None"
        // open the existing file normally.
        const bool readOnly = mode.compare(QLatin1String("Read"), Qt::CaseInsensitive) == 0;
        session = std::make_shared<jet::JetSession>(req.properties.value(QStringLiteral("Data Source")),
                                                    readOnly ? jet::JetSession::Mode::OpenReadOnly
                                                             : jet::JetSession::Mode::OpenExisting);
    } else if (key == u"sqloledb" || key.startsWith(u"sqlncli") || key == u"msoledbsql") {
        // The userId and password given to Open win over the string's; the wait is the
        // ConnectionTimeout value.
        session = odbc::connect(odbcFromSqlOleDb(req.properties, userId, password), m_connectionTimeout);
    } else if ((key.isEmpty() || key == u"msdasql") && isAccessOdbcString(req.properties)) {
        // The Access driver's form ("DSN=...;DBQ=<file>;"): the file is ours,
        // so the Jet provider reads it, with its dialect.
        session = std::make_shared<jet::JetSession>(req.properties.value(QStringLiteral("DBQ")),
                                                    jet::JetSession::Mode::OpenExisting);
    } else if (key.isEmpty() || key == u"msdasql") {
        // An ODBC string, used as given (less a "Provider=MSDASQL" part).
        QString odbcText = m_connectionString;
        // A non-empty key here means "Provider=MSDASQL" was present: the pairs are rebuilt without
        // it, each value re-braced through odbcValue because parsing dropped its quotes. With no
        // provider the text passes through untouched.
        if (!key.isEmpty()) {
            ConnectionProperties rest = req.properties;
            rest.remove(QStringLiteral("Provider"));
            QStringList parts;
            for (const auto& item : rest.items)
                parts << item.first + u'=' + odbcValue(item.second);
            odbcText = parts.join(u';');
        }
        // Credentials from Open are appended after the string's own keys, braced when they hold
        // ";" or "=".
        if (!userId.isEmpty())
            odbcText += QStringLiteral(";UID=") + odbcValue(userId);
        if (!password.isEmpty())
            odbcText += QStringLiteral(";PWD=") + odbcValue(password);
        session = odbc::connect(odbcText, m_connectionTimeout);
    } else {
        // Every provider key not matched above ends here.
        vb::raiseError(errors::ProviderNotFound, QStringLiteral("Provider cannot be found. It may not be properly installed."),
                       kSource);
    }
    // m_session becomes non-null only here, so a raise in any earlier step leaves the connection
    // closed.
    m_session = std::move(session);
}

void Connection::Close()
{
    if (!m_session)
        vb::raiseError(errors::ObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."), kSource);
    // Moving out first clears m_session before close runs, so State reports closed even if close
    // raises; the local pointer keeps the session alive during the call.
    auto s = std::move(m_session);
    s->close();
}

int Connection::State() const { return m_session ? adStateOpen : adStateClosed; }

Session& Connection::session() const { return *sessionPtr(); }

// Returned shared so recordsets and commands can hold the session past the connection's Close.
std::shared_ptr<Session> Connection::sessionPtr() const
{
    if (!m_session)
        vb::raiseError(errors::InvalidConnection,
                       QStringLiteral("The connection cannot be used to perform this operation. It is either closed "
                                      "or invalid in this context."),
                       kSource);
    return m_session;
}

std::shared_ptr<Recordset> Connection::Execute(const QString& commandText, int32_t* recordsAffected, long options)
{
    // The command runs with an empty parameter list; CommandTimeout and options are not passed to
    // the session.
    RowSet rows = session().execute(commandText, {});
    // rowsAffected is narrowed to 32 bits for the VB-style out value.
    if (recordsAffected)
        *recordsAffected = static_cast<int32_t>(rows.rowsAffected);
    auto rs = std::make_shared<Recordset>();
    // shared_from_this requires this Connection to be owned by a shared_ptr, as the registered
    // factory makes it. Without rows, nullptr comes back only when options is not -1 and holds
    // adExecuteNoRecords; otherwise the recordset stays closed.
    if (rows.hasRows)
        rs->openOnRows(std::static_pointer_cast<Connection>(shared_from_this()), std::move(rows), commandText);
    else if (options != -1 && (options & adExecuteNoRecords))
        return nullptr;
    return rs;
}

namespace {
using enum vb::CallType;
// Each entry gives the member name, call kind, least and most argument counts and handler;
// CommandTimeout, ConnectionTimeout, CursorLocation, Provider and Execute are not reachable by
// late binding.
const vb::Member<Connection> kConnectionMembers[] = {
    {"State", Get, 0, 0, [](Connection& c, const vb::Args&) { return static_cast<int32_t>(c.State()); }},
    {"ConnectionString", Get, 0, 0, [](Connection& c, const vb::Args&) { return c.ConnectionString(); }},
    {"ConnectionString", Let, 1, 1, [](Connection& c, const vb::Args& a) { c.setConnectionString(a[0].toString()); }},
    {"Close", Method, 0, 0, [](Connection& c, const vb::Args&) { c.Close(); }},
    {"Open", Method, 0, 4,
     [](Connection& c, const vb::Args& a) {
         const auto text = [&](size_t i) { return vb::optionalArg(a, i).toString(); };
         // Missing text arguments come from optionalArg; a missing fourth argument gives -1, the
         // same default as a direct Open call.
         c.Open(text(0), text(1), text(2), a.size() > 3 ? a[3].toLong() : -1);
     }},
};
}  // namespace

vb::Variant Connection::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kConnectionMembers, member, type, args);
}

void registerClasses()
{
    com::registerFactory(QStringLiteral("ADODB.Connection"), [] { return std::make_shared<Connection>(); });
    com::registerFactory(QStringLiteral("ADODB.Recordset"), [] { return std::make_shared<Recordset>(); });
    com::registerFactory(QStringLiteral("ADODB.Command"), [] { return std::make_shared<Command>(); });
    com::registerFactory(QStringLiteral("DAO.DBEngine.36"), [] { return std::make_shared<dao::DBEngine>(); });
    // Provider strings starting "MSOLAP" reach olap::openCube through the registry key "msolap".
    registerProvider(QStringLiteral("MSOLAP"), olap::openCube);
}

namespace {
// Runs during static initialization, so linking the library alone makes the classes creatable.
const bool registered = [] {
    registerClasses();
    return true;
}();
}  // namespace

}  // namespace ado
