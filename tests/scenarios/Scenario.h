#pragma once
// The scenario suite's world: the real programs, each its own process, on a
// program folder, mail profile, registry and runtime folder of the test's
// own, offscreen. The test acts as the person at the mail client through
// the shared store (it opens windows, selects, types and clicks there, and
// every program sees it), answers the programs' boxes and forms through the
// UI script (platform/ui/UiScript.h) and reads what they did from the
// store, the database and the record of boxes and forms shown. Every wait
// is bounded on a condition; each test ends the processes it started, by
// their ids, and leaves nothing behind.
#include "tests/support/Fixture.h"

#include "platform/office/CommandBars.h"
#include "platform/office/FormPages.h"
#include "platform/outlook/Outlook.h"
#include "platform/win/WindowMessage.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <functional>
#include <memory>
#include <optional>

namespace scenario {

inline const QString kHelpdeskPath = QStringLiteral("\\\\Public Folders\\All Public Folders\\Helpdesk");
inline const QString kMonitoredPath = QStringLiteral("\\\\Public Folders\\All Public Folders\\Support");
inline const QString kInboxPath = QStringLiteral("\\\\Mailbox - Jane Doe\\Inbox");
inline const QString kWindowCaption = QStringLiteral("Client Window - Quillon process");
inline const QString kTicketClass = QStringLiteral("IPM.Post.HelpDesk.Ticket.8");

// A wait for another process ends when what it waits for comes (a process
// ending, a post appearing): how long that takes is the machine's business,
// and a busy machine (the suite beside other builds, sanitized programs)
// takes minutes where an idle one takes seconds. The time is only a ceiling
// against hanging for ever, for every wait: none passes a shorter one.
constexpr int kWaitMs = 300000;

// Polls the condition (the event loop runs meanwhile; a condition that
// raises counts as not holding) until it holds or the ceiling is reached.
bool waitFor(const std::function<bool()>& condition, int milliseconds = kWaitMs);

// Where the programs come from: the build tree, or an installed program
// folder (QUILLON_SCENARIO_PREFIX names the prefix of an install).
struct Programs {
    QString quillon, settings, exampleData, clientTools, clientToolsLibrary, viewer, mailhost;
    bool installed = false;
    static Programs built();
    static Programs installedIn(const QString& prefix);
};

// One real program started with an argument list (never a shell). Ends it,
// by its id, when it goes and still runs.
class Program {
public:
    // Its output (and that of the programs it starts) goes to outputFile
    // when one is given.
    // With uid, it runs as that user in the group of this process.
    Program(const QString& name, const QString& path, const QStringList& arguments, const QProcessEnvironment& env,
            const QString& outputFile = {}, int uid = -1);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    const QString& name() const { return m_name; }
    qint64 pid() const { return m_pid; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // Waits (bounded) for the process to end; false when it still runs.
    bool waitForEnd(int milliseconds = kWaitMs);
    // Kills it where it stands (SIGKILL), as a crash would end it.
    void kill();
    int exitCode() const { return m_process.exitCode(); }
    // What it wrote on its standard output and error so far.
    QString output();

private:
    QString m_name;
    QString m_outputFile;
    qint64 m_pid = 0;
    QProcess m_process;
    QByteArray m_output;
};

struct Options {
    int version = 12;  // the client version the profile reports
    testsupport::Database database = testsupport::Database::Access;
    bool settings = true;  // the helpdesk's settings saved (monitored folder, confirmation, mail subfolders)
    bool team = false;     // the profile's public folders are a team's store (publicStore()), which members join
};

// Another support user of the team: a profile of their own over the team's
// public store, a home, registry and runtime folder of their own; the
// program folder (and its database) is the team's.
// When the test runs as root, each member's programs run as a user of
// their own (no name, no home outside the test) in the group of the test's
// user, the team's group: what one member's processes make, the others must
// be able to write through the group alone.
struct Member {
    QString name;
    QString profile;
    QProcessEnvironment environment;
    int uid = -1;  // the user the member's programs run as; -1: the test's user
};

class ScenarioTest : public testsupport::SystemTest {
protected:
    explicit ScenarioTest(Options options = {});
    void SetUp() override;
    void TearDown() override;

    // ---- The programs ----
    // Starts a program of the program folder (Quillon, QuillonSettings ...),
    // or the mail host, with the test's environment.
    Program& start(const QString& name, const QStringList& arguments = {});
    // ... as a member (the test's user when null).
    Program& start(const QString& name, const QStringList& arguments, const Member* member);
    // The mail host, once its add-ins are loaded (the add-in's button is on
    // its explorer), its explorer then switched to the helpdesk folder
    // (else left on the Inbox).
    Program& startHost(bool showHelpdesk = true);
    // The helpdesk process, once it watches (waitForWatch).
    Program& startQuillon();
    // Until a helpdesk process watches: its hidden window exists and its
    // marker post lies in the monitored folder.
    void waitForWatch();
    // Ends the mail host as a person does ("mailhost quit").
    void quitHost();
    // Processes of a program started here, or started by one of them (found
    // by their command line's program folder).
    std::vector<qint64> processesOf(const QString& program) const;

