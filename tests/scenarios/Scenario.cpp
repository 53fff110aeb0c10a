// The scenario suite's world (Scenario.h): the program folder, the helpdesk
// as its dialogs would leave it, the programs started and ended, the record
// of what they showed, and reads of the store and the database.
#include "Scenario.h"

#include "foundation/ErrorHandling.h"
#include "foundation/HelpdeskFolder.h"
#include "foundation/OutlookCode.h"
#include "platform/outlook/Store.h"
#include "platform/office/UserScript.h"
#include "platform/outlook/UserScript.h"
#include "platform/win/WindowMessage.h"
#include "storage/Database.h"
#include "storage/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>
#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sqlite3.h>

namespace scenario {

// ---- Programs --------------------------------------------------------------------------------

Programs Programs::built()
{
    Programs p;
    p.quillon = QStringLiteral(QUILLON_SCENARIO_QUILLON);
    p.settings = QStringLiteral(QUILLON_SCENARIO_SETTINGS);
    p.exampleData = QStringLiteral(QUILLON_SCENARIO_EXAMPLEDATA);
    p.clientTools = QStringLiteral(QUILLON_SCENARIO_CLIENTTOOLS);
    p.clientToolsLibrary = QStringLiteral(QUILLON_SCENARIO_ADDIN);
    p.viewer = QStringLiteral(QUILLON_SCENARIO_VIEWER);
    p.mailhost = QStringLiteral(QUILLON_SCENARIO_MAILHOST);
    return p;
}

Programs Programs::installedIn(const QString& prefix)
{
    // The program folder, or (an older layout) the commands folder.
    auto find = [&](const QString& name) {
        for (const QString& folder : {QStringLiteral("/lib/quillon/"), QStringLiteral("/bin/")})
            if (QFileInfo(prefix + folder + name).isExecutable())
                return prefix + folder + name;
        return QString();
    };
    Programs p;
    p.quillon = find(QStringLiteral("Quillon"));
    p.settings = find(QStringLiteral("QuillonSettings"));
    p.exampleData = find(QStringLiteral("QuillonExampleData"));
    p.clientTools = find(QStringLiteral("QuillonClientTools"));
    p.viewer = find(QStringLiteral("Tessaro"));
    p.mailhost = find(QStringLiteral("mailhost"));
    p.installed = true;
    return p;
}

Program::Program(const QString& name, const QString& path, const QStringList& arguments,
                 const QProcessEnvironment& env, const QString& outputFile, int uid)
    : m_name(name), m_outputFile(outputFile)
{
    m_process.setProcessEnvironment(env);
    if (uid >= 0) {
        // In the child, before the program runs: only the group of this
        // process, then the user (the output file is open already).
        const gid_t group = ::getegid();
        m_process.setChildProcessModifier([group, uid] {
            if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(static_cast<uid_t>(uid)) != 0)
                ::_exit(126);
        });
    }
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Into a file: the programs it starts write there too, after it ended.
    if (!outputFile.isEmpty())
        m_process.setStandardOutputFile(outputFile, QIODevice::Append);
    m_process.start(path, arguments);
    if (m_process.waitForStarted(kWaitMs))
        m_pid = m_process.processId();
    else
        ADD_FAILURE() << "cannot start " << path.toStdString() << ": " << m_process.errorString().toStdString();
}

Program::~Program()
{
    if (running()) {
        // Ten seconds to end as asked, then killed.
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(kWaitMs);
        }
    }
}

bool Program::waitForEnd(int milliseconds)
{
    return !running() || scenario::waitFor([this] { return !running(); }, milliseconds);
}

void Program::kill()
{
    m_process.kill();
    m_process.waitForFinished(kWaitMs);
}

QString Program::output()
{
    if (!m_outputFile.isEmpty())
        return QString::fromUtf8(testsupport::readBytes(m_outputFile));
    m_output += m_process.readAll();
    return QString::fromUtf8(m_output);
}

