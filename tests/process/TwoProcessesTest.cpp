// Two real helpdesk processes scan one monitored folder at once: the claims
// keep every mail to one ticket, and the marker posts keep the watch to the
// processes that found the folder empty until they end.
#include "MailToTicketTest.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <QSet>

using processtest::field;
using processtest::MailToTicketTest;

namespace {

class Scanner {
public:
    Scanner(const QString& program, const QString& profile)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MAILHOST_PROFILE"), profile);
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral(QUILLON_PROCESS_SCANNER));
        m_process.setArguments({program, processtest::kHelpdeskPath, processtest::kMonitoredPath});
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
    }
    ~Scanner()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // The number of monitors it keeps once its scan is done; -1 when it
    // gave no answer.
    int watching()
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(testsupport::kProcessWaitMs))
                return -1;
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        return line.startsWith(QStringLiteral("watching ")) ? line.mid(9).toInt() : -1;
    }
    bool end()
    {
        m_process.write("end\n");
        m_process.closeWriteChannel();
        return m_process.waitForFinished(testsupport::kProcessWaitMs) && m_process.exitCode() == 0;
    }
    QByteArray errors() { return m_process.readAllStandardError(); }
    // Killed where it stands (SIGKILL): no clean-up of its own runs.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

}  // namespace

TEST_F(MailToTicketTest, TwoProcessesScanOneFolderAndEachMailBecomesOneTicket)
{
    storage::subCloseConnection();
    constexpr int kMails = 200;
    for (int i = 1; i <= kMails; ++i)
        deliver(monitored, QStringLiteral("Request %1").arg(i));

    int watchers = 0;
    {
        Scanner first(program().path(), profile().path());
        Scanner second(program().path(), profile().path());
        const int a = first.watching();
        const int b = second.watching();
        ASSERT_GE(a, 0) << first.errors().toStdString();
        ASSERT_GE(b, 0) << second.errors().toStdString();
        watchers = a + b;
        EXPECT_EQ(watchers, 1);  // one marker per folder, whichever posted first

        EXPECT_EQ(ticketRows(), kMails) << first.errors().toStdString() << second.errors().toStdString();
        EXPECT_EQ(tickets().size(), kMails);
        const auto converted = list(sub(monitored, process::kConvertedFolder));
        ASSERT_EQ(converted.size(), kMails);
        QSet<QString> numbers, subjects;
        for (const auto& mail : converted) {
            numbers.insert(field(mail, "billing"));
            subjects.insert(field(mail, "subject"));
        }
        EXPECT_EQ(numbers.size(), kMails);
        EXPECT_EQ(subjects.size(), kMails);
        // Only the markers of the watching processes are left.
        const auto left = list(monitored);
        EXPECT_EQ(left.size(), watchers);
        for (const auto& item : left)
            EXPECT_EQ(field(item, "subject"), process::kMarkerSubject);

        EXPECT_TRUE(first.end());
        EXPECT_TRUE(second.end());
    }
    EXPECT_EQ(list(monitored).size(), 0);  // their markers went with them

    // The next process takes the folder over.
    deliver(monitored, QStringLiteral("After them"));
    Scanner next(program().path(), profile().path());
    EXPECT_EQ(next.watching(), 1);
    EXPECT_EQ(ticketRows(), kMails + 1);
    EXPECT_TRUE(next.end());
    EXPECT_EQ(list(monitored).size(), 0);
}

namespace {

// Waits (bounded) until the condition holds.
bool eventually(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(testsupport::kProcessWaitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

}  // namespace

TEST_F(MailToTicketTest, AScannerKilledWhileItHoldsAClaimOrTheWatchLeavesItsWorkToTheNext)
{
    storage::subCloseConnection();
    constexpr int kMails = 80;
    for (int i = 1; i <= kMails; ++i)
        deliver(monitored, QStringLiteral("Request %1").arg(i));
    auto claimed = [&] {
        for (const auto& item : list(monitored))
            if (field(item, "billing") == process::kClaimedMarker)
                return true;
        return false;
    };
    {
        Scanner first(program().path(), profile().path());
        ASSERT_TRUE(eventually(claimed));
        first.kill();
    }
    ASSERT_LT(ticketRows(), kMails);
    QString marker;
    {
        Scanner next(program().path(), profile().path());
        ASSERT_EQ(next.watching(), 1) << next.errors().toStdString();
        const auto left = list(monitored);
        ASSERT_EQ(left.size(), 1);
        EXPECT_EQ(field(left[0], "subject"), process::kMarkerSubject);
        marker = field(left[0], "entryId");
        // The watcher is killed in turn, and mail arrives while nobody watches.
        next.kill();
    }
    deliver(monitored, QStringLiteral("While nobody watched"));
    Scanner last(program().path(), profile().path());
    ASSERT_EQ(last.watching(), 1) << last.errors().toStdString();
    const auto left = list(monitored);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(field(left[0], "entryId"), marker);  // taken over in place

    EXPECT_EQ(ticketRows(), kMails + 1);
    EXPECT_EQ(tickets().size(), kMails + 1);
    QSet<QString> numbers;
    for (const auto& post : tickets())
        numbers.insert(processtest::prop(post, "Ticket ID"));
    EXPECT_EQ(numbers.size(), kMails + 1);
    EXPECT_FALSE(numbers.contains(QString()));
    const auto converted = list(sub(monitored, process::kConvertedFolder));
    EXPECT_EQ(converted.size(), kMails + 1);
    for (const auto& mail : converted)
        EXPECT_TRUE(numbers.contains(field(mail, "billing")));
    EXPECT_TRUE(last.end());
}
