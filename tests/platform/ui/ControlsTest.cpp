/*
 * Checks the VB-style Qt controls one behaviour at a time: the list rules of combo and list boxes,
 * check and option button values, text box modes and twip positions, system colours, tabs, the
 * date picker, the screen pointer and timers. Errors raised by setters are caught with errorOf and
 * compared by their VB numbers. Click and Change signals are counted through plain connections,
 * which shows exactly which calls raise events. Timer ticks are driven by tick() directly, except
 * in the last test, which runs a real event loop.
 */
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Timer.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>
#include "tests/support/TestSupport.h"

namespace {
using testsupport::errorOf;

}  // namespace

TEST(Controls, DropDownListTextMustBeInTheList)
{
    ui::ComboBox cbo;
    cbo.setStyle(ui::vbComboDropdownList);
    // A new drop-down list selects nothing, so its text is empty.
    EXPECT_EQ(cbo.ListIndex(), -1);
    cbo.AddItem("Low");
    cbo.AddItem("High");
    // NewIndex is the index of the item just added, here 1.
    cbo.setItemData(cbo.NewIndex(), 60);
    EXPECT_EQ(cbo.ListIndex(), -1);  // adding selects nothing
    EXPECT_EQ(cbo.Text(), "");
    int clicks = 0;
    QObject::connect(&cbo, &ui::ComboBox::Click, [&] { ++clicks; });

    // The match ignores case but Text returns the item as listed, and the selection raises Click
    // once.
    cbo.setText("high");  // a listed text (any case) selects it
    EXPECT_EQ(cbo.ListIndex(), 1);
    EXPECT_EQ(cbo.Text(), "High");
    EXPECT_EQ(cbo.ItemData(1), 60);
    EXPECT_EQ(clicks, 1);
    // A text not in the list raises 383 and leaves the selection as it was.
    EXPECT_EQ(errorOf([&] { cbo.setText("Medium"); }), 383);
    EXPECT_EQ(cbo.ListIndex(), 1);  // unchanged after the error
    cbo.setListIndex(-1);
    EXPECT_EQ(cbo.Text(), "");

    struct Case { std::function<void()> call; int error; };
    // With two items the valid indexes run from -1 to 1, so 2 and -2 raise 380; ItemData past the
    // end raises 381, while RemoveItem and AddItem with an index past the end raise InvalidCall.
    const Case cases[] = {
        {[&] { cbo.setListIndex(2); }, 380},
        {[&] { cbo.setListIndex(-2); }, 380},
        {[&] { cbo.ItemData(5); }, 381},
        {[&] { cbo.RemoveItem(2); }, vb::err::InvalidCall},
        {[&] { cbo.AddItem("x", 9); }, vb::err::InvalidCall},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.call), c.error);
    // List read past the end returns an empty string instead of raising.
    EXPECT_EQ(cbo.List(7), "");

    // AddItem with an index inserts there, so First goes ahead of the others and NewIndex is 0.
    cbo.AddItem("First", 0);
    EXPECT_EQ(cbo.List(0), "First");
    EXPECT_EQ(cbo.NewIndex(), 0);
    const int before = clicks;
    cbo.setListIndex(0);
    cbo.RemoveItem(0);
    // Clear empties the list and resets ListIndex to -1 without raising Click.
    cbo.Clear();
    EXPECT_EQ(clicks, before + 1);  // only the selection ran Click
    EXPECT_EQ(cbo.ListCount(), 0);
    EXPECT_EQ(cbo.ListIndex(), -1);
}