// ---- The world -------------------------------------------------------------------------------

namespace {

QString readEnviron(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().replace('\0', '\n')) : QString();
}

// A team's public store: a file in a folder of its own, made when the
// first profile opens it (the test's temporary folder is not there yet
// when the fixture is set up).
QString teamStoreFile()
{
    static int counter = 0;
    return QDir::tempPath() + QStringLiteral("/quillon-team-%1-%2/public.db").arg(QCoreApplication::applicationPid()).arg(++counter);
}

}  // namespace

ScenarioTest::ScenarioTest(Options options)
    : SystemTest({.language = 1,
                  .profile = true,
                  .owner = {QStringLiteral("Jane Doe"), QStringLiteral("jane@example.org"), options.version,
                            options.team ? teamStoreFile() : QString()},
                  .attach = true,
                  .database = options.database}),
      m_scenario(options)
{
    if (options.team)
        m_publicStore = this->options().owner.publicStore;
}

void ScenarioTest::SetUp()
{
    SystemTest::SetUp();
    const QByteArray prefix = qgetenv("QUILLON_SCENARIO_PREFIX");
    m_programs = prefix.isEmpty() ? Programs::built() : Programs::installedIn(QString::fromLocal8Bit(prefix));
    // The runtime folder (previous-instance locks, window messages) is the
    // test's own; this process reads it too, to find the programs' windows.
    m_runtime = m_files.file(QStringLiteral("run"));
    QDir().mkpath(m_runtime);
    QFile::setPermissions(m_runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
    writeScript({});
    fillProgramFolder();
    prepareHelpdesk();
    publishDatabase();
    // The add-in registered for the user by its set-up program, as a person
    // installs it.
    Program setup(QStringLiteral("QuillonClientTools"), programFolder() + QStringLiteral("/QuillonClientTools"), {},
                  environment());
    ASSERT_TRUE(setup.waitForEnd());
    ASSERT_EQ(setup.exitCode(), 0) << setup.output().toStdString();
}

void ScenarioTest::TearDown()
{
    // The programs started here first, then any process one of them
    // started (they carry this test's record file in their environment).
    m_started.clear();
    for (int round = 0; round < 2; ++round) {
        std::vector<qint64> left = processesOf({});
        if (left.empty())
            break;
        for (qint64 pid : left)
            ::kill(static_cast<pid_t>(pid), round == 0 ? SIGTERM : SIGKILL);
        // Ten seconds to end as asked; the killed ones end for sure.
        waitFor([&] { return processesOf({}).empty(); }, round == 0 ? 10000 : kWaitMs);
    }
    EXPECT_TRUE(processesOf({}).empty());
    if (m_programs.installed)
        for (const QString& left : {QStringLiteral("Quillon.mdb"), foundation::kLanguageFileName})
            QFile::remove(programFolder() + QLatin1Char('/') + left);
    qputenv("XDG_RUNTIME_DIR", m_previousRuntime);
    SystemTest::TearDown();
    if (!m_publicStore.isEmpty())
        QDir(QFileInfo(m_publicStore).absolutePath()).removeRecursively();
}

void ScenarioTest::fillProgramFolder()
{
    if (m_programs.installed) {
        // The installed program folder is the program folder.
        qputenv("QUILLON_APP_PATH", QFile::encodeName(QFileInfo(m_programs.quillon).absolutePath()));
        return;
    }
    // The built programs, as an install lays them out: one folder holds
    // the programs, the add-in with its set-up, and the home page.
    auto link = [&](const QString& target, const QString& name) {
        if (!QFile::link(target, program().file(name)))
            ADD_FAILURE() << "cannot link " << name.toStdString();
    };
    link(m_programs.quillon, QStringLiteral("Quillon"));
    link(m_programs.settings, QStringLiteral("QuillonSettings"));
    link(m_programs.exampleData, QStringLiteral("QuillonExampleData"));
    link(m_programs.viewer, QStringLiteral("Tessaro"));
    // The add-in's set-up registers the library lying beside it (its own
    // folder, links followed).
    link(m_programs.clientTools, QStringLiteral("QuillonClientTools"));
    link(m_programs.clientToolsLibrary, QFileInfo(m_programs.clientToolsLibrary).fileName());
    QFile::copy(QStringLiteral(QUILLON_SCENARIO_HOMEPAGE), program().file(QStringLiteral("Quillon.htm")));
}

void ScenarioTest::publishDatabase()
{
    if (!m_programs.installed || m_scenario.database != testsupport::Database::Access)
        return;
    // The installed program folder holds the database the test made.
    QFile::remove(programFolder() + QStringLiteral("/Quillon.mdb"));
    ASSERT_TRUE(QFile::copy(program().file(QStringLiteral("Quillon.mdb")), programFolder() + QStringLiteral("/Quillon.mdb")));
}

QString ScenarioTest::programFolder() const
{
    return m_programs.installed ? QFileInfo(m_programs.quillon).absolutePath() : program().path();
}

void ScenarioTest::prepareHelpdesk()
{
    // The helpdesk folder's home page is the program folder's page ("\"
    // before the page name, as the set-up writes it).
    const outlook::FolderPtr helpdesk =
        profile().folder(kHelpdeskPath, QStringLiteral("file://") + programFolder() + QStringLiteral("\\Quillon.htm"), 6);
    profile().folder(kMonitoredPath, {}, 0);
    if (m_scenario.database == testsupport::Database::None || !m_scenario.settings)
        return;
    // What the database choice and the settings window would leave: the
    // current user responsible, a problem type, the monitored folder, a
    // confirmation mail, mail subfolders on.
    foundation::objHelpDeskFolder = helpdesk;
    auto& s = *storage::objSettings;
    s.GetSettings(false);
    s.Responsibles->FromArray({{vb::Variant("Jane Doe"), vb::Variant("jane@example.org"), vb::Variant(60)}});
    s.ProblemTypes->FromArray({{vb::Variant("Printer"), vb::Variant("Hardware"), vb::Variant(15)}});
    s.EmailFolders->AddUnique(kMonitoredPath);
    s.OtherSettings->SetValue(QStringLiteral("EmailSubFolders"), vb::Variant(QStringLiteral("1")));
    s.OtherSettings->SetValue(QStringLiteral("ConvertedEmailSubject"),
                              vb::Variant(QStringLiteral("Your request is ticket {[TICKETID]}")));
    s.OtherSettings->SetValue(QStringLiteral("ConvertedEmailMessage"),
                              vb::Variant(QStringLiteral("We received \"[SUBJECT]\" as ticket [TICKETID].")));
    s.SaveSettings();
    storage::subCloseConnection();
    foundation::objHelpDeskFolder.reset();
}

QProcessEnvironment ScenarioTest::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Pictures of the windows are taken on the display (a virtual one); else
    // nothing is drawn anywhere.
    if (screenshots().isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    } else {
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    env.insert(QStringLiteral("QUILLON_UI_SCRIPT"), m_files.file(QStringLiteral("script.json")));
    env.insert(QStringLiteral("QUILLON_UI_RECORD"), m_files.file(QStringLiteral("record.jsonl")));
    return env;
}

Program& ScenarioTest::start(const QString& name, const QStringList& arguments)
{
    return start(name, arguments, nullptr);
}

Program& ScenarioTest::start(const QString& name, const QStringList& arguments, const Member* member)
{
    const bool host = name == QLatin1String("mailhost");
    QProcessEnvironment env = member ? member->environment : environment();
    // The host shows its windows (the person's ribbon is in them) on a
    // platform that draws nowhere; "offscreen" would make it run headless.
    if (host && screenshots().isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal"));
    const QString path = host ? m_programs.mailhost : programFolder() + QLatin1Char('/') + name;
    m_started.push_back(std::make_unique<Program>(
        name, path, arguments, env, m_files.file(QStringLiteral("%1-%2.log").arg(name).arg(m_started.size())),
        member ? member->uid : -1));
    return *m_started.back();
}

Program& ScenarioTest::startHost(bool showHelpdesk)
{
    // The host starts on the Inbox and the person then opens the helpdesk
    // folder: the add-in knows the helpdesk folder only from a switch.
    Program& host = start(QStringLiteral("mailhost"), {QStringLiteral("run"), QStringLiteral("--folder"), kInboxPath});
    EXPECT_TRUE(waitFor([&] { return addinButton(hostExplorer()) != nullptr; })) << diagnostics();
    if (const outlook::ExplorerPtr explorer = hostExplorer(); explorer && showHelpdesk)
        outlook::user::switchFolder(explorer, folder(kHelpdeskPath));
    return host;
}

Program& ScenarioTest::startQuillon()
{
    Program& quillon = start(QStringLiteral("Quillon"));
    waitForWatch();
    return quillon;
}

void ScenarioTest::waitForWatch()
{
    EXPECT_TRUE(waitFor([] { return win::FindWindow(kWindowCaption).valid; })) << diagnostics();
    // Mail is converted as it comes once the monitored folder holds the
    // process's marker post (mail that comes before waits for the next
    // start's scan).
    if (m_scenario.settings && m_scenario.database != testsupport::Database::None) {
        EXPECT_TRUE(waitFor([&] {
            for (const QJsonValue& item : list(kMonitoredPath))
                if (field(item, "subject") == QLatin1String("Folder is being monitored by Quillon for Outlook"))
                    return true;
            return false;
        })) << diagnostics();
    }
}

void ScenarioTest::quitHost()
{
    Program quit(QStringLiteral("mailhost"), m_programs.mailhost, {QStringLiteral("quit")}, environment());
    EXPECT_TRUE(quit.waitForEnd());
    for (auto& p : m_started) {
        if (p->name() == QLatin1String("mailhost")) {
            EXPECT_TRUE(p->waitForEnd()) << diagnostics();
        }
    }
}

std::vector<qint64> ScenarioTest::processesOf(const QString& program) const
{
    const QString mark = QStringLiteral("\nQUILLON_UI_RECORD=") + m_files.file(QStringLiteral("record.jsonl")) + QLatin1Char('\n');
    std::vector<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == QCoreApplication::applicationPid())
            continue;
        if (!(QLatin1Char('\n') + readEnviron(pid)).contains(mark))
            continue;
        if (!program.isEmpty() &&
            QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName() != program)
            continue;
        found.push_back(pid);
    }
    return found;
}

