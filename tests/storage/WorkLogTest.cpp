// The work log: its text form on the post and its rows in tblWork.
#include "StorageTest.h"

#include "platform/outlook/Heartbeat.h"
#include "platform/outlook/Outlook.h"
#include "platform/scripting/Dictionary.h"
#include "platform/vb/DateTime.h"
#include "storage/Recordsets.h"
#include "storage/WorkLog.h"

using namespace storage;

namespace {
std::shared_ptr<cWorkDescription> entry(const QString& what, int minutes, const QString& who, vb::DateValue when)
{
    auto e = std::make_shared<cWorkDescription>();
    e->Description = what;
    e->Minutes = minutes;
    e->User = who;
    e->WorkDate = when;
    return e;
}
}  // namespace

TEST_F(StorageTest, WorkLogTextRoundTrip)
{
    cWorkDescs log;
    EXPECT_EQ(log.ToString(), QString());
    EXPECT_EQ(log.MinutesTotal(), 0);
    const vb::DateValue day = vb::DateSerial(2024, 3, 5);
    log.Add(QStringLiteral("a"), entry(QStringLiteral("Called back"), 15, QStringLiteral("Ann"), day));
    log.Add(QStringLiteral("b"), entry(QStringLiteral("Fixed"), 30, QStringLiteral("Bob"),
                                       vb::DateValue{day.serial + vb::TimeSerial(14, 5, 0).serial}));
    log.Add(QStringLiteral("c"), entry(QString(), 0, QString(), day));
    const QString text = log.ToString();
    EXPECT_EQ(text, QStringLiteral("Called back\t3/5/2024\t15\tAnn\r\n====\r\n"
                                   "Fixed\t3/5/2024 2:05:00 PM\t30\tBob\r\n====\r\n"
                                   "\t3/5/2024\t0\t\r\n====\r\n"));
    cWorkDescs back;
    back.FromString(text);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.ToString(), text);
    EXPECT_EQ(back.MinutesTotal(), 45);
}

TEST_F(StorageTest, WorkLogTextOddParts)
{
    cWorkDescs log;
    // A TAB inside a description gives five fields: an empty entry. Empty
    // parts (two separators in a row, the text after the last) add nothing.
    log.FromString(QStringLiteral("a\tb\t3/5/2024\t5\tAnn\r\n====\r\n\r\n====\r\nok\t3/5/2024\tx\tBob\r\n====\r\n"));
    ASSERT_EQ(log.Count(), 2);
    EXPECT_EQ(log.Entry(0)->Description, QString());
    EXPECT_EQ(log.Entry(0)->Minutes, 0);
    EXPECT_EQ(log.Entry(1)->Description, QStringLiteral("ok"));
    EXPECT_EQ(log.Entry(1)->Minutes, 0);  // "x" is no number
}

TEST_F(StorageTest, WorkLogTotalsBeyondSixteenBits)
{
    cWorkDescs log;
    for (int i = 0; i < 3; ++i)
        log.Add(QString::number(i), entry(QStringLiteral("long"), 20000, QStringLiteral("Ann"), vb::DateSerial(2024, 3, 5)));
    EXPECT_EQ(log.MinutesTotal(), 60000);
}

TEST_F(StorageTest, WorkLogRowsAreOnlyAppended)
{
    makeAccessDatabase();
    const vb::DateValue day = vb::DateSerial(2024, 3, 5);
    cWorkDescs log;
    log.Add(QStringLiteral("1"), entry(QString(300, QLatin1Char('x')) + QStringLiteral(" "), 10, QStringLiteral("Ann"), day));
    log.WriteToDB(QStringLiteral("40000"));  // a ticket number above 32767 fits
    log.Add(QStringLiteral("2"), entry(QStringLiteral("  second\r\n  "), 40000, QStringLiteral("Bob"), day));
    log.WriteToDB(QStringLiteral("40000"));
    log.WriteToDB(QStringLiteral("40000"));  // nothing new

    cWorkDescs back;
    back.ReadFromDB(QStringLiteral("40000"));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Entry(0)->Description, QString(254, QLatin1Char('x')));
    EXPECT_EQ(back.Entry(1)->Description, QStringLiteral("second\r\n"));  // blanks trimmed, not the line break
    EXPECT_EQ(back.Entry(1)->Minutes, 32767);  // capped for the 16-bit column
    EXPECT_EQ(back.Entry(1)->User, QStringLiteral("Bob"));

    // The rows read back are the entries: written again, they add nothing; a
    // log with fewer entries than rows adds only what no row holds, and an
    // entry changed after it was stored is one no row holds (its old row
    // stays). A number that is no number leaves the log alone.
    back.WriteToDB(QStringLiteral("40000"));
    cWorkDescs one;
    one.Add(QStringLiteral("1"), entry(QStringLiteral("x"), 1, QStringLiteral("C"), day));
    one.WriteToDB(QStringLiteral("40000"));
    one.WriteToDB(QStringLiteral("40000"));
    log.Entry(0)->Description = QStringLiteral("edited after it was stored");
    log.WriteToDB(QStringLiteral("40000"));
    back.ReadFromDB(QStringLiteral("40000"));
    ASSERT_EQ(back.Count(), 4);
    EXPECT_EQ(back.Entry(2)->Description, QStringLiteral("x"));
    EXPECT_EQ(back.Entry(3)->Description, QStringLiteral("edited after it was stored"));
    back.ReadFromDB(QStringLiteral("abc"));
    EXPECT_EQ(back.Count(), 4);
}

