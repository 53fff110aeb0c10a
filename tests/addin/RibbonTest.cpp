// The add-in's ribbon: the definition by ribbon id and helpdesk-folder flag,
// both definitions element by element, the ticket controls' labels and tips
// in the loaded language, the create-ticket button of a read mail, and the
// ticket's "Add to KB" value read and set by the check box.
#include "AddinTest.h"

#include "platform/mailhost/HostWindows.h"
#include "platform/win/CodePage.h"
#include "platform/win/Resources.h"

#include <QDomDocument>
#include <QCheckBox>
#include <QFile>
#include <QToolButton>

using namespace addintest;

namespace {

// Every element of both definitions must be in this namespace, and the walk below checks each one
// against it.
const QString kNamespace = QStringLiteral("http://schemas.microsoft.com/office/2006/01/customui");

// The elements of a definition in document order: name and attributes.
QStringList elements(const QString& xml)
{
    // The second argument turns on namespace processing. Without it, Qt leaves namespaceURI and
    // localName empty and each element's check would fail.
    QDomDocument doc;
    EXPECT_TRUE(doc.setContent(xml, true));
    QStringList out;
    // Held in a std::function because the lambda calls itself, and a plain lambda cannot name
    // itself.
    std::function<void(const QDomElement&)> walk = [&](const QDomElement& e) {
        EXPECT_EQ(e.namespaceURI(), kNamespace);
        QStringList attributes;
        const QDomNamedNodeMap map = e.attributes();
        for (int i = 0; i < map.count(); ++i)
            attributes << map.item(i).nodeName() + QStringLiteral("=") + map.item(i).nodeValue();
        // Sorting makes the line independent of attribute order in the file, so `onLoad` written
        // before `loadImage` still gives "customUI loadImage=getImages onLoad=OnLoad".
        attributes.sort();
        // An element with no attributes still gets the separating space, which is why the expected
        // lines read "ribbon " and "tabs ".
        out << e.localName() + QStringLiteral(" ") + attributes.join(QLatin1Char(' '));
        // Depth-first, parent before children, so the list follows document order.
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            walk(c);
    };
    walk(doc.documentElement());
    return out;
}

}  // namespace

class RibbonTest : public AddinTest {
protected:
    // The followed explorer shows the helpdesk folder (the flag is set).
    void showHelpdesk() { outlook::user::switchFolder(explorer, helpdesk()); }
};

// Case and trailing spaces matter: the rows expect the mail definition only for the exact id
// "Microsoft.Outlook.Mail.Read", with or without the flag. They expect the ticket definition only
// when the flag is set and the id contains "Microsoft.Outlook.Post." in that letter case, as
// "x-Microsoft.Outlook.Post." shows. Every other pair gets an empty string.
TEST_F(RibbonTest, TheDefinitionGoesByRibbonIdAndHelpdeskFolderFlag)
{
    startHost();
    const QString read = customUi(QStringLiteral("Microsoft.Outlook.Mail.Read"));
    // Guards the reference value: were it empty, the "101" rows would pass just like the rows
    // expecting an empty string.
    ASSERT_TRUE(read.contains(QStringLiteral("cmdCreateTicket")));
    const struct {
        const char* id;
        bool flag;
        const char* definition;  // "101", "TICKET_CLOSE" or ""
    } rows[] = {
        {"Microsoft.Outlook.Mail.Read", false, "101"},
        {"Microsoft.Outlook.Mail.Read", true, "101"},
        {"microsoft.outlook.mail.read", false, ""},
        {"Microsoft.Outlook.Mail.Read ", false, ""},
        {"Microsoft.Outlook.Mail.Compose", true, ""},
        {"Microsoft.Outlook.Post.Read", false, ""},
        {"Microsoft.Outlook.Post.Read", true, "TICKET_CLOSE"},
        {"Microsoft.Outlook.Post.Compose", true, "TICKET_CLOSE"},
        {"x-Microsoft.Outlook.Post.", true, "TICKET_CLOSE"},
        {"microsoft.outlook.post.read", true, ""},
        {"Microsoft.Outlook.Post", true, ""},
        {"Microsoft.Outlook.Task.Read", true, ""},
        {"", true, ""},
    };
    for (const auto& row : rows) {
        // Names the row in any failure, since all rows share one set of assertions.
        SCOPED_TRACE(std::string(row.id) + (row.flag ? " flag" : " no flag"));
        outlook::user::switchFolder(explorer, row.flag ? helpdesk() : inbox);
        const QString ui = customUi(QString::fromLatin1(row.id));
        // The ticket definition is recognised here only by its group id; the next test checks its
        // content element by element.
        if (QLatin1String(row.definition) == QLatin1String("101"))
            EXPECT_EQ(ui, read);
        else if (QLatin1String(row.definition) == QLatin1String("TICKET_CLOSE"))
            EXPECT_TRUE(ui.contains(QStringLiteral("QlnTicketGroup")));
        else
            EXPECT_EQ(ui, QString());
    }
    // No lookup, not even an unknown or empty id, may raise a message box.
    EXPECT_TRUE(answers->shown().empty());
}

