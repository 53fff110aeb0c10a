// Form definition files, publishing, the ticket form's page in an inspector
// and its controls as the system's process and the user see them.
#include "OfficeTestSupport.h"

#include "platform/office/FormDefinition.h"
#include "platform/office/FormPages.h"
#include "platform/office/UserScript.h"

#include <QFile>

using namespace office;
using namespace officetest;

namespace {
const QString kTicket = QString::fromLatin1(kTicketMessageClass);
const QString kPage = QString::fromLatin1(kTicketPageName);

// Builds a form with two fixed properties, Status (text, default New) and Minutes (number), then
// inserts the caller's pages after them; %1 takes the message class and %2 the body.
QByteArray formXml(const QString& body, const QString& cls = QStringLiteral("IPM.Post.Test"))
{
    return QStringLiteral("<form messageClass=\"%1\"><property name=\"Status\" type=\"text\" default=\"New\"/>"
                          "<property name=\"Minutes\" type=\"number\"/>%2</form>")
        .arg(cls, body)
        .toUtf8();
}
}  // namespace

TEST(FormDefinition, ReadsWritesAndRejectsBadFiles)
{
    const FormDef f = parseFormDefinition(formXml(
        "<page name=\"Main\"><control name=\"cmbStatus\" kind=\"combobox\" bind=\"status\" left=\"8\" top=\"9\" "
        "width=\"100\" height=\"18\" style=\"list\"><item>New</item><item>Open</item></control>"
        "<control name=\"mpg\" kind=\"MultiPage\"><tab caption=\"A\"/><tab caption=\"B\" visible=\"false\"/></control>"
        "</page>"));
    // Only the two properties from formXml are expected; the page adds none.
    ASSERT_EQ(f.properties.size(), 2u);
    EXPECT_EQ(f.properties[0].defaultValue.toString(), QStringLiteral("New"));
    EXPECT_EQ(f.properties[1].type, outlook::olNumber);
    // Page and control lookups ignore case: "main" finds Main and "CMBSTATUS" finds cmbStatus.
    const FormControlDef* c = f.page(QStringLiteral("main"))->find(QStringLiteral("CMBSTATUS"));
    ASSERT_TRUE(c);
    // The kind is stored in its canonical spelling, so "combobox" reads back as ComboBox.
    EXPECT_EQ(c->kind, QStringLiteral("ComboBox"));
    EXPECT_EQ(c->items, QStringList({"New", "Open"}));
    // style="list" is read as listOnly.
    EXPECT_TRUE(c->listOnly);
    EXPECT_EQ(c->top, 9);
    EXPECT_FALSE(f.page(QStringLiteral("Main"))->find(QStringLiteral("mpg"))->tabs[1].visible);
    // Written and read again, the definition is the same.
    const FormDef again = parseFormDefinition(formDefinitionXml(f));
    EXPECT_EQ(formDefinitionXml(again), formDefinitionXml(f));

    // In order: no message class, an unknown property type, an unknown control kind, a bind to an
    // undeclared property, a negative position, two control names that differ only in case,
    // truncated XML, the wrong root, and empty input.
    const char* bad[] = {
        "<form><page name=\"x\"/></form>",                                                   // no message class
        "<form messageClass=\"IPM.Post.T\"><property name=\"P\" type=\"colour\"/></form>",  // unknown type
        "<form messageClass=\"IPM.Post.T\"><page name=\"p\"><control name=\"c\" kind=\"Slider\"/></page></form>",
        "<form messageClass=\"IPM.Post.T\"><page name=\"p\"><control name=\"c\" kind=\"TextBox\" bind=\"Nope\"/></page></form>",
        "<form messageClass=\"IPM.Post.T\"><page name=\"p\"><control name=\"c\" kind=\"TextBox\" left=\"-4\"/></page></form>",
        "<form messageClass=\"IPM.Post.T\"><page name=\"p\"><control name=\"c\" kind=\"TextBox\"/><control name=\"C\" kind=\"Label\"/></page></form>",
        "<form messageClass=\"IPM.Post.T\"><page name=\"p\">",                               // not well-formed
        "<forms/>",
        "",
    };
    // Every one of these must fail with InvalidArgument rather than give a partial definition.
    for (const char* xml : bad)
        EXPECT_VB_ERROR(parseFormDefinition(QByteArray(xml)), vb::err::InvalidArgument);
    // A file that cannot be read gives the same error as bad content.
    EXPECT_VB_ERROR(readFormFile(QStringLiteral("/nonexistent/QuillonForm.fdm")), vb::err::InvalidArgument);
}

