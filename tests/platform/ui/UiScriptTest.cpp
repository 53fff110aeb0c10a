// The UI script seam: boxes answered and forms filled from the file that
// QUILLON_UI_SCRIPT names, every box and form recorded to QUILLON_UI_RECORD.
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/Timer.h"
#include "platform/ui/UiScript.h"
#include "tests/support/TestSupport.h"

#include <QTest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QJsonArray>
#include <QFileInfo>
#include <QTreeWidget>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// A form whose OK button copies each control's state into plain fields and then hides itself, so a
// test can read what a script entered after Show returns.
class frmScripted : public ui::Form {
public:
    frmScripted() : ui::Form("frmScripted") {}
    // The scripts below refer to the controls by these names.
    ui::Ctl<ui::TextBox> txtName{this, "txtName"};
    ui::Ctl<ui::ComboBox> cmbKind{this, "cmbKind"};
    ui::Ctl<ui::CheckBox> chkExamples{this, "chkExamples"};
    ui::Ctl<ui::OptionButton> optFirst{this, "optFirst"};
    ui::Ctl<ui::OptionButton> optSecond{this, "optSecond"};
    ui::Ctl<ui::CommandButton> cmdOK{this, "cmdOK"};
    // Set only by the OK handler; they keep their defaults until the OK button is clicked.
    QString name, kind;
    bool examples = false, second = false;

protected:
    void design() override
    {
        // Three entries, so the script's "SQL Server" can be selected and "No such kind" cannot.
        for (const char* k : {"Access", "SQL Server", "Other"})
            cmbKind->AddItem(QString::fromLatin1(k));
        // Hiding the form ends the modal Show, which is what lets the test continue after the
        // script clicks OK.
        on(cmdOK, &ui::CommandButton::Click, [this] {
            name = txtName->Text();
            kind = cmbKind->Text();
            examples = chkExamples->Value() == ui::vbChecked;
            second = optSecond->Value();
            Hide();
        });
    }
    // Selects optFirst at load, so second becomes true only if the script ticks optSecond.
    void Form_Load() override { optFirst->setValue(true); }
};

// Sets both variables for one test; no in-process answerer or modal handler
// stands in the way meanwhile.
class UiScriptTest : public ::testing::Test {
protected:
    // The current hooks are saved in the initializer list before the body clears them, and the
    // destructor puts them back.
    UiScriptTest() : m_answerer(ui::msgBoxAnswerer()), m_modal(ui::modalShowHandler())
    {
        // Both variables point into this test's own temporary folder, so each test starts with no
        // record. The script file itself is written later by script().
        qputenv("QUILLON_UI_SCRIPT", m_folder.file("script.json").toLocal8Bit());
        qputenv("QUILLON_UI_RECORD", m_folder.file("record.jsonl").toLocal8Bit());
        // Emptying both hooks makes boxes and modal shows go through the script file instead of an
        // in-process handler.
        ui::setMsgBoxAnswerer({});
        ui::setModalShowHandler({});
    }
    ~UiScriptTest() override
    {
        qunsetenv("QUILLON_UI_SCRIPT");
        qunsetenv("QUILLON_UI_RECORD");
        ui::setMsgBoxAnswerer(m_answerer);
        ui::setModalShowHandler(m_modal);
        // Drops the forms a test created so that none carry over into the next test.
        ui::releaseAllForms();
    }
    void script(const char* json) { testsupport::writeFile(m_folder.file("script.json"), json); }
    // The record holds one JSON object per line. Blank lines, such as the trailing one or those
    // left after the file is emptied, are skipped.
    std::vector<QJsonObject> recorded() const
    {
        std::vector<QJsonObject> lines;
        for (const QByteArray& line : testsupport::readBytes(m_folder.file("record.jsonl")).split('\n'))
            if (!line.isEmpty())
                lines.push_back(QJsonDocument::fromJson(line).object());
        return lines;
    }

private:
    // Declared first, so it exists before the constructor body uses it.
    testsupport::TempFolder m_folder;
    ui::MsgBoxAnswerer m_answerer;
    ui::ModalShowHandler m_modal;
};

