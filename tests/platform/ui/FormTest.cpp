/*
 * Exercises the VB-style form lifecycle. A default instance reached through ui::form<T>() is built
 * without loading; Show and Load create its controls and run design() and Form_Load; Hide keeps it
 * loaded; Unload drops the controls while the object and its fields remain. Loaded forms sit in
 * ui::Forms in load order, unloadAllForms walks them from the last, and Form_QueryUnload can
 * refuse. Modal shows are answered by ScriptedForms or by a real event loop, depending on the
 * modal show handler. FormTest's TearDown unloads the forms left and releases default instances,
 * so the next test starts with an empty collection.
 */
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/Runtime.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A dialog shaped like the system's database-choice dialog: public fields,
// option buttons, a check box hidden after the first load, OK hides.
class frmChoice : public ui::Form {
public:
    // The static counters count constructions and destructions across all instances; tests reset
    // them before relying on them.
    frmChoice() : ui::Form("frmChoice") { ++initialized; }
    ~frmChoice() override { ++terminated; }

    int16_t intOption = 0;
    bool blnHideOption = false;
    bool blnLoadExamples = false;
    int loads = 0;
    int unloads = 0;
    static inline int initialized = 0;
    static inline int terminated = 0;

    // A Ctl is empty until the form loads; reaching through it with -> loads the form first, and
    // Unload empties it again.
    ui::Ctl<ui::OptionButton> optFirst{this, "optFirst"};
    ui::Ctl<ui::OptionButton> optSecond{this, "optSecond"};
    ui::Ctl<ui::CheckBox> chkExamples{this, "chkExamples"};
    ui::Ctl<ui::CommandButton> cmdOK{this, "cmdOK"};
    ui::Ctl<ui::Timer> timSetFocus{this, "timSetFocus"};

    // Hide comes first; the option and check box are still readable afterwards because hiding
    // keeps the controls.
    void cmdOK_Click()
    {
        Hide();
        intOption = optFirst->Value() ? 1 : 2;
        if (chkExamples->Value() == ui::vbChecked)
            blnLoadExamples = true;
    }

protected:
    // design() runs on each load, so the caption, interval and handler wiring are set up again
    // after an unload.
    void design() override
    {
        cmdOK->setCaption("OK");
        timSetFocus->setInterval(500);
        timSetFocus->setEnabled(false);
        on(cmdOK, &ui::CommandButton::Click, [this] { cmdOK_Click(); });
        on(timSetFocus, &ui::Timer::fired, [this] { timSetFocus->setEnabled(false); });
    }
    // The first load only sets blnHideOption; since fields survive Unload, each later load finds
    // it true and hides the check box. Each load also clears blnLoadExamples, selects the first
    // option and starts the focus timer.
    void Form_Load() override
    {
        ++loads;
        blnLoadExamples = false;
        if (blnHideOption)
            chkExamples->setVisible(false);
        else
            blnHideOption = true;
        optFirst->setValue(true);
        timSetFocus->setEnabled(true);
    }
    void Form_Unload(int&) override { ++unloads; }
};

// A form whose unload can be refused.
class frmStubborn : public ui::Form {
public:
    frmStubborn() : ui::Form("frmStubborn") {}
    bool refuse = true;
    int queryModes = -1;

protected:
    // mode records why the unload was asked for; a non-zero cancel refuses it.
    void Form_QueryUnload(int& cancel, int mode) override
    {
        queryModes = mode;
        cancel = refuse ? 1 : 0;
    }
};

class Plain : public ui::Form {
public:
    explicit Plain(const QString& name) : ui::Form(name) {}
};

class FormTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Leave no form behind for the next test.
        for (int i = ui::Forms::Count() - 1; i >= 0; --i) {
            // Walking from the end keeps the lower indexes valid as each Unload removes its form;
            // a refusing form is told to accept first so the collection can empty.
            if (auto* s = dynamic_cast<frmStubborn*>(&ui::Forms::Item(i)))
                s->refuse = false;
            ui::Forms::Item(i).Unload();
        }
        // Drops the default instances so ui::form<T>() builds new ones in the next test.
        ui::releaseAllForms();
    }
};

}  // namespace

