/*
 * Inline wrappers, each forwarding one call to an ado::Recordset held by shared pointer. None of
 * them tests for a null recordset, so callers check first, as cOtherSettings::FromRS and ToRS do.
 * Field access comes in two forms: by name, where the column is chosen through a text Variant, and
 * by position, where the index is wrapped in a 32-bit Variant.
 */
#pragma once
// Short forms of the recordset members the storage classes use.
#include "platform/ado/Recordset.h"

namespace storage {

inline bool rsEOF(const std::shared_ptr<ado::Recordset>& rs) { return rs->Eof(); }
inline void rsMoveNext(const std::shared_ptr<ado::Recordset>& rs) { rs->MoveNext(); }
inline void rsMoveFirst(const std::shared_ptr<ado::Recordset>& rs) { rs->MoveFirst(); }
inline int32_t rsRecordCount(const std::shared_ptr<ado::Recordset>& rs) { return rs->RecordCount(); }
inline vb::Variant rsGet(const std::shared_ptr<ado::Recordset>& rs, const QString& name)
{
    return rs->Fields(vb::Variant(name))->Value();
}
inline vb::Variant rsGetAt(const std::shared_ptr<ado::Recordset>& rs, int index)
{
    // The int32 cast makes Fields pick the column by position rather than by name.
    return rs->Fields(vb::Variant(static_cast<int32_t>(index)))->Value();
}
inline void rsSet(const std::shared_ptr<ado::Recordset>& rs, const QString& name, const vb::Variant& value)
{
    rs->Fields(vb::Variant(name))->setValue(value);
}
inline void rsSetAt(const std::shared_ptr<ado::Recordset>& rs, int index, const vb::Variant& value)
{
    rs->Fields(vb::Variant(static_cast<int32_t>(index)))->setValue(value);
}
inline QString rsFieldName(const std::shared_ptr<ado::Recordset>& rs, int index)
{
    return rs->Fields(vb::Variant(static_cast<int32_t>(index)))->Name();
}
inline void rsAddNew(const std::shared_ptr<ado::Recordset>& rs) { rs->AddNew(); }
inline void rsUpdate(const std::shared_ptr<ado::Recordset>& rs) { rs->Update(); }
inline void rsDelete(const std::shared_ptr<ado::Recordset>& rs) { rs->Delete(); }
// The criteria is an ADO filter such as "strPropName = 'x'"; the search starts at the current row
// and leaves the recordset at EOF when nothing matches.
inline void rsFind(const std::shared_ptr<ado::Recordset>& rs, const QString& criteria) { rs->Find(criteria); }

}  // namespace storage
