// First run and example data: in a new program folder the real helpdesk
// process asks for the database (an Access file, the example-data box
// ticked), creates it, starts the real example-data program and ends; that
// program's settings window OK and 5 open and 20 closed tickets make 25
// rows and 5 posts and show the success box, and no helpdesk process is
// started by it.
#include "Scenario.h"

using namespace scenario;

namespace {

class FirstRunTest : public ScenarioTest {
protected:
    FirstRunTest() : ScenarioTest({.database = testsupport::Database::None, .settings = false}) {}
};

TEST_F(FirstRunTest, TheDatabaseChoiceStartsTheExampleDataWhichFillsTheHelpdesk)
{
    auto form = [](const char* name, QJsonArray actions) {
        return QJsonObject{{QStringLiteral("form"), QString::fromLatin1(name)}, {QStringLiteral("actions"), actions}};
    };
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

}  // namespace
