// Problem-type publishing against the test web-form server: the address and
// list the server receives, the reply's reading, the wait and its errors.
#include "settings/modProblemTypesToXML.h"

#include "foundation/ErrorHandling.h"
#include "platform/com/Com.h"
#include "platform/scripting/Scripting.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/Runtime.h"
#include "platform/web/Web.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "tests/platform/web/server/WebFormServer.h"
#include "tests/support/TestSupport.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

using settings::fncWriteProblemTypesToXML;
using testsupport::ScriptedReply;

// Each test gets a new settings object whose PathToOnlineHelpDesk points at this fixture's
// web-form server, which serves from a temporary folder.
class ProblemTypesToXMLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        foundation::resetErrorHandlingForTests();
        foundation::setWindowTitle(foundation::kTitleSettings);
        scripting::registerComponents();
        web::registerComponents();
        // A short request timeout keeps a failed wait from stalling the suite; TearDown sets it
        // back to 60000.
        web::setRequestTimeout(2000);
        storage::objSettings = std::make_shared<storage::cSettings>();
        // The base can only be set after the settings object exists, because setBase writes into
        // it.
        setBase(m_server.baseAddress());
    }
    void TearDown() override
    {
        web::setRequestTimeout(60000);
        // This undoes any prog-id blocking a test left in place.
        com::unblockAll();
        storage::objSettings.reset();
        foundation::resetErrorHandlingForTests();
    }
    void setBase(const QString& base)
    {
        // The value is stored exactly as given, padding included, so tests can check how the call
        // trims it.
        storage::objSettings->OtherSettings->SetValue(QStringLiteral("PathToOnlineHelpDesk"), vb::Variant(base));
    }
    // The call, when it ends in the error report: the report's box.
    ui::MsgBoxRecord reportOf(const QString& list)
    {
        ui::ScriptedAnswers answers;
        // The report box is answered vbNo, and the report then ends the program by throwing
        // vb::EndCalled, which is caught here to hand back the last box shown.
        answers.then(ui::vbNo);
        try {
            fncWriteProblemTypesToXML(list);
        } catch (const vb::EndCalled&) {
            return answers.last();
        }
        // A call that returns normally never reached the report, so the test fails.
        ADD_FAILURE() << "no error report";
        return {};
    }

    testsupport::TempFolder m_folder;
    // This is declared after m_folder, so it is built after m_folder and can use it.
    testsupport::WebFormServer m_server{m_folder.file(QStringLiteral("web"))};
};

