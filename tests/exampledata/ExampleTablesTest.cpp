// The example tables: the reader's splitting rule over byte fixtures, the
// shipped tables as the program embeds them, and their loading into a new
// settings object.
#include "ExampleDataTest.h"

#include "foundation/ErrorHandling.h"
#include "platform/ui/MsgBox.h"

#include <QSet>

using namespace exampledata;
using namespace exampledatatest;
using storage::VariantArray;
using vb::Variant;

namespace {

// Row separator of every shipped table except the texts, which use "*" instead.
const QString kCrLf = QStringLiteral("\r\n");
// Column separator of the tabular shipped tables; QString() is passed where a table has a single
// column.
const QString kTab = QStringLiteral("\t");

// A table shown as text: rows joined by "|", fields by ",", Empty as "<>".
QString shape(const std::optional<VariantArray>& table)
{
    // An absent table shows as "Empty", while a table with no rows would show as an empty string,
    // so the two cannot be confused.
    if (!table)
        return QStringLiteral("Empty");
    QStringList rows;
    for (const auto& row : *table) {
        QStringList fields;
        // An Empty field shows as "<>" and an empty string shows as nothing. For example,
        // "a,b|<>,<>|c,d" marks a blank line as Empty fields, while "x||y\tz" marks a kept empty
        // part as an empty string.
        for (const Variant& v : row)
            fields << (v.isEmpty() ? QStringLiteral("<>") : v.toString());
        rows << fields.join(QLatin1Char(','));
    }
    return rows.join(QLatin1Char('|'));
}

// Adds nothing to ExampleDataTest; it only groups these tests under their own name.
class ExampleTablesTest : public ExampleDataTest {};

}  // namespace

