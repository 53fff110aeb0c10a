#pragma once
// Internal: the state a Recordset shares with its Field objects.
#include "platform/ado/Provider.h"

#include <QHash>
#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ado {
class Connection;
}

namespace ado::detail {

// An edited row's changed fields, until the change is written (the stored
// cells keep the values as read, which the write checks against).
struct Edit {
    std::vector<vb::Variant> values;  // meaningful where changed
    std::vector<char> changed;
};

enum RowFlag : uint8_t {
    Deleted = 1,
    IsNew = 2,          // not yet in the table
    Pending = 4,        // batch mode: change kept for UpdateBatch
    PendingDelete = 8,  // batch mode: delete kept for UpdateBatch
    Edited = 16,        // has an entry in edits
};

struct RecordsetData {
    std::shared_ptr<Connection> connection;
    std::shared_ptr<Session> session;
    QString source;
    int cursorLocation = 2;  // adUseServer
    int cursorType = 0;      // adOpenForwardOnly
    int lockType = 1;        // adLockReadOnly
    bool open = false;

    std::vector<ColumnInfo> columns;
    QHash<QString, int> byName;  // case-folded name -> index
    RowStore cells;              // the rows as read (or last written)
    std::vector<uint8_t> flags;  // RowFlag per row
    std::unordered_map<size_t, Edit> edits;
    long pos = 0;  // -1 BOF, rowCount() EOF
    long live = 0;  // rows not deleted
    int editMode = 0;
    long posBeforeAddNew = 0;

    QString baseTable;
    std::vector<int> keyIdx;
    int counterIdx = -1;

    void checkOpen() const;
    long rowCount() const { return static_cast<long>(cells.rowCount()); }
    bool isDeleted(long row) const { return flags[static_cast<size_t>(row)] & Deleted; }
    // The current row's index; none raises 3021, a deleted one 80040E23.
    size_t currentRow() const;
    // The field's value with the row's edit; originalValue: as read.
    vb::Variant value(size_t row, int col) const;
    vb::Variant originalValue(size_t row, int col) const { return cells.value(row, static_cast<size_t>(col)); }
    bool isChanged(size_t row, size_t col) const;
    Edit& editOf(size_t row);
    void dropEdit(size_t row);
    int indexOf(const vb::Variant& index) const;  // raises 3265
    bool updatable() const { return lockType != 1 && lockType != -1; }
};

}  // namespace ado::detail
