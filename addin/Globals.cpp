// modGlobals: the add-in's program-wide state, the button that follows the
// active window, the helpdesk folder from the registry (or picked), the
// program folder from its home page, the start of the helpdesk process, and
// the add-in's own way of reaching the mail client.
#include "addin/Addin.h"
#include "addin/Classes.h"

#include "foundation/ErrorHandling.h"
#include "foundation/HelpdeskFolder.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/com/Com.h"
#include "platform/scripting/Shell.h"
#include "platform/ui/MsgBox.h"
#include "platform/win/Launcher.h"

namespace addin {

using foundation::objHelpDeskFolder;
using foundation::objOutlook;
using foundation::subSetAction;

std::shared_ptr<cButtonHolder> objButtonHolder;
std::shared_ptr<cQlnRootFolder> objRootFolder;
bool blnIsHelpdeskFolder = false;
QString strFolderEntryID;
QString strFolderStoreID;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString registryValue(const char* name)
{
    return foundation::kRegistryKey + QStringLiteral("\\") + QString::fromLatin1(name);
}

std::shared_ptr<scripting::WshShell> createShell()
{
    return vb::objectAs<scripting::WshShell>(com::CreateObject(QStringLiteral("Wscript.Shell")));
}

// A step run with errors ignored whose failure the routine reports later:
// the error is kept as the routine's error state.
struct ErrorState {
    bool failed = false;
    vb::Error error;
    void step(const std::function<void()>& fn)
    {
        if (!vb::ignoreErrors(fn)) {
            failed = true;
            error = vb::lastIgnoredError();
        }
        vb::clearLastIgnoredError();
    }
    void clear() { *this = ErrorState{}; }
};

}  // namespace

void subConfigureAddin()
{
    static bool configured = false;
    if (configured)
        return;
    configured = true;
    foundation::setWindowTitle(kTitle);
    foundation::setErrorReportKind(foundation::ErrorReportKind::Addin);
    // The report's mail and the client's version reach the client as the
    // add-in does, before it connected too: never the programs' start,
    // which ends its process (here the host) when no client answers.
    foundation::setStartOutlookRoutine(subStartOutlook);
    foundation::setPhraseResourceBundle(kResourceBundle);
}

void subReadRegistry()
{
    // A value that cannot be read is empty.
    for (auto [name, variable] : {std::pair{"Folder EntryID", &strFolderEntryID},
                                  std::pair{"Folder StoreID", &strFolderStoreID}}) {
        *variable = QString();
        vb::ignoreErrors([&] { *variable = createShell()->RegRead(registryValue(name)).toString(); });
    }
    vb::clearLastIgnoredError();
}

void subSetButton()
{
    ErrorState err;
    vb::ObjectPtr window;
    err.step([&] { window = vb::deref(objOutlook).ActiveWindow(); });
    if (!err.failed && !window)
        return;
    // 2. Whether the button belongs on the window, and its "Standard" bar.
    bool belongs = false;
    office::CommandBarPtr bar;
    err.step([&] {
        const QString kind = vb::deref(window).typeName();
        if (kind == QLatin1String("Explorer")) {
            const auto explorer = vb::objectAs<outlook::Explorer>(window);
            const int32_t itemType = vb::deref(explorer->CurrentFolder()).DefaultItemType();
            belongs = itemType == outlook::olMailItem || itemType == outlook::olAppointmentItem ||
                      itemType == outlook::olTaskItem || itemType == outlook::olPostItem;
            bar = office::CommandBars(explorer)->Item(QStringLiteral("Standard"));
        } else if (kind == QLatin1String("Inspector")) {
            const auto inspector = vb::objectAs<outlook::Inspector>(window);
            const QString cls = vb::deref(inspector->CurrentItem()).MessageClass().toUpper();
            belongs = cls == QLatin1String("IPM.NOTE") || cls == QLatin1String("IPM.POST") ||
                      cls == QLatin1String("IPM.APPOINTMENT") || cls == QLatin1String("IPM.TASK");
            bar = office::CommandBars(inspector)->Item(QStringLiteral("Standard"));
        } else {
            vb::raiseError(vb::err::NoSuchMember);
        }
    });
    // 3. Put it there or leave the bar; after an error the holder lets go
    // of its button.
    vb::ignoreErrors([&] {
        cButtonHolder& holder = vb::deref(objButtonHolder);
        if (err.failed)
            holder.subGetCommandBar(nullptr);
        else if (belongs)
            holder.subGetCommandBar(bar);
        else
            holder.subDeleteFromToolbar(bar);
    });
    // 4.
    vb::clearLastIgnoredError();
}

