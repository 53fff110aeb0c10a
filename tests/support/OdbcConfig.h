#pragma once
// User data sources of a test's own (header-only; tests of the statistics
// cube in more than one test program use it).
#include "tests/support/Fixture.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

namespace testsupport {

// While the object lives, the user data sources of the process's ODBC
// configuration (which the test main sets up, with the SQLite3 and SQL Server
// drivers) are those of the names given, each on the SQLite3 driver; after,
// the ones before.
//
// Only the file's text changes, never the environment: unixODBC takes its
// system folder from the environment once per process, and it answers a
// look-up of one entry (a data source's driver, say) from what it read up to
// some 20 seconds earlier, whatever the configuration meant then. The list of
// data sources it reads afresh each time. So a test may define and drop names
// freely for the list, but a name the code connects to must mean the same
// data source in every test of the program: connecting to a name no test
// defines, or to one defined otherwise, may be answered from an earlier test.
class OdbcConfig {
public:
    explicit OdbcConfig(const QStringList& dataSources = {})
        : m_file(QFile::decodeName(qgetenv("ODBCINI"))), m_before(testsupport::readBytes(m_file))
    {
        // A file outside the sandbox is the machine's: never written here.
        if (!m_file.startsWith(testsupport::sandbox() + u'/')) {
            ADD_FAILURE() << "the ODBC user file is not the test main's: " << m_file.toStdString();
            m_file.clear();
            return;
        }
        QByteArray user;
        for (const QString& name : dataSources)
            user += "[" + name.toUtf8() + "]\nDriver=SQLite3\nDescription=Helpdesk database\n\n";
        testsupport::writeFile(m_file, user);
    }
    ~OdbcConfig()
    {
        if (!m_file.isEmpty())
            testsupport::writeFile(m_file, m_before);
    }
    OdbcConfig(const OdbcConfig&) = delete;
    OdbcConfig& operator=(const OdbcConfig&) = delete;

private:
    QString m_file;
    QByteArray m_before;
};

}  // namespace testsupport