TEST_F(FormTest, InitializeOnceLoadPerShowFieldsSurviveHideAndUnload)
{
    frmChoice::initialized = 0;
    // The first ui::form call builds the default instance, running the constructor once.
    auto& f = ui::form<frmChoice>();
    EXPECT_EQ(frmChoice::initialized, 1);
    f.intOption = 7;  // a field set on an unloaded form does not load it
    EXPECT_FALSE(f.isLoaded());
    EXPECT_EQ(ui::Forms::Count(), 0);

    ui::ScriptedForms user;
    // Scripts the user's actions for a modal show of frmChoice: pick the second option, check the
    // box and press OK, so Show returns once cmdOK_Click hides the form.
    user.then<frmChoice>([](frmChoice& c) {
        c.optSecond->setValue(true);
        c.chkExamples->setValue(ui::vbChecked);
        c.cmdOK->click();
    });
    f.Show(ui::vbModal);
    // The second option was chosen, so 2.
    EXPECT_EQ(f.intOption, 2);
    EXPECT_TRUE(f.blnLoadExamples);
    EXPECT_TRUE(f.isLoaded());           // hidden, still loaded
    EXPECT_FALSE(f.Visible());
    EXPECT_TRUE(f.chkExamples->Visible());  // controls of the hidden form readable
    EXPECT_EQ(ui::Forms::Count(), 1);

    // Close box = unload; the fields stay, the next show loads again.
    EXPECT_TRUE(f.pressCloseBox());
    EXPECT_FALSE(f.isLoaded());
    EXPECT_EQ(f.chkExamples.get(), nullptr);
    EXPECT_EQ(f.unloads, 1);
    EXPECT_EQ(f.intOption, 2);
    // Scripting by form name: this time the user closes the window instead of pressing OK.
    user.then("frmChoice", [](ui::Form& form) { form.pressCloseBox(); });
    f.Show(ui::vbModal);
    // The second modal show loaded the form again.
    EXPECT_EQ(f.loads, 2);
    EXPECT_EQ(f.intOption, 2);  // the close box left the choice as it was
    EXPECT_FALSE(f.isLoaded());
    // Third load; blnHideOption kept its true from the first load across both unloads.
    f.Load();
    EXPECT_FALSE(f.chkExamples->Visible());  // a later load hides the option
    // Still one construction: unloading never rebuilt the object.
    EXPECT_EQ(frmChoice::initialized, 1);
    // Two modal shows were recorded and both had a script.
    EXPECT_EQ(user.shown().size(), 2u);
    EXPECT_EQ(user.unscripted(), 0);

    // Set frmChoice = Nothing: a loaded form stays loaded; the next use is new.
    frmChoice* before = &f;
    // Releasing the default reference leaves the loaded form in Forms, but the next ui::form
    // builds a new object with its fields at their defaults.
    ui::releaseForm<frmChoice>();
    EXPECT_EQ(ui::Forms::Count(), 1);
    EXPECT_FALSE(ui::hasForm<frmChoice>());
    auto& again = ui::form<frmChoice>();
    EXPECT_NE(&again, before);
    EXPECT_EQ(again.intOption, 0);
    EXPECT_EQ(frmChoice::initialized, 2);
    // Reset so the count below counts only the released form's destruction.
    frmChoice::terminated = 0;
    before->Unload();
    EXPECT_EQ(frmChoice::terminated, 1);  // the last reference went with the unload
}

TEST_F(FormTest, ShutdownLoopUnloadsFromTheLastAndStopsAtARefusal)
{
    // Loading in the order A, stubborn, C fixes their indexes in Forms.
    auto a = ui::newForm<Plain>("A");
    auto stubborn = ui::newForm<frmStubborn>();
    auto c = ui::newForm<Plain>("C");
    a->Load();
    stubborn->Load();
    c->Load();
    EXPECT_EQ(ui::Forms::Count(), 3);
    EXPECT_EQ(ui::Forms::Item(0).Name(), "A");
    EXPECT_EQ(ui::Forms::Item(2).Name(), "C");
    // unloadAllForms starts with C and reports false because a form refused.
    EXPECT_FALSE(ui::unloadAllForms());
    EXPECT_EQ(ui::Forms::Count(), 2);  // C went, the stubborn form stopped the loop, A stays
    EXPECT_TRUE(a->isLoaded());
    // The refusing form was asked with vbFormCode, the mode for an unload from code.
    EXPECT_EQ(stubborn->queryModes, ui::vbFormCode);
    stubborn->refuse = false;
    EXPECT_TRUE(ui::unloadAllForms());
    EXPECT_EQ(ui::Forms::Count(), 0);
    // Item on an empty collection raises a vb::Error.
    EXPECT_THROW(ui::Forms::Item(0), vb::Error);
}