TEST_F(ExampleTablesTest, ReaderSplitsByTheRules)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString row;
        QString column;
        QString expected;
    };
    // The expectations give the reader's rules. Only text followed by the row separator counts as
    // a row, so "c\td" is lost. Row 0 fixes the column count: a one-field row 0 leaves later lines
    // unsplit ("b\tc\td"), and with two columns a third field is dropped. The last case makes
    // 32767 empty one-field rows, which join to 32766 bars, one row below the count that overflows
    // in MalformedTablesGoToTheReport.
    const std::vector<Case> cases = {
        {"text not ending with the separator loses its last row", "a\tb\r\nc\td", kCrLf, kTab, "a,b"},
        {"one line ended by CR LF", "one\r\n", kCrLf, kTab, "one"},
        {"no row separator at all", "one line", kCrLf, kTab, "Empty"},
        {"nothing", "", kCrLf, kTab, "Empty"},
        {"a single-field first row makes one column", "a\r\nb\tc\td\r\n", kCrLf, kTab, "a|b\tc\td"},
        {"an empty row stays Empty", "a\tb\r\n\r\nc\td\r\n", kCrLf, kTab, "a,b|<>,<>|c,d"},
        {"surplus fields are ignored", "a\tb\r\nc\td\te\r\n", kCrLf, kTab, "a,b|c,d"},
        {"no column separator: one column, empty parts kept", "x\r\n\r\ny\tz\r\n", kCrLf, QString(), "x||y\tz"},
        {"the texts' form: each after the first starts with CR LF", "x*\r\ny*\r\n\r\n", QStringLiteral("*"),
         QString(), "x|\r\ny"},
        {"Windows-1252 letters", "Mu\xf1oz, In\xe9s\tx\r\n", kCrLf, kTab, QStringLiteral("Muñoz, Inés,x")},
        {"32767 rows still count", QByteArray(32767, '\r'), QStringLiteral("\r"),
         QString(), QString(32766, QLatin1Char('|'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of the bytes is taken so the lambda does not refer to the loop's Case.
        const QByteArray bytes = c.bytes;
        // The source ignores the table number, so the 101 passed below only travels through to it.
        setExampleTableSource([bytes](int16_t) { return bytes; });
        EXPECT_EQ(shape(fncGetResourceVariant(101, c.row, c.column)), c.expected);
    }
}

TEST_F(ExampleTablesTest, MalformedTablesGoToTheReport)
{
    struct Case {
        const char* name;
        std::function<QByteArray(int16_t)> source;
        int32_t error;
    };
    // The call below uses "\n" as its row separator. In the first case, row 0 "a\tb\tc\r" has
    // three fields and row 1 "d\te\r" has two, so reading row 1's third field is out of range. In
    // the third case, 32768 separators give one row more than an int16_t can count.
    const std::vector<Case> cases = {
        {"a row shorter than row 0", [](int16_t) { return QByteArray("a\tb\tc\r\nd\te\r\n"); },
         vb::err::SubscriptOutOfRange},
        {"a missing resource", [](int16_t) -> QByteArray { vb::raiseError(win::ResourceNotFound); },
         win::ResourceNotFound},
        {"more rows than a 16-bit counter reaches", [](int16_t) { return QByteArray(32768, '\n'); },
         vb::err::Overflow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Error state is reset for each case, so lastErrorReport holds only this case's report.
        foundation::resetErrorHandlingForTests();
        // The end routine is made a no-op, so the ending the report leads to is recorded without
        // stopping the test run.
        foundation::setProcessEndRoutine([] {});
        setExampleTableSource(c.source);
        ui::ScriptedAnswers answers;
        // The report's question is answered No, after which the call is expected to end the
        // program.
        answers.then(ui::vbNo);
        EXPECT_TRUE(testsupport::endsProcess([] { fncGetResourceVariant(101, QStringLiteral("\n"), kTab); }));
        EXPECT_TRUE(foundation::lastErrorReport().contains(QStringLiteral("fncGetResourceVariant")));
        // The report carries the error number, e.g. the number of win::ResourceNotFound for the
        // missing resource.
        EXPECT_TRUE(foundation::lastErrorReport().contains(QString::number(c.error)));
    }
}

// Each shipped table is read with the separators the program uses for it, and the number of rows
// and columns it yields is checked.
TEST_F(ExampleTablesTest, ShippedTablesHaveTheirShape)
{
    const struct {
        int16_t table;
        QString row;
        QString column;
        size_t rows;
        size_t columns;
    } shapes[] = {
        {ExampleCallers, kCrLf, kTab, 91, 5},         {ExampleTexts, QStringLiteral("*"), QString(), 40, 1},
        {ExampleCallerCategories, kCrLf, kTab, 6, 1}, {ExampleProblemTypes, kCrLf, kTab, 9, 3},
        {ExampleStatuses, kCrLf, QString(), 3, 1},    {ExampleResponsibles, kCrLf, kTab, 11, 3},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.table);
        const auto table = fncGetResourceVariant(s.table, s.row, s.column);
        // This is an assertion so that the dereference below never meets an absent table.
        ASSERT_TRUE(table);
        ASSERT_EQ(table->size(), s.rows);
        for (const auto& row : *table) {
            ASSERT_EQ(row.size(), s.columns);
            for (const Variant& field : row) {
                // A field that is neither empty nor holds a tab shows that every row had at least
                // the column count, with nothing left unsplit.
                EXPECT_FALSE(field.toString().isEmpty());
                EXPECT_FALSE(field.toString().contains(QLatin1Char('\t')));
            }
        }
    }
}

TEST_F(ExampleTablesTest, ShippedTablesHoldWhatTheListsNeed)
{
    // Problem types exactly as the helpdesk's example list.
    EXPECT_EQ(shape(fncGetResourceVariant(ExampleProblemTypes, kCrLf, kTab)),
              QStringLiteral("Delete user,Users,20|Excel,Software,10|New password,Users,5|New user,Users,25|"
                             "PowerPoint,Software,12|Printer installation,Hardware,10|Scanner installation,Hardware,15|"
                             "Web browser,Software,20|Word,Software,15"));
    EXPECT_EQ(shape(fncGetResourceVariant(ExampleStatuses, kCrLf, QString())),
              QStringLiteral("In progress|Suspended|Waiting"));
    EXPECT_EQ(shape(fncGetResourceVariant(ExampleCallerCategories, kCrLf, kTab)),
              QStringLiteral("Economy|Human Resources|Management|Marketing|Production|Research"));

    // Callers: "Last, First", example addresses, eight departments of 11 or 12.
    const auto callers = *fncGetResourceVariant(ExampleCallers, kCrLf, kTab);
    // QMap keeps its keys sorted, so keys() can be compared with an alphabetical list.
    QMap<QString, int> departments;
    QSet<QString> names;
    for (const auto& row : callers) {
        const QString name = row[0].toString();
        EXPECT_TRUE(name.contains(QStringLiteral(", "))) << name.toStdString();
        names.insert(name);
        EXPECT_TRUE(row[1].toString().endsWith(QStringLiteral("@example.com")));
        EXPECT_TRUE(row[4].toString().startsWith(QStringLiteral("More info available at https://www.example.org/")));
        ++departments[row[3].toString()];
    }
    // 91 distinct names across 91 rows means that no caller appears twice.
    EXPECT_EQ(names.size(), 91);
    EXPECT_EQ(departments.keys(),
              QStringList({"Administration", "Distribution", "Human Resources", "IT", "Marketing", "Production",
                           "Research and Development", "Sales"}));
    // With eight departments of 11 or 12 adding up to 91, the only split is three of 12 and five
    // of 11.
    for (int n : departments)
        EXPECT_TRUE(n == 11 || n == 12) << n;
    // These names check that accented letters survive the reader's decoding.
    EXPECT_TRUE(names.contains(QStringLiteral("Sørensen, Tanja")));
    EXPECT_TRUE(names.contains(QStringLiteral("Ibáñez, Ida")));

    // Responsible persons: whole rates from 55 to 125, accented names intact.
    const auto persons = *fncGetResourceVariant(ExampleResponsibles, kCrLf, kTab);
    QStringList personNames;
    for (const auto& row : persons) {
        personNames << row[0].toString();
        const Variant rate = row[2];
        // The rate is whole only if the text converts to an int equal to the double. For example,
        // "55.5" does not convert with toInt, which gives 0, so the comparison fails.
        EXPECT_EQ(rate.toString().toInt(), rate.toDouble());
        EXPECT_GE(rate.toDouble(), 55);
        EXPECT_LE(rate.toDouble(), 125);
    }
    EXPECT_TRUE(personNames.contains(QStringLiteral("Dahl, Øystein")));

    // Texts: one line each, every one after the first behind the CR LF of
    // the "*" before it.
    const auto texts = *fncGetResourceVariant(ExampleTexts, QStringLiteral("*"), QString());
    for (size_t i = 0; i < texts.size(); ++i) {
        QString text = texts[i][0].toString();
        EXPECT_EQ(text.startsWith(kCrLf), i > 0) << i;
        // Drops the CR LF that the preceding "*" separator left at the start of the text.
        if (i > 0)
            text = text.mid(2);
        EXPECT_FALSE(text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))) << i;
        // Every text holds a double quote character.
        EXPECT_TRUE(text.contains(QStringLiteral("\""))) << i;
    }
}

