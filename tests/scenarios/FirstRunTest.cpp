// First run and example data: in a new program folder the real helpdesk
// process asks for the database (an Access file, the example-data box
// ticked), creates it, starts the real example-data program and ends; that
// program's settings window OK and 5 open and 20 closed tickets make 25
// rows and 5 posts and show the success box, and no helpdesk process is
// started by it. A first run whose SQL Server logon is cancelled chooses
// again in the same process. The README's main job (scripts/demo.sh, on an
// install) waits for the person through a first run and delivers its sample
// mails once, also when an earlier run stopped before.
#include "Scenario.h"

#include "platform/office/UserScript.h"

#include <QDir>
#include <QJsonDocument>
#include <csignal>

using namespace scenario;

namespace {

class FirstRunTest : public ScenarioTest {
protected:
    FirstRunTest() : ScenarioTest({.database = testsupport::Database::None, .settings = false}) {}
};

QJsonObject form(const char* name, QJsonArray actions)
{
    return QJsonObject{{QStringLiteral("form"), QString::fromLatin1(name)}, {QStringLiteral("actions"), actions}};
}
QJsonObject tick(const char* control) { return {{QStringLiteral("tick"), QString::fromLatin1(control)}}; }
QJsonObject click(const char* control) { return {{QStringLiteral("click"), QString::fromLatin1(control)}}; }

// The sources' folder (the scripts, the SQL Server script), from the home
// page the suite copies out of it.
QString sourceFolder()
{
    QDir resources = QFileInfo(QStringLiteral(QUILLON_SCENARIO_HOMEPAGE)).dir();
    resources.cdUp();
    return resources.path();
}

// The person asks for a new SQL Server database, cancels its logon, and
// then takes an Access file.
QJsonObject cancelOnceThenAccess()
{
    return {{QStringLiteral("forms"),
             QJsonArray{form("frmChooseConnection", {tick("optCreateSQLDataBase"), click("cmdOK")}),
                        form("frmSQLLogon", {click("cmdCancel")}),
                        form("frmChooseConnection", {tick("optNewAccessDatabase"), click("cmdOK")})}}};
}

QStringList formsShown(const std::vector<QJsonObject>& record)
{
    QStringList forms;
    for (const QJsonObject& shown : record)
        forms << shown.value(QStringLiteral("name")).toString();
    return forms;
}

TEST_F(FirstRunTest, TheDatabaseChoiceStartsTheExampleDataWhichFillsTheHelpdesk)
{
    writeScript({{QStringLiteral("forms"),
                  QJsonArray{form("frmChooseConnection",
                                  {QJsonObject{{QStringLiteral("tick"), QStringLiteral("optNewAccessDatabase")}},
                                   QJsonObject{{QStringLiteral("tick"), QStringLiteral("chkExampleData")}},
                                   QJsonObject{{QStringLiteral("click"), QStringLiteral("cmdOK")}}}),
                             form("frmSettings", {QJsonObject{{QStringLiteral("click"), QStringLiteral("cmdOK")}}}),
                             form("frmExampledataXP",
                                  {QJsonObject{{QStringLiteral("type"), QStringLiteral("txtOpenOutlookTickets")},
                                               {QStringLiteral("text"), QStringLiteral("5")}},
                                   QJsonObject{{QStringLiteral("type"), QStringLiteral("txtClosedDBTickets")},
                                               {QStringLiteral("text"), QStringLiteral("20")}},
                                   QJsonObject{{QStringLiteral("click"), QStringLiteral("cmdOK")}}})}}});
    startHost();
    Program& quillon = start(QStringLiteral("Quillon"));
    // The first run ends once it has started the example data.
    ASSERT_TRUE(quillon.waitForEnd()) << diagnostics();
    EXPECT_TRUE(QFile::exists(programFolder() + QStringLiteral("/Quillon.mdb")));
    ASSERT_TRUE(waitFor([&] { return !boxesWith(QStringLiteral("Examples loaded successfully!")).empty(); }))
        << diagnostics();
    EXPECT_TRUE(waitFor([&] { return processesOf(QStringLiteral("QuillonExampleData")).empty(); })) << diagnostics();

    EXPECT_EQ(dbCount(QStringLiteral("tblTickets")), 25);
    EXPECT_EQ(dbValue(QStringLiteral("SELECT COUNT(*) FROM tblTickets WHERE blnClosed <> 0")).toInt(), 20);
    EXPECT_EQ(tickets().size(), 5);
    // The example-data program never starts the helpdesk process: the one
    // start is the test's.
    EXPECT_EQ(starts(QStringLiteral("Quillon")), 1);
    EXPECT_TRUE(processesOf(QStringLiteral("Quillon")).empty());
    // The forms came in their order, each once.
    QStringList forms;
    for (const QJsonObject& shown : recorded(QStringLiteral("form")))
        forms << shown.value(QStringLiteral("name")).toString();
    EXPECT_EQ(forms.filter(QStringLiteral("frmChooseConnection")).size(), 1) << forms.join(' ').toStdString();
    EXPECT_EQ(forms.filter(QStringLiteral("frmExampledataXP")).size(), 1) << forms.join(' ').toStdString();
}

// Cancel in the logon of a new SQL Server database goes back to the choice,
// as it does for an existing one: the same process then makes the Access
// file, and the next start watches.
TEST_F(FirstRunTest, ACancelledLogonGoesBackToTheChoice)
{
    if (!programs().installed)
        QFile::copy(sourceFolder() + QStringLiteral("/storage/files/QlnDB.sql"),
                    programFolder() + QStringLiteral("/QlnDB.sql"));
    writeScript(cancelOnceThenAccess());
    startHost();
    Program& quillon = start(QStringLiteral("Quillon"));
    ASSERT_TRUE(quillon.waitForEnd()) << diagnostics();
    EXPECT_EQ(formsShown(recorded(QStringLiteral("form"))),
              (QStringList{QStringLiteral("frmChooseConnection"), QStringLiteral("frmSQLLogon"),
                           QStringLiteral("frmChooseConnection")}));
    EXPECT_TRUE(QFile::exists(programFolder() + QStringLiteral("/Quillon.mdb"))) << diagnostics();
    EXPECT_FALSE(QFile::exists(programFolder() + QStringLiteral("/DBConnection.txt")));
    startQuillon();
    EXPECT_EQ(starts(QStringLiteral("Quillon")), 2);
}

// The main job on an install, with the person at the first run: first the
// person ends Quillon at the database choice (the job stops and says so,
// the sample mails still due); then a run with --first-run where the person
// cancels a logon once and takes an Access file (the job waits, starts the
// watching Quillon, delivers the samples and gives the monitored-folder
// hint); then an ordinary run (nothing delivered again, the hint again).
TEST_F(FirstRunTest, TheJobWaitsForTheFirstRunAndDeliversTheSamplesOnce)
{
    if (!programs().installed)
        GTEST_SKIP() << "walks the job on an installed tree (CTest entry quillon_scenario_installed)";
    const QString prefix = qEnvironmentVariable("QUILLON_SCENARIO_PREFIX");
    const QString tools = qEnvironmentVariable("QUILLON_TEST_BINARY_DIR") + QStringLiteral("/resources/demo");
    testsupport::TempFolder home;
    QProcessEnvironment env = environment();
    // A display for the job (a person answers the first run there); the
    // programs still draw nowhere.
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":quillon-scenario"));
    env.insert(QStringLiteral("MAILHOST_PROFILE"), home.file(QStringLiteral("profile")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.file(QStringLiteral("state")));
    struct Run {
        int code;
        QString output;
    };
    int runs = 0;
    auto job = [&](const QStringList& options, const std::function<void()>& meanwhile = {}) {
        Program run(QStringLiteral("demo.sh"), QStringLiteral("/bin/bash"),
                    QStringList{sourceFolder() + QStringLiteral("/scripts/demo.sh"), QStringLiteral("--prefix"), prefix,
                                QStringLiteral("--tools"), tools} +
                        options,
                    env, home.file(QStringLiteral("job-%1.txt").arg(++runs)));
        if (meanwhile)
            meanwhile();
        // However long the person takes: the job's end is the bound (the
        // ceiling only keeps a hanging job from hanging the suite).
        EXPECT_TRUE(run.waitForEnd(900000)) << diagnostics();
        return Run{run.exitCode(), run.output()};
    };
    const QString waitingHint = QStringLiteral("Quillon turns no mail into tickets yet");
    auto waiting = [&] {
        Program list(QStringLiteral("mailhost"), programs().mailhost,
                     {QStringLiteral("list"), QStringLiteral("--folder"),
                      QStringLiteral("\\\\Public Folders\\All Public Folders\\Support requests")},
                     env);
        EXPECT_TRUE(list.waitForEnd());
        // One line an item, its fields separated by TAB; the watch's own
        // marker post is no mail waiting.
        QStringList items = list.output().split(QLatin1Char('\n')).filter(QStringLiteral("\t"));
        items.removeIf([](const QString& line) {
            return line.contains(QLatin1String("Folder is being monitored by Quillon for Outlook"));
        });
        return static_cast<int>(items.size());
    };

    // 1. The person ends Quillon while its database choice is on screen.
    Run run = job({QStringLiteral("--first-run")}, [&] {
        ASSERT_TRUE(waitFor([&] { return formsShown(recorded(QStringLiteral("form"))).size() == 1; })) << diagnostics();
        for (qint64 pid : processesOf(QStringLiteral("Quillon")))
            ::kill(static_cast<pid_t>(pid), SIGTERM);
    });
    EXPECT_EQ(run.code, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("first run ended without a database"))) << run.output.toStdString();
    EXPECT_EQ(starts(QStringLiteral("Quillon")), 1);
    EXPECT_EQ(waiting(), 0);

    // 2. Again: a logon cancelled once, then an Access file.
    writeScript(cancelOnceThenAccess());
    run = job({QStringLiteral("--first-run")});
    EXPECT_EQ(run.code, 0) << run.output.toStdString() << diagnostics();
    EXPECT_EQ(formsShown(recorded(QStringLiteral("form"))),
              (QStringList{QStringLiteral("frmChooseConnection"), QStringLiteral("frmChooseConnection"),
                           QStringLiteral("frmSQLLogon"), QStringLiteral("frmChooseConnection")}));
    EXPECT_EQ(starts(QStringLiteral("Quillon")), 3);  // the first run and the watching one
    // The reply waits for the ticket it answers.
    EXPECT_TRUE(run.output.contains(QStringLiteral("Delivered three sample mails"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(waitingHint)) << run.output.toStdString();
    EXPECT_EQ(waiting(), 3);

    // 3. An ordinary run: the samples came once; the hint stays while no
    // folder is monitored.
    run = job({});
    EXPECT_EQ(run.code, 0) << run.output.toStdString() << diagnostics();
    EXPECT_FALSE(run.output.contains(QStringLiteral("Delivered"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(waitingHint)) << run.output.toStdString();
    EXPECT_EQ(waiting(), 3);
    EXPECT_EQ(starts(QStringLiteral("Quillon")), 4);

    // 4. The person does as the hint says: in Settings, mail kept per ticket
    // and "Support requests" monitored. The Quillon the settings start
    // converts the waiting mail, newest first; the printer mail is ticket 1,
    // as the README says, and the reply, delivered once that ticket exists,
    // goes with it.
    auto select = [](const char* control, const char* item) {
        return QJsonObject{{QStringLiteral("select"), QString::fromLatin1(control)}, {QStringLiteral("item"), QString::fromLatin1(item)}};
    };
    writeScript({{QStringLiteral("boxes"),
                  QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("Choose folder to monitor")}, {QStringLiteral("answer"), 1}}}},
                 {QStringLiteral("forms"),
                  QJsonArray{form("frmSettings", {tick("chkAdvanced"), select("tbsSettings", "Other settings"),
                                                  tick("chkSaveEmailsInSubFolders"), select("tbsSettings", "Mail folders"),
                                                  click("cmdAddEmail"), click("cmdOK")}),
                             form("frmAddResource", {click("cmdOK")})}},
                 {QStringLiteral("windows"),
                  QJsonArray{QJsonObject{{QStringLiteral("window"), QStringLiteral("folderPicker")},
                                         {QStringLiteral("actions"), QJsonArray{select("pickerTree", "Support requests"),
                                                                                click("pickerOK")}}}}}});
    {
        // The gear of the job's helpdesk window.
        const outlook::ApplicationPtr client = outlook::openSeparateSession(env.value(QStringLiteral("MAILHOST_PROFILE")));
        const auto explorers = client->Explorers()->all();
        ASSERT_EQ(explorers.size(), 1u);
        const auto gear = helpdeskButton(explorers.front(), QStringLiteral("Show settings"));
        ASSERT_TRUE(gear) << diagnostics();
        office::user::clickButton(gear);
    }
    ASSERT_TRUE(waitFor([&] { return starts(QStringLiteral("QuillonSettings")) == 1; })) << diagnostics();
    ASSERT_TRUE(waitFor([&] { return processesOf(QStringLiteral("QuillonSettings")).empty(); })) << diagnostics();
    EXPECT_TRUE(waitFor([&] { return starts(QStringLiteral("Quillon")) == 5; })) << diagnostics();
    auto listed = [&](const QString& path) {
        Program list(QStringLiteral("mailhost"), programs().mailhost,
                     {QStringLiteral("list"), QStringLiteral("--folder"), path}, env);
        EXPECT_TRUE(list.waitForEnd());
        return list.output();
    };
    const QString helpdesk = QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk");
    EXPECT_TRUE(waitFor([&] {
        return listed(helpdesk + QStringLiteral("\\1\\Received")).contains(QStringLiteral("RE: Printer on floor 2 prints blank pages {1}"));
    })) << diagnostics();
    EXPECT_EQ(waiting(), 0);
    // Three tickets, the printer mail's the first.
    Program tickets(QStringLiteral("mailhost"), programs().mailhost,
                    {QStringLiteral("list"), QStringLiteral("--folder"), helpdesk, QStringLiteral("--json")}, env);
    ASSERT_TRUE(tickets.waitForEnd());
    const QJsonArray posts = QJsonDocument::fromJson(tickets.output().toUtf8()).array();
    QStringList numbered;
    for (const QJsonValue& post : posts)
        if (field(post, "messageClass") == kTicketClass)
            numbered << prop(post, "Ticket ID") + QLatin1Char(' ') + field(post, "subject");
    numbered.sort();
    EXPECT_EQ(numbered.size(), 3) << numbered.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(numbered.value(0), QStringLiteral("1 Printer on floor 2 prints blank pages")) << numbered.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
