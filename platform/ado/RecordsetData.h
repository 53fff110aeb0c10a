#pragma once
// Internal: the state a Recordset shares with its Field objects.
#include "platform/ado/Provider.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

namespace ado {
class Connection;
}

namespace ado::detail {

struct Row {
    std::vector<vb::Variant> values;
    std::vector<vb::Variant> original;  // empty: as values (no edit since read or stored)
    std::vector<char> changed;          // empty: nothing changed
    bool deleted = false;
    bool isNew = false;          // not yet in the table
    bool pending = false;        // batch mode: change kept for UpdateBatch
    bool pendingDelete = false;  // batch mode: delete kept for UpdateBatch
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
    std::vector<Row> rows;
    long pos = 0;  // -1 BOF, rows.size() EOF
    long live = 0;  // rows not deleted
    int editMode = 0;
    long posBeforeAddNew = 0;

    QString baseTable;
    std::vector<int> keyIdx;
    int counterIdx = -1;

    void checkOpen() const;
    Row& currentRow();
    const Row& currentRow() const;
    int indexOf(const vb::Variant& index) const;  // raises 3265
    bool updatable() const { return lockType != 1 && lockType != -1; }
};

}  // namespace ado::detail
