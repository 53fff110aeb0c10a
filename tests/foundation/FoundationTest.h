#pragma once
// Shared fixture of the foundation tests: every test starts as a new process
// would (no report shown, no client attached, no file-system object, the
// embedded phrase table) and leaves nothing behind.
#include "foundation/ErrorHandling.h"
#include "foundation/FileHandling.h"
#include "foundation/Kit.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/com/Com.h"
#include "platform/vb/Runtime.h"
#include "tests/support/TestSupport.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace foundationtest {

// The bundle the test executable embeds the real phrase table in.
inline const QString kBundle = QStringLiteral("FoundationTests");

inline void resetProcessState()
{
    foundation::resetErrorHandlingForTests();
    foundation::resetFileHandlingForTests();
    foundation::resetOutlookObjectsForTests();
    foundation::resetKitForTests();
    foundation::setPhraseTableSource({});
    foundation::setPhraseResourceBundle(kBundle);
    foundation::setSettingsLanguage({});
    foundation::colPhrases.reset();
    for (const QString& key : foundation::phraseKeys())
        *foundation::phraseVariable(key) = QString();
    com::unblockAll();
}

class FoundationTest : public ::testing::Test {
protected:
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }
};

// Runs a road that must end the process; false when it returned instead.
inline bool endsProcess(const std::function<void()>& road)
{
    try {
        road();
    } catch (const vb::EndCalled&) {
        return true;
    }
    return false;
}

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
