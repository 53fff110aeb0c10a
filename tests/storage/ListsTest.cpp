// The reference lists: unique without regard to case, their array, box and
// table forms.
#include "StorageTest.h"

#include "platform/scripting/Dictionary.h"
#include "platform/ui/Controls.h"
#include "storage/Lists.h"
#include "storage/Recordsets.h"
#include "storage/SimpleList.h"

using namespace storage;
using vb::Variant;

namespace {

// The texts of the second column of a table, in key order.
QStringList column(const QString& table, const QString& name)
{
    QStringList out;
    auto rs = fncReturnRecordset(table, true, true, false);
    while (!rs->Eof()) {
        const Variant v = rsGet(rs, name);
        out << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        rs->MoveNext();
    }
    return out;
}

void insertRows(const QString& table, const QString& name, const QStringList& texts)
{
    auto rs = fncReturnRecordset(table, false, true, false);
    for (const QString& t : texts) {
        rs->AddNew();
        rsSet(rs, name, t == QLatin1String("<null>") ? Variant::null() : Variant(t));
        rs->Update();
    }
}

}  // namespace

TEST_F(StorageTest, SimpleListTextAndArrayForms)
{
    cSimpleList list;
    EXPECT_EQ(list.ToString(), QString());
    list.FromString(QStringLiteral("a\r\nA\r\n\r\nb"));
    EXPECT_EQ(list.Entries(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    list.FromString(QStringLiteral(" lead\r\ntrail "));
    EXPECT_EQ(list.ToString(), QStringLiteral("lead\r\ntrail"));
    // Only blanks are trimmed from the whole text: a tab or a trailing empty
    // entry's line break stays.
    list.FromArray({{Variant("\tx ")}, {Variant("")}});
    EXPECT_EQ(list.ToString(), QStringLiteral("\tx \r\n"));
    // A wider array is read in its storage order: column by column.
    list.FromArray({{Variant("a"), Variant("c")}, {Variant("b"), Variant("A")}});
    EXPECT_EQ(list.Entries(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    list.FromArray({{Variant("a")}, {Variant("")}, {Variant("a")}});
    EXPECT_EQ(list.Entries(), (QStringList{QStringLiteral("a"), QString()}));
    EXPECT_EQ(list.ToArray().size(), 2u);
    cSimpleList empty;
    EXPECT_THROW(empty.ToArray(), vb::Error);
    EXPECT_THROW(empty.RandomItem(), vb::Error);
    cSimpleList one;
    one.FromString(QStringLiteral("only"));
    EXPECT_EQ(one.RandomItem().toString(), QStringLiteral("only"));
}

TEST_F(StorageTest, SimpleListFillsABoxAndKeepsItsText)
{
    ui::ComboBox combo;
    combo.AddItem(QStringLiteral("old"));
    combo.setText(QStringLiteral("typed"));
    cSimpleList list;
    list.FromString(QStringLiteral("x\r\n  \r\ny"));
    QString def = QStringLiteral("default");
    list.AddToComboOrList(*boxOf(combo), def);
    EXPECT_EQ(combo.ListCount(), 2);  // the blank entry stays in the list only
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(combo.Text(), QStringLiteral("typed"));
    EXPECT_EQ(def, QStringLiteral("typed"));

    // A drop-down list takes the default only when it is an entry.
    ui::ComboBox fixed;
    fixed.setStyle(ui::vbComboDropdownList);
    QString pick = QStringLiteral("y");
    list.AddToComboOrList(*boxOf(fixed), pick);
    EXPECT_EQ(fixed.Text(), QStringLiteral("y"));
    cSimpleList back;
    back.FromComboOrList(*boxOf(fixed));
    EXPECT_EQ(back.Entries(), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
}

TEST_F(StorageTest, SimpleListToRSKeepsCaseAndDeletesTheRightRow)
{
    makeAccessDatabase();
    insertRows(QStringLiteral("tblStatuses"), QStringLiteral("strStatus"),
               {QStringLiteral("Open"), QStringLiteral("Can't fix"), QStringLiteral("Waiting")});
    {
        // A Null text loads as an empty entry instead of stopping the load.
        insertRows(QStringLiteral("tblCallerCategories"), QStringLiteral("strCallerCategory"),
                   {QStringLiteral("<null>"), QStringLiteral("Staff")});
        cSimpleList categories;
        categories.FromRS(fncReturnRecordset(QStringLiteral("tblCallerCategories"), true, true, false));
        EXPECT_EQ(categories.Entries(), (QStringList{QString(), QStringLiteral("Staff")}));
    }
    cSimpleList list;
    // "OPEN" differs only in case; "Can't fix" leaves; "New" arrives; "'+1"
    // is how the grid shows the text "+1".
    list.FromString(QStringLiteral("OPEN\r\nWaiting\r\nNew\r\n'+1"));
    list.ToRS(fncReturnRecordset(QStringLiteral("tblStatuses"), false, true, false));
    EXPECT_EQ(column(QStringLiteral("tblStatuses"), QStringLiteral("strStatus")),
              (QStringList{QStringLiteral("Open"), QStringLiteral("Waiting"), QStringLiteral("New"),
                           QStringLiteral("+1")}));
    // Saved again unchanged, nothing moves.
    list.ToRS(fncReturnRecordset(QStringLiteral("tblStatuses"), false, true, false));
    EXPECT_EQ(column(QStringLiteral("tblStatuses"), QStringLiteral("strStatus")).size(), 4);
}

TEST_F(StorageTest, SimpleListToRSTakesTheDisplayApostropheOnlyBeforeASign)
{
    makeAccessDatabase();
    insertRows(QStringLiteral("tblStatuses"), QStringLiteral("strStatus"),
               {QStringLiteral("abc"), QStringLiteral("-2"), QStringLiteral("+3")});
    // "'abc" is a text of its own and replaces the row "abc"; "'-2" is how
    // the grid shows the row "-2", which stays; "+3" leaves.
    cSimpleList list;
    list.FromString(QStringLiteral("'abc\r\n'-2"));
    list.ToRS(fncReturnRecordset(QStringLiteral("tblStatuses"), false, true, false));
    EXPECT_EQ(column(QStringLiteral("tblStatuses"), QStringLiteral("strStatus")),
              (QStringList{QStringLiteral("-2"), QStringLiteral("'abc")}));
    EXPECT_FALSE(foundation::errorShown());
}

TEST_F(StorageTest, ProblemTypesReadLookUpAndSave)
{
    makeAccessDatabase();
    {
        auto rs = fncReturnRecordset(QStringLiteral("tblTypes"), false, true, false);
        const struct {
            const char* d;
            const char* c;
            int m;
        } rows[] = {{"Printer", "A", 10}, {"", "x", 1}, {"Network", "a", 20}, {"Mail", "", 5}, {"Disk", "B", 0}};
        for (const auto& r : rows) {
            rs->AddNew();
            rsSet(rs, QStringLiteral("strTypeDescription"), Variant(QString::fromUtf8(r.d)));
            rsSet(rs, QStringLiteral("strCategory"), Variant(QString::fromUtf8(r.c)));
            rsSet(rs, QStringLiteral("intDefMin"), Variant(int16_t(r.m)));
            rs->Update();
        }
    }
    cProblemTypes types;
    types.FromRS(fncReturnRecordset(QStringLiteral("SELECT * From tblTypes ORDER BY intTicketType"), true, true, false));
    ASSERT_EQ(types.Count(), 4);  // the empty description is not loaded
    EXPECT_EQ(types.GetProblemTypes(), QStringLiteral("Printer*Network*Mail*Disk"));
    EXPECT_EQ(types.GetProblemCategory(QStringLiteral("network")), QStringLiteral("a"));
    EXPECT_EQ(types.GetProblemFromID(3)->ProblemDescription, QStringLiteral("Network"));
    EXPECT_EQ(types.GetProblemFromID(0)->ProblemDescription, QString());
    EXPECT_EQ(types.GetProblemFromID(99)->ID, 0);

    ui::ComboBox combo;
    types.AddToComboOrList(*boxOf(combo));  // categories A, a, blank, B
    EXPECT_EQ(combo.ListCount(), 2);
    EXPECT_EQ(combo.List(0), QStringLiteral("A"));
    EXPECT_EQ(combo.List(1), QStringLiteral("B"));

    // Only a new category: that row changes and keeps its key.
    types.Find(QStringLiteral("Mail"))->ProblemCategory = QStringLiteral("Comms");
    types.ToRS(fncReturnRecordset(QStringLiteral("tblTypes"), false, true, false));
    cProblemTypes back;
    back.FromRS(fncReturnRecordset(QStringLiteral("tblTypes"), true, true, false));
    EXPECT_EQ(back.Find(QStringLiteral("Mail"))->ID, 4);
    EXPECT_EQ(back.Find(QStringLiteral("Mail"))->ProblemCategory, QStringLiteral("Comms"));
    // The row with the empty description was never loaded: it stays.
    EXPECT_EQ(column(QStringLiteral("tblTypes"), QStringLiteral("strTypeDescription")).size(), 5);

    // A change of letter case alone is not stored; the row keeps its key.
    cProblemTypes recased;
    recased.FromArray({{Variant("PRINTER"), Variant("A"), Variant(10)},
                       {Variant("Network"), Variant("a"), Variant(20)},
                       {Variant("mail"), Variant("Comms"), Variant(5)},
                       {Variant("Disk"), Variant("B"), Variant(0)}});
    recased.ToRS(fncReturnRecordset(QStringLiteral("tblTypes"), false, true, false));
    EXPECT_EQ(column(QStringLiteral("tblTypes"), QStringLiteral("strTypeDescription")),
              (QStringList{QStringLiteral("Printer"), QString(), QStringLiteral("Network"), QStringLiteral("Mail"),
                           QStringLiteral("Disk")}));

    // An empty list deletes every row it knows.
    cProblemTypes none;
    none.ToRS(fncReturnRecordset(QStringLiteral("tblTypes"), false, true, false));
    EXPECT_EQ(column(QStringLiteral("tblTypes"), QStringLiteral("strTypeDescription")), QStringList{QString()});
}

TEST_F(StorageTest, ListsFromArraysTakeNumbersOnlyWhenNumeric)
{
    cProblemTypes types;
    types.FromArray({{Variant("Printer"), Variant("HW"), Variant("abc")},
                     {Variant(""), Variant("skip"), Variant(1)},
                     {Variant("printer"), Variant("dup"), Variant(2)},
                     {Variant("Mail"), Variant("SW"), Variant("15")}});
    ASSERT_EQ(types.Count(), 2);
    EXPECT_EQ(types.Item(0)->DefaultMinutes, 0);
    EXPECT_EQ(types.Item(1)->DefaultMinutes, 15);
    EXPECT_EQ(types.ToArray()[1][2].toLong(), 15);

    cResponsibles people;
    people.FromArray({{Variant("Ann"), Variant("ann@example.com"), Variant("x")},
                      {Variant("Bob"), Variant("bob@example.com"), Variant(45.5)}});
    EXPECT_EQ(people.Item(0)->Rate, vb::Currency());
    EXPECT_EQ(people.Item(1)->Rate, vb::Currency::fromDouble(45.5));
    EXPECT_EQ(people.GetResponsibleFromID(7)->FullName, QString());
    EXPECT_EQ(people.RandomResponsible()->ID, 0);

    cCallersList callers;
    const auto example = callers.RandomCaller();
    EXPECT_EQ(example->Category, QStringLiteral("Test category"));
    EXPECT_EQ(example->Comment, QStringLiteral("No comment"));
}

TEST_F(StorageTest, ResponsiblesAndCallersFromTheirTables)
{
    makeAccessDatabase();
    insertRows(QStringLiteral("tblPersons"), QStringLiteral("strPersonName"),
               {QStringLiteral(""), QStringLiteral("<null>"), QStringLiteral("Ann")});
    cResponsibles people;
    people.FromRS(fncReturnRecordset(QStringLiteral("tblPersons"), true, true, false));
    // The empty name loads once; a Null name reads as empty (no stop).
    EXPECT_EQ(people.Count(), 2);
    EXPECT_EQ(people.GetResponsibleFromID(3)->FullName, QStringLiteral("Ann"));

    {
        auto rs = fncReturnRecordset(QStringLiteral("tblCallers"), false, true, false);
        for (const char* name : {"Carl", "", "Dora"}) {
            rs->AddNew();
            rsSet(rs, QStringLiteral("strFullName"), Variant(QString::fromUtf8(name)));
            rsSet(rs, QStringLiteral("strTelephone"), Variant("+49 30 1234"));
            rs->Update();
        }
        rs->AddNew();
        rsSet(rs, QStringLiteral("strTelephone"), Variant("-"));
        rs->Update();
    }
    cCallersList callers;
    callers.FromRS(fncReturnRecordset(QStringLiteral("tblCallers"), true, true, false));
    ASSERT_EQ(callers.Count(), 2);
    EXPECT_EQ(callers.Find(QStringLiteral("carl"))->Telephone, QStringLiteral("'+49 30 1234"));
    EXPECT_EQ(callers.Find(QStringLiteral("Dora"))->Email, QString());

    // Saved back, the display apostrophe does not reach the table; a changed
    // comment updates the row.
    callers.Find(QStringLiteral("Carl"))->Comment = QStringLiteral("VIP");
    callers.ToRS(fncReturnRecordset(QStringLiteral("tblCallers"), false, true, false));
    auto rs = fncReturnRecordset(QStringLiteral("SELECT * From tblCallers WHERE strFullName = 'Carl'"), true, true, false);
    EXPECT_EQ(rsGet(rs, QStringLiteral("strTelephone")).toString(), QStringLiteral("+49 30 1234"));
    EXPECT_EQ(rsGet(rs, QStringLiteral("strComment")).toString(), QStringLiteral("VIP"));
}
