// Mail-client helpers: attach or start, typed and long user properties,
// folder paths, picker, active folder, current user, version, home page.
#include "foundation/OutlookCode.h"

#include "foundation/ErrorHandling.h"
#include "foundation/Messages.h"
#include "foundation/Phrases.h"
#include "platform/com/Com.h"
#include "platform/scripting/Shell.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Runtime.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace foundation {

// In this file, objOutlook and objNameSpace are set by fncStartOutlook, objHelpDeskFolder by
// subConnectCurrentFolder, and strCurrentUser by fncGetCurrentUserName;
// resetOutlookObjectsForTests empties all five.
outlook::ApplicationPtr objOutlook;
outlook::NameSpacePtr objNameSpace;
outlook::FolderPtr objHelpDeskFolder;
QString strCurrentUser;
// Cached major version; 0 means it has not been read yet.
int16_t intOutlookVersion = 0;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Maps a value-type code to the client's property type. The 0 returned for any other code keeps
// subSetOutlookValue from adding a property.
int32_t outlookPropertyType(int16_t intType)
{
    switch (intType) {
    case vbInteger: return outlook::olNumber;
    case vbDate: return outlook::olDateTime;
    case vbString: return outlook::olText;
    case vbBoolean: return outlook::olYesNo;
    default: return 0;
    }
}

outlook::UserPropertyPtr findProperty(const outlook::ItemPtr& item, const QString& name)
{
    // A null item raises, so the caller's error handling treats it as a failed lookup.
    if (!item)
        vb::raiseError(vb::err::ObjectNotSet);
    return item->UserProperties()->Find(name);
}

// Adds with the given type only when the name is missing; an existing property is returned
// whatever its type.
outlook::UserPropertyPtr findOrAdd(const outlook::ItemPtr& item, const QString& name, int32_t olType)
{
    auto property = findProperty(item, name);
    if (!property)
        property = item->UserProperties()->Add(name, olType);
    return property;
}

// The zero date stands for a missing or invalid date.
vb::Variant zeroDate() { return vb::Variant::date(0.0); }

}  // namespace

// ---- Attach or start -------------------------------------------------------------------

namespace {
std::function<void()>& ownStartRoutine()
{
    static std::function<void()> routine;
    return routine;
}
}  // namespace

void setStartOutlookRoutine(std::function<void()> routine) { ownStartRoutine() = std::move(routine); }

void fncStartOutlook(int32_t lngDefaultFolder)
{
    // An installed routine replaces the whole start-up, including the version check and explorer
    // set-up.
    if (const auto& routine = ownStartRoutine()) {
        routine();
        return;
    }
    subSetAction(QStringLiteral("Attempting to start MS Outlook 2000 or later"));
    // When already attached, nothing below runs, so the namespace and explorer steps happen only
    // on the first attach.
    if (objOutlook)
        return;
    vb::ObjectPtr application;
    // Tries a running instance first, then a new one by the plain ProgID, then the versioned
    // ProgIDs from 12 down to 9 and the plain one again. Each try runs only while no object is
    // found yet.
    vb::ignoreErrors([&] { application = com::GetObject(QStringLiteral("Outlook.Application")); });
    if (!application)
        vb::ignoreErrors([&] { application = com::CreateObject(QStringLiteral("Outlook.Application")); });
    for (const char* progId : {"Outlook.Application.12", "Outlook.Application.11", "Outlook.Application.10",
                               "Outlook.Application.9", "Outlook.Application"}) {
        if (!application)
            vb::ignoreErrors([&] { application = com::CreateObject(QString::fromLatin1(progId)); });
    }
    // The cast leaves objOutlook null when the object is not the application type, which leads to
    // the message below.
    if (application)
        objOutlook = std::dynamic_pointer_cast<outlook::Application>(application);
    vb::clearLastIgnoredError();
    if (!objOutlook) {
        ui::MsgBox(QStringLiteral("Please start Outlook manually before you execute this application!"), ui::vbOKOnly,
                   vb::App().title);
        subEnd();
    }
    int16_t version = 0;
    vb::ignoreErrors([&] { version = fncGetOutlookVersion(); });
    // A failed version read leaves 0, which also fails the check; the message shows the version
    // that was found.
    if (version < 9) {
        ui::MsgBox(LNGO2KNEEDED + kCrLf + QString::number(version), ui::vbCritical, windowTitle());
        subEnd();
    }
    vb::ignoreErrors([&] { objNameSpace = objOutlook->GetNamespace(QStringLiteral("MAPI")); });
    // An explorer is opened on the default folder only when none is active and none exists; the
    // first explorer is then activated.
    vb::ignoreErrors([&] {
        if (objOutlook->ActiveExplorer())
            return;
        if (objOutlook->Explorers()->Count() == 0)
            objOutlook->Explorers()->Add(objNameSpace->GetDefaultFolder(lngDefaultFolder),
                                         outlook::olFolderDisplayNormal);
        objOutlook->Explorers()->Item(1)->Activate();
    });
    vb::clearLastIgnoredError();
}

