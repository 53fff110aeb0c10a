// The platform pieces of a test's world: program folder, registry store and
// mail profile, each undone when it goes.
#include "tests/support/PlatformFixture.h"

#include "platform/com/Com.h"
#include "platform/outlook/UserScript.h"
#include "platform/vb/Runtime.h"
#include "platform/win/Registry.h"

#include <QFile>

namespace testsupport {

// m_previousPath is taken before the body overwrites vb::App().path; m_folder is declared first,
// so path() is valid here.
ProgramFolder::ProgramFolder() : m_previousPath(vb::App().path)
{
    vb::App().path = path();
    qputenv("QUILLON_APP_PATH", QFile::encodeName(path()));
}

ProgramFolder::~ProgramFolder()
{
    // The variable is removed, not restored, while vb::App().path gets back its previous value.
    qunsetenv("QUILLON_APP_PATH");
    vb::App().path = m_previousPath;
}

// Clearing any location set earlier makes this process find the store through QUILLON_REGISTRY, as
// its children do.
RegistryFile::RegistryFile()
{
    // The environment, not setLocation(): a program the test starts must
    // find the same store.
    win::Registry::setLocation({});
    qputenv("QUILLON_REGISTRY", QFile::encodeName(path()));
}

RegistryFile::~RegistryFile()
{
    qunsetenv("QUILLON_REGISTRY");
    // An injected write failure is cleared, so the next store does not start out failing.
    win::Registry::setWriteFailure(false);
}

// m_path depends on m_folder already existing, which its earlier declaration guarantees.
MailProfile::MailProfile(const MailboxOwner& owner) : m_path(m_folder.file(QStringLiteral("profile")))
{
    qputenv("MAILHOST_PROFILE", QFile::encodeName(m_path));
    outlook::store::ProfileOptions options;
    options.userName = owner.userName;
    options.address = owner.address;
    options.version = owner.version;
    options.publicStore = owner.publicStore;
    outlook::store::createProfile(m_path, options);
    m_app = outlook::openSession(m_path);
    m_ns = m_app->GetNamespace(QStringLiteral("MAPI"));
}

MailProfile::~MailProfile()
{
    // Teardown order: the running object is dropped first, then the scripted answers, then the
    // other sessions, the namespace before the application, and the environment last.
    com::unregisterRunningObject(QStringLiteral("Outlook.Application"));
    outlook::user::clearFolderPickerAnswers();
    outlook::user::clearPrintedItems();
    m_others.clear();
    m_ns.reset();
    m_app.reset();
    outlook::resetSessions();
    qunsetenv("MAILHOST_PROFILE");
}

outlook::FolderPtr MailProfile::folder(const QString& folderPath, const QString& homePage, std::optional<int> itemType)
{
    // createFolderPath returns an ID, which is resolved through m_ns, so the folder belongs to
    // this process's session.
    return m_ns->GetFolderFromID(outlook::store::createFolderPath(m_path, folderPath, homePage, itemType));
}

outlook::ApplicationPtr MailProfile::openOther()
{
    // m_others keeps each session alive until the profile goes.
    m_others.push_back(outlook::openSeparateSession(m_path));
    return m_others.back();
}

void MailProfile::registerAsRunningClient()
{
    auto app = m_app;
    // The factory holds a copy of m_app, so every GetObject returns that same session until it is
    // unregistered.
    com::registerRunningObject(QStringLiteral("Outlook.Application"), [app] { return vb::ObjectPtr(app); });
}

QByteArray nestedMailMessage(int depth)
{
    QByteArray m = "From: a@b.example\r\nSubject: level 0\r\n\r\ninnermost\r\n";
    // For depth 1: an outer "level 1" multipart with boundary "b1", a part "text 1", then the
    // level-0 mail as message/rfc822. A depth of 0 or less returns the innermost mail alone, and
    // each level's own boundary keeps the parts from clashing.
    for (int i = 1; i <= depth; ++i) {
        const QByteArray b = "b" + QByteArray::number(i);
        m = "From: a@b.example\r\nSubject: level " + QByteArray::number(i) +
            "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n--" + b +
            "\r\nContent-Type: text/plain\r\n\r\ntext " + QByteArray::number(i) + "\r\n--" + b +
            "\r\nContent-Type: message/rfc822\r\n\r\n" + m + "\r\n--" + b + "--\r\n";
    }
    return m;
}

QByteArray mailMessage(const QString& from, const QString& subject, const QString& body)
{
    // The multi-argument arg fills %1 to %5 in one pass, so a "%" inside the sender or subject is
    // not substituted again; the Date header is fixed.
    return QStringLiteral("From: %1\r\nTo: %2 <%3>\r\nSubject: %4\r\n"
                          "Date: Mon, 14 Dec 2026 08:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\n\r\n%5\r\n")
        .arg(from, kSupportOwner.userName, kSupportOwner.address, subject, body)
        .toUtf8();
}

void ProfileTest::SetUp()
{
    m_mail = std::make_unique<MailProfile>(m_owner);
    profile = m_mail->path();
    app = m_mail->app();
    ns = m_mail->ns();
}

void ProfileTest::TearDown()
{
    // The handles are released before the profile, so its destructor resets sessions with no
    // outside references left.
    ns.reset();
    app.reset();
    m_mail.reset();
}

QString ProfileTest::writeFile(const QString& name, const QByteArray& bytes)
{
    // The file goes into the test's own folder; a failed write is reported by
    // testsupport::writeFile.
    const QString path = folder.file(name);
    testsupport::writeFile(path, bytes);
    return path;
}

}  // namespace testsupport