TEST_F(ExampleTablesTest, LoadingFillsANewSettingsObject)
{
    // The old pointer is kept so the test can show that subGetUDTs installs a new settings object
    // instead of filling the existing one.
    const auto before = storage::objSettings;
    subGetUDTs();
    ASSERT_NE(storage::objSettings, before);
    const auto& s = *storage::objSettings;
    EXPECT_EQ(s.Callers->Count(), 91);
    EXPECT_EQ(s.CallerCategories->Count(), 6);
    EXPECT_EQ(s.ProblemTypes->Count(), 9);
    EXPECT_EQ(s.Statuses->Entries(), QStringList({"In progress", "Suspended", "Waiting"}));
    EXPECT_EQ(s.Responsibles->Count(), 11);
    // The texts are loaded into the global varExampleTexts, not into the settings object.
    EXPECT_EQ(varExampleTexts.size(), 40u);
    EXPECT_EQ(s.ProblemTypes->Find(QStringLiteral("New user"))->DefaultMinutes, 25);
    EXPECT_EQ(s.Callers->Find(QStringLiteral("Sørensen, Tanja"))->Category, QStringLiteral("Distribution"));
    // These lookups check that a row's columns land in the right fields, such as a rate of 125 for
    // this person.
    EXPECT_EQ(s.Responsibles->Find(QStringLiteral("Keller, Thomas"))->Rate.toDouble(), 125);
}

TEST_F(ExampleTablesTest, AMalformedShippedTableIsReportedUnderTheLoader)
{
    // Table 104 without its last row separator and one row short: the
    // reader reports it; were the report to return, the loader would report
    // the Empty it got.
    setExampleTableSource([](int16_t id) -> QByteArray {
        // Only the problem types are replaced. Its second row "Excel" has one field against row
        // 0's three, which ReaderSplitsByTheRules' rules make a subscript error.
        if (id == ExampleProblemTypes)
            return "Word\tSoftware\t15\r\nExcel\r\n";
        // Every other table is read from the real embedded resource, so the loader gets as far as
        // table 104.
        return win::LoadResData(Variant(id), QStringLiteral("CUSTOM"));
    });
    foundation::setProcessEndRoutine([] {});
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo);
    // The report must name the reader rather than only the loader subGetUDTs that called it.
    EXPECT_TRUE(testsupport::endsProcess([] { subGetUDTs(); }));
    EXPECT_TRUE(foundation::lastErrorReport().contains(QStringLiteral("fncGetResourceVariant")));
}