TEST_F(FormTest, ModalShowRunsARealLoopUntilHidden)
{
    // The current handler is saved for restoring; an empty handler makes Show(vbModal) run a real
    // loop.
    const ui::ModalShowHandler before = ui::modalShowHandler();
    ui::setModalShowHandler({});
    auto f = ui::newForm<frmChoice>();
    // The zero timer fires inside the modal loop; OK hides the form, which ends the loop, and
    // optFirst is the Form_Load default, so intOption is 1.
    QTimer::singleShot(0, [&] { f->cmdOK->click(); });
    f->Show(ui::vbModal);
    EXPECT_EQ(f->intOption, 1);
    EXPECT_FALSE(f->Visible());
    // The close box unloads the form during the second modal show, which also ends its loop.
    QTimer::singleShot(0, [&] { f->pressCloseBox(); });
    f->Show(ui::vbModal);
    EXPECT_FALSE(f->isLoaded());
    ui::setModalShowHandler(before);
}

TEST_F(FormTest, ATaskBarButtonAskedForAgainLeavesTheShownWindowAlone)
{
    auto f = ui::newForm<Plain>("frmShown");
    f->Show(ui::vbModeless);
    struct HideCounter : QObject {
        int hides = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Counts Hide events and returns false so each event still reaches the window.
            hides += e->type() == QEvent::Hide;
            return false;
        }
    } counter;
    f->widget()->installEventFilter(&counter);
    // Setting the same value twice must not hide and reshow the window.
    f->setShowInTaskbar(true);
    f->setShowInTaskbar(true);
    EXPECT_EQ(counter.hides, 0);
    EXPECT_TRUE(f->Visible());
    f->setShowInTaskbar(false);  // a real change still takes effect
    // Leaving the taskbar turns the window into a Qt::Tool window while it stays shown.
    EXPECT_TRUE(f->widget()->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(f->Visible());
    f->widget()->removeEventFilter(&counter);
}

TEST_F(FormTest, ProgramLivesWhileAFormIsLoaded)
{
    // With no form loaded it returns 0 without entering a loop.
    EXPECT_EQ(ui::runWhileFormsLoaded(), 0);  // nothing loaded: returns at once
    auto f = ui::newForm<Plain>("frmDummy");
    f->Load();
    int ticks = 0;
    QTimer::singleShot(0, [&] { ++ticks; });
    // Both zero timers run inside the loop; the unload empties Forms, which ends
    // runWhileFormsLoaded.
    QTimer::singleShot(0, [&] { f->Unload(); });
    ui::runWhileFormsLoaded();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(ui::Forms::Count(), 0);
}

TEST_F(FormTest, ControlAccessLoadsAndUnloadStopsTimers)
{
    auto f = ui::newForm<frmChoice>();
    // get() does not load, so it is null before the first load.
    EXPECT_EQ(f->cmdOK.get(), nullptr);
    EXPECT_EQ(f->cmdOK->Caption(), "OK");  // reaching a control loads the form
    // All five declared controls, in declaration order, so optFirst comes first.
    const std::vector<QObject*> all = f->ControlsAll();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0]->objectName(), "optFirst");
    // Lookup by name ignores case; asking for the wrong control type raises a vb::Error.
    EXPECT_EQ(f->ControlAs<ui::CommandButton>("cmdok"), f->cmdOK.get());
    EXPECT_THROW(f->ControlAs<ui::CheckBox>("cmdOK"), vb::Error);
    EXPECT_EQ(f->loads, 1);
    EXPECT_EQ(ui::Forms::Count(), 1);
    // QPointer turns null if Unload deletes the timer, which the check after the unload allows.
    QPointer<ui::Timer> timer = f->timSetFocus.get();
    // Form_Load enabled the timer, so it is running.
    EXPECT_TRUE(timer->isRunning());
    EXPECT_TRUE(timer->tick());
    EXPECT_FALSE(timer->Enabled());  // its handler made it a one-shot
    f->Unload();
    // Either deleted or stopped counts as stopped.
    EXPECT_TRUE(timer.isNull() || !timer->isRunning());
    f->Load();  // design values and wiring come back with the next load
    EXPECT_EQ(f->timSetFocus->Interval(), 500);
    EXPECT_TRUE(f->timSetFocus->Enabled());
}

