// Settings round trip: the helpdesk command bar's Settings button ends the
// real helpdesk process and starts the real settings program; OK stores a
// status added and a new confirmation subject and starts the helpdesk
// process once (its start is not ended by the home-page refresh just
// before), whose next confirmation carries the new subject; Cancel changes
// nothing and starts it once too.
#include "Scenario.h"

#include "platform/office/UserScript.h"

using namespace scenario;

namespace {

class SettingsRoundTripTest : public ScenarioTest {
protected:
    // The person's work in the settings window, ended with OK or Cancel.
    void scriptSettings(const QJsonArray& actions)
    {
        writeScript({{QStringLiteral("forms"),
                      QJsonArray{QJsonObject{{QStringLiteral("form"), QStringLiteral("frmSettings")},
                                             {QStringLiteral("actions"), actions}}}}});
    }
    // Settings on the helpdesk bar: the helpdesk process ends, the settings
    // program runs and ends, and the helpdesk process is started again.
    void settingsRound(int startsBefore)
    {
        const auto button = helpdeskButton(hostExplorer(), QStringLiteral("Show settings"));
        ASSERT_TRUE(button) << diagnostics();
        office::user::clickButton(button);
        ASSERT_TRUE(waitFor([&] { return starts(QStringLiteral("Quillon")) == startsBefore + 1; })) << diagnostics();
        ASSERT_TRUE(waitFor([&] { return processesOf(QStringLiteral("QuillonSettings")).empty(); })) << diagnostics();
        // The new helpdesk process watches (and stays while the mail below
        // is converted).
        waitForWatch();
        EXPECT_EQ(processesOf(QStringLiteral("Quillon")).size(), 1u);
    }
    // A mail converted now: its confirmation's subject.
    bool confirmedAs(const QString& subject, const QString& subjectPattern)
    {
        deliver(kMonitoredPath, subject);
        QString number;
        if (!waitFor([&] { return !(number = ticketNumber(subject)).isEmpty(); }))
            return false;
        const QString confirmation = subjectPattern.arg(number);
        return waitFor([&] { return outgoingMails().join(QString()).contains(QStringLiteral("Subject: ") + confirmation); });
    }
};

TEST_F(SettingsRoundTripTest, OkStoresTheChangesAndRestartsTheHelpdeskOnceAndCancelChangesNothing)
{
    startHost();
    startQuillon();
    const int statuses = dbCount(QStringLiteral("tblStatuses"));

    // OK: a status added and the confirmation subject changed.
    QJsonArray ok{QJsonObject{{QStringLiteral("select"), QStringLiteral("tbsSettings")}, {QStringLiteral("item"), QStringLiteral("Status")}},
                  QJsonObject{{QStringLiteral("cell"), QStringLiteral("exsList")}, {QStringLiteral("address"), QStringLiteral("A2")},
                              {QStringLiteral("text"), QStringLiteral("Waiting for parts")}}};
    withPicture(ok, QStringLiteral("settings-status"));
    ok.append(QJsonObject{{QStringLiteral("select"), QStringLiteral("tbsSettings")}, {QStringLiteral("item"), QStringLiteral("Mail folders")}});
    ok.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("txtSubject")},
                          {QStringLiteral("text"), QStringLiteral("Ticket [TICKETID] registered")}});
    withPicture(ok, QStringLiteral("settings-mailfolders"));
    ok.append(QJsonObject{{QStringLiteral("click"), QStringLiteral("cmdOK")}});
    scriptSettings(ok);
    settingsRound(1);
    EXPECT_EQ(dbCount(QStringLiteral("tblStatuses")), statuses + 1);
    EXPECT_EQ(dbValue(QStringLiteral("SELECT COUNT(*) FROM tblStatuses WHERE strStatus = 'Waiting for parts'")).toInt(), 1);
    EXPECT_EQ(dbValue(QStringLiteral("SELECT strPropValue FROM tblOtherSettings WHERE strPropName = 'ConvertedEmailSubject'")).toString(),
              "Ticket [TICKETID] registered");
    EXPECT_TRUE(confirmedAs(QStringLiteral("Printer jams"), QStringLiteral("Ticket %1 registered"))) << diagnostics();

    // Cancel: what was typed is dropped.
    scriptSettings({QJsonObject{{QStringLiteral("select"), QStringLiteral("tbsSettings")}, {QStringLiteral("item"), QStringLiteral("Mail folders")}},
                    QJsonObject{{QStringLiteral("type"), QStringLiteral("txtSubject")}, {QStringLiteral("text"), QStringLiteral("Dropped")}},
                    QJsonObject{{QStringLiteral("click"), QStringLiteral("cmdCancel")}}});
    settingsRound(2);
    EXPECT_EQ(dbCount(QStringLiteral("tblStatuses")), statuses + 1);
    EXPECT_TRUE(confirmedAs(QStringLiteral("Mouse broken"), QStringLiteral("Ticket %1 registered"))) << diagnostics();
    EXPECT_TRUE(boxesWith(QStringLiteral("rror")).empty()) << diagnostics();
}

}  // namespace