TEST_F(UiScriptTest, BoxesTakeTheFirstMatchingRuleAndUnscriptedOnesTheirFirstButton)
{
    // Rules are tried in order, and text matches case-insensitively inside the message. The "once"
    // rule answers only the first box, so the second box falls to the "OPEN" rule. A rule with no
    // answer picks the style's first button.
    script(R"({"boxes": [{"text": "open the ticket", "answer": 7, "once": true},
                         {"text": "OPEN", "answer": 2},
                         {"text": "failure"}]})");
    struct Case {
        const char* text;
        int style;
        int answer;
        bool scripted;
    } const cases[] = {
        {"Do you want to open the ticket now?", ui::vbYesNo, ui::vbNo, true},   // once: used up
        {"Do you want to open the ticket now?", ui::vbOKCancel, ui::vbCancel, true},
        {"Send message failure...", ui::vbOKOnly, ui::vbOK, true},           // no answer: the first button
        {"Something else", ui::vbYesNoCancel, ui::vbYes, false},
        {"Retry?", ui::vbAbortRetryIgnore, ui::vbAbort, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::MsgBox(QString::fromLatin1(c.text), c.style, QStringLiteral("Quillon")), c.answer) << c.text;

    const auto lines = recorded();
    // One record line per box, in call order, so the lines pair with the cases by index.
    // Unscripted boxes are marked as such.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].value("kind").toString(), "box");
        EXPECT_EQ(lines[i].value("text").toString(), QString::fromLatin1(cases[i].text));
        EXPECT_EQ(lines[i].value("title").toString(), "Quillon");
        EXPECT_EQ(lines[i].value("answer").toInt(), cases[i].answer);
        EXPECT_EQ(lines[i].value("scripted").toBool(), cases[i].scripted);
        EXPECT_EQ(lines[i].value("pid").toInteger(), QCoreApplication::applicationPid());
    }
}

TEST_F(UiScriptTest, AModalFormIsFilledAndClosedAsAPersonWould)
{
    // The form name matches regardless of case, yet the record keeps the form's own name. The
    // actions run in order: type, select, tick, then click OK.
    script(R"({"forms": [{"form": "FRMSCRIPTED", "actions": [
                 {"type": "txtName", "text": "Ann Smith"}, {"select": "cmbKind", "item": "SQL Server"},
                 {"tick": "chkExamples"}, {"tick": "optSecond"}, {"click": "cmdOK"}]}]})");
    auto form = ui::newForm<frmScripted>();
    form->Show(ui::vbModal);  // returns once the script's OK hides it
    EXPECT_EQ(form->name, "Ann Smith");
    EXPECT_EQ(form->kind, "SQL Server");
    EXPECT_TRUE(form->examples);
    EXPECT_TRUE(form->second);
    // The rule is used up: the next show is recorded and left to a person.
    form->Show(ui::vbModeless);
    form->Unload();
    const auto lines = recorded();
    // The first show is acted on and recorded as modal. The second is only recorded, because the
    // rule was used up.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].value("kind").toString(), "form");
    EXPECT_EQ(lines[0].value("name").toString(), "frmScripted");
    EXPECT_TRUE(lines[0].value("modal").toBool());
    EXPECT_FALSE(lines[1].value("modal").toBool());
}

TEST_F(UiScriptTest, AnActionThatCannotRunIsRecordedAndStopsTheRest)
{
    // An action that fails is recorded as an error and the remaining actions are skipped. The
    // second rule serves the next form shown.
    script(R"({"forms": [{"form": "frmScripted", "actions": [
                 {"type": "txtName", "text": "first"}, {"click": "cmdMissing"}, {"type": "txtName", "text": "never"}]},
               {"form": "frmScripted", "actions": [{"select": "cmbKind", "item": "No such kind"}]}]})");
    for (const char* expected : {"no control cmdMissing", "no entry No such kind in cmbKind"}) {
        auto form = ui::newForm<frmScripted>();
        form->Show(ui::vbModeless);
        // Modeless shows are acted on asynchronously, so this waits for the form line and the
        // error line.
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorded().size() >= 2; }, 10000));
        const auto lines = recorded();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1].value("kind").toString(), "error");
        EXPECT_EQ(lines[1].value("what").toString(), expected);
        // Only the first case types anything before failing; the skipped "never" must not reach
        // the box.
        if (QString::fromLatin1(expected).startsWith("no control")) {
            EXPECT_EQ(form->txtName->Text(), "first");
        }
        form->Unload();
        // Empties the record so the next round's error is again its second line.
        testsupport::writeFile(qEnvironmentVariable("QUILLON_UI_RECORD"), {});
    }
}

