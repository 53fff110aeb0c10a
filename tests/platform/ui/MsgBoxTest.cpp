#include "platform/ui/MsgBox.h"

#include <gtest/gtest.h>

TEST(MsgBox, ScriptedAnswersReplyInOrderAndRecord)
{
    ui::ScriptedAnswers answers;
    answers.then(ui::vbNo).then(ui::vbCancel);
    EXPECT_EQ(ui::MsgBox("Are you sure?", ui::vbYesNo | ui::vbInformation, "Title"), ui::vbNo);
    EXPECT_EQ(ui::MsgBox("Go on?", ui::vbOKCancel | ui::vbQuestion), ui::vbCancel);
    EXPECT_EQ(ui::MsgBox("Unexpected", ui::vbYesNo), ui::vbYes);
    ASSERT_EQ(answers.shown().size(), 3u);
    EXPECT_EQ(answers.shown()[0].title, "Title");
    EXPECT_EQ(answers.shown()[0].buttons(), ui::vbYesNo);
    EXPECT_EQ(answers.shown()[0].icon(), ui::vbInformation);
    EXPECT_EQ(answers.shown()[1].title, "Quillon tests");
    EXPECT_EQ(answers.unanswered(), 1);
}
