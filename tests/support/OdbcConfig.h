#pragma once
// An ODBC configuration of a test's own (header-only; tests of the
// statistics cube in more than one test program use it).
#include "tests/support/Fixture.h"

#include <QByteArray>
#include <QStringList>

namespace testsupport {

// unixODBC reads its drivers and data sources from the test's folder while
// the object lives: the SQLite driver, and user data sources of the names
// given, each on that driver.
class OdbcConfig {
public:
    explicit OdbcConfig(const QStringList& dataSources = {})
        : m_sys(qgetenv("ODBCSYSINI")), m_user(qgetenv("ODBCINI"))
    {
        testsupport::writeFile(m_folder.file(QStringLiteral("odbcinst.ini")),
                               "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=libsqlite3odbc.so\n"
                               "Setup=libsqlite3odbc.so\n");
        testsupport::writeFile(m_folder.file(QStringLiteral("odbc.ini")), "");
        QByteArray user;
        for (const QString& name : dataSources)
            user += "[" + name.toUtf8() + "]\nDriver=SQLite3\nDescription=Helpdesk database\n\n";
        testsupport::writeFile(m_folder.file(QStringLiteral("user.ini")), user);
        qputenv("ODBCSYSINI", m_folder.path().toLocal8Bit());
        qputenv("ODBCINI", m_folder.file(QStringLiteral("user.ini")).toLocal8Bit());
    }
    ~OdbcConfig()
    {
        restore("ODBCSYSINI", m_sys);
        restore("ODBCINI", m_user);
    }

private:
    static void restore(const char* name, const QByteArray& value)
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    testsupport::TempFolder m_folder;
    QByteArray m_sys, m_user;
};

}  // namespace testsupport
