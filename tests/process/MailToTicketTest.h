#pragma once
// The world of the mail-to-ticket tests: the system fixture (English
// phrases, a mail profile with the client attached, the helpdesk folder, the
// kit, a new Access-kind database) with the current user as responsible
// person and a monitored folder in the public store; helpers that deliver
// mail and read what became of it.
#include "tests/support/Fixture.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/Kit.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/ado/Ado.h"
#include "platform/com/Com.h"
#include "platform/mapikit/MapiKit.h"
#include "platform/outlook/Outlook.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/UserScript.h"
#include "platform/scripting/Scripting.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/Runtime.h"
#include "process/Main.h"
#include "process/RootExplorer.h"
#include "process/modCreateTicket.h"
#include "storage/Database.h"
#include "storage/DatabaseCreation.h"
#include "storage/Recordsets.h"
#include "storage/Settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace processtest {

inline const QString kMonitoredPath = QStringLiteral("\\\\Public Folders\\All Public Folders\\Support");
inline const QString kHelpdeskPath = testsupport::kHelpdeskFolderPath;

class MailToTicketTest : public testsupport::SystemTest {
protected:
    MailToTicketTest()
        : SystemTest({.language = 1, .profile = true, .attach = true, .helpdeskFolder = true, .kit = true,
                      .database = testsupport::Database::Access})
    {
    }
    void SetUp() override
    {
        SystemTest::SetUp();
        monitored = folder(kMonitoredPath);
        auto& s = *storage::objSettings;
        s.Responsibles->FromArray({{vb::Variant("Jane Doe"), vb::Variant("jane@example.org"), vb::Variant(60)}});
        s.CurrentResponsible = s.Responsibles->Find(QStringLiteral("Jane Doe"));
        s.EmailFolders->AddUnique(kMonitoredPath);
        setting("EmailSubFolders", "1");
        process::objRootExplorer = std::make_shared<process::cRootExplorer>();
    }
    void TearDown() override
    {
        // What a test put into the private temporary folder goes with it.
        const QString temp = foundation::fncGetTempPath();
        for (const QString& name : QDir(temp).entryList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(temp + QLatin1Char('/') + name);
        process::subReleaseMonitors();
        process::objRootExplorer.reset();
        monitored.reset();
        SystemTest::TearDown();
    }

    void setting(const char* name, const QString& value)
    {
        storage::objSettings->OtherSettings->SetValue(QString::fromLatin1(name), vb::Variant(value));
    }
    outlook::FolderPtr folder(const QString& path, const QString& homePage = {})
    {
        return profile().folder(path, homePage, 6);
    }
    outlook::FolderPtr sub(const outlook::FolderPtr& parent, const QString& name)
    {
        outlook::FolderPtr found;
        vb::ignoreErrors([&] { found = parent->Folders()->Item(name); });
        return found;
    }

    // A received mail in the folder, as the mail host delivers it.
    outlook::ItemPtr deliver(const outlook::FolderPtr& into, const QString& subject,
                             const QString& body = QStringLiteral("The printer jams."),
                             const QString& from = QStringLiteral("Carl Caller <carl@example.com>"))
    {
        const QByteArray message = (QStringLiteral("From: ") + from + QStringLiteral("\r\nTo: support@example.org\r\nSubject: ") +
                                    subject + QStringLiteral("\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n") + body +
                                    QStringLiteral("\r\n"))
                                       .toUtf8();
        const QString id = outlook::store::deliverMessage(profile().path(), into->EntryID(), message);
        return foundation::objNameSpace->GetItemFromID(id);
    }
    QJsonArray list(const outlook::FolderPtr& f) const { return outlook::store::listFolder(profile().path(), f->EntryID()); }
    // The ticket posts of the helpdesk folder.
    QJsonArray tickets() const { return list(helpdesk()); }
    int ticketRows() const
    {
        return storage::fncReturnRecordset(QStringLiteral("tblTickets"), true, true, false)->RecordCount();
    }

    outlook::FolderPtr monitored;
};

// While it lives the client refuses to create any folder, as it does
// without the right to create subfolders.
class FolderCreationRefused {
public:
    FolderCreationRefused()
    {
        outlook::setFaultHook([](outlook::FaultPoint point) {
            if (point == outlook::FaultPoint::AddFolder)
                vb::raiseError(outlook::err::OperationFailed, QStringLiteral("You do not have sufficient permission to perform this operation."));
        });
    }
    ~FolderCreationRefused() { outlook::setFaultHook({}); }
    FolderCreationRefused(const FolderCreationRefused&) = delete;
    FolderCreationRefused& operator=(const FolderCreationRefused&) = delete;
};

// The user property of a listed item.
inline QString prop(const QJsonValue& item, const char* name)
{
    return item.toObject().value(QStringLiteral("userProperties")).toObject().value(QString::fromLatin1(name)).toVariant().toString();
}
inline QString field(const QJsonValue& item, const char* name)
{
    return item.toObject().value(QString::fromLatin1(name)).toVariant().toString();
}

}  // namespace processtest
