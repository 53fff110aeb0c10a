// The add-in host: loading registered add-ins, their connection events, the
// ribbon asked once per window kind, callbacks by name, and ribbons only
// for client version 12.
#include "OfficeTestSupport.h"

#include "platform/office/AddinHost.h"
#include "platform/office/UserScript.h"
#include "platform/win/Registry.h"

using namespace office;
using namespace officetest;

TEST_F(AddinTest, RegisteredAddinsGetTheirThreeConnectionEvents)
{
    win::registerOutlookAddin({QStringLiteral("Missing.Connect"), QStringLiteral("Gone"), QStringLiteral("Gone"), 3});
    {
        AddinHost host(app);
        host.startup();
        ASSERT_EQ(host.addins().size(), 2u);
        EXPECT_TRUE(host.addins()[0].connected);
        // Start-up raises exactly two events on a connected add-in, the connection and then
        // start-up-complete, and nothing more until shutdown.
        EXPECT_EQ(log(host), QStringLiteral("OnConnection Application 1|OnStartupComplete"));
        // The host keeps an entry for the add-in whose class could not be created, with its error
        // text, instead of dropping it or stopping the load of the others.
        EXPECT_FALSE(host.addins()[1].connected);  // its class is not registered: recorded and skipped
        EXPECT_FALSE(host.addins()[1].error.isEmpty());
        // The object pointer is taken before shutdown so that its log can still be read after the
        // host has let go of it.
        auto addin = host.addins()[0].object;
        host.shutdown();
        EXPECT_EQ(addin->invoke(QStringLiteral("EventLog"), vb::CallType::Method, {}).toString(),
                  QStringLiteral("OnConnection Application 1|OnStartupComplete|OnDisconnection 0"));
    }
    // An add-in set not to load at start-up stays unloaded.
    win::registerOutlookAddin({QStringLiteral("QuillonTest.Connect"), QStringLiteral("Test"), QStringLiteral("Test"), 2});
    // Registering the fixture's own ProgID again, now with load flag 2, replaces its entry, so
    // index 0 is that add-in here.
    AddinHost host(app);
    host.startup();
    EXPECT_FALSE(host.addins()[0].connected);
    // Not only unconnected: no object is created at all.
    EXPECT_FALSE(host.addins()[0].object);
}