TEST_F(FormTest, ModalShowOfAModelessFormFailsAndUnloadCanBeCancelled)
{
    auto f = ui::newForm<frmStubborn>();
    // Show without a mode shows modeless; a modal show of that visible modeless form then raises
    // 400.
    f->Show();
    EXPECT_TRUE(f->Visible());
    try {
        f->Show(ui::vbModal);
        ADD_FAILURE() << "no error";
    } catch (const vb::Error& e) {
        EXPECT_EQ(e.number(), 400);
    }
    QTest::keyClick(f->widget(), Qt::Key_Escape);  // no Cancel button: nothing happens
    EXPECT_TRUE(f->Visible());
    // The refusal makes pressCloseBox return false, and the recorded mode is vbFormControlMenu,
    // the close-box case.
    EXPECT_FALSE(f->pressCloseBox());  // refused
    EXPECT_EQ(f->queryModes, ui::vbFormControlMenu);
    EXPECT_TRUE(f->isLoaded());
    // Hide does not unload, even for a form that refuses unloads.
    f->Hide();
    EXPECT_TRUE(f->isLoaded());
}

TEST_F(FormTest, EscapePressesTheCancelButton)
{
    auto f = ui::newForm<frmChoice>();
    f->Show();
    // Marking cmdOK as the cancel button routes Escape to its Click, which runs cmdOK_Click.
    f->cmdOK->setCancelButton(true);
    QTest::keyClick(f->widget(), Qt::Key_Escape);
    EXPECT_FALSE(f->Visible());  // cmdOK hides the form
    EXPECT_EQ(f->intOption, 1);
}

TEST_F(FormTest, RunTimeControlsByIdentifier)
{
    // ControlsAdd builds run-time controls through factories registered under an identifier.
    ui::registerControlFactory("Qln_Settings.ctlGeneral", [](QWidget* parent) { return new QWidget(parent); });
    auto f = ui::newForm<Plain>("frmSettings");
    QWidget* page = f->ControlsAdd("Qln_Settings.ctlGeneral", "CurrTab");
    EXPECT_EQ(page->objectName(), "CurrTab");
    EXPECT_TRUE(page->isHidden());  // added controls start hidden
    // Controls finds the added control by name without regard to case.
    EXPECT_EQ(f->Controls("currtab"), page);
    const int count = f->ControlsCount();
    struct Case { std::function<void()> call; int error; };
    // 727 for a name already on the form, 711 for an identifier with no factory, and 730 for a
    // name not on the form, both when removing and when looking up.
    const Case cases[] = {
        {[&] { f->ControlsAdd("Qln_Settings.ctlGeneral", "CurrTab"); }, 727},
        {[&] { f->ControlsAdd("Qln_Settings.ctlMissing", "Other"); }, 711},
        {[&] { f->ControlsRemove("Nothing"); }, 730},
        {[&] { f->Controls("Nothing"); }, 730},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no error " << c.error;
        } catch (const vb::Error& e) {
            EXPECT_EQ(e.number(), c.error);
        }
    }
    // The added control comes last in ControlsAll.
    EXPECT_EQ(f->ControlsAll().back(), page);
    EXPECT_EQ(f->ControlAs<QWidget>("CurrTab"), page);
    f->ControlsRemove("CurrTab");
    // Removal frees the name, so the same name can be added again.
    EXPECT_EQ(f->ControlsCount(), count - 1);
    EXPECT_NO_THROW(f->ControlsAdd("Qln_Settings.ctlGeneral", "CurrTab"));
    // Unregistered so later tests find no factory under this identifier.
    ui::unregisterControlFactory("Qln_Settings.ctlGeneral");
}

TEST_F(FormTest, AnErrorNoHandlerTrapsIsReportedAndEndsTheProgram)
{
    // ScriptedAnswers records the message box the error report shows.
    ui::ScriptedAnswers answers;
    auto f = ui::newForm<Plain>("frmPlain");
    try {
        // runEvent catches the raised error, shows the run-time error box, then throws EndCalled
        // to end the program.
        ui::Form::runEvent([] { vb::raiseError(vb::err::TypeMismatch); });
        ADD_FAILURE() << "the program went on";
    } catch (const vb::EndCalled&) {
    }
    ASSERT_EQ(answers.shown().size(), 1u);
    // The text is the error number in quotes, a blank line and the description, and the icon is
    // vbCritical.
    EXPECT_EQ(answers.shown()[0].text, "Run-time error '13':\r\n\r\nType mismatch");
    EXPECT_EQ(answers.shown()[0].icon(), ui::vbCritical);
}