bool waitFor(const std::function<bool()>& condition, int milliseconds)
{
    return QTest::qWaitFor([&] {
        bool holds = false;
        vb::ignoreErrors([&] { holds = condition(); });
        return holds;
    }, milliseconds);
}

// ---- The UI script and the record ------------------------------------------------------------

bool ScenarioTest::tickUntil(const std::function<bool()>& condition)
{
    int round = 0;
    QElapsedTimer sinceTick;
    return waitFor([&] {
        if (!sinceTick.isValid() || sinceTick.elapsed() >= 2000) {
            const QJsonObject tick{{QStringLiteral("tick"), QStringLiteral("timerCheckOnlineTickets")}};
            writeScript({{QStringLiteral("round"), ++round},
                         {QStringLiteral("forms"), QJsonArray{QJsonObject{{QStringLiteral("form"), QStringLiteral("frmDummy")},
                                                                          {QStringLiteral("hidden"), true},
                                                                          {QStringLiteral("actions"), QJsonArray{tick}}}}}});
            sinceTick.restart();
        }
        return condition();
    });
}

void ScenarioTest::writeScript(const QJsonObject& script)
{
    // Written beside and renamed, so a program never reads half a script.
    const QString path = m_files.file(QStringLiteral("script.json"));
    testsupport::writeFile(path + QStringLiteral(".new"), QJsonDocument(script).toJson());
    QFile::remove(path);
    QFile::rename(path + QStringLiteral(".new"), path);
}