// Two processes append to one ticket's log at once: each read the same k
// entries and added its own. Both logs written, every entry has its row, and
// the log both end with (the post's, written again on the fresh copy) adds
// nothing; entries alike (one sender, one second) are rows each.
TEST_F(StorageTest, WorkLogsThatPartedEachGiveTheirEntriesRows)
{
    makeAccessDatabase();
    const vb::DateValue day = vb::DateSerial(2024, 3, 5);
    const vb::DateValue noon{day.serial + vb::TimeSerial(12, 0, 0).serial};
    auto log = [&](const std::vector<QString>& users) {
        auto l = std::make_shared<cWorkDescs>();
        l->Add(QStringLiteral("0"), entry(QStringLiteral("Called back"), 15, QStringLiteral("Ann"), day));
        for (const QString& user : users)
            l->Add(QString::number(l->Count()), entry(QStringLiteral("E-mail"), 0, user, noon));
        return l;
    };
    auto users = [] {
        cWorkDescs back;
        back.ReadFromDB(QStringLiteral("7"));
        QStringList names;
        for (int i = 0; i < back.Count(); ++i)
            names << back.Entry(i)->User;
        return names;
    };
    log({})->WriteToDB(QStringLiteral("7"));
    log({QStringLiteral("Carl")})->WriteToDB(QStringLiteral("7"));
    log({QStringLiteral("Dora")})->WriteToDB(QStringLiteral("7"));
    EXPECT_EQ(users(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Carl"), QStringLiteral("Dora")}));
    log({QStringLiteral("Carl"), QStringLiteral("Dora")})->WriteToDB(QStringLiteral("7"));
    EXPECT_EQ(users().size(), 3);
    log({QStringLiteral("Carl"), QStringLiteral("Dora"), QStringLiteral("Carl")})->WriteToDB(QStringLiteral("7"));
    EXPECT_EQ(users(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Carl"), QStringLiteral("Dora"), QStringLiteral("Carl")}));
}

// A person saves a ticket whose log another process is writing: the rows
// wait for that process's hold of the ticket's lock, and when it outlasts
// the wait nothing is written (rows written beside it could be written
// twice) and the save is refused as for a ticket another user has locked.
// Saved again once the lock is free, the rows are written once.
TEST_F(MailStorageTest, WorkLogRowsAreNeverWrittenBesideAnotherProcesssHoldOfTheLog)
{
    makeAccessDatabase();
    const auto other = outlook::openSeparateSession(profile().path());
    ASSERT_TRUE(outlook::TakeLock(*other, QStringLiteral("Work log 7"), 0));
    cWorkDescs log;
    log.Add(QStringLiteral("0"), entry(QStringLiteral("Called back"), 15, QStringLiteral("Ann"), vb::DateSerial(2024, 3, 5)));
    try {
        log.WriteToDB(QStringLiteral("7"));
        ADD_FAILURE() << "the rows were written beside the other process's hold";
    } catch (const vb::Error& e) {
        EXPECT_EQ(e.number(), vb::err::Unspecified);
    }
    EXPECT_FALSE(foundation::errorShown());
    cWorkDescs back;
    back.ReadFromDB(QStringLiteral("7"));
    EXPECT_EQ(back.Count(), 0);

    outlook::ReleaseLock(*other, QStringLiteral("Work log 7"));
    log.WriteToDB(QStringLiteral("7"));
    back.ReadFromDB(QStringLiteral("7"));
    EXPECT_EQ(back.Count(), 1);
}