TEST_F(RibbonTest, BothDefinitionsHoldExactlyTheirElementsAsAsciiWithCrLf)
{
    startHost();
    // Without the flag the post id would get an empty definition and the second list could not
    // match.
    showHelpdesk();
    const QString read = customUi(QStringLiteral("Microsoft.Outlook.Mail.Read"));
    const QString ticket = customUi(QStringLiteral("Microsoft.Outlook.Post.Read"));
    EXPECT_EQ(elements(read),
              (QStringList{
                  QStringLiteral("customUI loadImage=getImages onLoad=OnLoad"),
                  QStringLiteral("ribbon "),
                  QStringLiteral("tabs "),
                  QStringLiteral("tab idMso=TabReadMessage"),
                  QStringLiteral("group id=MyGroup insertAfterMso=GroupActions label=Quillon"),
                  QStringLiteral("button id=cmdCreateTicket image=Qln label=Quillon onAction=cmdCreateTicket "
                                 "screentip=Creates a Quillon ticket from this email size=large"),
              }));
    EXPECT_EQ(elements(ticket),
              (QStringList{
                  QStringLiteral("customUI loadImage=getImages onLoad=OnLoad"),
                  QStringLiteral("ribbon "),
                  QStringLiteral("tabs "),
                  QStringLiteral("tab idMso=TabNewMailMessage"),
                  QStringLiteral("group id=QlnTicketGroup insertAfterMso=GroupSend label=Quillon"),
                  QStringLiteral("button getLabel=GetLabel getScreentip=GetScreenTip id=cmdCloseTicket "
                                 "imageMso=FilePrepareMenu onAction=SubExecuteAction size=large"),
                  QStringLiteral("button getLabel=GetLabel getScreentip=GetScreenTip id=cmdCreateTask "
                                 "imageMso=CopyToPersonalTaskList onAction=SubExecuteAction size=large"),
                  QStringLiteral("checkBox getLabel=GetLabel getPressed=GetPressed getScreentip=GetScreenTip "
                                 "id=ckAddtoKB onAction=subAddToKB"),
              }));
    // Carried as ASCII text with CR LF line ends, passed on unchanged.
    for (const char* name : {"101.xml", "TICKET_CLOSE.xml"}) {
        // The definitions are read straight from the ribbons directory that the build passes in as
        // a macro.
        QFile file(QStringLiteral(QUILLON_ADDIN_RIBBONS "/") + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Every byte must be below 128, i.e. plain ASCII.
        for (char c : bytes)
            EXPECT_TRUE(static_cast<unsigned char>(c) < 128);
        // Equal counts mean every LF is preceded by CR; a single bare LF would make the first
        // count larger.
        EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
        // More than five line ends, so a file written on one line cannot pass the check above
        // unnoticed.
        EXPECT_GT(bytes.count("\r\n"), 5);
        // Decoded with the ANSI code page, each file must equal what the add-in returned, so CR LF
        // and all other bytes reach the host untouched.
        EXPECT_EQ(win::ansi::decode(bytes), QString::fromLatin1(name) == QLatin1String("101.xml") ? read : ticket);
    }
}

TEST_F(RibbonTest, AReadMailShowsTheCreateTicketButtonWithTheAddinsIcon)
{
    office::AddinHost& addins = startHost();
    auto window = openReceivedMail();
    // The ribbon id is derived from the window, so a received mail gets the mail-read definition
    // with its single button.
    const auto shown = addins.showRibbon(office::ribbonIdFor(window), window);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, QStringLiteral("cmdCreateTicket"));
    EXPECT_EQ(shown[0].label, QStringLiteral("Quillon"));
    EXPECT_EQ(shown[0].screentip, QStringLiteral("Creates a Quillon ticket from this email"));
    EXPECT_TRUE(shown[0].large);
    // The image comes from the add-in's loadImage callback, and a large button gets a 32 by 32
    // icon.
    EXPECT_EQ(shown[0].image.size(), QSize(32, 32));
    // Pressed with no helpdesk folder known: the pick question, cancelled.
    answers->then(ui::vbCancel);
    office::user::pressRibbonButton(addins, window, QStringLiteral("cmdCreateTicket"));
    ASSERT_EQ(answers->shown().size(), 1u);
    EXPECT_EQ(answers->shown()[0].text, QStringLiteral("Please pick Quillon for Outlook folder!"));
}

