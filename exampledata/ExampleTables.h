#pragma once
// The example tables the example-data program carries as resources (type
// "CUSTOM", numbers 101 to 106, Windows-1252 text without byte-order mark),
// the one reader that turns a table into a two-dimensional array, and the
// loading of all six into a new settings object and varExampleTexts.
//
// The reader's rule: the text is split at the row separator; the part after
// the last separator is never a row, so a table loads only when its text
// ends with the separator and fewer than two parts give Empty. Row 0 fixes
// the column count; further fields of a later row are ignored, a row with
// fewer fields fails, an empty row stays Empty. Counters are 16-bit.
#include "storage/Forward.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace exampledata {

// The tables by resource number.
enum ExampleTable : int16_t {
    ExampleCallers = 101,
    ExampleTexts = 102,
    ExampleCallerCategories = 103,
    ExampleProblemTypes = 104,
    ExampleStatuses = 105,
    ExampleResponsibles = 106,
};

// Table 102 as read: one example text per row, one column.
extern storage::VariantArray varExampleTexts;

// The table as rows of columns, or Empty (no value). Errors go to the error
// report under "fncGetResourceVariant", which ends the program; should the
// report return, so does this, with Empty.
std::optional<storage::VariantArray> fncGetResourceVariant(int16_t intResource, const QString& strRowSeparator,
                                                           const QString& strColumnSeparator);

// A new storage::objSettings holding the example lists, and varExampleTexts.
// Errors go to the error report under "subGetUDTs".
void subGetUDTs();

// ---- Seam -------------------------------------------------------------------------
// Where a table's bytes come from: by default the program's own resource of
// type "CUSTOM" with that number. Tests give byte fixtures here; an empty
// function returns to the default.
using ExampleTableSource = std::function<QByteArray(int16_t intResource)>;
void setExampleTableSource(ExampleTableSource source);

}  // namespace exampledata
