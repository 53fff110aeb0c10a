// The helpdesk in a team's day: mail keeps arriving from several delivering
// processes while helpdesk processes start, die (SIGKILL, as a crash ends
// them) and start again; every mail becomes exactly one ticket (one post
// with its number, one row, one confirmation, one mail in "Converted"),
// and a live process watches the monitored folder again. A team of four
// users, each set up as the README says (run as users of their own in one
// group when the test runs as root), with a mail host and helpdesk process
// of their own over one public store and one program folder, does
// the same while mail arrives as they start, and keeps one watcher: when its
// process dies another user's takes the watch at its minute's check.
// Replies to one ticket that two members' processes meet as they start are
// each filed once: one entry in the ticket's log, one row, no process ended.
// A soak run, by hand, does the same for a team's busiest day.
#include "Scenario.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <sqlite3.h>

using namespace scenario;

namespace {

class TeamTest : public ScenarioTest {
protected:
    explicit TeamTest(Options options = {}) : ScenarioTest(options) {}

    // Starts a process that delivers the mails of those subjects into the
    // monitored folder, one file each, as a mail server hands them over (in
    // a member's profile when given).
    // froms, when given, names each mail's sender (else Carl Caller).
    Program& startDelivery(const QStringList& subjects, const Member* member = nullptr, const QStringList& froms = {})
    {
        QStringList arguments{QStringLiteral("deliver"), QStringLiteral("--folder"), kMonitoredPath};
        for (qsizetype i = 0; i < subjects.size(); ++i) {
            const QString& subject = subjects.at(i);
            const QString file = m_mails.file(subject + QStringLiteral(".eml"));
            testsupport::writeFile(file, (QStringLiteral("From: ") + froms.value(i, QStringLiteral("Carl Caller <carl@example.com>")) +
                                          QStringLiteral("\r\nTo: jane@example.org\r\nSubject: ") + subject +
                                          QStringLiteral("\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nPlease help with ") +
                                          subject + QStringLiteral(".\r\n"))
                                             .toUtf8());
            arguments << file;
            // A member's delivering process reads them through the group.
            if (member)
                QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        }
        if (member)
            QFile::setPermissions(m_mails.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                      QFileDevice::ExeGroup);
        return start(QStringLiteral("mailhost"), arguments, member);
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
            << converted() << " of " << subjects.size() << " converted, left: "
            << QJsonDocument(list(kMonitoredPath)).toJson().toStdString() << diagnostics();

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
    ASSERT_TRUE(waitFor([&] { return holdsClaim(); })) << diagnostics();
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

    // A support user of the team and the helpdesk process they run now.
    struct User {
        QString name;
        const Member* member = nullptr;  // none: the test's user
        Program* quillon = nullptr;
    };

    // Jane (the test's profile, made with the team's store) runs her host;
    // Ann, Bob and Cid set up as the README says and start theirs. Each
    // user but Jane points at their member.
    void startTeam(std::vector<User>& users, std::vector<Member>& members)
    {
        startHost();
        users = {{QStringLiteral("Jane Doe")}};
        members.clear();
        members.reserve(3);
        for (const auto& [name, address] : {std::pair{QStringLiteral("Ann Smith"), QStringLiteral("ann@example.org")},
                                            std::pair{QStringLiteral("Bob Stone"), QStringLiteral("bob@example.org")},
                                            std::pair{QStringLiteral("Cid Moor"), QStringLiteral("cid@example.org")}}) {
            members.push_back(addMember(name, address));
            startHost(members.back());
            users.push_back({name, &members.back()});
        }
    }
    // Who made the ticket posts of those subjects ("Created by").
    QSet<QString> creatorsOf(const QStringList& subjects)
    {
        QSet<QString> names;
        for (const QJsonValue& post : tickets())
            if (subjects.contains(field(post, "subject")))
                names.insert(prop(post, "Created by"));
        return names;
    }
    // The user whose running helpdesk process has that session (its
    // heartbeat record in the team's store names the process).
    User* userOf(std::vector<User>& users, const QString& sessionId) const
    {
        sqlite3* db = nullptr;
        qint64 pid = 0;
        if (sqlite3_open_v2(QFile::encodeName(publicStore()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 10000);
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT pid FROM heartbeats WHERE session_id=?", -1, &stmt, nullptr) == SQLITE_OK) {
                const QByteArray id = sessionId.toUtf8();
                sqlite3_bind_text(stmt, 1, id.constData(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
                if (sqlite3_step(stmt) == SQLITE_ROW)
                    pid = sqlite3_column_int64(stmt, 0);
            }
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        for (User& user : users)
            if (pid && user.quillon && user.quillon->running() && user.quillon->pid() == pid)
                return &user;
        return nullptr;
    }
    // The mails in the monitored folder that a session claimed ("Working..."
    // with "Claimed by" naming it).
    QStringList claimedBy(const QString& sessionId)
    {
        QStringList subjects;
        for (const QJsonValue& item : list(kMonitoredPath))
            if (field(item, "billing") == QLatin1String("Working...") && prop(item, "Claimed by") == sessionId)
                subjects << field(item, "subject");
        return subjects;
    }
    // The user whose process watches the monitored folder now (the one
    // marker names it), or none.
    User* watcher(std::vector<User>& users)
    {
        const QJsonArray now = markers();
        return now.size() == 1 ? userOf(users, prop(now[0], "Watched by")) : nullptr;
    }
};

TEST_F(TeamOfUsersTest, FourUsersOnOnePublicStoreMakeOneTicketPerMailThroughAKilledClaimAndAKilledWatcher)
{
    std::vector<User> users;
    std::vector<Member> members;
    startTeam(users, members);
    for (const Member& member : members) {
        // The same public store in every profile: its folders by path and
        // id; the mailboxes are each profile's own.
        EXPECT_EQ(outlook::store::folderIdFromPath(member.profile, kMonitoredPath),
                  outlook::store::folderIdFromPath(profile().path(), kMonitoredPath));
        EXPECT_FALSE(outlook::store::folderIdFromPath(member.profile, kInboxPath));
    }
    QSet<QString> team;
    for (const User& user : users)
        team.insert(user.name);

    // 300 mails from three delivering processes (in three profiles) while
    // the four helpdesk processes start.
    const QStringList burst = requests(1, 300);
    std::vector<Program*> deliveries{&startDelivery(burst.mid(0, 100)), &startDelivery(burst.mid(100, 100), &members[0]),
                                     &startDelivery(burst.mid(200), &members[1])};
    for (User& user : users)
        user.quillon = &start(QStringLiteral("Quillon"), {}, user.member);

    // A process is killed while it holds a claim: one of its session on a
    // mail still "Working..." (tried again, after starting it anew, when
    // the claim was finished before the kill landed).
    User* killed = nullptr;
    QStringList stranded;
    for (int attempt = 0; attempt < 5 && stranded.isEmpty(); ++attempt) {
        QString session;
        ASSERT_TRUE(waitFor([&] {
            for (const QJsonValue& item : list(kMonitoredPath))
                if (field(item, "billing") == QLatin1String("Working...") &&
                    (killed = userOf(users, prop(item, "Claimed by"))) != nullptr) {
                    session = prop(item, "Claimed by");
                    return true;
                }
            return false;
        })) << diagnostics();
        killed->quillon->kill();
        stranded = claimedBy(session);
        if (stranded.isEmpty())
            killed->quillon = &start(QStringLiteral("Quillon"), {}, killed->member);
    }
    ASSERT_FALSE(stranded.isEmpty()) << "no process was killed while it held a claim";
    for (Program* delivery : deliveries)
        EXPECT_TRUE(delivery->waitForEnd());
    // Started again: every mail is one ticket, the stranded one too, and a
    // live process watches.
    killed->quillon = &start(QStringLiteral("Quillon"), {}, killed->member);
    expectOneTicketEach(burst);
    EXPECT_TRUE(team.contains(creatorsOf(burst))) << creatorsOf(burst).values().join(QLatin1Char(',')).toStdString();
    User* watching = nullptr;
    EXPECT_TRUE(waitFor([&] { return (watching = watcher(users)) != nullptr; })) << diagnostics();
    ASSERT_TRUE(watching);

    // The watcher's process dies. At the others' next minute's check (the
    // timer's tick, well before a minute) another user's process takes the
    // marker over in place.
    const QJsonObject marker = markers()[0].toObject();
    watching->quillon->kill();
    User* next = nullptr;
    EXPECT_TRUE(tickUntil([&] { return (next = watcher(users)) != nullptr; }))
        << QJsonDocument(list(kMonitoredPath)).toJson().toStdString() << diagnostics();
    ASSERT_TRUE(next);
    EXPECT_NE(next, watching);
    EXPECT_EQ(field(markers()[0], "entryId"), field(marker, "entryId"));

    // Mail now becomes a ticket at once, made by the new watcher.
    const QStringList later = requests(301, 320);
    EXPECT_TRUE(startDelivery(later, &members[2]).waitForEnd());
    expectOneTicketEach(burst + later);
    EXPECT_EQ(creatorsOf(later), QSet<QString>{next->name});
    EXPECT_TRUE(boxesWith({}).empty()) << diagnostics();
}

}  // namespace

namespace {

class TeamRepliesTest : public TeamOfUsersTest {
protected:
    // The senders of the work entries in the log of the ticket's post (its
    // long text "WorkDescriptions", parts 0 to its count).
    QStringList postLogSenders(const QString& number)
    {
        QStringList senders;
        for (const QJsonValue& post : tickets())
            if (prop(post, "Ticket ID") == number)
                senders << logSenders(post);
        senders.sort();
        return senders;
    }
    // The entries of that listed post's log, in log order: description,
    // time, minutes and person, tab-separated.
    static QStringList logEntries(const QJsonValue& post)
    {
        QString text;
        const QJsonObject props = post.toObject().value(QStringLiteral("userProperties")).toObject();
        const int count = props.value(QStringLiteral("WorkDescriptionsCount")).toVariant().toInt();
        for (int part = 0; part <= count; ++part)
            text += props.value(QStringLiteral("WorkDescriptions%1").arg(part)).toString();
        return text.split(QStringLiteral("\r\n====\r\n"), Qt::SkipEmptyParts);
    }
    // ... their senders.
    static QStringList logSenders(const QJsonValue& post)
    {
        QStringList senders;
        for (const QString& entry : logEntries(post))
            senders << entry.section(QLatin1Char('\t'), 3);
        return senders;
    }
    // The persons of the ticket's work rows.
    QStringList rowSenders(const QString& number)
    {
        QStringList senders = dbValue(QStringLiteral("SELECT group_concat(strPersonName, char(10)) FROM tblWork WHERE intTicketID = ") + number)
                                  .toString()
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        senders.sort();
        return senders;
    }
    // The mails in the monitored folder other than marker posts.
    int waiting()
    {
        int n = 0;
        for (const QJsonValue& item : list(kMonitoredPath))
            n += field(item, "subject") != QLatin1String("Folder is being monitored by Quillon for Outlook");
        return n;
    }
};

// Two members start their helpdesk processes at the same moment while twelve
// replies to one ticket arrive in four deliveries of three (their scans,
// then one's watch, meet the replies at once), a few times over: every reply
// is filed once, with one entry in the ticket's log and one row, the log and
// the rows alike, and neither process ends.
TEST_F(TeamRepliesTest, TwoMembersStartingAsRepliesToOneTicketArriveFileEachReplyOnce)
{
    startHost();
    const Member ann = addMember(QStringLiteral("Ann Smith"), QStringLiteral("ann@example.org"));
    startHost(ann);
    // The ticket, made by Jane's process, which is then stopped.
    Program& maker = startQuillon();
    deliver(kMonitoredPath, QStringLiteral("Printer jams"));
    QString number;
    ASSERT_TRUE(waitFor([&] { return !(number = ticketNumber(QStringLiteral("Printer jams"))).isEmpty() && waiting() == 0; }))
        << diagnostics();
    maker.kill();
    const QString received = kHelpdeskPath + QLatin1Char('\\') + number + QStringLiteral("\\Received");

    QStringList senders;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<Program*> deliveries;
        for (int delivery = 1; delivery <= 4; ++delivery) {
            QStringList subjects, froms;
            for (int k = 1; k <= 3; ++k) {
                const QString name = QStringLiteral("Reply %1.%2.%3").arg(round).arg(delivery).arg(k);
                subjects << QStringLiteral("RE: Printer jams {%1} (%2)").arg(number, name);
                froms << name + QStringLiteral(" <reply@example.com>");
                senders << name;
            }
            deliveries.push_back(&startDelivery(subjects, nullptr, froms));
        }
        Program& jane = start(QStringLiteral("Quillon"));
        Program& annQuillon = start(QStringLiteral("Quillon"), {}, &ann);
        for (Program* delivery : deliveries)
            EXPECT_TRUE(delivery->waitForEnd());
        senders.sort();
        auto filed = [&] {
            int n = 0;
            for (const QJsonValue& item : list(received))
                n += field(item, "subject").startsWith(QStringLiteral("RE: "));
            return n;
        };
        EXPECT_TRUE(waitFor([&] { return waiting() == 0 && filed() >= senders.size() && postLogSenders(number).size() >= senders.size(); }))
            << waiting() << " waiting, " << filed() << " filed, " << postLogSenders(number).size() << " entries of "
            << senders.size() << "\n" << QJsonDocument(list(kMonitoredPath)).toJson().toStdString() << diagnostics();
        EXPECT_EQ(filed(), senders.size());
        EXPECT_EQ(postLogSenders(number), senders);
        EXPECT_EQ(rowSenders(number), senders);
        EXPECT_TRUE(jane.running()) << diagnostics();
        EXPECT_TRUE(annQuillon.running()) << diagnostics();
        jane.kill();
        annQuillon.kill();
    }
    EXPECT_TRUE(boxesWith({}).empty()) << diagnostics();
}

}  // namespace

namespace {

// A size of the soak run: the environment's value, else the team's day.
int soakSize(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// The team's day at its busiest, run by hand (minutes long; CI leaves it
// out): --gtest_also_run_disabled_tests --gtest_filter='*Soak*'. Sizes come
// from QUILLON_SOAK_TICKETS (100), QUILLON_SOAK_REPLIES (300) and
// QUILLON_SOAK_BURST_SECONDS (20). Four members with per-ticket folders and
// the confirmation mail on make a ticket of each new mail; then replies to
// those tickets ("RE:", "AW:", some with the number in a later pair of
// braces, a third of them to five busy tickets) come from four delivering
// processes, one in each member's profile: half while all four members are
// starting again, half in a burst while one member after another is killed
// (SIGKILL) and started again. In the end (the members' minute timers
// ticked): no member ended but by the kill, every reply is one entry in its
// ticket's log and one row, the log and the rows alike, and filed once;
// nothing is left in the monitored folder and no reply made a ticket. The
// figures are printed.
TEST_F(TeamRepliesTest, DISABLED_SoakFourMembersFileRepliesWhileTheyStartAndWhileTheyAreKilled)
{
    const int ticketCount = soakSize("QUILLON_SOAK_TICKETS", 100);
    const int replyCount = soakSize("QUILLON_SOAK_REPLIES", 300);
    const int burstMs = soakSize("QUILLON_SOAK_BURST_SECONDS", 20) * 1000;
    QElapsedTimer wall;
    wall.start();

    std::vector<User> users;
    std::vector<Member> members;
    startTeam(users, members);
    int kills = 0;
    int ended = 0;  // members whose helpdesk process ended of itself
    auto startQuillonOf = [&](User& user) { user.quillon = &start(QStringLiteral("Quillon"), {}, user.member); };
    auto kill = [&](User& user) {
        if (!user.quillon->running())
            ++ended;
        user.quillon->kill();
        ++kills;
    };
    // Each of the four profiles delivers its share of the mails.
    int delivered = 0;
    std::vector<std::pair<Program*, int>> deliveries;
    auto deliverFromEach = [&](const QStringList& subjects, const QStringList& froms) {
        for (qsizetype share = 0; share < 4; ++share) {
            QStringList mine, theirFroms;
            for (qsizetype i = share; i < subjects.size(); i += 4) {
                mine << subjects.at(i);
                theirFroms << froms.value(i);
            }
            if (!mine.isEmpty())
                deliveries.emplace_back(&startDelivery(mine, users[share].member, theirFroms), mine.size());
        }
    };
    auto deliveriesEnd = [&] {
        for (auto& [delivery, count] : deliveries) {
            EXPECT_TRUE(delivery->waitForEnd());
            delivered += delivery->exitCode() == 0 ? count : 0;
        }
        deliveries.clear();
    };

    // The tickets.
    for (User& user : users)
        startQuillonOf(user);
    const QStringList requested = requests(1, ticketCount);
    deliverFromEach(requested, {});
    deliveriesEnd();
    delivered = 0;  // replies from here on
    ASSERT_TRUE(tickUntil([&] { return waiting() == 0 && dbCount(QStringLiteral("tblTickets")) >= ticketCount; }))
        << waiting() << " waiting\n" << diagnostics();
    QHash<QString, QString> numberOf;  // request -> its ticket's number
    for (const QJsonValue& post : tickets())
        numberOf.insert(field(post, "subject"), prop(post, "Ticket ID"));
    ASSERT_EQ(numberOf.size(), ticketCount);

    // The replies, each from a sender of its own.
    struct Reply {
        QString subject, sender, number;
    };
    std::vector<Reply> replies;
    for (int r = 1; r <= replyCount; ++r) {
        const QString request = requested.at(r % 3 == 0 ? (r / 3) % std::min(5, ticketCount) : (r * 37) % ticketCount);
        const QString number = numberOf.value(request);
        const QString sender = QStringLiteral("Reply %1").arg(r, 4, 10, QLatin1Char('0'));
        const char* forms[] = {"RE: %1 {%2} (%3)", "AW: %1 {%2} (%3)", "RE: %1 {see the log} {%2} (%3)"};
        replies.push_back({QString::fromLatin1(forms[r % 3]).arg(request, number, sender), sender, number});
    }
    auto deliverReplies = [&](int from, int to) {
        QStringList subjects, froms;
        for (int r = from; r < to; ++r) {
            subjects << replies[r].subject;
            froms << replies[r].sender + QStringLiteral(" <reply@example.com>");
        }
        deliverFromEach(subjects, froms);
    };

    // Half while all four start again.
    for (User& user : users)
        kill(user);
    const int half = replyCount / 2;
    deliverReplies(0, half);
    for (User& user : users)
        startQuillonOf(user);
    deliveriesEnd();

    // Half in a burst, a member killed and started again at each wave.
    constexpr int kWaves = 10;
    QElapsedTimer burst;
    burst.start();
    for (int wave = 0; wave < kWaves; ++wave) {
        waitFor([&] { return burst.elapsed() >= static_cast<qint64>(wave) * burstMs / kWaves; });
        deliverReplies(half + (replyCount - half) * wave / kWaves, half + (replyCount - half) * (wave + 1) / kWaves);
        User& user = users[static_cast<size_t>(wave) % users.size()];
        kill(user);
        startQuillonOf(user);
    }
    deliveriesEnd();

    // Everything filed: the rows first (a cheap count), then the logs.
    int entries = 0;
    QElapsedTimer sinceRead;
    const bool settled = tickUntil([&] {
        if (waiting() != 0 || dbCount(QStringLiteral("tblWork")) < replyCount)
            return false;
        if (sinceRead.isValid() && sinceRead.elapsed() < 2000)
            return false;
        sinceRead.start();
        entries = 0;
        for (const QJsonValue& post : tickets())
            entries += static_cast<int>(logSenders(post).size());
        return entries >= replyCount;
    });

    // The figures.
    QHash<QString, QString> numberOfSender;
    for (const Reply& reply : replies)
        numberOfSender.insert(reply.sender, reply.number);
    QHash<QString, int> entriesOf, rowsOf;  // sender -> entries (rows) in its ticket's log
    QHash<QString, QStringList> entryTexts;  // sender -> its entries, each with its ticket
    int misplaced = 0;                     // entries or rows of a reply in another ticket
    int logsUnequal = 0;
    QStringList unequal;
    for (const QJsonValue& post : tickets()) {
        const QString number = prop(post, "Ticket ID");
        QStringList logged = logSenders(post);
        for (const QString& entry : logEntries(post))
            entryTexts[entry.section(QLatin1Char('\t'), 3)] << number + QLatin1Char(' ') + QString(entry).replace(u'\t', u' ');
        for (const QString& sender : logged)
            numberOfSender.value(sender) == number ? ++entriesOf[sender] : ++misplaced;
        QStringList rows = rowSenders(number);
        for (const QString& sender : rows)
            numberOfSender.value(sender) == number ? ++rowsOf[sender] : ++misplaced;
        logged.sort();
        if (logged != rows) {
            ++logsUnequal;
            unequal << number;
        }
    }
    int leastEntries = INT_MAX, mostEntries = 0, leastRows = INT_MAX, mostRows = 0;
    QStringList wrong;
    for (const Reply& reply : replies) {
        const int e = entriesOf.value(reply.sender);
        const int w = rowsOf.value(reply.sender);
        leastEntries = std::min(leastEntries, e);
        mostEntries = std::max(mostEntries, e);
        leastRows = std::min(leastRows, w);
        mostRows = std::max(mostRows, w);
        if (e == 1 && w == 1)
            continue;
        // What the next hunt needs: the rows as stored, the entries as the
        // logs keep them.
        wrong << QStringLiteral("%1 (%2): %3 entries, %4 rows [%5]")
                     .arg(reply.subject, reply.sender)
                     .arg(e)
                     .arg(w)
                     .arg(dbValue(QStringLiteral("SELECT group_concat(intTicketID || ' ' || dteWorkedDate || ' ' || "
                                                 "intMinutesWorked || ' ' || strWorkDescription, '; ') FROM tblWork "
                                                 "WHERE strPersonName = '") +
                                  reply.sender + QLatin1Char('\''))
                              .toString())
                 << QStringLiteral("  in the logs: ") + entryTexts.value(reply.sender).join(u"; ");
    }
    int filedTwice = 0;
    int notFiled = 0;
    QSet<QString> numbers(numberOf.begin(), numberOf.end());
    QHash<QString, int> filedCopies;
    int takenOver = 0;  // replies a process finished for another
    int takenOverAgain = 0;  // ... whose taker died too
    for (const QString& number : numbers)
        for (const QJsonValue& item : list(kHelpdeskPath + QLatin1Char('\\') + number + QStringLiteral("\\Received"))) {
            ++filedCopies[field(item, "subject")];
            takenOver += !prop(item, "Taken over by").isEmpty();
            takenOverAgain += prop(item, "Take-overs").toInt() > 1;
        }
    for (const Reply& reply : replies) {
        const int copies = filedCopies.value(reply.subject);
        filedTwice += copies > 1;
        notFiled += copies == 0;
    }
    for (const User& user : users)
        ended += !user.quillon->running();
    const int left = waiting();
    const int newTickets = dbCount(QStringLiteral("tblTickets")) - ticketCount;
    const int posts = static_cast<int>(tickets().size());
    const auto boxes = boxesWith({});
    double load[3] = {};
    const QStringList loadavg = QString::fromLatin1(testsupport::readBytes(QStringLiteral("/proc/loadavg"))).split(QLatin1Char(' '));
    for (int i = 0; i < 3; ++i)
        load[i] = loadavg.value(i).toDouble();
    std::printf("soak: %d tickets, %d of %d replies delivered, %d kills, %d members ended other than by the kill, %d boxes\n"
                "soak: entries a reply %d..%d, rows a reply %d..%d, %d misplaced, %d tickets whose log and rows differ\n"
                "soak: %d replies filed twice, %d not filed, %d finished by a take-over (%d taken over again), "
                "%d left in the monitored folder, %d new tickets (%d posts)\n"
                "soak: settled %s, wall time %.1f s, load %.2f %.2f %.2f\n",
                ticketCount, delivered, replyCount, kills, ended, static_cast<int>(boxes.size()), leastEntries, mostEntries,
                leastRows, mostRows, misplaced, logsUnequal, filedTwice, notFiled, takenOver, takenOverAgain, left, newTickets, posts,
                settled ? "yes" : "no", wall.elapsed() / 1000.0, load[0], load[1], load[2]);
    std::fflush(stdout);

    EXPECT_TRUE(settled);
    EXPECT_EQ(delivered, replyCount);
    EXPECT_EQ(ended, 0) << diagnostics();
    EXPECT_TRUE(boxes.empty()) << diagnostics();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(logsUnequal, 0) << unequal.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(filedTwice, 0);
    EXPECT_EQ(notFiled, 0);
    EXPECT_EQ(left, 0) << QJsonDocument(list(kMonitoredPath)).toJson().toStdString();
    EXPECT_EQ(newTickets, 0);
    EXPECT_EQ(posts, ticketCount);
}

}  // namespace