TEST_F(FormTest, EndInsideAClickHandlerReachesTheTest)
{
    auto f = ui::newForm<frmChoice>();
    f->Load();
    // The first handler calls End, which throws EndCalled out through click().
    QObject::connect(f->cmdOK.get(), &ui::CommandButton::Click, [] { vb::End(); });
    EXPECT_THROW(f->cmdOK->click(), vb::EndCalled);
    // The button still works afterwards.
    int clicks = 0;
    // Connected after the End handler, so it never runs: End throws before the next slot is
    // reached.
    QObject::connect(f->cmdOK.get(), &ui::CommandButton::Click, [&] { ++clicks; });
    EXPECT_THROW(f->cmdOK->click(), vb::EndCalled);
    EXPECT_EQ(clicks, 0);  // the road stopped at End
}

TEST_F(FormTest, PixelBehindAControlIsTheFormsColour)
{
    auto f = ui::newForm<frmChoice>();
    // An unloaded form has no pixels and answers 0xFFFFFFFF.
    EXPECT_EQ(f->GetPixel(1, 1), static_cast<ui::OleColor>(0xFFFFFFFF));  // not loaded
    f->setClientSize(3000, 1500);
    f->setBackColor(ui::RGB(10, 20, 30));
    f->chkExamples->Move(150, 150, 1500, 300);
    f->chkExamples->setBackColor(ui::RGB(200, 0, 0));
    // At 15 twips a pixel the client area is 200 by 100 pixels and the check box covers pixels 10
    // to 110 across and 10 to 30 down, so (20, 15) lies on the check box yet reads the form's
    // colour; x = 1000 lies outside the client area.
    EXPECT_EQ(f->GetPixel(20, 15), ui::RGB(10, 20, 30));
    EXPECT_EQ(f->GetPixel(1000, 15), static_cast<ui::OleColor>(0xFFFFFFFF));
}

namespace {
class frmSelf : public ui::Form {
public:
    // destroyed is cleared on construction so each instance's end is tracked.
    frmSelf() : ui::Form("frmSelf") { destroyed = false; }
    ~frmSelf() override { destroyed = true; }
    ui::Ctl<ui::CommandButton> cmdOK{this, "cmdOK"};
    static inline bool destroyed = false;
    static inline bool aliveAfterRelease = false;

protected:
    void design() override
    {
        // The handler unloads and releases its own form; the form must stay alive until the
        // handler returns, which aliveAfterRelease records.
        on(cmdOK, &ui::CommandButton::Click, [] {
            ui::form<frmSelf>().Unload();
            ui::releaseForm<frmSelf>();
            aliveAfterRelease = !destroyed;
        });
    }
};
}  // namespace

TEST_F(FormTest, AFormOutlivesItsOwnHandlerThatReleasesIt)
{
    ui::form<frmSelf>().Show();
    ui::form<frmSelf>().cmdOK->click();
    EXPECT_TRUE(frmSelf::aliveAfterRelease);
    EXPECT_TRUE(frmSelf::destroyed);  // gone once the handler returned
    EXPECT_FALSE(ui::hasForm<frmSelf>());
    EXPECT_EQ(ui::Forms::Count(), 0);
}

namespace {
class frmPainted : public ui::Form {
public:
    frmPainted() : ui::Form("frmPainted") {}
    int paints = 0;

protected:
    void Form_Paint() override { ++paints; }
};
}  // namespace

TEST_F(FormTest, RefreshPaintsAtOnceAndDoEventsRunsPendingEvents)
{
    auto f = ui::newForm<frmPainted>();
    f->Show();
    ui::DoEvents();  // the window is on screen
    const int before = f->paints;
    // Refresh paints during the call rather than later in the loop.
    f->Refresh();
    EXPECT_GT(f->paints, before);

    int ran = 0;
    QTimer::singleShot(0, [&] { ++ran; });
    // DoEvents runs the queued zero timer before it returns.
    ui::DoEvents();
    EXPECT_EQ(ran, 1);
}
