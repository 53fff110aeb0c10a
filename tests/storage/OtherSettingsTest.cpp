// The named settings: typed reads, the one-blank rule, saving by name.
#include "StorageTest.h"

#include "platform/vb/DateTime.h"
#include "platform/scripting/Dictionary.h"
#include "storage/OtherSettings.h"
#include "storage/Recordsets.h"

using namespace storage;
using vb::Variant;

// Reads look names up without regard to case; a text that is not a number reads as 0, and a
// missing name gives 0, a zero date, an empty string, or an empty value, depending on the code
// passed.
TEST_F(StorageTest, OtherSettingsTypedReads)
{
    cOtherSettings s;
    s.SetValue(QStringLiteral("AutoTrackingTickets"), Variant("1"));
    EXPECT_EQ(s.GetValue(QStringLiteral("autotrackingtickets"), 2).toInteger(), 1);
    s.SetValue(QStringLiteral("AutoTrackingTickets"), Variant("x"));
    EXPECT_EQ(s.GetValue(QStringLiteral("AutoTrackingTickets"), 2).toInteger(), 0);
    EXPECT_EQ(s.GetValue(QStringLiteral("Missing"), 2).toInteger(), 0);
    EXPECT_EQ(s.GetValue(QStringLiteral("Missing"), 7).toDate().serial, 0.0);
    EXPECT_EQ(s.GetValue(QStringLiteral("Missing"), 8).toString(), QString());
    EXPECT_TRUE(s.GetValue(QStringLiteral("Missing"), 3).isEmpty());
    // With code 3 the read is empty even for a name that is set, as for a missing one.
    EXPECT_TRUE(s.GetValue(QStringLiteral("AutoTrackingTickets"), 3).isEmpty());
    // The settings object's default service start is 8:00 in the morning.
    const auto start = objSettings->OtherSettings->GetValue(QStringLiteral("ServiceStart"), 7).toDate();
    EXPECT_EQ(vb::Hour(start), 8);
    EXPECT_EQ(vb::Minute(start), 0);
}

TEST_F(StorageTest, OtherSettingsSaveAndLoad)
{
    makeAccessDatabase();
    cOtherSettings s;
    s.SetValue(QStringLiteral("EmailFrom"), Variant(""));
    s.SetValue(QStringLiteral("KBPath"), Variant("\\\\Public Folders\\KB"));
    // The apostrophes check that a name holding quote characters is saved, found again on the
    // second save and read back unchanged.
    s.SetValue(QStringLiteral("O'Brien's"), Variant("quoted"));
    s.ToRS(fncReturnRecordset(QStringLiteral("tblOtherSettings"), false, true, false));
    // Only the case differs from "KBPath", so this must update the stored row rather than add a
    // new one.
    s.SetValue(QStringLiteral("kbpath"), Variant("\\\\Public Folders\\Other"));
    s.SetValue(QStringLiteral("O'Brien's"), Variant("again"));
    s.ToRS(fncReturnRecordset(QStringLiteral("tblOtherSettings"), false, true, false));

    auto rs = fncReturnRecordset(QStringLiteral("tblOtherSettings"), true, true, false);
    // Three names were set, so any duplicate row from the second save would raise this count.
    EXPECT_EQ(rs->RecordCount(), 3);  // the second save found every row again
    cOtherSettings back;
    back.FromRS(rs);
    EXPECT_EQ(back.GetValue(QStringLiteral("EmailFrom"), 8).toString(), QStringLiteral(" "));
    EXPECT_EQ(back.GetValue(QStringLiteral("KBPath"), 8).toString(), QStringLiteral("\\\\Public Folders\\Other"));
    EXPECT_EQ(back.GetValue(QStringLiteral("O'Brien's"), 8).toString(), QStringLiteral("again"));
}

TEST_F(StorageTest, OtherSettingsLaterRowWinsOnCaseOnlyNames)
{
    makeAccessDatabase();
    {
        auto rs = fncReturnRecordset(QStringLiteral("tblOtherSettings"), false, true, false);
        // Both rows go straight into the table, bypassing SetValue, so the load itself must merge
        // the two names.
        for (const auto& [name, value] : {std::pair{"NewHTML", "first"}, std::pair{"newhtml", "second"}}) {
            rs->AddNew();
            rsSetAt(rs, 1, Variant(QString::fromUtf8(name)));
            rsSetAt(rs, 2, Variant(QString::fromUtf8(value)));
            rs->Update();
        }
    }
    cOtherSettings s;
    s.FromRS(fncReturnRecordset(QStringLiteral("tblOtherSettings"), true, true, false));
    // The names differ only in case, so they share one entry, and the later row's value replaces
    // the earlier one.
    EXPECT_EQ(s.DicList->Count(), 1);
    EXPECT_EQ(s.GetValue(QStringLiteral("NewHTML"), 8).toString(), QStringLiteral("second"));
}
