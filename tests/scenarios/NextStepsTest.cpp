// The README's next steps 2 and 3 as a person walks them on screen: a second
// window on the Inbox ("mailhost show --new-window"), then a click into the
// helpdesk window and on its gear. The settings open at once on the helpdesk
// folder (no folder to pick), and the helpdesk process that they start again
// when they close puts its command bar on the helpdesk window, not on the
// Inbox's. The person's screen is this test's: it shows the client's windows
// as the mail host does, and the window system activates them.
#include "Scenario.h"

#include "foundation/ErrorHandling.h"
#include "platform/mailhost/HostWindows.h"

#include <QApplication>
#include <QToolButton>

using namespace scenario;

namespace {

class NextStepsTest : public ScenarioTest {};

QJsonObject action(const char* kind, const QString& name)
{
    return QJsonObject{{QLatin1String(kind), name}};
}

// How often a program showed the folder picker.
int pickersShown(const std::vector<QJsonObject>& windows)
{
    int shown = 0;
    for (const QJsonObject& window : windows)
        shown += window.value(QLatin1String("name")).toString() == QLatin1String("folderPicker");
    return shown;
}

bool hasHelpdeskBar(const outlook::ExplorerPtr& explorer)
{
    for (const auto& bar : office::CommandBars(explorer)->all())
        if (bar->Name() == foundation::kTitleHelpdesk)
            return true;
    return false;
}

TEST_F(NextStepsTest, AfterASecondWindowTheGearOfTheHelpdeskWindowOpensTheSettingsAtOnce)
{
    startHost();
    startQuillon();
    const outlook::ExplorerPtr helpdeskWindow = hostExplorer();
    ASSERT_TRUE(helpdeskWindow);

    // Step 2: a second window, on the Inbox; it is the newest window.
    Program& show = start(QStringLiteral("mailhost"),
                          {QStringLiteral("show"), QStringLiteral("--new-window"), QStringLiteral("--folder"), kInboxPath});
    ASSERT_TRUE(show.waitForEnd());
    ASSERT_EQ(show.exitCode(), 0) << show.output().toStdString();
    outlook::ExplorerPtr inboxWindow;
    for (const auto& explorer : app()->Explorers()->all())
        if (explorer->windowId() != helpdeskWindow->windowId())
            inboxWindow = explorer;
    ASSERT_TRUE(inboxWindow);

    // Step 3: the settings window is closed with Cancel. Were the folder
    // picker to come (the settings looking at the Inbox window), it is
    // cancelled, and the exit question that follows ends the settings.
    QJsonArray settings;
    withPicture(settings, QStringLiteral("next-steps-settings"));
    settings.append(action("click", QStringLiteral("cmdCancel")));
    writeScript({{QStringLiteral("forms"),
                  QJsonArray{QJsonObject{{QStringLiteral("form"), QStringLiteral("frmSettings")},
                                         {QStringLiteral("actions"), settings}}}},
                 {QStringLiteral("windows"),
                  QJsonArray{QJsonObject{{QStringLiteral("window"), QStringLiteral("folderPicker")},
                                         {QStringLiteral("actions"), QJsonArray{action("click", QStringLiteral("pickerCancel"))}}}}}});

    // The person clicks into the helpdesk window (the window system makes it
    // the active one), then on its gear.
    mailhost::HostScreen screen(app());
    QWidget* window = screen.widgetFor(helpdeskWindow->windowId());
    ASSERT_TRUE(window);
    window->activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == window; }));
    const auto gear = helpdeskButton(helpdeskWindow, QStringLiteral("Show settings"));
    ASSERT_TRUE(gear) << diagnostics();
    auto* button = window->findChild<QToolButton*>(QStringLiteral("ctl%1").arg(gear->controlId()));
    ASSERT_TRUE(button);
    button->click();

    ASSERT_TRUE(waitFor([&] { return starts(QStringLiteral("QuillonSettings")) == 1; })) << diagnostics();
    ASSERT_TRUE(waitFor([&] { return processesOf(QStringLiteral("QuillonSettings")).empty(); })) << diagnostics();
    bool settingsShown = false;
    for (const QJsonObject& form : recorded(QStringLiteral("form")))
        settingsShown |= form.value(QLatin1String("name")).toString() == QLatin1String("frmSettings");
    EXPECT_TRUE(settingsShown) << diagnostics();
    EXPECT_EQ(pickersShown(recorded(QStringLiteral("window"))), 0) << diagnostics();
    EXPECT_TRUE(boxesWith(QStringLiteral("exit")).empty()) << diagnostics();

    // Quillon again, watching the helpdesk window.
    ASSERT_TRUE(waitFor([&] { return starts(QStringLiteral("Quillon")) == 2; })) << diagnostics();
    waitForWatch();
    EXPECT_TRUE(waitFor([&] { return hasHelpdeskBar(helpdeskWindow); })) << diagnostics();
    EXPECT_FALSE(hasHelpdeskBar(inboxWindow));
    EXPECT_EQ(pickersShown(recorded(QStringLiteral("window"))), 0) << diagnostics();
}

}  // namespace