TEST(FormDefinition, TheShippedTicketFormHasTheControlsTheTicketWindowBinds)
{
    const FormDef f = ticketForm();
    EXPECT_EQ(f.messageClass, kTicket);
    const FormPageDef* page = f.page(kPage);
    ASSERT_TRUE(page);
    // Each control the ticket window binds, paired with the kind it must have.
    const std::pair<const char*, const char*> wanted[] = {
        {"cmbType", "ComboBox"}, {"cmbPerson", "ComboBox"}, {"cmbCustomerCategory", "ComboBox"},
        {"cmbCaller", "ComboBox"}, {"cmbStatus", "ComboBox"}, {"lblCallerComment", "Label"},
        {"imgEmailResponsible", "Image"}, {"imgSendMail", "Image"}, {"lblWebPage", "Label"},
        {"txtWorkDescriptions", "TextBox"}, {"mpgTabs", "MultiPage"}, {"cmdPickCaller", "CommandButton"},
        {"dtpDueDate", "DTPicker"}, {"txtDescription", "TextBox"}, {"txtMinutesWorked", "TextBox"},
        {"cmdAddWork", "CommandButton"}, {"lblDueDate", "Label"},
    };
    for (const auto& [name, kind] : wanted) {
        const FormControlDef* c = page->find(QLatin1String(name));
        // The streamed name shows which control is missing when the assertion fails.
        ASSERT_TRUE(c) << name;
        EXPECT_EQ(c->kind, QLatin1String(kind)) << name;
    }
    // The work log tab first, then the hidden pages the mail tabs use.
    const auto& tabs = page->find(QStringLiteral("mpgTabs"))->tabs;
    // At least three tabs: a visible first one and two hidden ones behind it.
    ASSERT_GE(tabs.size(), 3u);
    EXPECT_TRUE(tabs[0].visible);
    EXPECT_FALSE(tabs[1].visible);
    EXPECT_FALSE(tabs[2].visible);
    // Each property is matched by its exact name anywhere in the property list.
    for (const char* p : {"Ticket ID", "Add to KB", "Minutes worked", "Work description", "Work descriptions", "Date due"})
        EXPECT_TRUE(std::any_of(f.properties.begin(), f.properties.end(), [&](const auto& d) { return d.name == QLatin1String(p); })) << p;
}

