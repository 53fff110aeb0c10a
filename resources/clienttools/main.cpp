// QuillonClientTools, the add-in's set-up program (stands in for the outside
// "QuillonClientTools.exe" the helpdesk process offers to run): registers
// the add-in library lying beside it for the current user, so that the mail
// host loads it at its next start and the helpdesk process finds its class,
// and the MAPI kit that comes with the add-in; "--uninstall" removes both
// (the "add-in missing" and "kit missing" states). Running it twice equals
// once.
#include "addin/Registration.h"
#include "platform/mapikit/KitRegistration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

namespace {
void say(const QString& text) { std::fprintf(stdout, "%s\n", qUtf8Printable(text)); }
QString kitClasses()
{
    QStringList names;
    for (const QString& progId : mapikit::kitProgIds())
        names << progId;
    return names.join(QStringLiteral(", "));
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const bool uninstall = application.arguments().contains(QStringLiteral("--uninstall"));
    const QString library = QDir(QCoreApplication::applicationDirPath()).filePath(addin::kLibraryFileName);
    try {
        if (uninstall) {
            addin::unregisterClientTools();
            mapikit::unregisterKitForUser();
            say(QStringLiteral("%1 and its MAPI kit removed for this user.").arg(addin::kAddinFriendlyName));
        } else {
            if (!QFileInfo(library).isFile()) {
                std::fprintf(stderr, "QuillonClientTools: the add-in library %s is missing.\n", qUtf8Printable(library));
                return 1;
            }
            addin::registerClientTools(library);
            mapikit::registerKitForUser();
            say(QStringLiteral("%1 registered for this user:\n  the add-in %2 (library %3), loaded at start-up;\n"
                               "  the MAPI kit's classes %4.")
                    .arg(addin::kAddinFriendlyName, addin::kAddinKey, library, kitClasses()));
        }
        say(QStringLiteral("Restart the mail client (mailhost) for the change to take effect."));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "QuillonClientTools: %s\n", e.what());
        return 1;
    }
}
