#pragma once
// Shared test helpers: a private temporary folder per test, the paths of
// the build tree, whole-file reads and writes, and runtime-error checks.
// (The program folder, mail profile, registry and database of a test are in
// tests/support/Fixture.h.)
#include "platform/vb/Error.h"

#include <QDir>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <utility>
#include <vector>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace testsupport {

// The body writes among an item's recorded calls (outlook::user::ItemCallRecorder),
// and those a new ticket post gets for a client of that version: from 10 on
// the HTML goes through rich text and back, so that the client lays it out
// anew; before, the HTML once.
inline QStringList bodyWrites(const QStringList& calls)
{
    return calls.filter(QRegularExpression(QStringLiteral("^(BodyFormat|HTMLBody)")));
}
inline QStringList ticketBodyWrites(int version)
{
    if (version < 10)
        return {QStringLiteral("HTMLBody")};
    return {QStringLiteral("BodyFormat=2"), QStringLiteral("HTMLBody"), QStringLiteral("BodyFormat=3"),
            QStringLiteral("BodyFormat=2"), QStringLiteral("HTMLBody")};
}

// The ceiling of a test's wait for another program (to start, to print, to
// end): only against a hang, never a measure; every wait ends on what it
// waits for, which on a loaded machine may take long.
constexpr int kProcessWaitMs = 300000;

// The processor time this thread has used, in milliseconds. Work a test
// bounds (building a tree, expanding text) is measured with it: a loaded
// machine stretches the clock on the wall around that work, hardly this.
inline int64_t threadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// The per-run sandbox: HOME, XDG folders and TMPDIR of the test process all
// lie in it; it is removed when the process ends.
QString sandbox();

// A fresh folder under the sandbox, removed when the object goes.
class TempFolder {
public:
    TempFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// A desktop of the test's own while the object lives: the XDG data and
// configuration folders, the user's and the machine's, are fresh folders, so
// no application of the machine is in sight. The machine's MIME database
// stays: it names the types of documents.
class OwnDesktop {
public:
    OwnDesktop();
    ~OwnDesktop();
    OwnDesktop(const OwnDesktop&) = delete;
    OwnDesktop& operator=(const OwnDesktop&) = delete;
    // Installs an application: its desktop entry (the file's text) under its
    // id ("viewer.desktop") in the user's applications.
    void addApplication(const QString& id, const QString& entry);
    // The user's MIME-application associations (mimeapps.list), as the
    // desktop's tools write them.
    void setAssociations(const QString& text);
    // A file in a folder of the test's own.
    QString file(const QString& name) const { return m_folder.file(name); }

private:
    TempFolder m_folder;
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

// Folder of the build tree (programs and libraries live there).
QString buildDir();

// Whole file contents (empty when it cannot be read), as bytes or as
// Latin-1 text; writeFile fails the current test when it cannot write.
QByteArray readBytes(const QString& path);
QString readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

// Runs a step and gives the number of the runtime error it raised (0 when
// none), and its description when asked.
int32_t errorOf(const std::function<void()>& step, QString* description = nullptr);

// Runs a road that must end the process (End, which the test program turns
// into vb::EndCalled); false when it returned instead.
bool endsProcess(const std::function<void()>& road);

}  // namespace testsupport

// Expects the statement to raise a vb::Error with that number.
#define EXPECT_VB_ERROR(statement, code)                                        \
    do {                                                                        \
        try {                                                                   \
            statement;                                                          \
            ADD_FAILURE() << "no error from " #statement;                       \
        } catch (const vb::Error& e) {                                          \
            EXPECT_EQ(e.number(), static_cast<int32_t>(code)) << e.what();      \
        }                                                                       \
    } while (0)