    // ---- The UI script and the record ----
    // QUILLON_SCREENSHOT_DIR, when set, keeps pictures of the windows there
    // (the programs then show them on the display, a virtual one); empty
    // otherwise. A test grabs a window with the script's "grab" action.
    static QString screenshots();
    // Adds a "grab" of the window as name.png to the actions when pictures
    // are kept.
    static void withPicture(QJsonArray& actions, const QString& name);
    void writeScript(const QJsonObject& script);
    // Asks every helpdesk process that reads the UI script for its minute
    // timer's tick (the script rewritten every two seconds) until the
    // condition holds.
    bool tickUntil(const std::function<bool()>& condition);
    std::vector<QJsonObject> recorded(const QString& kind = {}) const;
    // The boxes shown whose text holds the part.
    std::vector<QJsonObject> boxesWith(const QString& part) const;
    // How often the program was started (with those arguments, when given).
    int starts(const QString& program, const std::optional<QStringList>& arguments = std::nullopt) const;
    // Whether a process wrote that box or form, with the programs' output
    // when not (for failure messages).
    std::string diagnostics();

    // ---- The store, as the person sees it ----
    outlook::FolderPtr folder(const QString& path) const;
    QJsonArray list(const QString& path) const;
    QJsonArray tickets() const { return list(kHelpdeskPath); }
    // The number of the ticket post of that subject; "" while there is none.
    QString ticketNumber(const QString& subject) const;
    // The ticket post of that number (Nothing while there is none).
    outlook::ItemPtr ticketPost(const QString& number) const;
    // A control of the ticket page of a ticket's window.
    static office::FormControlPtr ticketControl(const outlook::InspectorPtr& inspector, const QString& name);
    // The person opens the ticket; with bound, this waits until the helpdesk
    // process has bound its window (its lists filled).
    outlook::InspectorPtr openTicket(const QString& number, bool bound = true);
    // A mail as a mail server hands it to the host.
    QString deliver(const QString& path, const QString& subject, const QString& body = QStringLiteral("The printer jams."),
                    const QString& from = QStringLiteral("Carl Caller <carl@example.com>"));
    // The host's explorer and the command-bar control of a window by tag.
    outlook::ExplorerPtr hostExplorer() const;
    static office::CommandBarControlPtr addinButton(const outlook::ExplorerPtr& explorer);
    // Presses the add-in's button once the host's add-in holds its click
    // handler (the button is there a moment before the handler is); false
    // when no click reached it in time.
    static bool pressAddinButton(const outlook::ExplorerPtr& explorer);
    // A button of the helpdesk command bar, by its tooltip.
    static office::CommandBarControlPtr helpdeskButton(const outlook::ExplorerPtr& explorer, const QString& tooltip);
    // The mails sent outside, by every member's host.
    QStringList outgoingMails() const;

    // ---- A team (Options::team) ----
    QString publicStore() const { return m_publicStore; }
    // Sets the member up as the README tells a team's second member: a
    // profile made with "mailhost profile create --public-store", then the
    // add-in's set-up; nothing of the test's user is copied.
    Member addMember(const QString& name, const QString& address);
    // The member's mail host, once it runs ("mailhost run"), its explorer
    // then switched to the helpdesk folder ("mailhost show"), where the
    // member starts Quillon.
    Program& startHost(const Member& member);

    // ---- The database, read as another process ----
    QVariant dbValue(const QString& sql) const;
    int dbCount(const QString& table) const;

    const Programs& programs() const { return m_programs; }
    // The folder the programs run from (the built ones linked into the
    // test's program folder, or the installed one).
    QString programFolder() const;
    QProcessEnvironment environment() const;
    // Settings the test changed after the set-up reach the programs: an
    // installed program folder gets the test's database again.
    void publishDatabase();

private:
    void fillProgramFolder();
    void shareWithTeam();
    void prepareHelpdesk();

    Options m_scenario;
    QString m_publicStore;              // the team's store (Options::team)
    std::vector<Member> m_members;
    Programs m_programs;
    testsupport::TempFolder m_files;  // script, record, runtime folder, members' folders
    QString m_runtime;
    QByteArray m_previousRuntime;
    std::vector<std::unique_ptr<Program>> m_started;
};

// A value of a listed item (field or user property).
QString field(const QJsonValue& item, const char* name);
QString prop(const QJsonValue& item, const char* name);

}  // namespace scenario