TEST_F(ProblemTypesToXMLTest, TheServerGetsTheListUnderTheTrimmedBase)
{
    const QString base = m_server.baseAddress();
    const struct {
        const char* what;
        QString setting;
        QString list;
        // The query string as the server received it; names are joined by '*' and other reserved
        // characters are percent-encoded as UTF-8, so "Café" is sent as "Caf%C3%A9" and "/" as
        // "%2F".
        QString rawQuery;  // as sent
        QStringList names;
    } cases[] = {
        {"trailing slash", QStringLiteral("  ") + base + QStringLiteral("/ "), QStringLiteral("Printer*Network"),
         QStringLiteral("id=Printer*Network"), {QStringLiteral("Printer"), QStringLiteral("Network")}},
        {"trailing backslash", base + QStringLiteral("\\"), QStringLiteral("Printer"), QStringLiteral("id=Printer"),
         {QStringLiteral("Printer")}},
        {"no problem types", base, QString(), QString(), {}},
        {"names to encode", base, QStringLiteral("Net & Mail*Café*a#b%c*x-y._~z*../up?"),
         QStringLiteral("id=Net%20%26%20Mail*Caf%C3%A9*a%23b%25c*x-y._~z*..%2Fup%3F"),
         {QStringLiteral("Net & Mail"), QStringLiteral("Café"), QStringLiteral("a#b%c"), QStringLiteral("x-y._~z"),
          QStringLiteral("../up?")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing first means each case sees only its own request.
        m_server.clearRequests();
        setBase(c.setting);
        // Even an empty list sends one POST, with an empty query and no categories.
        EXPECT_EQ(fncWriteProblemTypesToXML(c.list), QString());
        const auto sent = m_server.requests();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, QByteArray("POST"));
        EXPECT_EQ(sent[0].path, QStringLiteral("/QlnSetCategories.asp"));
        EXPECT_EQ(sent[0].rawQuery, c.rawQuery);
        EXPECT_EQ(m_server.categories(), c.names);
    }
}

TEST_F(ProblemTypesToXMLTest, ABlankBaseSendsNothing)
{
    // A base that is empty or only spaces returns an empty result without contacting the server.
    for (const QString& blank : {QString(), QStringLiteral(" "), QStringLiteral("   ")}) {
        setBase(blank);
        EXPECT_EQ(fncWriteProblemTypesToXML(QStringLiteral("Printer")), QString());
    }
    EXPECT_TRUE(m_server.requests().isEmpty());
}

// An empty result means success. A body is only a success when it contains "SUCCESS" in upper
// case; any other body is returned as it stands, and a dropped connection also gives an empty
// result.
TEST_F(ProblemTypesToXMLTest, OnlyAReplyHoldingSuccessInItsCaseCounts)
{
    const struct {
        ScriptedReply reply;
        QString result;
    } cases[] = {
        {{.body = "SUCCESS"}, QString()},
        {{.body = "<p>Categories saved: SUCCESS!</p>"}, QString()},
        {{.body = "success"}, QStringLiteral("success")},
        {{.body = "Success"}, QStringLiteral("Success")},
        {{.body = "Internal error", .status = 500}, QStringLiteral("Internal error")},
        {{.drop = true}, QString()},  // a failure completes the request without a reply
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.body.toStdString());
        m_server.script(QStringLiteral("QlnSetCategories.asp"), c.reply);
        EXPECT_EQ(fncWriteProblemTypesToXML(QStringLiteral("Printer")), c.result);
    }
    // None of these replies opens the error box.
    EXPECT_FALSE(foundation::errorShown());
}

TEST_F(ProblemTypesToXMLTest, EventsRunWhileItWaitsAndASilentServerEndsTheWaitAtTheTimeOut)
{
    m_server.script(QStringLiteral("QlnSetCategories.asp"), {.body = "SUCCESS", .delayMs = 100});
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // The timer fires every 10 ms, so a reply delayed by 100 ms leaves room for ticks only if
    // events run during the wait.
    timer.start(10);
    EXPECT_EQ(fncWriteProblemTypesToXML(QStringLiteral("Printer")), QString());
    EXPECT_GT(ticks, 0);

    m_server.script(QStringLiteral("QlnSetCategories.asp"), {.silent = true});
    // When the server never answers, the 200 ms timeout ends the wait with an empty result and no
    // error.
    web::setRequestTimeout(200);
    EXPECT_EQ(fncWriteProblemTypesToXML(QStringLiteral("Printer")), QString());
    EXPECT_FALSE(foundation::errorShown());
}

TEST_F(ProblemTypesToXMLTest, AClientThatCannotBeCreatedOrOpenedGoesToTheErrorReport)
{
    // Blocking this prog id makes creating the client fail, and the report names the function.
    com::blockProgId(QStringLiteral("Microsoft.XMLHTTP"));
    EXPECT_TRUE(reportOf(QStringLiteral("Printer")).text.contains(QLatin1String("fncWriteProblemTypesToXML")));
    com::unblockAll();
    foundation::resetErrorHandlingForTests();
    // The first report's end released the settings object, so error state and settings are rebuilt
    // before the second case.
    storage::objSettings = std::make_shared<storage::cSettings>();  // the report's end released it
    // A gopher base fails when the request is opened, so nothing reaches the server.
    setBase(QStringLiteral("gopher://helpdesk/web"));
    EXPECT_TRUE(reportOf(QStringLiteral("Printer")).text.contains(QLatin1String("fncWriteProblemTypesToXML")));
    EXPECT_TRUE(m_server.requests().isEmpty());
}

}  // namespace