// Cuts the caller's string in place to the part before the first point. For example, "9.0.0.2711"
// becomes "9" and returns 9; a string with no point raises InvalidCall.
int16_t fncMajorVersion(QString& strVersion)
{
    const qsizetype point = strVersion.indexOf(QLatin1Char('.'));
    if (point < 0)
        vb::raiseError(vb::err::InvalidCall);
    strVersion = strVersion.left(point);
    return vb::Variant(strVersion).toInteger();
}

int16_t fncGetOutlookVersion()
{
    // Read once and cached, starting the client if needed. A failure reaches the caller, and the
    // cache stays 0, so the next call reads again.
    if (intOutlookVersion == 0) {
        if (!objOutlook)
            fncStartOutlook(outlook::olFolderInbox);
        QString version = objOutlook->Version();
        intOutlookVersion = fncMajorVersion(version);
    }
    return intOutlookVersion;
}

// ---- Typed user properties --------------------------------------------------------------

void subSetOutlookValue(const outlook::ItemPtr& ouiItem, const QString& strName, const vb::Variant& varValue,
                        int16_t intType, bool blnQuiet, bool blnAddToFolderFields)
{
    if (!ouiItem)
        return;
    try {
        auto property = ouiItem->UserProperties()->Find(strName);
        const int32_t olType = outlookPropertyType(intType);
        // For an unknown type code, nothing is added or set.
        if (!property && olType != 0)
            property = ouiItem->UserProperties()->Add(strName, olType, blnAddToFolderFields);
        switch (intType) {
        case vbInteger:
            // A non-numeric value stores 0, while a value that is not a date leaves the date
            // property unchanged.
            property->SetValue(vb::IsNumeric(varValue) ? varValue : vb::Variant(int16_t(0)));
            break;
        case vbDate:
            if (vb::IsDate(varValue))
                property->SetValue(vb::Variant(varValue.toDate()));
            break;
        case vbString:
            property->SetValue(varValue.toString());
            break;
        case vbBoolean:
            property->SetValue(varValue.toBoolean());
            break;
        default:
            break;
        }
    } catch (const vb::Error& e) {
        // blnQuiet only suppresses the report; either way the first error ends the write.
        if (!blnQuiet)
            subHandleError(e, QStringLiteral("subSetOutlookValue"));
    }
}

vb::Variant fncGetOutlookValue(const outlook::ItemPtr& ouiItem, const QString& strName, int16_t intType,
                               const vb::Variant& varDefault)
{
    vb::Variant result;
    subSetAction(QStringLiteral("Reading the value of the Outlook property ") + strName);
    // A lookup that fails is skipped: the property then counts as missing.
    outlook::UserPropertyPtr property;
    vb::ignoreErrors([&] { property = findProperty(ouiItem, strName); });
    vb::ignoreErrors([&] {
        switch (intType) {
        case vbInteger:
            if (!property) {
                // Missing integer: a numeric default as an integer, else 0. For example, the
                // default "12" gives 12.
                result = vb::IsNumeric(varDefault) ? vb::Variant(varDefault.toInteger()) : vb::Variant(int16_t(0));
            } else {
                const vb::Variant value = property->Value();
                result = vb::IsNumeric(value) ? value : vb::Variant(int16_t(0));
            }
            break;
        case vbDate:
            if (!property) {
                // A date never uses the default: missing or invalid gives the zero date.
                result = zeroDate();
            } else {
                const vb::Variant value = property->Value();
                result = vb::IsDate(value) ? vb::Variant(value.toDate()) : zeroDate();
            }
            break;
        case vbString:
            if (!property) {
                result = varDefault.toString();
            } else {
                const QString text = property->Value().toString();
                const QString fallback = varDefault.isEmpty() || varDefault.isNull() ? QString() : varDefault.toString();
                // The default is used for a missing property, or when the stored text is empty and
                // the default is not; an Empty or Null default counts as none.
                result = text.isEmpty() && !fallback.isEmpty() ? fallback : text;
            }
            break;
        case vbBoolean:
            if (!property)
                result = vb::IsNumeric(varDefault) ? vb::Variant(varDefault.toBoolean()) : vb::Variant();
            else
                result = property->Value().toBoolean();
            break;
        default:
            break;
        }
    });
    vb::clearLastIgnoredError();
    return result;
}

