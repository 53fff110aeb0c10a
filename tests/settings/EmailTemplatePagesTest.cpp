// The monitored-folders page with its add-folder dialog and the template
// page: the default subject, adding (mailbox, picked folder, duplicates)
// and removing folders, every cancel of the dialog, the dialog's mode
// between uses, and the four templates with their defaults and tab changes.
#include "SettingsTest.h"

#include "foundation/HtmlTemplates.h"
#include "settings/EmailPage.h"
#include "settings/TemplatePage.h"

using namespace settingstest;
using settings::frmAddResource;
using settings::uscEmail;
using settings::uscTemplate;

namespace {

// Casts the window's current page control to the requested page type; a missing page or a page of
// another type throws, so a test that selected the wrong tab fails at once instead of
// dereferencing a null pointer.
template <class Page>
Page& page()
{
    auto* shown = qobject_cast<Page*>(SettingsTest::window().objPrevControl.data());
    if (!shown)
        throw std::runtime_error("another page is shown");
    return *shown;
}

// Copies the list box's entries in display order, index 0 up to ListCount() - 1; an empty box
// gives an empty list.
QStringList lines(const ui::ListBox& box)
{
    QStringList result;
    for (int i = 0; i < box.ListCount(); ++i)
        result << box.List(i);
    return result;
}

// Reads one named value from the stored settings' other-settings group and converts it to text, so
// expectations can compare plain strings.
QString setting(const std::shared_ptr<storage::cSettings>& s, const QString& name)
{
    return s->OtherSettings->GetValue(name, 8).toString();
}

}  // namespace

// openEmailPage opens the settings window, selects the mail-folders tab and returns that page,
// throwing through page() if another page comes up.
class EmailPageTest : public SettingsTest {
public:
    uscEmail& openEmailPage()
    {
        openSettings();
        selectTab(foundation::LNGMAILFOLDERS);
        return page<uscEmail>();
    }
};

// Three cases. With nothing stored, the page shows the default subject; a stored subject is shown
// as stored; a single blank is shown as a blank and is not replaced by the default. In each case
// OK then stores exactly what was shown.
TEST_F(EmailPageTest, AMissingSubjectShowsTheDefaultWhichOkStoresAndABlankOneStaysBlank)
{
    struct Case {
        std::optional<QString> stored;
        QString shown;
    };
    for (const Case& c : {Case{std::nullopt, settings::kDefaultConfirmationSubject},
                          Case{QStringLiteral("Ticket {[TICKETID]} received"), QStringLiteral("Ticket {[TICKETID]} received")},
                          Case{QStringLiteral(" "), QStringLiteral(" ")}}) {
        SCOPED_TRACE(c.shown.toStdString());
        // Only a case with a value writes the subject; the nullopt case leaves it unset so that
        // the default must appear.
        if (c.stored)
            storeSettings([&](storage::cSettings& s) { s.OtherSettings->SetValue(QStringLiteral("ConvertedEmailSubject"), *c.stored); });
        auto& p = openEmailPage();
        EXPECT_EQ(p.txtSubject->Text(), c.shown);
        EXPECT_EQ(p.txtFields->Text(), QStringLiteral("[TICKETID]\n[SUBJECT]\n[BODY]\n"));
        EXPECT_TRUE(ends([] { window().cmdOK_Click(); }));
        EXPECT_EQ(setting(stored(), QStringLiteral("ConvertedEmailSubject")), c.shown);
        // Closing between cases makes the next openEmailPage start again from the settings just
        // stored.
        closeSettings();
    }
}