TEST(Controls, EditableComboAndListBox)
{
    ui::ComboBox cbo;  // the drop-down combo style takes any text
    cbo.AddItem("Alpha");
    EXPECT_EQ(cbo.ListIndex(), -1);
    EXPECT_EQ(cbo.Text(), "");
    cbo.setText("Something else");
    EXPECT_EQ(cbo.Text(), "Something else");
    // A text not in the list is kept but selects no item.
    EXPECT_EQ(cbo.ListIndex(), -1);
    // A listed text selects its item in this style too.
    cbo.setText("Alpha");
    EXPECT_EQ(cbo.ListIndex(), 0);

    ui::ListBox lst;
    // A sorted list inserts in order, so a lands at index 0 and NewIndex points there rather than
    // at the end; the ItemData set through it therefore belongs to a.
    lst.setSorted(true);
    lst.AddItem("b");
    lst.AddItem("a");
    lst.setItemData(lst.NewIndex(), 7);
    EXPECT_EQ(lst.List(0), "a");
    EXPECT_EQ(lst.ItemData(0), 7);
    EXPECT_EQ(lst.ListIndex(), -1);
    lst.setListIndex(1);
    EXPECT_EQ(lst.Text(), "b");
    // Removing the selected item drops the count from 2 to 1.
    lst.RemoveItem(lst.ListIndex());
    EXPECT_EQ(lst.ListCount(), 1);
}

TEST(Controls, CheckBoxValuesZeroToTwoAndClickFromCode)
{
    ui::CheckBox chk;
    int clicks = 0;
    QObject::connect(&chk, &ui::CheckBox::Click, [&] { ++clicks; });
    // Each of 1, 2 and 0 differs from the value before it, so each raises Click: three in all.
    for (int v : {1, 2, 0}) {
        chk.setValue(v);
        EXPECT_EQ(chk.Value(), v);
    }
    EXPECT_EQ(clicks, 3);
    chk.setValue(0);  // no change, no click
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(errorOf([&] { chk.setValue(3); }), 380);
    EXPECT_EQ(errorOf([&] { chk.setValue(vb::Variant(true)); }), 380);  // True is -1
    EXPECT_EQ(errorOf([&] { chk.setValue(vb::Variant(QString("abc"))); }), vb::err::TypeMismatch);
    // The refused values left the last good value, 0.
    EXPECT_EQ(chk.Value(), 0);

    QWidget box;
    // Both option buttons share the parent box, which is what makes them exclusive.
    auto* a = new ui::OptionButton(&box);
    auto* b = new ui::OptionButton(&box);
    a->setValue(true);
    b->setValue(true);
    EXPECT_FALSE(a->Value());  // option buttons of one container exclude each other
}

