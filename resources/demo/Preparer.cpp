// QuillonDemoPreparer: demo tooling of the README's main job, not a program
// of the system (it is not installed and has no menu entry). It leaves a new
// program folder as a person leaves it after the first run with an Access
// file, the example-data program's OK on the example lists, and the settings
// program's OK on one monitored folder with a confirmation mail:
//   - the database, made as the database-choice dialog's Access choice makes it;
//   - the example lists, loaded as the example-data program loads them;
//   - the monitored folder's path as the add-folder dialog writes it, the
//     confirmation subject and message, mail subfolders on, no web-form
//     address, all stored by the settings' own save.
// It calls nothing but those operations of the system. The program folder
// is QUILLON_APP_PATH; the mail host must run on the profile.
//
// Usage: QuillonDemoPreparer --monitored-folder PATH --subject TEXT --message TEXT
#include "exampledata/ExampleTables.h"
#include "foundation/FileHandling.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/ado/Connection.h"
#include "platform/mapikit/MapiKit.h"
#include "platform/scripting/FileSystemObject.h"
#include "platform/scripting/Scripting.h"
#include "platform/vb/Runtime.h"
#include "platform/win/Process.h"
#include "storage/Database.h"
#include "storage/DatabaseCreation.h"
#include "storage/Settings.h"

#include <QApplication>
#include <cstdio>

namespace {

int fail(const QString& text)
{
    std::fprintf(stderr, "QuillonDemoPreparer: %s\n", qUtf8Printable(text));
    return 1;
}

QString option(const QStringList& args, const QString& name)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    vb::initApp(argc, argv, QStringLiteral("QuillonDemoPreparer"), QStringLiteral("Quillon demo preparer"));
    win::initProcess(QStringLiteral("QuillonDemoPreparer"));
    scripting::registerComponents();
    ado::registerClasses();
    mapikit::registerClasses();

    const QStringList args = application.arguments();
    const QString monitored = option(args, QStringLiteral("--monitored-folder"));
    const QString subject = option(args, QStringLiteral("--subject"));
    const QString message = option(args, QStringLiteral("--message"));
    if (monitored.isEmpty() || subject.isEmpty() || message.isEmpty())
        return fail(QStringLiteral("usage: QuillonDemoPreparer --monitored-folder PATH --subject TEXT --message TEXT"));

    try {
        foundation::subLoadStartupLanguage(QString());
        foundation::LoadLanguages(1);
        foundation::fncStartOutlook(outlook::olFolderInbox);
        const outlook::FolderPtr folder = foundation::fncGetFolderFromPath(monitored);
        if (!folder)
            return fail(QStringLiteral("the mail folder %1 does not exist").arg(monitored));

        // The database, where the first run's Access choice puts it.
        storage::subSetDBFileName();
        const QString accessPath =
            foundation::fncStripTrailingSlash(storage::appPath()) + QLatin1Char('\\') + storage::strAccessFile;
        foundation::subSetupFS();
        if (foundation::objFSO->FileExists(accessPath) ||
            foundation::objFSO->FileExists(storage::appPath() + storage::kConnectionFileName))
            return fail(QStringLiteral("the program folder %1 has a database already").arg(storage::appPath()));
        if (!storage::fncCreateAccessDB(accessPath))
            return fail(QStringLiteral("the database %1 could not be made").arg(accessPath));

        // The example lists, then the settings pages' choices, saved as OK saves them.
        exampledata::subGetUDTs();
        storage::cSettings& settings = *storage::objSettings;
        settings.EmailFolders->AddUnique(foundation::fncGetFolderPath(folder, foundation::objNameSpace));
        settings.OtherSettings->SetValue(QStringLiteral("ConvertedEmailSubject"), vb::Variant(subject));
        settings.OtherSettings->SetValue(QStringLiteral("ConvertedEmailMessage"), vb::Variant(message));
        settings.OtherSettings->SetValue(QStringLiteral("EmailSubFolders"), vb::Variant(QStringLiteral("1")));
        settings.OtherSettings->SetValue(QStringLiteral("PathToOnlineHelpDesk"), vb::Variant(QString()));
        settings.SaveSettings();
        storage::subCloseConnection();
        std::printf("%s\n", qUtf8Printable(QStringLiteral("Prepared the helpdesk: database %1 with the example lists, "
                                                          "monitored folder %2")
                                               .arg(storage::strAccessFile, settings.EmailFolders->Entries().value(0))));
        return 0;
    } catch (const vb::Error& e) {
        return fail(e.description());
    }
}
