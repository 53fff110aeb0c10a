/*
 * Checks the runtime's Collection, End and EndAtOnce, error objects with ignoreErrors, program
 * facts and the command line, and the Rnd generator. Several tests change process-wide state: the
 * shutdown routine, the last ignored error, App, the command line, the clock and the draw source.
 * Most of them put back that state before they end, so later tests start from defaults. errorOf
 * runs a call and gives the number of the error it raised.
 */
#include "platform/vb/Collection.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Runtime.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace vb;

namespace {
using testsupport::errorOf;

// Walks the collection in position order. Each element is dereferenced to reach its value.
QStringList items(const Collection& c)
{
    QStringList out;
    for (const auto& v : c)
        out << (*v).toString();
    return out;
}
}  // namespace

TEST(Collection, OneBasedWithCaseInsensitiveKeys)
{
    Collection c;
    c.Add(QString("a"), "Key");
    c.Add(QString("b"));
    // Add takes a value, a key, a position to insert before, and a position to insert after. An
    // empty key or a zero position means none. The list grows from [a, b] to [first, a, b], then
    // to [first, second, a, b].
    c.Add(QString("first"), "F", 1);     // before position 1
    c.Add(QString("second"), "", 0, 1);  // after position 1
    EXPECT_EQ(items(c), QStringList({"first", "second", "a", "b"}));
    // Keys match in any letter case: "KEY" finds the item added under "Key".
    EXPECT_EQ(c.Item("KEY").toString(), "a");
    EXPECT_EQ(c.Item(1).toString(), "first");
    EXPECT_TRUE(c.Contains("f"));

    struct Case { std::function<void()> call; int error; };
    // "key" clashes with "Key" because of case-insensitive matching. Positions 0, 5 and 9 lie
    // outside 1..4, and an unknown key raises InvalidCall instead.
    const Case cases[] = {
        {[&] { c.Add(QString("x"), "key"); }, err::KeyAlreadyAssociated},
        {[&] { c.Item(0); }, err::SubscriptOutOfRange},
        {[&] { c.Item(5); }, err::SubscriptOutOfRange},
        {[&] { c.Item("missing"); }, err::InvalidCall},
        {[&] { c.Remove(9); }, err::SubscriptOutOfRange},
        {[&] { c.Remove("missing"); }, err::InvalidCall},
        {[&] { c.Add(QString("x"), "", 9); }, err::SubscriptOutOfRange},
    };
    for (const auto& k : cases)
        EXPECT_EQ(errorOf(k.call), k.error);
    EXPECT_EQ(c.Count(), 4);  // failed calls change nothing

    // Removing by key "f" leaves [second, a, b], and removing position 1 then leaves [a, b].
    c.Remove("f");
    c.Remove(1);
    EXPECT_EQ(items(c), QStringList({"a", "b"}));
    EXPECT_EQ(c.Item("key").toString(), "a");  // keys follow the shifted positions
    c.Add(QString("again"), "F");               // a removed key is free again
    // The same members can be reached by name through invoke. Item accepts a key or a position.
    EXPECT_EQ(c.invoke("count", CallType::Get, {}).toLong(), 3);
    EXPECT_EQ(c.invoke("Item", CallType::Method, {QString("f")}).toString(), "again");
    EXPECT_EQ(c.invoke("Item", CallType::Method, {int32_t(2)}).toString(), "b");
    EXPECT_EQ(errorOf([&] { c.invoke("Nope", CallType::Get, {}); }), err::NoSuchMember);
    c.Clear();
    EXPECT_EQ(c.Count(), 0);
}

TEST(Runtime, EndRunsShutdownRoutineOnceAndStops)
{
    int ran = 0;
    setShutdownRoutine([&] { ++ran; });
    try {
        // End does not return. It throws EndCalled carrying the exit code.
        End(3);
        ADD_FAILURE() << "End returned";
    } catch (const EndCalled& e) {
        EXPECT_EQ(e.exitCode, 3);
    }
    // A second End still throws, but the routine does not run again.
    EXPECT_THROW(End(), EndCalled);
    EXPECT_EQ(ran, 1);

    // Registering a routine again arms it for one more run.
    setShutdownRoutine([&] { ++ran; });
    EXPECT_THROW(EndAtOnce(), EndCalled);  // without the routine
    EXPECT_EQ(ran, 1);
    // The routine left unused by EndAtOnce runs on the next End, so ran becomes 2.
    EXPECT_THROW(End(), EndCalled);  // still registered for the ordinary end
    EXPECT_EQ(ran, 2);
}

TEST(Runtime, AMemberOfNothingRaises91)
{
    // An empty shared_ptr stands for Nothing.
    std::shared_ptr<int> nothing;
    auto five = std::make_shared<int>(5);
    EXPECT_EQ(deref(five), 5);
    // Taking the value of Nothing raises ObjectNotSet. ignoreErrors returns false and keeps that
    // error as the last ignored one.
    EXPECT_FALSE(ignoreErrors([&] { deref(nothing); }));
    EXPECT_EQ(lastIgnoredError().number(), err::ObjectNotSet);
    // Clears the last ignored error so that the next test starts with none.
    clearLastIgnoredError();
}