TEST_F(OfficeTest, PublishedFormsGiveItemsTheirPropertiesAndInspectorsTheirPages)
{
    const QString file = folder.file(QStringLiteral("test.fdm"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(formXml("<page name=\"Main\"><control name=\"txtStatus\" kind=\"TextBox\" bind=\"Status\"/></page>"));
    f.close();
    // Publishing stores the form for the folder given by path; the item class below is then
    // resolved through it.
    publishFormFile(profile, file, helpdesk->FolderPath());
    // The class lookup ignores case.
    EXPECT_TRUE(publishedForm(profile, QStringLiteral("ipm.post.test")));
    // A folder path the profile does not have is rejected as an argument error.
    EXPECT_VB_ERROR(publishFormFile(profile, file, QStringLiteral("\\\\Nowhere\\At all")), vb::err::InvalidArgument);

    auto insp = outlook::user::newItem(app, helpdesk, QStringLiteral("IPM.Post.Test"));
    // A new item of the published class gets the definition's default, New, as its Status.
    EXPECT_EQ(insp->CurrentItem()->UserProperties()->Find(QStringLiteral("Status"))->Value().toString(), QStringLiteral("New"));
    auto pages = ModifiedFormPages(insp);
    ASSERT_EQ(pages->Count(), 1);
    // The TextBox bound to Status shows the property's value, and the page is found in lowercase.
    EXPECT_EQ(pages->Item(QStringLiteral("main"))->Controls()->Item(QStringLiteral("txtStatus"))->Text(), QStringLiteral("New"));
    // A page the form does not have is the client's OperationFailed, unlike a missing control,
    // which is InvalidArgument.
    EXPECT_VB_ERROR(pages->Item(QStringLiteral("HelpDesk Item")), outlook::err::OperationFailed);

    // An item whose class has no published form has no pages.
    auto plain = outlook::user::openItem(app, post(QStringLiteral("Plain")));
    EXPECT_EQ(ModifiedFormPages(plain)->Count(), 0);
    // With no published form, even the shipped page name is not found.
    EXPECT_VB_ERROR(ModifiedFormPages(plain)->Item(kPage), outlook::err::OperationFailed);
}

TEST_F(OfficeTest, AFormWithoutAControlGivesInvalidArgumentOnLookup)
{
    // A copy of the shipped form without cmbStatus, published under the same class so that the new
    // item uses it.
    FormDef variant = ticketForm();
    auto& controls = variant.pages[0].controls;
    std::erase_if(controls, [](const FormControlDef& c) { return c.name == QLatin1String("cmbStatus"); });
    publishForm(profile, variant);
    auto insp = outlook::user::newItem(app, helpdesk, kTicket);
    auto page = ModifiedFormPages(insp)->Item(kPage)->Controls();
    EXPECT_TRUE(page->Item(QStringLiteral("cmbType")));
    // Other controls are still found; only the removed one fails, with InvalidArgument.
    EXPECT_VB_ERROR(page->Item(QStringLiteral("cmbStatus")), vb::err::InvalidArgument);
    // Late binding gives the same error.
    EXPECT_VB_ERROR(page->invoke(QStringLiteral("Item"), vb::CallType::Method, {QStringLiteral("cmbStatus")}),
                    vb::err::InvalidArgument);
}

TEST_F(OfficeTest, TheSystemsProcessBindsTheTicketWindowAndHearsTheUser)
{
    // The profile's ticket form (published with the profile) brings the shipped pages.
    auto insp = outlook::user::newItem(app, helpdesk, kTicket);
    // The same window as the other process sees it; the rest of the test drives the user's side
    // and checks this one.
    auto theirInsp = otherInspector(insp);
    ASSERT_TRUE(theirInsp);
    auto theirItem = theirInsp->CurrentItem();
    auto controls = ModifiedFormPages(theirInsp)->Item(kPage)->Controls();

    // The system fills a list and hooks the controls.
    auto cmbCaller = controls->Item(QStringLiteral("cmbCaller"));
    // The list is cleared first so that it holds exactly the two callers added below.
    cmbCaller->Clear();
    for (const char* caller : {"Bea Caller", "Carl Caller"})
        cmbCaller->AddItem(QLatin1String(caller));
    std::vector<QString> changes;
    // The connections are held in named variables; the handlers must stay connected until the
    // checks after pollEvents.
    auto onChange = theirItem->CustomPropertyChange().connect([&](const QString& name) { changes.push_back(name); });
    int callerClicks = 0, addWorkClicks = 0;
    std::vector<int32_t> tabClicks;
    auto c1 = cmbCaller->onClick([&] { ++callerClicks; });
    auto c2 = controls->Item(QStringLiteral("cmdAddWork"))->onClick([&] { ++addWorkClicks; });
    auto c3 = controls->Item(QStringLiteral("mpgTabs"))->onClickIndex([&](int32_t i) { tabClicks.push_back(i); });

    // The user sees the list and works in the window.
    auto mine = ModifiedFormPages(insp)->Item(kPage)->Controls();
    // The entries added by the other process are seen by the user's control.
    EXPECT_EQ(mine->Item(QStringLiteral("cmbCaller"))->ListCount(), 2);
    // Index 1 picks the second entry, Carl Caller.
    user::pickListEntry(insp, kPage, QStringLiteral("cmbCaller"), 1);
    user::typeInto(insp, kPage, QStringLiteral("txtMinutesWorked"), QStringLiteral("15"));
    user::clickControl(insp, kPage, QStringLiteral("cmdAddWork"));
    // Tab 1 is hidden in the shipped form, so it is shown first; otherwise the click below would
    // fail the way the click on tab 2 does.
    controls->Item(QStringLiteral("mpgTabs"))->Pages()->Item(1)->SetVisible(true);
    user::clickPageTab(insp, kPage, QStringLiteral("mpgTabs"), 1);
    EXPECT_VB_ERROR(user::clickPageTab(insp, kPage, QStringLiteral("mpgTabs"), 2), outlook::err::OperationFailed);
    // Non-numeric text into the number-bound field is a TypeMismatch, and it raises no change
    // event.
    EXPECT_VB_ERROR(user::typeInto(insp, kPage, QStringLiteral("txtMinutesWorked"), QStringLiteral("lots")),
                    vb::err::TypeMismatch);

    // Property changes and clicks are delivered only when the client polls, so the counters are
    // checked after this call.
    outlook::pollEvents();  // the client's poll raises the office events too
    // Changes arrive in the order made; clicks and tab changes are not property changes, so only
    // two names appear.
    EXPECT_EQ(changes, std::vector<QString>({"Caller name", "Minutes worked"}));
    EXPECT_EQ(callerClicks, 1);
    EXPECT_EQ(addWorkClicks, 1);
    EXPECT_EQ(tabClicks, std::vector<int32_t>({1}));
    // The system reads the user properties, and its controls show them.
    EXPECT_EQ(theirItem->UserProperties()->Find(QStringLiteral("Caller name"))->Value().toString(), QStringLiteral("Carl Caller"));
    EXPECT_EQ(theirItem->UserProperties()->Find(QStringLiteral("Minutes worked"))->Value().toDouble(), 15.0);
    EXPECT_EQ(cmbCaller->Value().toString(), QStringLiteral("Carl Caller"));
    // The pick shows on the other side as both the value and its list index.
    EXPECT_EQ(cmbCaller->ListIndex(), 1);
    // A MultiPage's value is the index of its selected tab.
    EXPECT_EQ(controls->Item(QStringLiteral("mpgTabs"))->Value().toLong(), 1);

    // Setting the property shows in the user's control.
    theirItem->UserProperties()->Find(QStringLiteral("Custom Status"))->SetValue(QStringLiteral("Waiting"));
    // cmbStatus is bound to Custom Status, so a property set by the system shows at once in the
    // user's control.
    EXPECT_EQ(mine->Item(QStringLiteral("cmbStatus"))->Text(), QStringLiteral("Waiting"));
}

TEST_F(OfficeTest, ControlMembersAreSharedAndCheckedAsTheFormsControlsDo)
{
    auto insp = outlook::user::newItem(app, helpdesk, kTicket);
    auto controls = ModifiedFormPages(insp)->Item(kPage)->Controls();
    auto theirs = ModifiedFormPages(otherInspector(insp))->Item(kPage)->Controls();

    // The overdue look.
    auto due = controls->Item(QStringLiteral("lblDueDate"));
    // Font and colour set by the user's side are read back from the other process below.
    due->Font()->SetSize(10);
    due->Font()->SetBold(true);
    due->SetForeColor(255);
    auto theirDue = theirs->Item(QStringLiteral("lblDueDate"));
    EXPECT_EQ(theirDue->Font()->Size(), 10);
    EXPECT_TRUE(theirDue->Font()->Bold());
    EXPECT_EQ(theirDue->ForeColor(), 255);

    // Mail tabs: hidden pages renamed and shown, the view control placed under the tab strip.
    auto tabs = controls->Item(QStringLiteral("mpgTabs"));
    // Since !p->Visible() is tested first, only hidden pages are counted, and only the first one
    // is renamed and shown.
    int hidden = 0;
    for (const auto& p : tabs->Pages()->all())
        if (!p->Visible() && ++hidden == 1) {
            p->SetCaption(QStringLiteral("Sent"));
            p->SetVisible(true);
        }
    // Pages are indexed from 0 here: the first hidden page, tabs[1] in the shipped form, is
    // Item(1).
    EXPECT_EQ(theirs->Item(QStringLiteral("mpgTabs"))->Pages()->Item(1)->Caption(), QStringLiteral("Sent"));
    // An index past the last page is an InvalidArgument error.
    EXPECT_VB_ERROR(tabs->Pages()->Item(7), vb::err::InvalidArgument);
    auto work = controls->Item(QStringLiteral("txtWorkDescriptions"));
    // The third argument false adds the control hidden, as the next line checks.
    auto view = controls->Add(QString::fromLatin1(kViewControlProgId), QStringLiteral("ovcEmail"), false);
    EXPECT_FALSE(view->Visible());
    view->SetTop(tabs->Top() + tabs->Height());
    view->SetLeft(tabs->Left());
    view->SetWidth(tabs->Width());
    // The view fills from the bottom of the tab strip to the bottom of the work list: with tabs at
    // top 10, height 20 and work at top 40, height 100, it gets top 30 and height 110.
    view->SetHeight(work->Top() + work->Height() - (tabs->Top() + tabs->Height()));
    // Since the view's top equals the tab strip's bottom, this repeats the height set above as the
    // other process sees it.
    EXPECT_EQ(theirs->Item(QStringLiteral("ovcEmail"))->Height(), work->Top() + work->Height() - view->Top());
    view->SetFolder(helpdesk->FolderPath());
    EXPECT_EQ(theirs->Item(QStringLiteral("ovcEmail"))->Folder(), helpdesk->FolderPath());
    // The view accepts only a folder path the profile has.
    EXPECT_VB_ERROR(view->SetFolder(QStringLiteral("\\\\Nowhere")), vb::err::InvalidArgument);
    // Control names must be unique regardless of case, so OVCEMAIL clashes with ovcEmail.
    EXPECT_VB_ERROR(controls->Add(QString::fromLatin1(kViewControlProgId), QStringLiteral("OVCEMAIL")), vb::err::InvalidArgument);
    // A ProgID the platform cannot create gives its COM error code as the error number.
    EXPECT_VB_ERROR(controls->Add(QStringLiteral("Shell.Explorer.2"), QStringLiteral("web")), static_cast<int32_t>(0x80040154));

    // Members a kind does not have, lists, focus.
    EXPECT_VB_ERROR(controls->Item(QStringLiteral("cmdAddWork"))->ListCount(), vb::err::NoSuchMember);
    auto status = controls->Item(QStringLiteral("cmbStatus"));
    // Reading entry 0 of an empty list is an error.
    EXPECT_VB_ERROR(status->List(0), 381);
    status->AddItem(QStringLiteral("Open"));
    // An index of 0 inserts at the front, so the list becomes New, Open.
    status->AddItem(QStringLiteral("New"), 0);
    EXPECT_EQ(status->List(0), QStringLiteral("New"));
    status->SetListIndex(1);
    // Setting the list index writes the chosen entry, Open, into the bound property.
    EXPECT_EQ(insp->CurrentItem()->UserProperties()->Find(QStringLiteral("Custom Status"))->Value().toString(), QStringLiteral("Open"));
    controls->Item(QStringLiteral("cmdAddWork"))->SetFocus();
    EXPECT_TRUE(theirs->Item(QStringLiteral("cmdAddWork"))->hasFocus());
    work->SetVisible(false);
    EXPECT_FALSE(theirs->Item(QStringLiteral("txtWorkDescriptions"))->Visible());
    // A control hidden by the system cannot be typed into by the user.
    EXPECT_VB_ERROR(user::typeInto(insp, kPage, QStringLiteral("txtWorkDescriptions"), QStringLiteral("x")),
                    outlook::err::OperationFailed);
    // A date typed into the picker reaches the date property.
    user::typeInto(insp, kPage, QStringLiteral("dtpDueDate"), QStringLiteral("2026-12-24"));
    // Text typed into the date picker is stored as a Date variant, not as a string.
    EXPECT_EQ(insp->CurrentItem()->UserProperties()->Find(QStringLiteral("Date due"))->Value().type(), vb::VarType::Date);
}

TEST_F(OfficeTest, LateBindingReachesTheWindowsBarsAndPages)
{
    auto insp = outlook::user::newItem(app, helpdesk, kTicket);
    vb::ObjectPtr theirs = otherInspector(insp);
    // Calls a property getter by name, as late-bound script code would.
    auto get = [](const vb::ObjectPtr& o, const char* member, std::vector<vb::Variant> args = {}) {
        return o->invoke(QLatin1String(member), vb::CallType::Get, args);
    };
    // Inspector.ModifiedFormPages("HelpDesk Item").Controls("cmbStatus")
    vb::ObjectPtr page = get(theirs, "ModifiedFormPages", {kPage}).toObject();
    EXPECT_EQ(page->typeName(), QStringLiteral("Page"));
    vb::ObjectPtr status = get(get(page, "Controls").toObject(), "Item", {QStringLiteral("cmbStatus")}).toObject();
    EXPECT_EQ(status->invoke(QStringLiteral("Name"), vb::CallType::Get, {}).toString(), QStringLiteral("cmbStatus"));
    // Without arguments it returns the collection, whose count is the number of pages in the
    // shipped form.
    EXPECT_EQ(get(get(theirs, "ModifiedFormPages").toObject(), "Count").toLong(), ticketForm().pages.size());

    // Inspector.CommandBars.FindControl(, 3) and Explorer.CommandBars("Standard")
    vb::ObjectPtr bars = get(theirs, "CommandBars").toObject();
    // An empty first argument is passed as an empty Variant so that the id takes the second
    // position.
    vb::ObjectPtr save = bars->invoke(QStringLiteral("FindControl"), vb::CallType::Method, {vb::Variant(), vb::Variant(3)}).toObject();
    ASSERT_TRUE(save);
    EXPECT_EQ(get(save, "Id").toLong(), 3);
    vb::ObjectPtr explorer = otherExplorer(outlook::user::openExplorer(app, helpdesk));
    // CommandBars with a name returns that bar directly.
    vb::ObjectPtr standard = get(explorer, "CommandBars", {QStringLiteral("Standard")}).toObject();
    EXPECT_EQ(get(standard, "Name").toString(), QStringLiteral("Standard"));

    // An explorer has no form pages; a missing page is the client's error.
    EXPECT_VB_ERROR(get(explorer, "ModifiedFormPages"), vb::err::NoSuchMember);
    // On an inspector, a page name the form lacks gives the client's OperationFailed.
    EXPECT_VB_ERROR(get(theirs, "ModifiedFormPages", {QStringLiteral("No such page")}), outlook::err::OperationFailed);
}
