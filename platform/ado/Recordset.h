#pragma once
// ADODB.Recordset with a client cursor: every row is read at Open. Changes are
// written back at Update through the base table's key, with the original
// values of the changed fields as the check: a row changed or removed by
// someone else meanwhile raises 0x80004005 and nothing is written.
#include "platform/ado/AdoConstants.h"
#include "platform/ado/Fields.h"
#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <memory>

namespace ado {

class Connection;
struct RowSet;

class Recordset : public vb::Object {
public:
    Recordset();
    ~Recordset() override;
    QString typeName() const override { return QStringLiteral("Recordset"); }

    // Set before Open.
    std::shared_ptr<Connection> ActiveConnection() const;
    void setActiveConnection(std::shared_ptr<Connection> connection);
    QString Source() const;
    void setSource(const QString& source);  // SQL text or a table name
    int CursorLocation() const;
    void setCursorLocation(int location);
    int CursorType() const;
    void setCursorType(int type);
    int LockType() const;
    void setLockType(int type);

    // Open(): arguments left at their defaults take the properties. A source
    // that is a bare table name reads the table in key order.
    void Open(const QString& source = {}, std::shared_ptr<Connection> connection = nullptr,
              int cursorType = adOpenUnspecified, int lockType = adLockUnspecified,
              int options = adCmdUnspecified);
    void Close();
    int State() const;

    // EOF and BOF (EOF is a macro of the C library).
    bool Eof() const;
    bool Bof() const;
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    int32_t RecordCount() const;      // rows not deleted
    int32_t AbsolutePosition() const; // 1-based; -2 at BOF, -3 at EOF (adPosBOF, adPosEOF)

    FieldsPtr Fields() const;
    FieldPtr Fields(const vb::Variant& index) const { return Fields()->Item(index); }
    // rs("name") / rs(1): the field's value.
    vb::Variant operator()(const vb::Variant& index) const;

    void AddNew();
    void Update();
    void CancelUpdate();
    void Delete();
    // Batch mode: Update keeps the change here; UpdateBatch writes them.
    void UpdateBatch();
    int EditMode() const;

    // Criteria "<field> <op> <value>" with op =, <>, <, >, <=, >= or LIKE and
    // a number, 'text' ('' for '), #date#, or Null. Text compares as the
    // store compares (without case). Not found: EOF (BOF searching back).
    void Find(const QString& criteria, int32_t skipRecords = 0, int searchDirection = adSearchForward);

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

    // For Connection/Command: opens on rows already read.
    void openOnRows(std::shared_ptr<Connection> connection, RowSet&& rows, const QString& source);

private:
    std::shared_ptr<detail::RecordsetData> m_data;
};

using RecordsetPtr = std::shared_ptr<Recordset>;

}  // namespace ado
