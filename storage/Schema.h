#pragma once
// The helpdesk database's tables and columns in creation order.
#include <vector>

namespace storage {

struct FieldSpec {
    const char* name;
    int daoType;          // 1 Yes/No, 3 Integer, 4 Long, 5 Currency, 8 Date, 10 Text, 12 Memo
    const char* caption;  // see helpdeskSchema()
};

struct TableDef {
    const char* table;
    const char* keyField;    // null: more columns of a table made earlier
    const char* keyCaption;
    int step;                // 1, 2, 3: the creation step that makes it
    std::vector<FieldSpec> fields;
};

const std::vector<TableDef>& helpdeskSchema();

}  // namespace storage
