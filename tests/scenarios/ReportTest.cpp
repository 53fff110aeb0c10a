// An error report that waits for its answer in one member's helpdesk process
// (nobody at that desk) does not hold the team up: before its box waits, the
// process gives up the watch of the monitored folder, and another member's
// process watches (at its start, or at its minute's check) and turns new
// mail into tickets while the box still waits.
#include "Scenario.h"

#include <QElapsedTimer>
#include <QJsonDocument>

using namespace scenario;

namespace {

class ReportTest : public ScenarioTest {
protected:
    ReportTest() : ScenarioTest({.team = true}) {}

    QJsonArray markers() const
    {
        QJsonArray out;
        for (const QJsonValue& item : list(kMonitoredPath))
            if (field(item, "subject") == QLatin1String("Folder is being monitored by Quillon for Outlook"))
                out.append(item);
        return out;
    }
    // The session the folder's one marker names ("" while there is none, or
    // more than one).
    QString watchedBy() const
    {
        const QJsonArray now = markers();
        return now.size() == 1 ? prop(now[0], "Watched by") : QString();
    }
    QJsonValue mail(const QString& subject) const
    {
        for (const QJsonValue& item : list(kMonitoredPath))
            if (field(item, "subject") == subject)
                return item;
        return {};
    }

    testsupport::TempFolder m_gone;
};

TEST_F(ReportTest, AReportWaitingForItsAnswerLeavesTheWatchToAnotherMember)
{
    startHost();
    const Member ann = addMember(QStringLiteral("Ann Smith"), QStringLiteral("ann@example.org"));
    startHost(ann);
    // Nobody answers the boxes of Ann's helpdesk process (it reads no
    // script: its boxes wait for a person), and its temporary folder is
    // gone: a large mail, which goes into its ticket whole through that
    // folder, fails into the error report.
    Member away = ann;
    away.environment.remove(QStringLiteral("QUILLON_UI_SCRIPT"));
    away.environment.insert(QStringLiteral("TMPDIR"), m_gone.file(QStringLiteral("gone")));
    Program& annQuillon = start(QStringLiteral("Quillon"), {}, &away);
    ASSERT_TRUE(waitFor([&] { return !watchedBy().isEmpty(); })) << diagnostics();
    const QString annSession = watchedBy();

    // The mail comes; Ann's process claims it and its report's box waits.
    deliver(kMonitoredPath, QStringLiteral("Large request"), QString(30000, QLatin1Char('x')));
    ASSERT_TRUE(waitFor([&] { return field(mail(QStringLiteral("Large request")), "billing") == QLatin1String("Working..."); }))
        << QJsonDocument(list(kMonitoredPath)).toJson().toStdString() << diagnostics();

    // Jane's process starts and watches the folder, at its start or at its
    // minute's check, while Ann's box still waits.
    Program& janeQuillon = start(QStringLiteral("Quillon"));
    EXPECT_TRUE(tickUntil([&] {
        const QString now = watchedBy();
        return !now.isEmpty() && now != annSession;
    })) << QJsonDocument(list(kMonitoredPath)).toJson().toStdString() << diagnostics();
    EXPECT_TRUE(annQuillon.running());

    // Mail now becomes a ticket at once, made by Jane's process.
    deliver(kMonitoredPath, QStringLiteral("Printer jams"));
    QString number;
    EXPECT_TRUE(waitFor([&] { return !(number = ticketNumber(QStringLiteral("Printer jams"))).isEmpty(); }))
        << QJsonDocument(list(kMonitoredPath)).toJson().toStdString() << diagnostics();
    if (const outlook::ItemPtr post = ticketPost(number)) {
        EXPECT_EQ(post->UserProperties()->Find(QStringLiteral("Created by"))->Value().toString(), QStringLiteral("Jane Doe"));
    }
    EXPECT_TRUE(annQuillon.running());
    EXPECT_TRUE(janeQuillon.running());
}

}  // namespace
