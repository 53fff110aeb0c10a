// The "+" of the Mail folders page by every road out of its dialog, each
// lived in the dialog's own modal loop as a person lives it (no scripted
// form): OK, Cancel, the close box, OK with the mail client's folder picker
// cancelled, and OK with a folder clicked in that picker, which the program
// shows over the dialog; after each road "+" opens the dialog again.
#include "SettingsTest.h"

#include "platform/mailhost/HostWindows.h"
#include "settings/EmailPage.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTimer>

using namespace settingstest;
using settings::frmAddResource;
using settings::uscEmail;

namespace {


// The person in front of the screen: once the window they wait for is up
// (polled from the event loop, so from inside the modal loop that shows
// it), they act on it, once. A window that does not come in the ceiling's
// time counts as missing; one still up then is hidden, so that a road
// which never ends its modal loop fails instead of hanging the test.
class Person {
public:
    Person(std::function<QWidget*()> window, std::function<void(QWidget*)> act)
        : m_window(std::move(window)), m_act(std::move(act)), m_deadline(testsupport::kProcessWaitMs)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    bool acted() const { return m_acted; }
    bool overdue() const { return m_overdue; }

private:
    void poll()
    {
        QWidget* w = m_window();
        if (w && w->isVisible() && !m_acted) {
            m_acted = true;
            m_act(w);  // may run a nested modal loop (this timer then goes on polling)
            return;
        }
        if (m_deadline.hasExpired()) {
            m_timer.stop();
            if (w && w->isVisible()) {
                m_overdue = true;
                w->hide();
                if (auto* dialog = qobject_cast<QDialog*>(w))
                    dialog->reject();
                if (ui::hasForm<frmAddResource>())
                    ui::form<frmAddResource>().Hide();
            }
        }
    }

    std::function<QWidget*()> m_window;
    std::function<void(QWidget*)> m_act;
    QDeadlineTimer m_deadline;
    QTimer m_timer;
    bool m_acted = false;
    bool m_overdue = false;
};

QWidget* addFolderDialog()
{
    return ui::hasForm<frmAddResource>() ? ui::form<frmAddResource>().widget() : nullptr;
}

mailhost::FolderPickerDialog* picker()
{
    return qobject_cast<mailhost::FolderPickerDialog*>(QApplication::activeModalWidget());
}

void click(QWidget* window, const char* button) { window->findChild<QPushButton*>(QLatin1String(button))->click(); }

QStringList lines(const ui::ListBox& box)
{
    QStringList result;
    for (int i = 0; i < box.ListCount(); ++i)
        result << box.List(i);
    return result;
}

}  // namespace

class AddFolderRoadsTest : public SettingsTest {
public:
    void SetUp() override
    {
        SettingsTest::SetUp();
        mailhost::installFolderPickerDialog();
        // The modal windows wait for the person in their own loops.
        m_scriptedForms = ui::modalShowHandler();
        ui::setModalShowHandler({});
    }
    void TearDown() override
    {
        ui::setModalShowHandler(m_scriptedForms);
        mailhost::removeFolderPickerDialog();
        SettingsTest::TearDown();
    }
    uscEmail& openEmailPage()
    {
        openSettings();
        selectTab(foundation::LNGMAILFOLDERS);
        return *qobject_cast<uscEmail*>(window().objPrevControl.data());
    }

private:
    ui::ModalShowHandler m_scriptedForms;
};