// ---- Long texts -------------------------------------------------------------------------

int32_t longPropertyLastIndex(int32_t textLength)
{
    // Takes the larger of rounding half-even and the index of the last non-empty 1000-character
    // part. For example, 2500 characters give 2.5, which rounds to 2, and 2499/1000 = 2, so parts
    // 0 to 2. 1600 characters give 2 and 1, so part 2 is stored empty. 0 characters give just part
    // 0.
    const auto rounded = static_cast<int32_t>(vb::roundHalfEven(textLength / 1000.0));
    const int32_t lastNonEmpty = textLength > 0 ? (textLength - 1) / 1000 : 0;
    return std::max(rounded, lastNonEmpty);
}

void subFixLongProperty(const outlook::ItemPtr& ouiItem, const QString& strText, const QString& strName,
                        bool varQuiet)
{
    subSetAction(QStringLiteral("Entering subFixLongProperty to save ") + strName);
    try {
        const int32_t last = longPropertyLastIndex(static_cast<int32_t>(strText.size()));
        // Part i holds characters i*1000 to i*1000+999. Parts past the new last one from a longer
        // earlier save stay on the item but are no longer read, because Count bounds the reader.
        for (int32_t i = 0; i <= last; ++i) {
            const auto part = findOrAdd(ouiItem, strName + QString::number(i), outlook::olText);
            part->SetValue(strText.mid(static_cast<qsizetype>(i) * 1000, 1000));
        }
        findOrAdd(ouiItem, strName + QStringLiteral("Count"), outlook::olNumber)->SetValue(last);
    } catch (const vb::Error&) {
        // The first failure stops the save; parts already written stay, and Count may still hold
        // its old value.
        if (!varQuiet)
            subShowMessage(objOutlook, QStringLiteral("Failed to save ") + strName + QStringLiteral(" ") + LNGCHECKPERM);
    }
}

QString fncGetLongProperty(const outlook::ItemPtr& ouiItem, const QString& strName)
{
    QString text;
    try {
        subSetAction(QStringLiteral("Entering fncGetLongProperty"));
        // A missing Count reads as 0, so only part 0 is read; missing parts read as empty text.
        const int32_t last = fncGetOutlookValue(ouiItem, strName + QStringLiteral("Count"), vbInteger).toLong();
        for (int32_t i = 0; i <= last; ++i)
            text += fncGetOutlookValue(ouiItem, strName + QString::number(i), vbString).toString();
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("fncGetLongProperty"));
    }
    return text;
}

// ---- Folders ----------------------------------------------------------------------------

QString fncGetFolderPath(const outlook::FolderPtr& ouiFolder, const outlook::NameSpacePtr& ns)
{
    QString path;
    vb::ignoreErrors([&] {
        subSetAction(QStringLiteral("Looping folder tree in order to get the full folder path"));
        path = ouiFolder->Name();
        QStringList stores;
        // The names of the namespace's top-level folders mark the store level.
        for (const auto& top : ns->Folders()->all())
            stores << top->Name();
        outlook::FolderPtr current = ouiFolder;
        // Walks up, prefixing each parent's name. For example, B inside A in store S gives "B",
        // then "A\B", then "\\S\A\B". A parent that merely shares a store's name also ends the
        // walk.
        for (;;) {
            current = current->ParentFolder();
            // A chain that never meets a store name raises here, and the partial path built so far
            // is returned without the leading "\\".
            if (!current)
                vb::raiseError(vb::err::ObjectNotSet);
            const QString name = current->Name();
            if (stores.contains(name)) {
                path = QStringLiteral("\\\\") + name + QStringLiteral("\\") + path;
                break;
            }
            path = name + QStringLiteral("\\") + path;
        }
    });
    vb::clearLastIgnoredError();
    return path;
}