TEST(Controls, TextBoxKindsAndTwips)
{
    ui::TextBox txt;
    int changes = 0;
    QObject::connect(&txt, &ui::TextBox::Change, [&] { ++changes; });
    // PasswordChar switches the single-line editor to password echo; Change fires once for the one
    // setText.
    txt.setPasswordChar("*");
    txt.setText("secret");
    EXPECT_EQ(txt.lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(txt.Text(), "secret");
    EXPECT_EQ(changes, 1);
    // MultiLine swaps in a plain-text editor and Locked makes it read-only.
    txt.setMultiLine(true);
    txt.setLocked(true);
    txt.setText("line 1\r\nline 2");
    EXPECT_TRUE(txt.plainTextEdit()->isReadOnly());
    // The CR LF pair is read back as a single LF.
    EXPECT_EQ(txt.Text(), "line 1\nline 2");

    // Positions round to whole pixels at 15 twips each: 250 / 15 is about 16.7, rounded to 17
    // pixels, which is 255 twips; a width of 6500 is 433.3 pixels, rounded to 433, giving 6495.
    txt.Move(250, 310, 6500, 7000);
    EXPECT_EQ(txt.Left(), 255);  // 250 twips are 17 pixels
    EXPECT_EQ(txt.Width(), 6495);
    EXPECT_EQ(ui::toPixels(15), 1);
    EXPECT_EQ(ui::toTwips(20), 300);
    EXPECT_TRUE(txt.Visible());  // its own flag, though no window shows it
    txt.setVisibleFlag(false);
    EXPECT_FALSE(txt.Visible());
}

TEST(Controls, ColoursTabsPickerAndPointer)
{
    EXPECT_EQ(ui::toQColor(ui::RGB(1, 2, 3)), QColor(1, 2, 3));
    // System colours come from the application palette.
    EXPECT_EQ(ui::GetSysColor(ui::COLOR_BTNFACE), ui::fromQColor(QApplication::palette().color(QPalette::Button)));
    EXPECT_EQ(ui::toQColor(ui::vbWindowBackground), QApplication::palette().color(QPalette::Base));
    ui::TextBox txt;
    txt.setBackColor(ui::vbButtonFace);
    EXPECT_EQ(txt.BackColor(), ui::vbButtonFace);  // the system colour is kept as set

    ui::TabStrip tabs;
    int clicks = 0;
    QObject::connect(&tabs, &ui::TabStrip::Click, [&] { ++clicks; });
    // TabsAdd takes the key first and the caption second; the duplicate check below compares keys.
    tabs.TabsAdd("General", "General");
    tabs.TabsAdd("Lists", "Lists");
    EXPECT_EQ(clicks, 0);  // the first tab selects itself silently
    EXPECT_EQ(tabs.SelectedCaption(), "General");
    // SelectedIndex counts from 1, so 2 is the second tab, and choosing it from code raises Click.
    tabs.setSelectedIndex(2);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(tabs.SelectedKey(), "Lists");
    // Keys compare without case, so lists clashes with Lists and raises 35602.
    EXPECT_EQ(errorOf([&] { tabs.TabsAdd("lists", "Again"); }), 35602);
    tabs.TabsClear();
    // With no tabs the selected index is 0, and clearing raises no Click.
    EXPECT_EQ(tabs.SelectedIndex(), 0);
    EXPECT_EQ(clicks, 1);

    ui::DTPicker time;
    time.setFormat(ui::dtpTime);
    time.setValue(vb::Variant(QString("8:30:00 PM")));
    // A time text becomes a fraction of a day: 8:30 PM is 20.5 hours, so 20.5 / 24.
    EXPECT_DOUBLE_EQ(time.Value().serial, 20.5 / 24);
    ui::DTPicker date;
    date.setValue(vb::DateValue{46370.75});
    // Without the time format the picker keeps only the whole day, dropping the .75.
    EXPECT_EQ(date.Value().serial, 46370);

    ui::setScreenMousePointer(ui::vbHourglass);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    {
        // Leaving the scope of a HourglassPointer leaves the pointer that was set before it in
        // place, here the hourglass itself.
        ui::HourglassPointer busy;
    }
    EXPECT_EQ(ui::screenMousePointer(), ui::vbHourglass);
    ui::setScreenMousePointer(ui::vbDefault);
    // The default pointer removes the application's override cursor.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(Timer, IntervalAndEnabledSemantics)
{
    ui::Timer t;
    int fired = 0;
    QObject::connect(&t, &ui::Timer::fired, [&] { ++fired; });
    EXPECT_TRUE(t.Enabled());
    // A new timer is enabled but, with interval 0, tick() fires nothing and returns false.
    EXPECT_FALSE(t.tick());  // interval 0 never ticks
    t.setInterval(200);
    // With an interval set, tick() fires the timer once and returns true.
    EXPECT_TRUE(t.tick());
    t.setEnabled(false);
    EXPECT_FALSE(t.tick());
    EXPECT_EQ(fired, 1);
    // A negative interval raises 380.
    EXPECT_EQ(errorOf([&] { t.setInterval(-1); }), 380);

    // A handler that disables its own timer makes a one-shot.
    ui::Timer once;
    once.setInterval(100);
    QObject::connect(&once, &ui::Timer::fired, [&] { once.setEnabled(false); });
    EXPECT_TRUE(once.tick());
    EXPECT_FALSE(once.tick());
    // tickCount counts fired ticks only; the second tick found the timer disabled.
    EXPECT_EQ(once.tickCount(), 1);
}

TEST(Timer, RealTicksInsideEventLoop)
{
    ui::Timer t;
    QEventLoop loop;
    QObject::connect(&t, &ui::Timer::fired, [&] {
        t.setEnabled(false);
        loop.quit();
    });
    // With a 1 ms interval the first timer event runs the handler, which stops the timer and ends
    // the loop, so exactly one tick is counted.
    t.setInterval(1);
    loop.exec();
    EXPECT_EQ(t.tickCount(), 1);
}