std::vector<QJsonObject> ScenarioTest::recorded(const QString& kind) const
{
    std::vector<QJsonObject> lines;
    for (const QByteArray& line : testsupport::readBytes(m_files.file(QStringLiteral("record.jsonl"))).split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (!entry.isEmpty() && (kind.isEmpty() || entry.value(QStringLiteral("kind")).toString() == kind))
            lines.push_back(entry);
    }
    return lines;
}

int ScenarioTest::starts(const QString& program, const std::optional<QStringList>& arguments) const
{
    int n = 0;
    for (const QJsonObject& start : recorded(QStringLiteral("start")))
        n += start.value(QStringLiteral("program")).toString() == program &&
             (!arguments || start.value(QStringLiteral("arguments")).toVariant().toStringList() == *arguments);
    return n;
}

std::vector<QJsonObject> ScenarioTest::boxesWith(const QString& part) const
{
    std::vector<QJsonObject> boxes;
    for (const QJsonObject& box : recorded(QStringLiteral("box")))
        if (box.value(QStringLiteral("text")).toString().contains(part))
            boxes.push_back(box);
    return boxes;
}

std::string ScenarioTest::diagnostics()
{
    QString text = QStringLiteral("\nrecord:\n") +
                   QString::fromUtf8(testsupport::readBytes(m_files.file(QStringLiteral("record.jsonl"))));
    for (const QString& log : QDir(m_files.path()).entryList({QStringLiteral("*.log")}))
        text += QStringLiteral("\n%1:\n%2").arg(log, QString::fromUtf8(testsupport::readBytes(m_files.file(log))).right(4000));
    text += QStringLiteral("\nrunning:");
    for (qint64 pid : processesOf({}))
        text += QStringLiteral(" %1 (%2)").arg(pid).arg(QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName());
    for (auto& p : m_started)
        text += QStringLiteral("\n%1 (pid %2, %3)")
                    .arg(p->name())
                    .arg(p->pid())
                    .arg(p->running() ? QStringLiteral("running") : QStringLiteral("ended %1").arg(p->exitCode()));
    return text.toStdString();
}

