// The helpdesk in a team's day: mail keeps arriving from several delivering
// processes while helpdesk processes start, die (SIGKILL, as a crash ends
// them) and start again; every mail becomes exactly one ticket (one post
// with its number, one row, one confirmation, one mail in "Converted"),
// and a live process watches the monitored folder again. A team of users,
// each with a mail host and helpdesk process of their own over one public
// store, keeps one watcher: when its process dies another user's takes the
// watch at its minute's check.
#include "Scenario.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSet>

using namespace scenario;

namespace {

class TeamTest : public ScenarioTest {
protected:
    explicit TeamTest(Options options = {}) : ScenarioTest(options) {}

    // Starts a process that delivers the mails of those subjects into the
    // monitored folder, one file each, as a mail server hands them over (in
    // a member's profile when given).
    Program& startDelivery(const QStringList& subjects, const Member* member = nullptr)
    {
        QStringList arguments{QStringLiteral("deliver"), QStringLiteral("--folder"), kMonitoredPath};
        for (const QString& subject : subjects) {
            const QString file = m_mails.file(subject + QStringLiteral(".eml"));
            testsupport::writeFile(file, (QStringLiteral("From: Carl Caller <carl@example.com>\r\nTo: jane@example.org\r\nSubject: ") +
                                          subject + QStringLiteral("\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nPlease help with ") +
                                          subject + QStringLiteral(".\r\n"))
                                             .toUtf8());
            arguments << file;
        }
        return member ? start(QStringLiteral("mailhost"), arguments, member->environment)
                      : start(QStringLiteral("mailhost"), arguments);
    }
    static QStringList requests(int from, int to)
    {
        QStringList subjects;
        for (int i = from; i <= to; ++i)
            subjects << QStringLiteral("Request %1").arg(i, 4, 10, QLatin1Char('0'));
        return subjects;
    }
    bool holdsClaim()
    {
        for (const QJsonValue& item : list(kMonitoredPath))
            if (field(item, "billing") == QLatin1String("Working..."))
                return true;
        return false;
    }
    QJsonArray markers()
    {
        QJsonArray out;
        for (const QJsonValue& item : list(kMonitoredPath))
            if (field(item, "subject") == QLatin1String("Folder is being monitored by Quillon for Outlook"))
                out.append(item);
        return out;
    }
    // Every mail of those subjects became exactly one ticket, and nothing
    // but the marker is left in the monitored folder.
    void expectOneTicketEach(const QStringList& subjects)
    {
        const QSet<QString> wanted(subjects.begin(), subjects.end());
        auto converted = [&] {
            int n = 0;
            for (const QJsonValue& mail : list(kMonitoredPath + QStringLiteral("\\Converted")))
                n += wanted.contains(field(mail, "subject"));
            return n;
        };
        EXPECT_TRUE(waitFor([&] { return converted() >= subjects.size() && list(kMonitoredPath).size() == 1; }))
            << converted() << " of " << subjects.size() << " converted" << diagnostics();

        QHash<QString, QString> numberOf;  // subject -> number of its post
        QSet<QString> numbers;
        for (const QJsonValue& post : tickets()) {
            const QString subject = field(post, "subject");
            if (!wanted.contains(subject))
                continue;
            EXPECT_FALSE(numberOf.contains(subject)) << "two posts for " << subject.toStdString();
            numberOf.insert(subject, prop(post, "Ticket ID"));
            numbers.insert(prop(post, "Ticket ID"));
        }
        EXPECT_EQ(numberOf.size(), subjects.size());
        EXPECT_EQ(numbers.size(), subjects.size());
        EXPECT_FALSE(numbers.contains(QString()));
        EXPECT_EQ(dbCount(QStringLiteral("tblTickets")), subjects.size());
        EXPECT_EQ(dbValue(QStringLiteral("SELECT COUNT(DISTINCT strTicketSubject) FROM tblTickets")).toInt(), subjects.size());
        for (const QJsonValue& mail : list(kMonitoredPath + QStringLiteral("\\Converted")))
            EXPECT_EQ(field(mail, "billing"), numberOf.value(field(mail, "subject")));
        // One confirmation per ticket, each with its number.
        QHash<QString, int> confirmations;
        EXPECT_TRUE(waitFor([&] { return outgoingMails().size() >= subjects.size(); })) << outgoingMails().size();
        for (const QString& mail : outgoingMails())
            for (const QString& number : numbers)
                if (mail.contains(QStringLiteral("Your request is ticket {%1}").arg(number)))
                    ++confirmations[number];
        EXPECT_EQ(outgoingMails().size(), subjects.size());
        for (const QString& number : numbers)
            EXPECT_EQ(confirmations.value(number), 1) << "ticket " << number.toStdString();
        EXPECT_EQ(markers().size(), 1) << QJsonDocument(list(kMonitoredPath)).toJson().toStdString();
    }