TEST_F(RibbonTest, TheTicketControlsSpeakEnglishUntilTheLanguageFileIsRead)
{
    // Held as a pointer because restartHost replaces the host; a reference would still point at
    // the old one.
    office::AddinHost* addins = &startHost();
    showHelpdesk();
    auto ticket = openPost(kTicketClass, false);
    auto shown = addins->showRibbon(office::ribbonIdFor(ticket), ticket);
    // Three controls, in the order of the ticket definition: close, task, check box.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].label, QStringLiteral("Finish"));
    EXPECT_EQ(shown[0].screentip, QStringLiteral("Finishes this ticket - used when the problem is resolved."));
    EXPECT_EQ(shown[1].label, QStringLiteral("Task"));
    EXPECT_EQ(shown[1].screentip, QStringLiteral("Creates a Task based on this Helpdesk Ticket in your personal tasks"));
    EXPECT_EQ(shown[2].label, QStringLiteral("Add to KB"));
    EXPECT_EQ(shown[2].screentip, QStringLiteral("Check this box to make this ticket appear in the Knowledge Base"));
    // An id the add-in does not know yields an empty label.
    EXPECT_EQ(call("GetLabel", {control(QStringLiteral("cmdOther"))}).toString(), QString());
    // The id differs from "ckAddtoKB" only in letter case, and still yields an empty tip: ids are
    // matched case-sensitively.
    EXPECT_EQ(call("GetScreenTip", {control(QStringLiteral("ckAddToKB"))}).toString(), QString());
    // The folder becomes known (a press finds it); a client started again
    // creates its button holder knowing it and reads the language file.
    QFile file(homeFolder().file(foundation::kLanguageFileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file's content selects the phrases that the client started again below shows.
    file.write(" 3 ");
    file.close();
    writeFolderRecord(helpdesk()->EntryID(), helpdesk()->StoreID());
    // The press raises one message box, answered OK.
    answers->then(ui::vbOK);  // the missing program's message
    // The button's callback finds the folder from the record written above before the restart.
    call("cmdCreateTicket", {control(QStringLiteral("cmdCreateTicket"))});
    restartHost();
    addins = host.get();
    // A fresh client needs the helpdesk folder shown again for the ticket definition.
    showHelpdesk();
    shown = addins->showRibbon(office::ribbonIdFor(ticket), ticket);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].label, QStringLiteral("Abschließen"));
    EXPECT_EQ(shown[1].label, QStringLiteral("Aufgabe"));
    EXPECT_EQ(shown[2].label, QStringLiteral("Zur Wissensdatenbank"));
}