TEST_F(AddinTest, TheRibbonIsAskedOncePerWindowKindAndItsCallbacksRunByName)
{
    AddinHost host(app);
    host.startup();
    auto mail = readMail();
    EXPECT_EQ(ribbonIdFor(mail), QStringLiteral("Microsoft.Outlook.Mail.Read"));
    auto shown = host.showRibbon(ribbonIdFor(mail), mail);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, QStringLiteral("cmdCreateTicket"));
    EXPECT_EQ(shown[0].label, QStringLiteral("Quillon"));
    EXPECT_TRUE(shown[0].large);
    EXPECT_EQ(shown[0].image.size(), QSize(32, 32));
    // A second mail window: the answer is kept.
    auto mail2 = readMail();
    host.showRibbon(ribbonIdFor(mail2), mail2);
    // customUiCalls counts how often the add-in was asked for its ribbon XML under one ribbon id;
    // two mail windows still give 1.
    EXPECT_EQ(host.customUiCalls(QStringLiteral("Microsoft.Outlook.Mail.Read")), 1);
    EXPECT_TRUE(log(host).contains(QStringLiteral("OnLoad IRibbonUI")));

    user::pressRibbonButton(host, mail, QStringLiteral("cmdCreateTicket"));
    // The button's onAction callback is found by name and logged with the pressed control's id,
    // which here is the same text.
    EXPECT_TRUE(log(host).endsWith(QStringLiteral("cmdCreateTicket cmdCreateTicket")));

    // Post windows: read and compose are two kinds; labels and pressed state asked when shown.
    auto postRead = outlook::user::openItem(app, post(QStringLiteral("Ticket")));
    auto postNew = outlook::user::newItem(app, helpdesk, QStringLiteral("IPM.Post"));
    EXPECT_EQ(ribbonIdFor(postRead), QStringLiteral("Microsoft.Outlook.Post.Read"));
    EXPECT_EQ(ribbonIdFor(postNew), QStringLiteral("Microsoft.Outlook.Post.Compose"));
    auto controls = host.showRibbon(ribbonIdFor(postRead), postRead);
    ASSERT_EQ(controls.size(), 2u);
    // The label is not static XML: the add-in's get-label callback returns it when the ribbon is
    // shown.
    EXPECT_EQ(controls[0].label, QStringLiteral("Label of cmdCloseTicket"));
    EXPECT_EQ(controls[1].screentip, QStringLiteral("Tip of ckAddtoKB"));
    EXPECT_FALSE(controls[1].pressed);
    host.showRibbon(ribbonIdFor(postNew), postNew);
    host.showRibbon(ribbonIdFor(postNew), postNew);
    // Each window kind is asked once: two compose windows give 1, and the read kind is not asked
    // again.
    EXPECT_EQ(host.customUiCalls(QStringLiteral("Microsoft.Outlook.Post.Compose")), 1);
    EXPECT_EQ(host.customUiCalls(QStringLiteral("Microsoft.Outlook.Post.Read")), 1);

    // The log is emptied so that the expectation below holds only the callbacks of these three
    // actions.
    host.addins()[0].object->invoke(QStringLiteral("ClearLog"), vb::CallType::Method, {});
    user::pressRibbonButton(host, postRead, QStringLiteral("cmdCloseTicket"));
    user::setRibbonCheckBox(host, postRead, QStringLiteral("ckAddtoKB"), true);
    user::pressRibbonButton(host, postRead, QStringLiteral("ckAddtoKB"));  // a press flips the box
    // Trace: the button runs SubExecuteAction; setting the box runs its onAction with True; the
    // later press first asks GetPressed for the current state, then calls onAction with the
    // opposite, False.
    EXPECT_EQ(log(host), QStringLiteral("SubExecuteAction cmdCloseTicket|subAddToKB ckAddtoKB True|"
                                        "GetPressed ckAddtoKB|subAddToKB ckAddtoKB False"));
    // A control id the ribbon does not define is an InvalidArgument error, not a silent no-op.
    EXPECT_VB_ERROR(user::pressRibbonButton(host, postRead, QStringLiteral("cmdNothing")), vb::err::InvalidArgument);
}

TEST_F(AddinTest, ClientsBelowVersion12HaveNoRibbon)
{
    // The version setting is changed before the host starts, since the ribbon decision depends on
    // it.
    outlook::store::setSetting(profile, QStringLiteral("version"), QStringLiteral("11"));
    AddinHost host(app);
    host.startup();
    auto mail = readMail();
    EXPECT_TRUE(host.showRibbon(ribbonIdFor(mail), mail).empty());
    // At version 11 the add-in is never even asked for ribbon XML.
    EXPECT_EQ(host.customUiCalls(QStringLiteral("Microsoft.Outlook.Mail.Read")), 0);
    EXPECT_TRUE(host.addins()[0].connected);  // the add-in itself still loads
}

TEST(CustomUi, ParsesTabsGroupsAndControlsAndRejectsBrokenXml)
{
    const CustomUiDef ui = parseCustomUi(QStringLiteral(
        "<customUI onLoad=\"L\"><ribbon><tabs><tab idMso=\"T\"><group id=\"G\" label=\"Quillon\">"
        "<button id=\"b\" onAction=\"A\"/><checkBox id=\"c\" getPressed=\"P\"/></group></tab></tabs></ribbon></customUI>"));
    ASSERT_EQ(ui.tabs.size(), 1u);
    ASSERT_EQ(ui.tabs[0].groups[0].controls.size(), 2u);
    EXPECT_EQ(ui.onLoad, QStringLiteral("L"));
    EXPECT_EQ(ui.tabs[0].groups[0].controls[1].kind, QStringLiteral("checkBox"));
    // Unclosed elements are rejected with InvalidArgument.
    EXPECT_VB_ERROR(parseCustomUi(QStringLiteral("<customUI><ribbon>")), vb::err::InvalidArgument);
    // Well-formed XML whose root is not customUI is rejected with the same error.
    EXPECT_VB_ERROR(parseCustomUi(QStringLiteral("<ribbon/>")), vb::err::InvalidArgument);
}
