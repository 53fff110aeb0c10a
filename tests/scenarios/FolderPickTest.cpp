// A folder picked on screen: on the settings window's Mail folders page the
// person adds a public folder ("+", OK, OK to the question) and clicks it in
// the mail client's folder picker, which the settings program shows with no
// answer scripted for it; the helpdesk process that the settings program
// starts at its end turns a mail delivered into that folder into a ticket.
#include "Scenario.h"

using namespace scenario;

namespace {

const QString kSalesPath = QStringLiteral("\\\\Public Folders\\All Public Folders\\Sales");

QJsonObject action(const char* kind, const QString& name, const QJsonObject& more = {})
{
    QJsonObject a = more;
    a.insert(QLatin1String(kind), name);
    return a;
}

class FolderPickTest : public ScenarioTest {};

TEST_F(FolderPickTest, APublicFolderClickedInThePickerOfTheSettingsProgramIsWatched)
{
    profile().folder(kSalesPath, {}, 0);
    startHost();

    QJsonArray page{action("select", QStringLiteral("tbsSettings"), {{QStringLiteral("item"), QStringLiteral("Mail folders")}}),
                    action("click", QStringLiteral("cmdAddEmail"))};
    withPicture(page, QStringLiteral("settings-folder-added"));
    page.append(action("click", QStringLiteral("cmdOK")));
    // The person clicks the folder in the tree, then OK.
    QJsonArray picker{action("select", QStringLiteral("pickerTree"), {{QStringLiteral("item"), QStringLiteral("Sales")}})};
    withPicture(picker, QStringLiteral("folder-picker"));
    picker.append(action("click", QStringLiteral("pickerOK")));
    writeScript(
        {{QStringLiteral("boxes"),
          QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("Choose folder to monitor")}, {QStringLiteral("answer"), 1}}}},
         {QStringLiteral("forms"),
          QJsonArray{QJsonObject{{QStringLiteral("form"), QStringLiteral("frmSettings")}, {QStringLiteral("actions"), page}},
                     QJsonObject{{QStringLiteral("form"), QStringLiteral("frmAddResource")},
                                 {QStringLiteral("actions"), QJsonArray{action("click", QStringLiteral("cmdOK"))}}}}},
         {QStringLiteral("windows"),
          QJsonArray{QJsonObject{{QStringLiteral("window"), QStringLiteral("folderPicker")}, {QStringLiteral("actions"), picker}}}}});

    start(QStringLiteral("QuillonSettings"));
    ASSERT_TRUE(waitFor([&] { return starts(QStringLiteral("Quillon")) == 1; })) << diagnostics();
    waitForWatch();

    // The picker was the settings program's, and nothing went wrong on the way.
    bool shownBySettings = false;
    for (const QJsonObject& window : recorded(QStringLiteral("window")))
        shownBySettings |= window.value(QLatin1String("name")).toString() == QLatin1String("folderPicker") &&
                           window.value(QLatin1String("program")).toString() == QLatin1String("QuillonSettings");
    EXPECT_TRUE(shownBySettings) << diagnostics();
    EXPECT_TRUE(recorded(QStringLiteral("error")).empty()) << diagnostics();
    EXPECT_TRUE(dbValue(QStringLiteral("SELECT strPropValue FROM tblOtherSettings WHERE strPropName = 'EmailFolders'"))
                    .toString()
                    .contains(kSalesPath))
        << diagnostics();

    deliver(kSalesPath, QStringLiteral("Scanner on floor 3 is offline"));
    EXPECT_TRUE(waitFor([&] { return !ticketNumber(QStringLiteral("Scanner on floor 3 is offline")).isEmpty(); })) << diagnostics();
}

}  // namespace
