/*
 * Checks ui::MsgBox both with scripted answers and with a real QMessageBox. ScriptedAnswers
 * replies from its queue in order and records each box's text, title, buttons and icon, while
 * clearing the answerer makes MsgBox show a real modal box that a zero timer inspects and answers.
 */
#include "platform/ui/MsgBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

TEST(MsgBox, ScriptedAnswersReplyInOrderAndRecord)
{
    ui::ScriptedAnswers answers;
    // then chains: the first box gets vbNo, the second vbCancel.
    answers.then(ui::vbNo).then(ui::vbCancel);
    EXPECT_EQ(ui::MsgBox("Are you sure?", ui::vbYesNo | ui::vbInformation, "Title"), ui::vbNo);
    EXPECT_EQ(ui::MsgBox("Go on?", ui::vbOKCancel | ui::vbQuestion), ui::vbCancel);
    // The queue is empty now; the box still answers vbYes and unanswered() counts it.
    EXPECT_EQ(ui::MsgBox("Unexpected", ui::vbYesNo), ui::vbYes);
    ASSERT_EQ(answers.shown().size(), 3u);
    EXPECT_EQ(answers.shown()[0].title, "Title");
    EXPECT_EQ(answers.shown()[0].buttons(), ui::vbYesNo);
    EXPECT_EQ(answers.shown()[0].icon(), ui::vbInformation);
    // No title was given, so the recorded title is the default one.
    EXPECT_EQ(answers.shown()[1].title, "Quillon tests");
    EXPECT_EQ(answers.unanswered(), 1);
}

TEST(MsgBox, RealBoxShowsTextButtonsAndIcon)
{
    const ui::MsgBoxAnswerer before = ui::msgBoxAnswerer();
    // Saved and restored afterwards so the scripted answerer is back for later tests.
    ui::setMsgBoxAnswerer({});
    QString seenText, seenTitle;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    int buttons = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenText = box->text();
        seenTitle = box->windowTitle();
        seenIcon = box->icon();
        buttons = static_cast<int>(box->buttons().size());
        box->button(QMessageBox::No)->click();
    });
    const int answer = ui::MsgBox("Are you sure\r\nyou want to exit?", ui::vbYesNo | ui::vbInformation, "Quillon");
    ui::setMsgBoxAnswerer(before);
    EXPECT_EQ(answer, ui::vbNo);
    // The CR LF in the prompt is shown as a single line feed.
    EXPECT_EQ(seenText, "Are you sure\nyou want to exit?");
    EXPECT_EQ(seenTitle, "Quillon");
    EXPECT_EQ(seenIcon, QMessageBox::Information);
    EXPECT_EQ(buttons, 2);
}