outlook::FolderPtr fncGetFolderFromPath(const QString& strPath)
{
    outlook::FolderPtr folder;
    const bool ok = vb::ignoreErrors([&] {
        if (strPath.trimmed().isEmpty())
            return;
        if (!objNameSpace)
            vb::raiseError(vb::err::ObjectNotSet);
        // "\\S\A\B" splits into "", "", "S", "A", "B": entry 2 is the store, and the rest lead
        // downward. A path with exactly one backslash raises and yields null.
        const QStringList parts = strPath.split(QLatin1Char('\\'));
        if (parts.size() > 1) {
            if (parts.size() < 3)
                vb::raiseError(vb::err::SubscriptOutOfRange);
            outlook::FolderPtr current = objNameSpace->Folders()->Item(parts.at(2));
            for (qsizetype i = 3; i < parts.size(); ++i)
                current = current->Folders()->Item(parts.at(i));
            folder = current;
        } else {
            // A path with no backslash is taken as a recipient name, and that recipient's shared
            // inbox is opened.
            const auto recipient = objNameSpace->CreateRecipient(strPath);
            recipient->Resolve();
            folder = objNameSpace->GetSharedDefaultFolder(recipient, outlook::olFolderInbox);
        }
    });
    vb::clearLastIgnoredError();
    // Any failed step yields null, even when part of the path was walked.
    return ok ? folder : nullptr;
}

outlook::FolderPtr fncPickFolder(ui::Form* frmCaller)
{
    outlook::FolderPtr folder;
    vb::ignoreErrors([&] {
        if (!objOutlook)
            fncStartOutlook(outlook::olFolderInbox);
    });
    vb::ignoreErrors([&] { vb::objectAs<outlook::Explorer>(objOutlook->ActiveExplorer())->Activate(); });
    vb::ignoreErrors([&] { folder = objNameSpace->PickFolder(); });
    // Focus goes back to the calling form after the picker closes.
    if (frmCaller)
        vb::ignoreErrors([&] { frmCaller->SetFocus(); });
    vb::clearLastIgnoredError();
    return folder;
}

void subConnectCurrentFolder(int32_t lngDefaultFolder)
{
    bool failed = false;
    // Each step runs on its own: a failure marks the connection as failed, but later steps still
    // run.
    auto step = [&failed](const std::function<void()>& fn) {
        if (!vb::ignoreErrors(fn))
            failed = true;
    };
    step([&] {
        if (!objOutlook)
            fncStartOutlook(outlook::olFolderInbox);
    });
    step([&] {
        const auto explorer = objOutlook->ActiveExplorer();
        // With no explorer or no current folder, a new explorer is opened on the default folder
        // and displayed.
        if (!explorer || !explorer->CurrentFolder()) {
            const auto opened = objOutlook->Explorers()->Add(objNameSpace->GetDefaultFolder(lngDefaultFolder),
                                                             outlook::olFolderDisplayNormal);
            opened->Display();
        }
    });
    step([&] {
        // No explorer (none could be opened) fails the step as Nothing does.
        const auto folder = vb::objectAs<outlook::Explorer>(objOutlook->ActiveExplorer())->CurrentFolder();
        if (!folder)
            vb::raiseError(vb::err::ObjectNotSet);
        // Only a non-null current folder replaces objHelpDeskFolder; after a failure it keeps its
        // old value.
        objHelpDeskFolder = folder;
    });
    vb::clearLastIgnoredError();
    if (failed)
        subShowMessage(objOutlook, QStringLiteral("Unable to connect to current Outlook folder!"));
}

// ---- Current user -----------------------------------------------------------------------

