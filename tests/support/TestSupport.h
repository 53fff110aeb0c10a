#pragma once
// Shared test helpers: a private temporary folder per test, the paths of
// the build tree, whole-file reads and writes, and runtime-error checks.
// (The program folder, mail profile, registry and database of a test are in
// tests/support/Fixture.h.)
#include "platform/vb/Error.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace testsupport {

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