// ---- The store -------------------------------------------------------------------------------

outlook::FolderPtr ScenarioTest::folder(const QString& path) const
{
    return ns()->GetFolderFromID(outlook::store::createFolderPath(profile().path(), path, {}, 6));
}

QJsonArray ScenarioTest::list(const QString& path) const
{
    outlook::FolderPtr found;
    vb::ignoreErrors([&] { found = foundation::fncGetFolderFromPath(path); });
    return found ? outlook::store::listFolder(profile().path(), found->EntryID()) : QJsonArray();
}

QString ScenarioTest::ticketNumber(const QString& subject) const
{
    for (const QJsonValue& ticket : tickets())
        if (field(ticket, "subject") == subject)
            return prop(ticket, "Ticket ID");
    return {};
}

QString ScenarioTest::screenshots() { return qEnvironmentVariable("QUILLON_SCREENSHOT_DIR"); }

void ScenarioTest::withPicture(QJsonArray& actions, const QString& name)
{
    if (!screenshots().isEmpty())
        actions.append(QJsonObject{{QStringLiteral("grab"), screenshots() + QLatin1Char('/') + name + QStringLiteral(".png")}});
}

outlook::ItemPtr ScenarioTest::ticketPost(const QString& number) const
{
    for (const QJsonValue& t : tickets())
        if (prop(t, "Ticket ID") == number)
            return ns()->GetItemFromID(field(t, "entryId"));
    return nullptr;
}

