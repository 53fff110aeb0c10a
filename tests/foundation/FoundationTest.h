#pragma once
// The foundation tests' worlds, as options of the system's fixture (every
// test starts as a new process would and leaves nothing behind), with the
// phrase table embedded in the test program, and phrase-table builders.
#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/Kit.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/com/Com.h"
#include "platform/vb/Runtime.h"
#include "platform/outlook/UserScript.h"
#include "tests/support/Fixture.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace foundationtest {

using testsupport::endsProcess;

// The bundle the test executable embeds the real phrase table in.
inline const QString kBundle = QStringLiteral("FoundationTests");

// A new process's state, the phrases read from the embedded table.
inline void resetProcessState()
{
    testsupport::resetProcessState();
    foundation::setPhraseResourceBundle(kBundle);
}

class FoundationTest : public testsupport::SystemTest {
protected:
    explicit FoundationTest(testsupport::FixtureOptions options = {}) : SystemTest(std::move(options)) {}
    void SetUp() override
    {
        SystemTest::SetUp();
        foundation::setPhraseResourceBundle(kBundle);
    }
};

// A temporary mail profile with the client running, as the foundation's
// program-wide objects see it once attach() ran.
class MailProfileTest : public FoundationTest {
protected:
    explicit MailProfileTest(testsupport::MailboxOwner owner = {})
        : FoundationTest({.profile = true, .owner = std::move(owner)})
    {
    }
    void SetUp() override
    {
        FoundationTest::SetUp();
        profile().registerAsRunningClient();
    }
    // A folder at the path, of posts unless told otherwise.
    outlook::FolderPtr makeFolder(const QString& path, const QString& homePage = {}, int itemType = 6)
    {
        return profile().folder(path, homePage, itemType);
    }
};

// A phrase table as the loader reads it: UTF-16LE with byte-order mark,
// every row followed by CR LF unless finalCrLf is false.
inline QByteArray tableBytes(const QStringList& rows, bool finalCrLf = true)
{
    QString text = QChar(0xFEFF) + rows.join(QStringLiteral("\r\n"));
    if (finalCrLf && !rows.isEmpty())
        text += QStringLiteral("\r\n");
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// A full fixture row: every column's text names its key and column
// ("LNGADD:3"); the key column is the key.
inline QString fixtureRow(const QString& key)
{
    QStringList fields{key};
    for (int column = 1; column <= 15; ++column)
        fields << key + QStringLiteral(":") + QString::number(column);
    return fields.join(QLatin1Char('\t'));
}

inline QStringList fixtureRows()
{
    QStringList rows;
    for (const QString& key : foundation::phraseKeys())
        rows << fixtureRow(key);
    return rows;
}

}  // namespace foundationtest
