#pragma once
// The example-data program's test world: a program folder with an
// Access-kind database, a profile with the helpdesk folder shown in an
// explorer, the kit, English phrases, the example tables as the program
// embeds them, and the program's title and end routine. Draws of the random
// source and the clock can be fixed per test.
#include "exampledata/ExampleDataWindow.h"
#include "exampledata/ExampleTables.h"
#include "exampledata/modLoadExampleData.h"
#include "platform/outlook/UserScript.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Runtime.h"
#include "platform/win/Launcher.h"
#include "platform/win/Resources.h"
#include "storage/Database.h"
#include "storage/Recordsets.h"
#include "storage/Settings.h"
#include "tests/support/Fixture.h"

#include <QDateTime>
#include <functional>
#include <memory>
#include <vector>

namespace exampledatatest {

// Rnd answers these draws in order while the object lives; onDraw(n) runs
// before the n-th draw (0-based) is answered. Running out fails the test.
class Draws {
public:
    explicit Draws(std::vector<double> draws, std::function<void(size_t)> onDraw = {})
        : m_draws(std::move(draws)), m_onDraw(std::move(onDraw))
    {
        vb::setRndSource([this] {
            if (m_onDraw)
                m_onDraw(m_next);
            if (m_next >= m_draws.size()) {
                ADD_FAILURE() << "more draws than scripted";
                return 0.0;
            }
            return m_draws[m_next++];
        });
    }
    ~Draws() { vb::setRndSource({}); }
    Draws(const Draws&) = delete;
    Draws& operator=(const Draws&) = delete;
    size_t used() const { return m_next; }

private:
    std::vector<double> m_draws;
    std::function<void(size_t)> m_onDraw;
    size_t m_next = 0;
};

// Today, as the generator sees it in these tests.
inline const QDate kToday(2024, 6, 15);

class ExampleDataTest : public testsupport::SystemTest {
protected:
    ExampleDataTest()
        : SystemTest({.language = 1, .profile = true, .attach = true, .helpdeskFolder = true, .kit = true,
                      .database = testsupport::Database::Access})
    {
    }
    void SetUp() override
    {
        SystemTest::SetUp();
        win::setResourceBundle(QStringLiteral("ExampleDataTests"));
        exampledata::subSetupProgram();
        explorer = outlook::user::openExplorer(app(), helpdesk());
        starter = std::make_unique<win::RecordingStarter>();
    }
    void TearDown() override
    {
        exampledata::resetExampleDataWindowForTests();
        vb::setRndSource({});
        vb::setClock({});
        exampledata::setExampleTableSource({});
        win::setResourceBundle({});
        starter.reset();
        if (explorer)
            outlook::user::closeWindow(explorer);
        explorer.reset();
        SystemTest::TearDown();
    }

    // The clock stands at 10:00 of kToday.
    static void freezeClock()
    {
        vb::setClock([] { return QDateTime(kToday, QTime(10, 0)); });
    }
    static vb::DateValue day(const QDate& date) { return vb::DateSerial(date.year(), date.month(), date.day()); }

    // The example lists saved to the database and read back, as the
    // settings window's OK and Main's step 10 leave them.
    static void saveExampleLists()
    {
        exampledata::subGetUDTs();
        storage::objSettings->SaveSettings();
        storage::objSettings = std::make_shared<storage::cSettings>();
        storage::objSettings->GetSettings(false);
    }

    static storage::RecordsetPtr rows(const QString& sql)
    {
        return storage::fncReturnRecordset(sql, true, true, false);
    }
    static int count(const QString& table) { return rows(table)->RecordCount(); }
    // The ticket posts of the helpdesk folder.
    int posts() const { return helpdesk()->Items()->Count(); }

    static exampledata::frmExampledataXP& window() { return ui::form<exampledata::frmExampledataXP>(); }

    outlook::ExplorerPtr explorer;
    std::unique_ptr<win::RecordingStarter> starter;
};

}  // namespace exampledatatest
