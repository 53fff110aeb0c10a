#pragma once
// The settings program's test world: a program folder with an Access-kind
// database and a stand-in "Quillon" program, a mail profile whose active
// explorer shows the helpdesk folder, the kit, the English phrases, the
// spreadsheet control, the recording launcher and the settings program's
// exit routine as the end of every road. openSettings() starts the program
// as its main does (the window made, loaded and shown); a road that ends the
// process ends in vb::EndCalled. stored() reads the database as a new
// process would.
#include "tests/support/Fixture.h"

#include "foundation/ErrorHandling.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "lists/ListHandler.h"
#include "platform/outlook/UserScript.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/Spreadsheet.h"
#include "platform/vb/Runtime.h"
#include "platform/web/Web.h"
#include "platform/ado/Recordset.h"
#include "platform/win/Launcher.h"
#include "settings/SettingsWindow.h"
#include "storage/Database.h"
#include "storage/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace settingstest {

class SettingsTest : public testsupport::SystemTest {
public:
    SettingsTest()
        : SystemTest({.language = 1, .profile = true, .attach = true, .helpdeskFolder = true, .kit = true,
                      .database = testsupport::Database::Access})
    {
    }
    void SetUp() override
    {
        SystemTest::SetUp();
        freshDatabase();
        ui::registerSpreadsheet();
        web::registerComponents();
        settings::resetSettingsWindowForTests();
        foundation::setWindowTitle(foundation::kTitleSettings);
        foundation::setProcessEndRoutine(settings::subUnloadAll);
        testsupport::writeFile(program().file(QStringLiteral("Quillon")), "#!/bin/sh\n");
        QFile::setPermissions(program().file(QStringLiteral("Quillon")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        explorer = outlook::user::openExplorer(app(), helpdesk());
        starter = std::make_unique<win::RecordingStarter>();
    }
    void TearDown() override
    {
        closeSettings();
        starter.reset();
        vb::App().prevInstance = false;
        settings::resetSettingsWindowForTests();
        outlook::setFaultHook({});
        if (explorer)
            outlook::user::closeWindow(explorer);
        explorer.reset();
        ui::unregisterSpreadsheet();
        SystemTest::TearDown();
    }

    // Whatever is still loaded goes without ending anything, and the
    // program is as before its start (for another start in one test).
    void closeSettings()
    {
        if (ui::hasForm<settings::frmSettings>())
            window().blnEndWithClose = false;
        try {
            ui::unloadAllForms();
        } catch (const vb::EndCalled&) {
        }
        ui::releaseAllForms();
        settings::resetSettingsWindowForTests();
        storage::objSettings.reset();
        starter->clear();
    }

    // The program's start: the window made, loaded and shown. False when the
    // start ended the process.
    bool start()
    {
        try {
            ui::form<settings::frmSettings>().Show();
        } catch (const vb::EndCalled&) {
            return false;
        }
        return true;
    }
    settings::frmSettings& openSettings()
    {
        EXPECT_TRUE(start());
        return window();
    }
    static settings::frmSettings& window() { return ui::form<settings::frmSettings>(); }

    // Tabs by caption; selecting one runs the tab strip's click.
    static QStringList tabCaptions()
    {
        QStringList captions;
        for (int i = 1; i <= window().tbsSettings->TabsCount(); ++i)
            captions << window().tbsSettings->TabCaption(i);
        return captions;
    }
    static void selectTab(const QString& caption)
    {
        const int index = tabCaptions().indexOf(caption) + 1;
        ASSERT_GT(index, 0) << caption.toStdString();
        window().tbsSettings->setSelectedIndex(index);
    }
    // Advanced mode on: every tab listed.
    static void tickAdvanced() { window().chkAdvanced->setValue(ui::vbChecked); }

    // The grid as the user sees it: typing into a cell, reading one.
    static ui::Spreadsheet& sheet() { return *settings::objExcelList->ObjectList; }
    static void type(const QString& address, const QString& text)
    {
        const auto cell = sheet().getRange(address);
        ASSERT_TRUE(sheet().userSetText(cell->Row(), cell->Column(), text)) << address.toStdString();
    }
    static QString cell(const QString& address) { return sheet().getRange(address)->Value().toString(); }
    // The rows of column A under the header, as shown.
    static QStringList columnA()
    {
        QStringList rows;
        for (int row = 2;; ++row) {
            const QString text = cell(QStringLiteral("A") + QString::number(row));
            if (text.isEmpty())
                return rows;
            rows << text;
        }
    }

    // A road that ends the process; true when it did.
    static bool ends(const std::function<void()>& road) { return testsupport::endsProcess(road); }
    // How often the helpdesk process was started.
    int quillonStarts() const
    {
        int count = 0;
        for (const auto& entry : starter->entries())
            if (entry.kind == win::RecordingStarter::Kind::Start &&
                QFileInfo(entry.target).fileName().compare(QStringLiteral("Quillon"), Qt::CaseInsensitive) == 0)
                ++count;
        return count;
    }

    // The settings as a new process reads them from the database.
    std::shared_ptr<storage::cSettings> stored()
    {
        storage::subCloseConnection();
        auto reread = std::make_shared<storage::cSettings>();
        const auto before = storage::objSettings;
        storage::objSettings = reread;
        reread->GetSettings();
        storage::subCloseConnection();
        storage::objSettings = before;
        return reread;
    }
    // The first column of a query's rows, as the table holds them.
    QStringList storedColumn(const QString& sql)
    {
        QStringList values;
        storage::subCloseConnection();
        const auto before = storage::objSettings;
        storage::objSettings = std::make_shared<storage::cSettings>();
        if (const auto rs = storage::fncReturnRecordset(sql, true, true, false)) {
            for (; !rs->Eof(); rs->MoveNext())
                values << rs->Fields(vb::Variant(int32_t{0}))->Value().toString();
        }
        storage::subCloseConnection();
        storage::objSettings = before;
        return values;
    }
    // Settings written to the database before the program starts.
    void storeSettings(const std::function<void(storage::cSettings&)>& change)
    {
        auto s = std::make_shared<storage::cSettings>();
        storage::objSettings = s;
        s->GetSettings();
        change(*s);
        s->SaveSettings();
        storage::subCloseConnection();
        storage::objSettings.reset();
    }

    // A new database as a first run leaves it (the default settings saved);
    // the program makes its settings object itself (load step 4).
    void freshDatabase()
    {
        storage::subCloseConnection();
        QFile::remove(accessPathOnDisk());
        makeAccessDatabase();
        storage::objSettings = std::make_shared<storage::cSettings>();
        storage::objSettings->SaveSettings();
        storage::subCloseConnection();
        storage::objSettings.reset();
    }
    // The database file on disk.
    QString accessPathOnDisk() const { return program().file(QStringLiteral("Quillon.mdb")); }
    // The explorer shows the Inbox instead of the helpdesk folder.
    void showInbox() { explorer->SetCurrentFolder(ns()->GetDefaultFolder(outlook::olFolderInbox)); }
    // No folder shown: no explorer, and the client opens none.
    void showNoFolder()
    {
        outlook::user::closeWindow(explorer);
        explorer.reset();
        foundation::objHelpDeskFolder.reset();
        outlook::setFaultHook([](outlook::FaultPoint point) {
            if (point == outlook::FaultPoint::AddExplorer)
                vb::raiseError(outlook::err::OperationFailed, QStringLiteral("No window can be opened."));
        });
    }

    outlook::ExplorerPtr explorer;
    std::unique_ptr<win::RecordingStarter> starter;
};

}  // namespace settingstest