void subRunHelpdesk(const QString& strArgument)
{
    // 1.
    subReadRegistry();
    // 2. The folder by both ids, by the store id cut to 115 characters, by the
    // entry id alone; else the user picks it.
    ErrorState err;
    if (strFolderEntryID.isEmpty()) {
        subPickHelpdeskFolder();
    } else {
        const QString entryId = strFolderEntryID;
        const QString storeIds[] = {strFolderStoreID, strFolderStoreID.left(115), QString()};
        bool found = false;
        for (const QString& storeId : storeIds) {
            outlook::FolderPtr folder;
            err.step([&] {
                folder = vb::deref(objOutlook).GetNamespace(QStringLiteral("MAPI"))->GetFolderFromID(entryId, storeId);
            });
            if (folder) {
                objHelpDeskFolder = folder;
                // The failed attempts before it are forgotten.
                err.clear();
                found = true;
                break;
            }
        }
        if (!found) {
            err.clear();
            subPickHelpdeskFolder();
        }
    }
    // 3.
    if (!objHelpDeskFolder)
        return;
    // 4. and 5.
    QString strFolder;
    err.step([&] { strFolder = fncGetProgramFolder(); });
    if (!strFolder.endsWith(QLatin1Char('\\')) && !strFolder.endsWith(QLatin1Char('/')))
        strFolder += QLatin1Char('\\');
    const QString strProgram = strFolder + QStringLiteral("Quillon.exe");
    const QString strCommand = QStringLiteral("\"") + strProgram + QStringLiteral("\" ") + strArgument;
    // 6. The program and its argument go apart: the home-page address names
    // the folder, never the program or a command line.
    if (!err.failed) {
        std::shared_ptr<scripting::WshShell> shell;
        err.step([&] {
            subSetAction(QStringLiteral("Attempting to create Shell Object"));
            shell = createShell();
        });
        err.step([&] {
            subSetAction(QStringLiteral("Attempting to run the command: ") + strCommand);
            vb::deref(shell);
            win::startProgram(strProgram, {strArgument});
        });
    }
    // 7.
    if (err.failed)
        ui::MsgBox(QStringLiteral("Error") + kCrLf + foundation::fncGetLastAction() + kCrLf + err.error.description() +
                       kCrLf + QStringLiteral("On line ") + QString::number(err.error.line()),
                   ui::vbCritical, kTitle);
}

void subPickHelpdeskFolder()
{
    // 1.
    int answer = ui::vbCancel;
    vb::ignoreErrors([&] {
        answer = ui::MsgBox(QStringLiteral("Please pick Quillon for Outlook folder!"), ui::vbOKCancel | ui::vbQuestion,
                            kTitle);
    });
    if (answer != ui::vbOK) {
        vb::clearLastIgnoredError();
        return;
    }
    // 2. The picker's answer, Nothing when cancelled.
    vb::ignoreErrors([] { objHelpDeskFolder = vb::deref(objOutlook).GetNamespace(QStringLiteral("MAPI"))->PickFolder(); });
    // 3. Whatever folder was chosen is recorded.
    if (objHelpDeskFolder) {
        std::shared_ptr<scripting::WshShell> shell;
        vb::ignoreErrors([&] { shell = createShell(); });
        vb::ignoreErrors([&] {
            vb::deref(shell).RegWrite(registryValue("Folder EntryID"), objHelpDeskFolder->EntryID(),
                                      QStringLiteral("REG_SZ"));
        });
        vb::ignoreErrors([&] {
            vb::deref(shell).RegWrite(registryValue("Folder StoreID"), objHelpDeskFolder->StoreID(),
                                      QStringLiteral("REG_SZ"));
        });
    }
    // 4.
    vb::clearLastIgnoredError();
}

QString fncGetLastPathSegment(const QString& strText)
{
    const qsizetype separator = std::max(strText.lastIndexOf(QLatin1Char('\\')), strText.lastIndexOf(QLatin1Char('/')));
    if (separator < 0)
        return {};
    return strText.mid(separator + 1);
}

QString fncGetProgramFolder()
{
    // 1. and 2.
    QString address = vb::deref(objHelpDeskFolder).WebViewURL();
    address.remove(QStringLiteral("file:"));
    address.remove(QStringLiteral("res://"));
    address.remove(QStringLiteral("Quillon.exe/"));
    // 3. Every occurrence of the last segment goes; the separators stay.
    const QString segment = fncGetLastPathSegment(address);
    if (!segment.isEmpty())
        address.remove(segment);
    return address;
}

void subStartOutlook()
{
    subSetAction(QStringLiteral("Attempting to start MS Outlook 2000 or later"));
    vb::Error error;
    auto attempt = [&](const std::function<outlook::ApplicationPtr()>& get) {
        if (objOutlook)
            return;
        if (!vb::ignoreErrors([&] { objOutlook = get(); }))
            error = vb::lastIgnoredError();
    };
    attempt([] { return vb::objectAs<outlook::Application>(com::GetObject(QStringLiteral("Outlook.Application"))); });
    for (const char* progId : {"Outlook.Application", "Outlook.Application.12", "Outlook.Application.11",
                               "Outlook.Application.10", "Outlook.Application.9", "Outlook.Application"}) {
        attempt([progId] {
            return vb::objectAs<outlook::Application>(com::CreateObject(QString::fromLatin1(progId)));
        });
    }
    if (!objOutlook) {
        ui::MsgBox(foundation::LNGO2KNEEDED + kCrLf + QString::number(error.number()) + QStringLiteral(" ") +
                       error.description() + kCrLf + QString::number(error.line()),
                   ui::vbCritical, kTitle);
    } else {
        int16_t version = 0;
        vb::ignoreErrors([&] { version = foundation::fncGetOutlookVersion(); });
        if (version < 9)
            ui::MsgBox(foundation::LNGO2KNEEDED + kCrLf + QString::number(version), ui::vbCritical, kTitle);
    }
    vb::clearLastIgnoredError();
}

}  // namespace addin