QString fncGetCurrentUserName()
{
    try {
        subSetAction(QStringLiteral("Getting current user full name from mailbox name"));
        if (!objOutlook)
            fncStartOutlook(outlook::olFolderInbox);
        if (!objNameSpace)
            vb::raiseError(vb::err::ObjectNotSet);
        // The mailbox name is taken from the parent of the default calendar folder.
        const auto calendar = objNameSpace->GetDefaultFolder(outlook::olFolderCalendar);
        const auto mailbox = calendar->ParentFolder();
        if (!mailbox)
            vb::raiseError(vb::err::ObjectNotSet);
        const QString name = mailbox->Name();
        // For example, "Mailbox - A B" gives "A B". A name with a comma but no " - " is used
        // whole; otherwise strCurrentUser keeps the value it already had.
        const qsizetype dash = name.indexOf(QStringLiteral(" - "));
        if (dash >= 0)
            strCurrentUser = name.mid(dash + 3).trimmed();
        else if (name.contains(QLatin1Char(',')))
            strCurrentUser = name;
    } catch (const vb::Error& e) {
        // ObjectNotSet passes silently; any other error is reported.
        if (e.number() != vb::err::ObjectNotSet)
            subHandleError(e, QStringLiteral("subGetSafeMailboxName"));
    }
    // The login name is used only when no name has been found in this or an earlier call.
    if (strCurrentUser.isEmpty()) {
        vb::ignoreErrors([] {
            const auto shell = com::CreateObjectAs<scripting::WshShell>(QStringLiteral("Wscript.Shell"));
            strCurrentUser = shell->ExpandEnvironmentStrings(QStringLiteral("%USERNAME%"));
        });
        vb::clearLastIgnoredError();
    }
    return strCurrentUser;
}

// ---- Home page and advice ---------------------------------------------------------------

void subRefreshCBHomepage()
{
    subSetAction(QStringLiteral("Refreshing the homepage."));
    if (!objHelpDeskFolder)
        return;
    // Each step on its own: a folder whose web view cannot be switched (no
    // owner rights) is still shown again.
    vb::ignoreErrors([] { objHelpDeskFolder->SetWebViewOn(true); });
    vb::ignoreErrors([] {
        // Switching to the parent and back makes the explorer show the folder afresh; a folder
        // without a parent only skips the first switch.
        vb::objectAs<outlook::Explorer>(objOutlook->ActiveExplorer())->SetCurrentFolder(objHelpDeskFolder->ParentFolder());
    });
    vb::ignoreErrors(
        [] { vb::objectAs<outlook::Explorer>(objOutlook->ActiveExplorer())->SetCurrentFolder(objHelpDeskFolder); });
    vb::clearLastIgnoredError();
}

QString fncFormsCacheMessage(const QString& strErrorDescription)
{
    // The lines are joined with CRLF, and the caller's error description forms the last line.
    return QStringList{QStringLiteral("Failed to create a new Outlook form!"),
                       QStringLiteral("Most likely the forms cache has been corrupted!"),
                       QStringLiteral("Please do the following:"),
                       QStringLiteral("1.    Right click your inbox folder"),
                       QStringLiteral("2.   Properties"),
                       QStringLiteral("3.  Select the Forms tab"),
                       QStringLiteral("4.    Manage"),
                       QStringLiteral("5.  Clear Cache"),
                       QStringLiteral("6. Restart Outlook"),
                       QString(),
                       QStringLiteral("I apologize for the trouble!"),
                       QString(),
                       strErrorDescription}
        .join(kCrLf);
}

// ---- cOutlookFolder ---------------------------------------------------------------------

outlook::FolderPtr cOutlookFolder::GetFolder()
{
    outlook::FolderPtr folder;
    vb::ignoreErrors([&] {
        // The identifiers are tried first; Path is used when there is no EntryID or the lookup
        // fails.
        if (!EntryID.isEmpty())
            folder = objNameSpace->GetFolderFromID(EntryID, StoreID);
    });
    if (!folder && !Path.isEmpty())
        folder = fncGetFolderFromPath(Path);
    vb::ignoreErrors([&] {
        // A recorded Name that differs from the found folder's name makes Path the source instead;
        // an empty Name turns this check off.
        if (!Name.isEmpty() && folder && folder->Name() != Name)
            folder = fncGetFolderFromPath(Path);
    });
    bool nameDiffers = false;
    vb::ignoreErrors([&] { nameDiffers = !Name.isEmpty() && folder && folder->Name() != Name; });
    vb::clearLastIgnoredError();
    // A folder whose name still differs after the path lookup is rejected, giving null.
    return nameDiffers ? nullptr : folder;
}

void resetOutlookObjectsForTests()
{
    // Returns every shared client object and both caches to their start-up state.
    objOutlook.reset();
    objNameSpace.reset();
    objHelpDeskFolder.reset();
    strCurrentUser.clear();
    intOutlookVersion = 0;
}

}  // namespace foundation
