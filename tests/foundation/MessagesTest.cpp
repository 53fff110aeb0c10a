// Messages and questions (the standard box once, with the program's title)
// and the remember-this-answer box.
#include "FoundationTest.h"

#include "foundation/Messages.h"
#include "platform/outlook/Store.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"

using namespace foundation;
using foundationtest::FoundationTest;

// With no client each message or question ends in one standard box titled with the current window
// title; four calls produce three boxes, so the working notice shows nothing.
TEST_F(FoundationTest, MessagesWithoutAClientShowOneBoxEach)
{
    setWindowTitle(kTitleSettings);
    ui::ScriptedAnswers answers;
    answers.then(ui::vbOK).then(ui::vbNo).then(ui::vbCancel);
    subShowMessage(nullptr, QStringLiteral("Saved."));
    // The message does not go through an assistant, so the last action is not the assistant
    // message.
    EXPECT_NE(fncGetLastAction(), QStringLiteral("Creating Assistant to display message Saved."));
    EXPECT_EQ(fncAskYesNo(nullptr, QStringLiteral("Add it?"), 4), ui::vbNo);
    EXPECT_EQ(fncAskOKCancel(nullptr, QStringLiteral("Go on?")), ui::vbCancel);
    subShowAssistantWorking(nullptr);
    ASSERT_EQ(answers.shown().size(), 3u);
    // Style numbers: 64 is a plain message with the information icon, 36 is Yes/No (4) plus
    // question (32), and 33 is OK/Cancel (1) plus question (32).
    const std::pair<QString, int> expected[] = {{QStringLiteral("Saved."), 64},
                                                {QStringLiteral("Add it?"), 36},
                                                {QStringLiteral("Go on?"), 33}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(answers.shown()[i].text, expected[i].first);
        EXPECT_EQ(answers.shown()[i].style, expected[i].second);
        EXPECT_EQ(answers.shown()[i].title, kTitleSettings);
    }
    // Every scripted answer was used, no more and no fewer boxes than answers.
    EXPECT_EQ(answers.unanswered(), 0);
}

// With a client the assistant is tried first, as the last action shows, and each call still ends
// in one standard box.
TEST_F(FoundationTest, MessagesWithAClientFallBackToTheBoxOnce)
{
    testsupport::TempFolder profile;
    outlook::store::ProfileOptions options;
    options.userName = QStringLiteral("Jane Doe");
    options.address = QStringLiteral("jane@example.org");
    outlook::store::createProfile(profile.path(), options);
    auto app = outlook::openSession(profile.path());
    {
        ui::ScriptedAnswers answers;
        answers.then(ui::vbOK).then(ui::vbYes).then(ui::vbOK);
        subShowMessage(app, QStringLiteral("Done"));
        EXPECT_EQ(fncGetLastAction(), QStringLiteral("Creating Assistant to display message Done"));
        EXPECT_EQ(fncAskYesNo(app, QStringLiteral("Sure?"), 4), ui::vbYes);
        EXPECT_EQ(fncAskOKCancel(app, QStringLiteral("Continue?")), ui::vbOK);
        subShowAssistantWorking(app);
        ASSERT_EQ(answers.shown().size(), 3u);
        // The buttons value 4 passed in comes out as Yes/No with the question icon.
        EXPECT_EQ(answers.shown()[1].style, ui::vbYesNo | ui::vbQuestion);
        EXPECT_EQ(answers.shown()[2].style, ui::vbOKCancel | ui::vbQuestion);
    }
    // The session is released and sessions reset while the temporary profile folder still exists.
    app.reset();
    outlook::resetSessions();
}

// Each case scripts what the user does in the modal box: only Yes gives result 1 and keeps the
// ticked box, while No or the close box gives 0 and leaves the check box at 0 even when it was
// ticked.
TEST_F(FoundationTest, RememberBoxLayoutAndAnswers)
{
    struct Case {
        const char* name;
        std::function<void(frmMessageBox&)> user;
        int16_t result;
        int checked;
    };
    const Case cases[] = {
        {"yes, remembered", [](frmMessageBox& f) { f.chkCheckBox->setValue(1); f.cmdOK->click(); }, 1, 1},
        {"no", [](frmMessageBox& f) { f.cmdCancel->click(); }, 0, 0},
        {"close box", [](frmMessageBox& f) { f.chkCheckBox->setValue(1); f.pressCloseBox(); }, 0, 0},
    };
    for (const Case& c : cases) {
        ui::ScriptedForms user;
        user.then<frmMessageBox>(c.user);
        auto box = ui::newForm<frmMessageBox>();
        box->lblMessage->setCaption(QStringLiteral("Keep this status?"));
        box->Show(ui::vbModal);
        // Each check carries the case name so a failure shows which user action broke.
        EXPECT_EQ(box->fncResult(), c.result) << c.name;
        EXPECT_EQ(box->chkCheckBox->Value(), c.checked) << c.name;
        EXPECT_EQ(box->Caption(), windowTitle()) << c.name;
        EXPECT_TRUE(box->TopMost()) << c.name;
        box->Unload();
    }
    auto box = ui::newForm<frmMessageBox>();
    box->Load();
    // Layout in form units: a box of 5775 by 1470 with the Yes button at 4560 and No to its left.
    EXPECT_EQ(box->ScaleWidth(), 5775);
    EXPECT_EQ(box->ScaleHeight(), 1470);
    EXPECT_EQ(box->chkCheckBox->Caption(), QStringLiteral("Remember this option next time"));
    EXPECT_EQ(box->cmdCancel->Caption(), QStringLiteral("No"));
    EXPECT_EQ(box->cmdOK->Caption(), QStringLiteral("Yes"));
    EXPECT_LT(box->cmdCancel->Left(), box->cmdOK->Left());
    EXPECT_EQ(box->cmdOK->Left(), 4560);
    EXPECT_EQ(box->lblMessage->Width(), 5415);
    box->Unload();
}