office::FormControlPtr ScenarioTest::ticketControl(const outlook::InspectorPtr& inspector, const QString& name)
{
    return office::ModifiedFormPages(inspector)->Item(QStringLiteral("HelpDesk Item"))->Controls()->Item(name);
}

outlook::InspectorPtr ScenarioTest::openTicket(const QString& number, bool bound)
{
    const outlook::InspectorPtr inspector = outlook::user::openItem(app(), ticketPost(number));
    if (bound) {
        EXPECT_TRUE(waitFor([&] { return ticketControl(inspector, QStringLiteral("cmbPerson"))->ListCount() > 0; }))
            << diagnostics();
    }
    return inspector;
}

QString ScenarioTest::deliver(const QString& path, const QString& subject, const QString& body, const QString& from)
{
    const QByteArray message = (QStringLiteral("From: ") + from + QStringLiteral("\r\nTo: jane@example.org\r\nSubject: ") +
                                subject + QStringLiteral("\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n") + body +
                                QStringLiteral("\r\n"))
                                   .toUtf8();
    return outlook::store::deliverMessage(profile().path(), folder(path)->EntryID(), message);
}

outlook::ExplorerPtr ScenarioTest::hostExplorer() const
{
    const auto explorers = app()->Explorers()->all();
    return explorers.empty() ? nullptr : explorers.front();
}

office::CommandBarControlPtr ScenarioTest::addinButton(const outlook::ExplorerPtr& explorer)
{
    if (!explorer)
        return nullptr;
    return office::CommandBars(explorer)->Item(QStringLiteral("Standard"))->FindControl({}, {}, QStringLiteral("99"));
}

bool ScenarioTest::pressAddinButton(const outlook::ExplorerPtr& explorer)
{
    // A click that reaches no handler in another process sends nothing, so
    // trying again never presses twice.
    return waitFor([&] {
        const office::CommandBarControlPtr button = addinButton(explorer);
        return button && office::user::clickButton(button).reached > 0;
    });
}

office::CommandBarControlPtr ScenarioTest::helpdeskButton(const outlook::ExplorerPtr& explorer, const QString& tooltip)
{
    for (const auto& control : office::CommandBars(explorer)->Item(foundation::kTitleHelpdesk)->Controls()->all())
        if (control->TooltipText() == tooltip)
            return control;
    return nullptr;
}

QStringList ScenarioTest::outgoingMails() const
{
    QStringList mails;
    QStringList profiles{profile().path()};
    for (const Member& member : m_members)
        profiles << member.profile;
    for (const QString& p : profiles) {
        const QString folder = outlook::store::outgoingFolder(p);
        for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
            mails << QString::fromUtf8(testsupport::readBytes(folder + QLatin1Char('/') + name));
    }
    return mails;
}

// ---- A team ---------------------------------------------------------------------------------

Member ScenarioTest::addMember(const QString& name, const QString& address)
{
    // Another person at the machine: a home, runtime folder and registry of
    // their own, the profile where the mail host makes it by default.
    const QString home = m_files.file(QStringLiteral("member-%1").arg(m_members.size() + 1));
    Member member{name, home + QStringLiteral("/data/quillon/mailhost"), environment()};
    if (::geteuid() == 0) {
        member.uid = 61000 + static_cast<int>(m_members.size()) + 1;
        shareWithTeam();
    }
    QProcessEnvironment& env = member.environment;
    for (const char* folder : {"", "/home", "/config", "/data", "/cache", "/run", "/tmp"}) {
        const QString path = home + QLatin1String(folder);
        QDir().mkpath(path);
        if (member.uid >= 0 && ::chown(QFile::encodeName(path).constData(), static_cast<uid_t>(member.uid), ::getegid()) != 0)
            ADD_FAILURE() << "cannot give " << path.toStdString() << " to the member";
    }
    QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("HOME"), home + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    env.remove(QStringLiteral("MAILHOST_PROFILE"));
    env.remove(QStringLiteral("QUILLON_REGISTRY"));
    m_members.push_back(member);
    // The set-up the README gives a team's second member: the profile that
    // joins the team's store, then the add-in installed for this user.
    Program& create = start(QStringLiteral("mailhost"),
                            {QStringLiteral("profile"), QStringLiteral("create"), QStringLiteral("--user"), name,
                             QStringLiteral("--address"), address, QStringLiteral("--public-store"), m_publicStore},
                            &member);
    EXPECT_TRUE(create.waitForEnd());
    EXPECT_EQ(create.exitCode(), 0) << create.output().toStdString();
    Program& setup = start(QStringLiteral("QuillonClientTools"), {}, &member);
    EXPECT_TRUE(setup.waitForEnd());
    EXPECT_EQ(setup.exitCode(), 0) << setup.output().toStdString();
    return member;
}