TEST_F(AddFolderRoadsTest, PlusOpensTheDialogAgainAfterEveryRoadOutOfItAndThePickerComesOverIt)
{
    const auto support = profile().folder(QStringLiteral("\\\\Public Folders\\All Public Folders\\Support"));
    auto& page = openEmailPage();
    ui::ScriptedAnswers answers;  // the question before the picker: OK
    bool pickerOverDialog = false;

    struct Road {
        const char* name;
        std::function<void(QWidget*)> act;   // on the add-folder dialog
        std::function<void(QWidget*)> pick;  // on the picker, when the road reaches it
    };
    const std::vector<Road> roads = {
        {"OK with a mailbox",
         [](QWidget*) {
             auto& f = ui::form<frmAddResource>();
             f.optMailbox->setValue(true);
             f.txtResourceName->setText(QStringLiteral("Support Team"));
             f.cmdOK->click();
         },
         {}},
        {"Cancel", [](QWidget* w) { click(w, "cmdCancel"); }, {}},
        {"close box", [](QWidget* w) { w->close(); }, {}},
        {"picker cancelled",
         [](QWidget*) {
             auto& f = ui::form<frmAddResource>();
             f.optPublicFolder->setValue(true);
             f.cmdOK->click();
         },
         [](QWidget* w) { click(w, "pickerCancel"); }},
        {"folder clicked in the picker",
         [](QWidget*) {
             auto& f = ui::form<frmAddResource>();
             f.optPublicFolder->setValue(true);
             f.cmdOK->click();
         },
         [&](QWidget* w) {
             pickerOverDialog = w->parentWidget() && w->parentWidget() == addFolderDialog();
             ASSERT_TRUE(static_cast<mailhost::FolderPickerDialog*>(w)->selectFolder(support->EntryID()));
             click(w, "pickerOK");
         }},
        {"Cancel at the end", [](QWidget* w) { click(w, "cmdCancel"); }, {}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        if (road.pick)
            answers.then(ui::vbOK);
        Person atDialog(addFolderDialog, road.act);
        std::optional<Person> atPicker;
        if (road.pick)
            atPicker.emplace([] { return static_cast<QWidget*>(picker()); }, road.pick);
        page.cmdAddEmail->click();
        EXPECT_TRUE(atDialog.acted()) << "\"+\" opened no dialog";
        EXPECT_FALSE(atDialog.overdue()) << "the dialog stayed up";
        if (atPicker) {
            EXPECT_TRUE(atPicker->acted()) << "no picker was shown";
            EXPECT_FALSE(atPicker->overdue()) << "the picker stayed up";
        }
        EXPECT_FALSE(addFolderDialog() && addFolderDialog()->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    EXPECT_EQ(answers.unanswered(), 0);
    // The picker came over the dialog that asked.
    EXPECT_TRUE(pickerOverDialog);
    EXPECT_EQ(lines(*page.lstMailFolders),
              QStringList({QStringLiteral("Support Team"), QStringLiteral("\\\\Public Folders\\All Public Folders\\Support")}));
}

// The helpdesk folder holds the tickets: picked in the picker, a folder
// inside it picked, or its path typed as a mailbox, it is refused with a
// message that names it and says why, and nothing is added to the page.
TEST_F(AddFolderRoadsTest, TheHelpdeskFolderAndAFolderInsideItAreRefusedSayingWhy)
{
    const QString inside = testsupport::kHelpdeskFolderPath + QStringLiteral("\\Archive");
    profile().folder(inside);
    auto& page = openEmailPage();
    ui::ScriptedAnswers answers;

    struct Road {
        const char* name;
        QString path;        // the folder the person chooses
        bool typed = false;  // typed as a mailbox instead of picked
    };
    const Road roads[] = {
        {"the helpdesk folder picked", testsupport::kHelpdeskFolderPath},
        {"a folder inside it picked", inside},
        {"its path typed as a mailbox", testsupport::kHelpdeskFolderPath, true},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        answers.clear();
        const QString entryId = profile().folder(road.path)->EntryID();
        Person atDialog(addFolderDialog, [&](QWidget*) {
            auto& f = ui::form<frmAddResource>();
            if (road.typed) {
                f.optMailbox->setValue(true);
                f.txtResourceName->setText(road.path);
            } else {
                f.optPublicFolder->setValue(true);
                answers.then(ui::vbOK);  // the question before the picker
            }
            f.cmdOK->click();
        });
        std::optional<Person> atPicker;
        if (!road.typed)
            atPicker.emplace([] { return static_cast<QWidget*>(picker()); }, [&](QWidget* w) {
                ASSERT_TRUE(static_cast<mailhost::FolderPickerDialog*>(w)->selectFolder(entryId));
                click(w, "pickerOK");
            });
        page.cmdAddEmail->click();
        EXPECT_TRUE(atDialog.acted() && !atDialog.overdue());
        if (atPicker) {
            EXPECT_TRUE(atPicker->acted() && !atPicker->overdue());
        }
        ASSERT_FALSE(answers.shown().empty());
        const ui::MsgBoxRecord refusal = answers.last();
        EXPECT_TRUE(refusal.text.startsWith(foundation::LNGHELPDESKFOLDERNOTMONITORED)) << refusal.text.toStdString();
        EXPECT_TRUE(refusal.text.endsWith(QStringLiteral("\r\n") + road.path)) << refusal.text.toStdString();
        EXPECT_EQ(refusal.buttons(), ui::vbOKOnly);
        EXPECT_EQ(lines(*page.lstMailFolders), QStringList());
        EXPECT_TRUE(ui::form<frmAddResource>().strFolderPath.isEmpty());
    }
}