TEST(Runtime, ErrorsCarryNumberDescriptionSourceAndLine)
{
    EXPECT_FALSE(ignoreErrors([] { raiseError(err::ObjectNotSet); }));
    EXPECT_EQ(lastIgnoredError().number(), err::ObjectNotSet);
    EXPECT_EQ(lastIgnoredError().description(), "Object variable or With block variable not set");
    // A raised error records a line greater than zero.
    EXPECT_GT(lastIgnoredError().line(), 0);
    // A body that raises nothing returns true and leaves the earlier error in place.
    EXPECT_TRUE(ignoreErrors([] {}));
    EXPECT_EQ(lastIgnoredError().number(), err::ObjectNotSet);  // kept until cleared
    clearLastIgnoredError();
    EXPECT_EQ(lastIgnoredError().number(), 0);

    // With an empty description, Error takes the standard text for its number.
    const Error custom(err::InvalidArgument, {}, "Outlook");
    EXPECT_EQ(custom.description(), "The parameter is incorrect.");
    EXPECT_EQ(custom.source(), "Outlook");
    // what() gives the description followed by the number in parentheses.
    EXPECT_STREQ(Error(6).what(), "Overflow (6)");
    EXPECT_EQ(Error(12345, "Own text").description(), "Own text");
    // A number with no standard text gives an empty description.
    EXPECT_EQ(standardDescription(99999), "");
}

TEST(Runtime, ProgramFacts)
{
    // Saves the facts so that they can be restored at the end, since initApp below changes them.
    const AppInfo before = App();
    EXPECT_EQ(App().major, 9);
    EXPECT_EQ(App().minor, 2);
    EXPECT_EQ(App().revision, 300);
    EXPECT_FALSE(App().prevInstance);

    // The program folder is the executable's, or the one a test sets.
    char arg0[] = "/opt/quillon/Quillon";
    char arg1[] = " 3 ";
    char* argv[] = {arg0, arg1};
    // initApp reads argc and argv, followed by the program's name and title.
    initApp(2, argv, "Quillon", "Quillon 9 for Outlook");
    EXPECT_EQ(App().path, QCoreApplication::applicationDirPath());
    EXPECT_EQ(App().title, "Quillon 9 for Outlook");
    // A single argument comes back exactly as given, with its blanks kept.
    EXPECT_EQ(Command(), " 3 ");  // one argument keeps its blanks
    // When QUILLON_APP_PATH is set, the next initApp takes the program folder from it.
    qputenv("QUILLON_APP_PATH", testsupport::sandbox().toLocal8Bit());
    initApp(2, argv, "Quillon", "Quillon 9 for Outlook");
    EXPECT_EQ(App().path, testsupport::sandbox());
    qunsetenv("QUILLON_APP_PATH");

    struct Case { std::vector<std::string> args; const char* command; };
    // Arguments after arg0 are joined with single spaces. An empty first argument leaves a leading
    // space, and no arguments give "".
    const Case cases[] = {{{}, ""}, {{"Ticket"}, "Ticket"}, {{"a", "b"}, "a b"}, {{"", "x"}, " x"}};
    for (const auto& c : cases) {
        // ptrs points into store, so store must outlive the call to setCommandLine.
        std::vector<std::string> store = c.args;
        std::vector<char*> ptrs{arg0};
        for (auto& s : store)
            ptrs.push_back(s.data());
        setCommandLine(static_cast<int>(ptrs.size()), ptrs.data());
        EXPECT_EQ(Command(), QString::fromUtf8(c.command));
    }
    // Empty text resets the command line for later tests.
    setCommandLine(QString());
    App() = before;
}

TEST(Runtime, RandomSourceIsUniformAndReseedable)
{
    Randomize(42);
    std::vector<double> first;
    for (int i = 0; i < 1000; ++i) {
        const double r = Rnd();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        first.push_back(r);
    }
    // Seeding again with the same number repeats the same first draw.
    Randomize(42);
    EXPECT_EQ(Rnd(), first[0]);
    double sum = 0;
    for (double r : first)
        sum += r;
    // The mean of 1000 uniform draws must lie within 0.05 of 0.5.
    EXPECT_NEAR(sum / 1000, 0.5, 0.05);
    Randomize();  // from the timer
    EXPECT_LT(Rnd(), 1.0);
}

TEST(Runtime, ReseedingFromTheSameTickGoesOnWithTheSequence)
{
    // A frozen clock: every Randomize() sees the same timer value.
    setClock([] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0)); });
    // A fixed seed gives a known starting point for the reseeds below.
    Randomize(7);
    Randomize();
    const double first = Rnd();
    // Each Randomize() here sees the same timer value, so a reseed that restarted the sequence
    // would repeat a draw. The checks below show that the sequence goes on instead.
    Randomize();
    const double second = Rnd();
    Randomize();
    const double third = Rnd();
    // Restores the real clock before the checks.
    setClock({});
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
}

TEST(Runtime, InjectedDrawsReplaceTheGenerator)
{
    std::vector<double> draws{0.25, 0.5, 0.999};
    size_t next = 0;
    // The draws are taken in order. at() throws if more than three are drawn.
    setRndSource([&] { return draws.at(next++); });
    Randomize();
    EXPECT_EQ(Rnd(), 0.25);
    // Neither Randomize() nor Randomize(3) consumes or skips an injected draw.
    Randomize(3);
    EXPECT_EQ(Rnd(), 0.5);
    EXPECT_EQ(Rnd(), 0.999);
    // An empty function brings back the built-in generator.
    setRndSource({});
    EXPECT_LT(Rnd(), 1.0);
}