void ScenarioTest::shareWithTeam()
{
    // What an administrator gives the team's group: the program folder
    // (2770), and a way to it and to the team's store; the test's script
    // to read and its record to write. Nothing else of the test's user.
    auto mode = [](const QString& path, mode_t bits) {
        if (::chmod(QFile::encodeName(path).constData(), bits) != 0)
            ADD_FAILURE() << "cannot set the mode of " << path.toStdString();
    };
    mode(QFileInfo(QDir::tempPath()).absolutePath(), 0710);
    mode(QDir::tempPath(), 0710);
    mode(programFolder(), 02770);
    mode(m_files.path(), 0710);
    const QString record = m_files.file(QStringLiteral("record.jsonl"));
    QFile(record).open(QIODevice::Append);
    mode(record, 0660);
    mode(m_files.file(QStringLiteral("script.json")), 0640);
}

Program& ScenarioTest::startHost(const Member& member)
{
    // As the README has the member start it: on their Inbox, then the
    // helpdesk folder shown in it once the add-in has loaded.
    Program& host = start(QStringLiteral("mailhost"), {QStringLiteral("run")}, &member);
    EXPECT_TRUE(waitFor([&] { return host.output().contains(QLatin1String("mailhost: running")); })) << diagnostics();
    EXPECT_TRUE(host.output().contains(QLatin1String("mailhost: add-in QuillonClientTools.Connect loaded")))
        << host.output().toStdString();
    Program& show = start(QStringLiteral("mailhost"), {QStringLiteral("show"), QStringLiteral("--folder"), kHelpdeskPath},
                          &member);
    EXPECT_TRUE(show.waitForEnd());
    EXPECT_EQ(show.exitCode(), 0) << show.output().toStdString();
    return host;
}

// ---- The database ----------------------------------------------------------------------------

QVariant ScenarioTest::dbValue(const QString& sql) const
{
    QVariant value;
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(programFolder() + QStringLiteral("/Quillon.mdb"));
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // A program writing holds the file until its write ends.
        sqlite3_busy_timeout(db, kWaitMs);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            switch (sqlite3_column_type(stmt, 0)) {
            case SQLITE_INTEGER: value = static_cast<qlonglong>(sqlite3_column_int64(stmt, 0)); break;
            case SQLITE_FLOAT: value = sqlite3_column_double(stmt, 0); break;
            case SQLITE_NULL: break;
            default: value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))); break;
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

int ScenarioTest::dbCount(const QString& table) const
{
    return dbValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

// ---- Listed items ----------------------------------------------------------------------------

QString field(const QJsonValue& item, const char* name)
{
    return item.toObject().value(QString::fromLatin1(name)).toVariant().toString();
}

QString prop(const QJsonValue& item, const char* name)
{
    return item.toObject().value(QStringLiteral("userProperties")).toObject().value(QString::fromLatin1(name)).toVariant().toString();
}

}  // namespace scenario