TEST_F(UiScriptTest, AnotherProgramsWindowIsActedOnOnceItsControlsAreThere)
{
    // A window like the mail host's inspector: its ribbon button comes after
    // the window shows.
    script(R"({"windows": [{"window": "Printer jammed", "actions": [{"tick": "chkFlag"}, {"click": "btnCloseTicket"}]}]})");
    ui::script::watchWindows();
    QWidget window;
    window.setObjectName("inspector7");
    window.setWindowTitle("Printer jammed - Ticket");
    auto* flag = new QCheckBox(&window);
    flag->setObjectName("chkFlag");
    int clicks = 0;
    QTimer::singleShot(300, &window, [&] {
        auto* button = new QPushButton(&window);
        button->setObjectName("btnCloseTicket");
        QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    });
    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks > 0; }, testsupport::kProcessWaitMs));
    // Exactly one click shows the rule ran once even though the window stayed open.
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(flag->isChecked());
    const auto lines = recorded();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].value("kind").toString(), "window");
    // The record names the window by its object name, not its title.
    EXPECT_EQ(lines[0].value("name").toString(), "inspector7");
}

TEST_F(UiScriptTest, AWindowsListIsReadOnceItShowsRowsAndItsPictureIsKept)
{
    testsupport::TempFolder pictures;
    const QString picture = pictures.file(QStringLiteral("mail.png"));
    // This rule matches by object name. Selecting the tab by its text makes the list visible
    // before it is read.
    script(QStringLiteral(R"({"windows": [{"window": "inspector8", "actions": [{"select": "pages", "item": "Mail"},
                                                                              {"read": "ovcEmail"}, {"grab": "%1"}]}]})")
               .arg(picture)
               .toUtf8()
               .constData());
    ui::script::watchWindows();
    QWidget window;
    window.setObjectName("inspector8");
    auto* pages = new QTabWidget(&window);
    pages->setObjectName("pages");
    pages->addTab(new QWidget, "Work");
    auto* list = new QTreeWidget;
    list->setObjectName("ovcEmail");
    list->setHeaderLabels({"From", "Subject"});
    pages->addTab(list, "Mail");
    // The list is filled a moment after the window shows.
    QTimer::singleShot(300, &window, [&] { new QTreeWidgetItem(list, QStringList{"Carl", "RE: Printer {7}"}); });
    window.show();
    std::vector<QJsonObject> reads;
    // The record is collected again on every poll, so reads holds only the final set. Waiting also
    // covers the picture file, which the grab writes.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        reads.clear();
        for (const QJsonObject& line : recorded())
            if (line.value("kind").toString() == "read")
                reads.push_back(line);
        return !reads.empty() && QFileInfo::exists(picture);
    }, 10000));
    // A single read, taken once rows appear, shows an empty list was not read before it was
    // filled. Each row's columns are joined by tabs.
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].value("rows").toArray(), QJsonArray{"Carl\tRE: Printer {7}"});
    EXPECT_TRUE(reads[0].value("visible").toBool());
    EXPECT_EQ(pages->currentIndex(), 1);
}

}  // namespace

namespace {
// A program's hidden window with a timer (as the helpdesk process's).
class frmHiddenTimer : public ui::Form {
public:
    // The form is loaded but never shown; its timer can only fire when a marked rule reaches it.
    frmHiddenTimer() : ui::Form("frmHiddenTimer") {}
    ui::Timer* timer = nullptr;
    int ticks = 0;

protected:
    void design() override
    {
        // Parented to the form's widget and named, so a script action can find it.
        timer = new ui::Timer(widget());
        timer->setObjectName(QStringLiteral("timerMinute"));
        // A one-minute interval cannot fire on its own within the wait, so any tick comes from the
        // script.
        timer->setInterval(60000);
        QObject::connect(timer, &ui::Timer::fired, [this] { ++ticks; });
    }
};
}  // namespace

TEST_F(UiScriptTest, ARuleMarkedHiddenTicksTheTimerOfALoadedFormNobodySees)
{
    ui::script::watchWindows();
    auto form = std::make_shared<frmHiddenTimer>();
    // Loaded before the script exists; the rules arrive afterwards, when the script file is
    // written.
    form->Load();
    // A rule without the mark is for forms shown (taken, it would fail on a
    // control the form lacks); the marked one reaches the hidden form once,
    // when the script changes.
    script(R"({"forms": [{"form": "frmHiddenTimer", "actions": [{"tick": "timerMissing"}]},
                         {"form": "frmHiddenTimer", "hidden": true, "actions": [{"tick": "timerMinute"}]}]})");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->ticks > 0; }, testsupport::kProcessWaitMs));
    EXPECT_EQ(form->ticks, 1);
    EXPECT_EQ(form->timer->tickCount(), 1);
    // Nothing is recorded: the unmarked rule is not taken for a hidden form, and the marked one
    // ticks it without a record line.
    EXPECT_TRUE(recorded().empty());
    form->Unload();
}