TEST_F(RibbonTest, TheCheckBoxReadsAndSetsTheTicketsAddToKbValue)
{
    startHost();
    const struct {
        const char* name;
        QString cls;
        // An empty value means the post is opened without the "Add to KB" property at all.
        std::optional<bool> value;
        bool pressed;
        bool report;
    } rows[] = {
        {"a ticket to add", kTicketClass, true, true, false},
        {"a ticket not to add", kTicketClass, false, false, false},
        {"a ticket in other letter case", QStringLiteral("ipm.post.helpdesk.ticket.8"), true, true, false},
        {"a post of another class", QStringLiteral("IPM.Post"), true, false, false},
        {"a ticket without the value", kTicketClass, std::nullopt, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        answers->clear();
        // Any report box is answered No, and the answers are cleared per row so the count below
        // covers this row only.
        answers->then(ui::vbNo);
        auto window = openPost(row.cls, row.value);
        // Pressed follows the property only for the ticket class, compared without letter case;
        // "IPM.Post" with value true still reads false.
        EXPECT_EQ(call("GetPressed", {control(QStringLiteral("ckAddtoKB"), window)}).toBoolean(), row.pressed);
        // Only the check box reads the property; other controls get False.
        EXPECT_FALSE(call("GetPressed", {control(QStringLiteral("cmdCloseTicket"), window)}).toBoolean());
        // Ticking sets the value of the ticket's own property, unsaved.
        call("subAddToKB", {control(QStringLiteral("ckAddtoKB"), window), !row.pressed});
        const outlook::ItemPtr item = window->CurrentItem();
        const auto property = item->UserProperties()->Find(QStringLiteral("Add to KB"));
        if (row.value) {
            // For a post of another class the call leaves the value as it was.
            const bool ticket = row.cls.compare(kTicketClass, Qt::CaseInsensitive) == 0;
            // E.g. "IPM.Post" with value true: pressed is false, the call passes true, and the
            // property must still read true.
            EXPECT_EQ(property->Value().toBoolean(), ticket ? !row.pressed : *row.value);
        } else {
            EXPECT_FALSE(property);  // never added
        }
        // The report comes once per loaded add-in, for the first such ticket.
        EXPECT_EQ(answers->shown().size(), row.report ? 1u : 0u);
        // Nothing was saved: closed without saving, the post keeps its value.
        const QString entryId = item->EntryID();
        outlook::user::closeWindow(window);
        if (row.value) {
            // Reopened from the store, the post shows the value it was opened with.
            const auto saved = ns()->GetItemFromID(entryId)->UserProperties()->Find(QStringLiteral("Add to KB"));
            EXPECT_EQ(saved->Value().toBoolean(), *row.value);
        }
    }
    // No inspector: False, nothing set.
    EXPECT_FALSE(call("GetPressed", {control(QStringLiteral("ckAddtoKB"))}).toBoolean());
}

// The host's windows with the add-in loaded: the button on the explorer's
// bar, the create-ticket group on a read mail, the ticket controls on a post.
// QUILLON_SCREENSHOT_DIR keeps pictures of them for a person to look at.
TEST_F(RibbonTest, TheHostsWindowsShowTheAddinsButtonAndRibbons)
{
    office::AddinHost& addins = startHost();
    showHelpdesk();
    // Pictures are taken only when the directory variable is set; otherwise the windows are never
    // shown.
    auto keep = [](QWidget& w, const char* name) {
        if (const QString dir = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR"); !dir.isEmpty()) {
            w.resize(900, 560);
            w.show();
            w.grab().save(dir + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
        }
    };
    tick();
    mailhost::ExplorerWindow explorerWindow(app(), explorer, &addins);
    ASSERT_TRUE(button(explorer));
    // The explorer window names each bar button "ctl" followed by its control id.
    auto* shownButton = explorerWindow.findChild<QToolButton*>(QStringLiteral("ctl%1").arg(button(explorer)->controlId()));
    ASSERT_TRUE(shownButton);
    EXPECT_EQ(shownButton->toolTip(), QStringLiteral("Quillon for Outlook"));
    keep(explorerWindow, "addin-explorer");

    auto mail = openReceivedMail();
    tick();
    mailhost::InspectorWindow mailWindow(app(), mail, &addins);
    // Inspector controls are named by their ribbon ids.
    EXPECT_TRUE(mailWindow.findChild<QToolButton*>(QStringLiteral("cmdCreateTicket")));
    keep(mailWindow, "addin-mail");

    auto ticket = openPost(kTicketClass, true);
    mailhost::InspectorWindow ticketWindow(app(), ticket, &addins);
    auto* close = ticketWindow.findChild<QToolButton*>(QStringLiteral("cmdCloseTicket"));
    auto* task = ticketWindow.findChild<QToolButton*>(QStringLiteral("cmdCreateTask"));
    auto* kb = ticketWindow.findChild<QCheckBox*>(QStringLiteral("ckAddtoKB"));
    ASSERT_TRUE(close && task && kb);
    EXPECT_EQ(close->text(), QStringLiteral("Finish"));
    EXPECT_EQ(task->text(), QStringLiteral("Task"));
    EXPECT_EQ(kb->text(), QStringLiteral("Add to KB"));
    // Ticked because the ticket was opened with the value true.
    EXPECT_TRUE(kb->isChecked());
    keep(ticketWindow, "addin-ticket");
}

// A definition the add-in cannot load is reported under its routine's name
// and the ribbon gets none; the client goes on.
TEST_F(RibbonTest, AMissingDefinitionIsReportedAndTheRibbonGetsNone)
{
    const struct {
        const char* resource;
        const char* ribbon;
        bool helpdesk;
        const char* routine;
    } cases[] = {
        {"CUSTOM/101", "Microsoft.Outlook.Mail.Read", false, "fncBuildUI"},
        {"CUSTOM/TICKET_CLOSE", "Microsoft.Outlook.Post.Read", true, "fncBuildUI_Close_Ticket"},
    };
    // std::exchange returns false only on the first pass, so only later cases get a fresh fixture.
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.routine);
        // The add-in reports once: each case gets an add-in of its own.
        if (!std::exchange(first, false)) {
            // Torn down before being set up again, so each case has a new add-in whose one report
            // has not yet been used.
            TearDown();
            SetUp();
        }
        startHost();
        outlook::user::switchFolder(explorer, c.helpdesk ? helpdesk() : inbox);
        answers->then(ui::vbNo);
        // The resource is missing only for this one lookup and is made available again right
        // after, so later calls load it normally.
        win::setMissingResourcesForTests({QString::fromLatin1(c.resource)});
        const QString definition = customUi(QString::fromLatin1(c.ribbon));
        win::setMissingResourcesForTests({});
        EXPECT_EQ(definition, QString());
        ASSERT_EQ(answers->shown().size(), 1u);
        // The report names the failing routine; on failure the whole text is printed.
        EXPECT_TRUE(answers->shown()[0].text.contains(QStringLiteral("Sub routine : ") + QLatin1String(c.routine)))
            << answers->shown()[0].text.toStdString();
    }
}
