// Test main: an offscreen application, a private sandbox for every file the
// code under test writes, the fixed English (United States) locale, and End
// turned into an exception so a road that ends the program can be asserted.
#include "tests/support/TestSupport.h"

#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Error.h"
#include "platform/vb/Runtime.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <gtest/gtest.h>

namespace testsupport {

namespace {
QTemporaryDir* g_sandbox = nullptr;
}

QString sandbox() { return g_sandbox->path(); }

TempFolder::TempFolder() : m_dir(sandbox() + QStringLiteral("/tmp-XXXXXX")) {}

namespace {
constexpr const char* kDesktopVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"};
}

OwnDesktop::OwnDesktop()
{
    for (const char* name : kDesktopVariables) {
        const QString folder = m_folder.file(QString::fromLatin1(name));
        QDir().mkpath(folder);
        m_saved.emplace_back(name, qgetenv(name));
        qputenv(name, QFile::encodeName(folder));
    }
    QDir().mkpath(m_folder.file(QStringLiteral("XDG_DATA_HOME/applications")));
    QFile::link(QStringLiteral("/usr/share/mime"), m_folder.file(QStringLiteral("XDG_DATA_DIRS/mime")));
}

OwnDesktop::~OwnDesktop()
{
    for (const auto& [name, value] : m_saved)
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
}

void OwnDesktop::addApplication(const QString& id, const QString& entry)
{
    writeFile(m_folder.file(QStringLiteral("XDG_DATA_HOME/applications/") + id), entry.toUtf8());
}

void OwnDesktop::setAssociations(const QString& text)
{
    writeFile(m_folder.file(QStringLiteral("XDG_CONFIG_HOME/mimeapps.list")), text.toUtf8());
}

QString buildDir()
{
    const QByteArray dir = qgetenv("QUILLON_TEST_BINARY_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(dir);
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString readFile(const QString& path) { return QString::fromLatin1(readBytes(path)); }

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

int32_t errorOf(const std::function<void()>& step, QString* description)
{
    try {
        step();
    } catch (const vb::Error& e) {
        if (description)
            *description = e.description();
        return e.number();
    }
    return 0;
}

bool endsProcess(const std::function<void()>& road)
{
    try {
        road();
    } catch (const vb::EndCalled&) {
        return true;
    }
    return false;
}

namespace {

// The sanitized build's reports from the processes a test starts (the
// programs, the mail host, helpers): the sanitizer options handed to them
// send each report to a file of the sandbox, so that a fault in another
// process fails the run (with the test during which it came) even when the
// test reads nothing of that process's output or exit.
class ChildSanitizerReports : public ::testing::EmptyTestEventListener {
public:
    explicit ChildSanitizerReports(const QString& folder) : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QByteArray logPath = ":log_path=" + QFile::encodeName(folder) + "/report";
        for (const char* options : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
            qputenv(options, qgetenv(options) + logPath);
    }
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        collect(std::string(test.test_suite_name()) + "." + test.name());
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { collect("this test program, outside any test"); }
    bool found() const { return m_found; }

private:
    void collect(const std::string& during)
    {
        const QDir folder(m_folder);
        for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
            const QByteArray report = testsupport::readBytes(folder.filePath(name));
            QFile::remove(folder.filePath(name));
            // A report names its fault ("ERROR: AddressSanitizer: ...",
            // "ERROR: LeakSanitizer: ...", "runtime error: ..."); anything
            // else is the runtime speaking of itself, such as the leak check
            // of a process killed while it ran ("Unable to get registers").
            const bool fault = report.contains("ERROR: ") || report.contains("runtime error");
            fprintf(stderr, "\nA process started by %s %s (%s):\n%s\n", during.c_str(),
                    fault ? "reported a fault" : "said (no fault)", qPrintable(name), report.constData());
            m_found = m_found || fault;
        }
    }

    QString m_folder;
    bool m_found = false;
};

}  // namespace

}  // namespace testsupport

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir sandbox(QDir::tempPath() + QStringLiteral("/quillon-test-XXXXXX"));
    testsupport::g_sandbox = &sandbox;
    const QByteArray root = sandbox.path().toLocal8Bit();
    qputenv("HOME", root + "/home");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_RUNTIME_DIR", root + "/run");
    qputenv("TMPDIR", root + "/tmp");
    // The clock's zone is the tests' own too (a day or a month computed from
    // local time must not move with the machine's zone and its summer time).
    qputenv("TZ", "UTC");
    for (const char* sub : {"/home", "/config", "/data", "/cache", "/run", "/tmp"})
        QDir().mkpath(QString::fromLocal8Bit(root + sub));
    QFile::setPermissions(QString::fromLocal8Bit(root + "/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The ODBC configuration of the process, and of every program it starts:
    // the drivers the system's connection strings name, no system data
    // source, and a user file that testsupport::OdbcConfig fills. unixODBC
    // takes the system folder from the environment once, at its first look,
    // and keeps it for the life of the process, so it is set here, before any
    // test, and lives as long as the process (without it the user file would
    // be the machine's account's own ~/.odbc.ini, which HOME does not move).
    const QString odbc = QString::fromLocal8Bit(root + "/odbc");
    QDir().mkpath(odbc);
    testsupport::writeFile(odbc + QStringLiteral("/odbcinst.ini"),
                           "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=libsqlite3odbc.so\nSetup=libsqlite3odbc.so\n\n"
                           "[SQL Server]\nDescription=FreeTDS\nDriver=libtdsodbc.so\nSetup=libtdsS.so\n");
    testsupport::writeFile(odbc + QStringLiteral("/odbc.ini"), "");
    testsupport::writeFile(odbc + QStringLiteral("/user.ini"), "");
    qputenv("ODBCSYSINI", QFile::encodeName(odbc));
    qputenv("ODBCINI", QFile::encodeName(odbc + QStringLiteral("/user.ini")));
    for (const char* other : {"ODBCINSTINI", "ODBCSEARCH"})
        qunsetenv(other);

    QApplication app(argc, argv);
    vb::setLocale(vb::LocaleInfo::englishUS());
    vb::setEndHandler([](int code) { throw vb::EndCalled{code}; });
    vb::App().title = QStringLiteral("Quillon tests");
    // No person answers here: a box or a modal form that the test did not
    // script fails the test instead of waiting for ever (ui::ScriptedAnswers
    // and ui::ScriptedForms answer them).
    ui::setMsgBoxAnswerer([](const ui::MsgBoxRecord& box) {
        ADD_FAILURE() << "unscripted message box: " << box.text.toStdString();
        return box.buttons() == ui::vbYesNo || box.buttons() == ui::vbYesNoCancel ? int(ui::vbYes) : int(ui::vbOK);
    });
    ui::setModalShowHandler([](ui::Form& form) {
        ADD_FAILURE() << "unscripted modal form: " << form.Name().toStdString();
        form.Hide();
    });

    ::testing::InitGoogleTest(&argc, argv);
    auto* reports = new testsupport::ChildSanitizerReports(QString::fromLocal8Bit(root + "/sanitizer"));
    ::testing::UnitTest::GetInstance()->listeners().Append(reports);  // owned by the listeners from here
    int rc = RUN_ALL_TESTS();
    if (reports->found() && rc == 0)
        rc = 1;
    testsupport::g_sandbox = nullptr;
    return rc;
}
