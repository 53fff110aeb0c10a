// The example tables: the generic reader fncGetResourceVariant and the
// loading of the six tables by subGetUDTs.
#include "exampledata/ExampleTables.h"

#include "foundation/ErrorHandling.h"
#include "platform/vb/Error.h"
#include "platform/vb/Variant.h"
#include "platform/win/CodePage.h"
#include "platform/win/Resources.h"
#include "storage/Database.h"
#include "storage/Settings.h"

#include <QStringList>
#include <limits>

namespace exampledata {

storage::VariantArray varExampleTexts;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kTab = QStringLiteral("\t");

ExampleTableSource& tableSource()
{
    static ExampleTableSource source;
    return source;
}

QByteArray loadTable(int16_t intResource)
{
    if (tableSource())
        return tableSource()(intResource);
    return win::LoadResData(vb::Variant(intResource), QStringLiteral("CUSTOM"));
}

// The 16-bit row and field counters step one past the last row or field:
// a count they cannot reach overflows (error 6).
int16_t counter(qsizetype value)
{
    if (value > std::numeric_limits<int16_t>::max())
        vb::raiseError(vb::err::Overflow);
    return static_cast<int16_t>(value);
}

// The language's Split: an empty text gives no parts at all.
QStringList splitText(const QString& text, const QString& separator)
{
    if (text.isEmpty())
        return {};
    return text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

// What a list's FromArray gets: a table read as Empty is no array, and
// asking it for its bounds is a type mismatch.
const storage::VariantArray& arrayOf(const std::optional<storage::VariantArray>& table)
{
    if (!table)
        vb::raiseError(vb::err::TypeMismatch);
    return *table;
}

}  // namespace

void setExampleTableSource(ExampleTableSource source) { tableSource() = std::move(source); }

std::optional<storage::VariantArray> fncGetResourceVariant(int16_t intResource, const QString& strRowSeparator,
                                                           const QString& strColumnSeparator)
{
    try {
        // 1. The resource's bytes as ANSI text.
        const QString strText = win::ansi::decode(loadTable(intResource));
        // 2. Parts 0 to n; part n is never a row.
        const QStringList parts = strText.split(strRowSeparator, Qt::KeepEmptyParts, Qt::CaseSensitive);
        const qsizetype n = parts.size() - 1;
        // 3. Fewer than two parts: Empty.
        if (n < 1)
            return std::nullopt;
        const int intRows = counter(n);
        // 4. The column bound from row 0.
        int intBound = 0;
        if (!strColumnSeparator.isEmpty())
            intBound = counter(splitText(parts[0], strColumnSeparator).size()) - 1;
        storage::VariantArray table(static_cast<size_t>(intRows));
        if (intBound < 1) {
            // 5. One column, empty parts included.
            for (int i = 0; i < intRows; ++i)
                table[i] = {vb::Variant(parts[i])};
            return table;
        }
        // 6. Columns 0 to the bound; an empty part leaves its row Empty.
        for (int i = 0; i < intRows; ++i) {
            table[i].assign(static_cast<size_t>(intBound) + 1, vb::Variant());
            if (parts[i].isEmpty())
                continue;
            const QStringList fields = splitText(parts[i], strColumnSeparator);
            for (int j = 0; j <= intBound; ++j) {
                if (j >= fields.size())
                    vb::raiseError(vb::err::SubscriptOutOfRange);
                table[i][j] = vb::Variant(fields[j]);
            }
        }
        return table;
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("fncGetResourceVariant"));
    }
    return std::nullopt;
}

void subGetUDTs()
{
    try {
        // 1. A new settings object.
        storage::objSettings = std::make_shared<storage::cSettings>();
        const auto& settings = storage::objSettings;
        // 2. to 6. The lists.
        settings->Callers->FromArray(arrayOf(fncGetResourceVariant(ExampleCallers, kCrLf, kTab)));
        settings->CallerCategories->FromArray(arrayOf(fncGetResourceVariant(ExampleCallerCategories, kCrLf, kTab)));
        settings->ProblemTypes->FromArray(arrayOf(fncGetResourceVariant(ExampleProblemTypes, kCrLf, kTab)));
        settings->Statuses->FromArray(arrayOf(fncGetResourceVariant(ExampleStatuses, kCrLf, QString())));
        settings->Responsibles->FromArray(arrayOf(fncGetResourceVariant(ExampleResponsibles, kCrLf, kTab)));
        // 7. The example texts.
        varExampleTexts = arrayOf(fncGetResourceVariant(ExampleTexts, QStringLiteral("*"), QString()));
    } catch (const vb::Error& e) {
        foundation::subHandleError(e, QStringLiteral("subGetUDTs"));
    }
}

}  // namespace exampledata