// A mailbox named "Support Team" is added first, then the same public folder is picked twice. The
// page lists all three lines, but the stored folder list keeps the repeated path only once.
TEST_F(EmailPageTest, FoldersAddedByNameOrPickTwiceListedSavedOnceAndTheMessageKeptAsTyped)
{
    const auto monitored = profile().folder(QStringLiteral("\\\\Public Folders\\All Public Folders\\Support"));
    auto& p = openEmailPage();
    ui::ScriptedForms forms;
    ui::ScriptedAnswers answers;
    forms.then<frmAddResource>([](frmAddResource& f) {
        // QUILLON_SCREENSHOT_DIR keeps a picture of the dialog.
        if (const QString dir = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR"); !dir.isEmpty())
            f.widget()->grab().save(dir + QStringLiteral("/add-folder.png"));
        f.optMailbox->setValue(true);
        EXPECT_TRUE(f.txtResourceName->isEnabled());
        f.txtResourceName->setText(QStringLiteral("Support Team"));
        f.cmdOK->click();
    });
    p.cmdAddEmail->click();
    // Two picker answers are queued before the loop, one for each public-folder OK below; each
    // answer picks the same folder.
    outlook::user::answerFolderPicker(monitored);
    outlook::user::answerFolderPicker(monitored);
    // Each pick is preceded by a question, answered OK twice here; the first question's text and
    // title are checked after the loop.
    answers.then(ui::vbOK).then(ui::vbOK);
    for (int i = 0; i < 2; ++i) {
        forms.then<frmAddResource>([](frmAddResource& f) {
            f.optPublicFolder->setValue(true);
            f.cmdOK->click();
        });
        p.cmdAddEmail->click();
    }
    EXPECT_EQ(answers.shown().at(0).text, foundation::LNGCHOOSEFOLDERTOMONITOR);
    EXPECT_EQ(answers.shown().at(0).title, foundation::kTitleSettings);
    const QString path = QStringLiteral("\\\\Public Folders\\All Public Folders\\Support");
    EXPECT_EQ(lines(*p.lstMailFolders), QStringList({QStringLiteral("Support Team"), path, path}));
    // The message is typed with "\n" line ends; the expectation below shows it is stored with
    // "\r\n".
    p.txtEmailMessage->setText(QStringLiteral("Thank you.\nYour ticket is [TICKETID]."));
    EXPECT_TRUE(ends([] { window().cmdOK_Click(); }));
    const auto s = stored();
    // The saved entries drop the duplicate that the page itself still shows.
    EXPECT_EQ(s->EmailFolders->Entries(), QStringList({QStringLiteral("Support Team"), path}));
    EXPECT_EQ(setting(s, QStringLiteral("ConvertedEmailMessage")), QStringLiteral("Thank you.\r\nYour ticket is [TICKETID]."));
}

// Each dialog use is scripted in order, and every exit other than a valid OK must leave the page
// list as it was. At the end, only "First" and "Second" are listed, every form and answer was
// consumed, and the dialog's result is empty.
TEST_F(EmailPageTest, EveryCancelAddsNothingAlsoAfterAnEarlierAdd)
{
    auto& p = openEmailPage();
    ui::ScriptedForms forms;
    ui::ScriptedAnswers answers;
    forms.then<frmAddResource>([](frmAddResource& f) {
        f.optMailbox->setValue(true);
        f.txtResourceName->setText(QStringLiteral("First"));
        f.cmdOK->click();
    });
    p.cmdAddEmail->click();
    // The dialog was hidden, not unloaded: it opens again in mailbox mode,
    // and its close box hands back nothing, not the earlier result.
    forms.then<frmAddResource>([](frmAddResource& f) {
        EXPECT_TRUE(f.optMailbox->Value());
        EXPECT_EQ(f.strFolderPath, QStringLiteral("First"));
        EXPECT_TRUE(f.pressCloseBox());
    });
    p.cmdAddEmail->click();
    // Unloaded by the close box: public-folder mode again.
    forms.then<frmAddResource>([](frmAddResource& f) {
        EXPECT_TRUE(f.optPublicFolder->Value());
        f.optMailbox->setValue(true);
        f.txtResourceName->setText(QStringLiteral("Second"));
        f.cmdOK->click();
    });
    p.cmdAddEmail->click();
    forms.then<frmAddResource>([](frmAddResource& f) {
        EXPECT_EQ(f.strFolderPath, QStringLiteral("Second"));
        f.cmdCancel->click();
    });
    p.cmdAddEmail->click();
    // Unloaded by Cancel: it opens in public-folder mode; Cancel in its question.
    answers.then(ui::vbCancel);
    forms.then<frmAddResource>([](frmAddResource& f) {
        EXPECT_TRUE(f.optPublicFolder->Value());
        EXPECT_FALSE(f.txtResourceName->isEnabled());
        f.cmdOK->click();
    });
    p.cmdAddEmail->click();
    // OK in the question, then the picker is cancelled.
    answers.then(ui::vbOK);
    outlook::user::answerFolderPicker(nullptr);
    // No mode is set here, so the dialog opens in its default public-folder mode, and OK leads to
    // the queued question and then the cancelled picker.
    forms.then<frmAddResource>([](frmAddResource& f) { f.cmdOK->click(); });
    p.cmdAddEmail->click();
    // A mailbox without a name.
    forms.then<frmAddResource>([](frmAddResource& f) {
        f.optMailbox->setValue(true);
        f.txtResourceName->setText(QString());
        f.cmdOK->click();
    });
    p.cmdAddEmail->click();
    EXPECT_EQ(lines(*p.lstMailFolders), QStringList({QStringLiteral("First"), QStringLiteral("Second")}));
    EXPECT_EQ(forms.unscripted(), 0);
    EXPECT_EQ(answers.unanswered(), 0);
    // After the last road, which was a mailbox without a name, the dialog's result holds no
    // earlier path.
    EXPECT_EQ(ui::form<frmAddResource>().strFolderPath, QString());
}

// Two folders are stored first. Remove with no line selected leaves both, and then index 0 is
// selected and removed until the list is empty, each click taking out exactly one line so the loop
// ends.
TEST_F(EmailPageTest, RemovingEveryLineStoresAnEmptyList)
{
    storeSettings([](storage::cSettings& s) {
        s.EmailFolders->AddUnique(QStringLiteral("Sales"));
        s.EmailFolders->AddUnique(QStringLiteral("\\\\Mailbox - Jane Doe\\Inbox"));
    });
    auto& p = openEmailPage();
    EXPECT_EQ(p.lstMailFolders->ListCount(), 2);
    p.cmdRemove->click();  // nothing selected: nothing goes
    EXPECT_EQ(p.lstMailFolders->ListCount(), 2);
    while (p.lstMailFolders->ListCount() > 0) {
        p.lstMailFolders->setListIndex(0);
        p.cmdRemove->click();
    }
    EXPECT_TRUE(ends([] { window().cmdOK_Click(); }));
    // Stored as an empty text (one blank): no folder is shown or watched.
    EXPECT_EQ(storage::trimBlanks(setting(stored(), QStringLiteral("EmailFolders"))), QString());
    // Resetting the window forces a fresh load from storage, so the zero count below reflects what
    // was saved, not what was left on the old page.
    settings::resetSettingsWindowForTests();
    EXPECT_TRUE(openSettings().isLoaded());
    selectTab(foundation::LNGMAILFOLDERS);
    EXPECT_EQ(page<uscEmail>().lstMailFolders->ListCount(), 0);
}

// ---- Templates ---------------------------------------------------------------------------------

class TemplatePageTest : public SettingsTest {};

// Four templates on four tabs. A template holding only blanks shows its default, one with outer
// blanks is shown trimmed, an unset one shows its default, and a stored one is shown as is.
// Expected texts have "\r\n" replaced by "\n" because the editor shows "\n" line ends.
TEST_F(TemplatePageTest, StoredTemplatesAreShownTrimmedOrAsTheDefaultAndEachTabSavesItsOwn)
{
    using namespace foundation;
    storeSettings([](storage::cSettings& s) {
        s.OtherSettings->SetValue(QStringLiteral("EmailToCaller"), QStringLiteral("   "));
        s.OtherSettings->SetValue(QStringLiteral("EmailToResponsible"), QStringLiteral("  <p>[SUBJECT]</p>\r\n<p>[BODY]</p>  "));
        s.OtherSettings->SetValue(QStringLiteral("PrintOut"), QStringLiteral("<h1>[TICKETID]</h1>"));
    });
    openSettings();
    tickAdvanced();
    selectTab(LNGSENDEMAILCALLER);
    // The page pointer is fetched again after every selectTab, because each tab change can put a
    // different page object in place.
    auto* p = &page<uscTemplate>();
    EXPECT_EQ(p->CurrentTabCaption, LNGSENDEMAILCALLER);
    EXPECT_EQ(p->txtFields->Text(), settings::fncTemplateFields().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_EQ(p->txtOutgoingEmail->Text(), QString(fncEmailHTML()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    selectTab(LNGSENDEMAILRESPONSIBLE);
    p = &page<uscTemplate>();
    EXPECT_EQ(p->txtOutgoingEmail->Text(), QStringLiteral("<p>[SUBJECT]</p>\n<p>[BODY]</p>"));
    selectTab(LNGNEW);
    EXPECT_EQ(page<uscTemplate>().txtOutgoingEmail->Text(),
              QString(fncDefaultBodyHTML()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // An edit on the caller's mail, then the print tab: the caller's template is saved.
    selectTab(LNGSENDEMAILCALLER);
    // The caller's template is edited and the tab is then changed away, so the edit must be kept
    // through the tab change and saved with OK.
    page<uscTemplate>().txtOutgoingEmail->setText(QStringLiteral("<p>Dear [CALLERNAME]</p>"));
    selectTab(LNGPRINT);
    EXPECT_EQ(page<uscTemplate>().txtOutgoingEmail->Text(), QStringLiteral("<h1>[TICKETID]</h1>"));
    EXPECT_TRUE(ends([] { window().cmdOK_Click(); }));

    // After OK, the edited caller template is saved, the responsible template is saved trimmed
    // with "\r\n" line ends, the new-ticket template is saved as its default, and the print
    // template keeps its stored value.
    const auto s = stored();
    EXPECT_EQ(setting(s, QStringLiteral("EmailToCaller")), QStringLiteral("<p>Dear [CALLERNAME]</p>"));
    EXPECT_EQ(setting(s, QStringLiteral("EmailToResponsible")), QStringLiteral("<p>[SUBJECT]</p>\r\n<p>[BODY]</p>"));
    EXPECT_EQ(setting(s, QStringLiteral("NewHTML")), fncDefaultBodyHTML());
    EXPECT_EQ(setting(s, QStringLiteral("PrintOut")), QStringLiteral("<h1>[TICKETID]</h1>"));
}