    testsupport::TempFolder m_mails;
};

TEST_F(TeamTest, AQuillonKilledWhileItHoldsAClaimIsStartedAgainAndEveryMailBecomesOneTicket)
{
    startHost();
    Program& first = startQuillon();
    const QString marker = field(markers()[0], "entryId");
    const QStringList subjects = requests(1, 80);
    Program& one = startDelivery(subjects.mid(0, 40));
    Program& two = startDelivery(subjects.mid(40));
    // Killed in the middle of the burst, once it holds a claim.
    ASSERT_TRUE(waitFor([&] { return holdsClaim(); }, kWaitMs)) << diagnostics();
    first.kill();
    EXPECT_TRUE(one.waitForEnd());
    EXPECT_TRUE(two.waitForEnd());

    // Started again: its scan finishes what the dead one began and takes
    // the watch over in place.
    start(QStringLiteral("Quillon"));
    expectOneTicketEach(subjects);
    EXPECT_EQ(field(markers()[0], "entryId"), marker);

    // It watches: mail that comes now becomes a ticket at once.
    const QStringList later = requests(81, 85);
    EXPECT_TRUE(startDelivery(later).waitForEnd());
    expectOneTicketEach(subjects + later);
    EXPECT_TRUE(boxesWith({}).empty()) << diagnostics();
}

}  // namespace

namespace {

class TeamOfUsersTest : public TeamTest {
protected:
    TeamOfUsersTest() : TeamTest({.team = true}) {}

    // Who made the ticket posts of those subjects ("Created by").
    QSet<QString> creatorsOf(const QStringList& subjects)
    {
        QSet<QString> names;
        for (const QJsonValue& post : tickets())
            if (subjects.contains(field(post, "subject")))
                names.insert(prop(post, "Created by"));
        return names;
    }
};

TEST_F(TeamOfUsersTest, UsersWithAHostAndQuillonEachOnOnePublicStoreMakeOneTicketPerMailAndReplaceADeadWatcher)
{
    // Jane's helpdesk process watches; Ann and Bob join the team's store
    // with profiles of their own, and start their hosts and helpdesk
    // processes.
    startHost();
    Program& janes = startQuillon();
    const QJsonObject marker = markers()[0].toObject();
    const Member ann = addMember(QStringLiteral("Ann Smith"), QStringLiteral("ann@example.org"));
    const Member bob = addMember(QStringLiteral("Bob Stone"), QStringLiteral("bob@example.org"));
    for (const Member* member : {&ann, &bob}) {
        startHost(*member);
        start(QStringLiteral("Quillon"), {}, member->environment);
        // The same public store in every profile: its folders by path and id.
        EXPECT_EQ(outlook::store::folderIdFromPath(member->profile, kMonitoredPath),
                  outlook::store::folderIdFromPath(profile().path(), kMonitoredPath));
        EXPECT_FALSE(outlook::store::folderIdFromPath(member->profile, kInboxPath));
    }
    EXPECT_TRUE(waitFor([&] { return processesOf(QStringLiteral("Quillon")).size() == 3; })) << diagnostics();

    // Mail from two delivering processes (one in Ann's profile) while they
    // run: one ticket each, made by the watcher (or by a process still in
    // its start-up scan), each naming its maker.
    const QStringList first = requests(1, 30);
    Program& one = startDelivery(first.mid(0, 15));
    Program& two = startDelivery(first.mid(15), &ann);
    EXPECT_TRUE(one.waitForEnd());
    EXPECT_TRUE(two.waitForEnd());
    expectOneTicketEach(first);
    const QSet<QString> team{QStringLiteral("Jane Doe"), QStringLiteral("Ann Smith"), QStringLiteral("Bob Stone")};
    EXPECT_TRUE(creatorsOf(first).contains(QStringLiteral("Jane Doe")));
    EXPECT_TRUE(team.contains(creatorsOf(first)));

    // The watcher's process dies. At their next minute's check (the timer's
    // tick, asked for every two seconds until it happened, well before a
    // minute) another user's process takes the marker over in place.
    janes.kill();
    int round = 0;
    QElapsedTimer sinceTick;
    EXPECT_TRUE(waitFor([&] {
        if (!sinceTick.isValid() || sinceTick.elapsed() >= 2000) {
            const QJsonObject tick{{QStringLiteral("tick"), QStringLiteral("timerCheckOnlineTickets")}};
            writeScript({{QStringLiteral("round"), ++round},
                         {QStringLiteral("forms"), QJsonArray{QJsonObject{{QStringLiteral("form"), QStringLiteral("frmDummy")},
                                                                          {QStringLiteral("hidden"), true},
                                                                          {QStringLiteral("actions"), QJsonArray{tick}}}}}});
            sinceTick.restart();
        }
        const QJsonArray now = markers();
        return now.size() == 1 && prop(now[0], "Watched by") != prop(marker, "Watched by");
    }, 30000)) << QJsonDocument(list(kMonitoredPath)).toJson().toStdString() << diagnostics();
    EXPECT_EQ(field(markers()[0], "entryId"), field(marker, "entryId"));

    // Mail now becomes a ticket at once, made by the new watcher: Ann or Bob.
    const QStringList later = requests(31, 40);
    EXPECT_TRUE(startDelivery(later, &bob).waitForEnd());
    expectOneTicketEach(first + later);
    const QSet<QString> laterCreators = creatorsOf(later);
    EXPECT_EQ(laterCreators.size(), 1);
    EXPECT_TRUE(laterCreators.contains(QStringLiteral("Ann Smith")) || laterCreators.contains(QStringLiteral("Bob Stone")))
        << laterCreators.values().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(boxesWith({}).empty()) << diagnostics();
}

}  // namespace
