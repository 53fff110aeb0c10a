/*
 * Gives each test a profile made in its own temporary folder, a session opened on it and that
 * session's MAPI namespace, plus helpers that make folder paths, write files and build plain mail.
 * SetUp sets the variable before it creates the profile and opens the session. TearDown clears the
 * scripted picker answers and printed items, releases the namespace before the application, resets
 * the sessions and only then unsets the variable. EXPECT_VB_ERROR fails when the statement throws
 * nothing, and otherwise compares the number of the vb::Error it throws.
 */
#pragma once
// A fresh mail profile per test: MAILHOST_PROFILE points at it while the
// test runs, and the process's attachment is dropped afterwards.
#include "platform/outlook/Outlook.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/UserScript.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace outlooktest {

// Owner name and address given to every profile SetUp creates; the To header of the mail helper
// names the same person.
constexpr const char* kUser = "Ann Support";
constexpr const char* kAddress = "ann@helpdesk.example";

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The profile sits under the test's own temporary folder, so no state from an earlier test
        // can reach it.
        profile = folder.path() + QStringLiteral("/profile");
        qputenv("MAILHOST_PROFILE", profile.toLocal8Bit());
        outlook::store::createProfile(profile, {QString::fromLatin1(kUser), QString::fromLatin1(kAddress), 12});
        // The session is opened only once the profile exists and the variable points at it.
        app = outlook::openSession(profile);
        ns = app->GetNamespace(QStringLiteral("MAPI"));
    }
    void TearDown() override
    {
        outlook::user::clearFolderPickerAnswers();
        outlook::user::clearPrintedItems();
        // The namespace is released before the application it came from, and both before the
        // sessions are reset.
        ns.reset();
        app.reset();
        outlook::resetSessions();
        qunsetenv("MAILHOST_PROFILE");
    }

    outlook::FolderPtr folderAt(const QString& path)
    {
        // The store makes the folder at the given path and returns its id, which is then opened
        // through the namespace as a script would open it.
        const QString id = outlook::store::createFolderPath(profile, path);
        return ns->GetFolderFromID(id);
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        // The file goes into the test's temporary folder, and its path is returned so it can serve
        // as an attachment source.
        const QString path = folder.file(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Builds a single-part text mail with CRLF line ends; sender, subject and body are inserted as
    // given, with no header encoding.
    static QByteArray mail(const QString& from, const QString& subject, const QString& body = QStringLiteral("Hello"))
    {
        return QStringLiteral("From: %1\r\nTo: Ann Support <ann@helpdesk.example>\r\nSubject: %2\r\n"
                              "Date: Mon, 14 Dec 2026 08:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                              "Content-Type: text/plain; charset=utf-8\r\n\r\n%3\r\n")
            .arg(from, subject, body)
            .toUtf8();
    }

    testsupport::TempFolder folder;
    QString profile;
    outlook::ApplicationPtr app;
    outlook::NameSpacePtr ns;
};

// Expects a vb::Error with that number from the statement.
#define EXPECT_VB_ERROR(statement, code)                                        \
    do {                                                                          \
        try {                                                                     \
            statement;                                                            \
            ADD_FAILURE() << "no error from " #statement;                         \
        } catch (const vb::Error& e) {                                            \
            EXPECT_EQ(e.number(), static_cast<int32_t>(code)) << e.what();      \
        }                                                                         \
    } while (0)

}  // namespace outlooktest
