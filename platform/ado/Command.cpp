/*
 * Implements the parameter collection and the text command. Parameters keeps its entries in the
 * order they were appended and finds one by name or position. Execute checks that a connection and
 * a text are set, gathers the values for the "?" markers, runs the text through the connection's
 * session and wraps any rows in a recordset. invoke maps late-bound member names onto these calls.
 * Collection values are taken by position, so parameters must be appended in the order of their
 * markers.
 */
#include "platform/ado/Command.h"

#include "platform/ado/Connection.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"
#include "platform/vb/LateBinding.h"

namespace ado {

namespace {
const QString kSource = QStringLiteral("ADODB.Command");
// Raises 3265 with the collection's own message, both for an unknown name and for a position out
// of range.
[[noreturn]] void itemNotFound()
{
    vb::raiseError(errors::ItemNotFound,
                   QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal."),
                   kSource);
}
}  // namespace

void Parameters::Append(ParameterPtr parameter)
{
    // A null parameter raises the object-not-set error and is never stored.
    if (!parameter)
        vb::raiseError(vb::err::ObjectNotSet, {}, kSource);
    m_items.push_back(std::move(parameter));
}

ParameterPtr Parameters::Item(const vb::Variant& index) const
{
    // A string index matches names ignoring case, and the first match wins, so a later duplicate
    // name cannot be reached by name. Any other variant is read as a zero-based position.
    if (index.isString()) {
        for (const auto& p : m_items)
            if (p->Name.compare(index.toString(), Qt::CaseInsensitive) == 0)
                return p;
        itemNotFound();
    }
    const int32_t i = index.toLong();
    // With two parameters, positions 0 and 1 are valid, while 2 or -1 raise 3265.
    if (i < 0 || i >= Count())
        itemNotFound();
    return m_items[static_cast<size_t>(i)];
}

void Parameters::Delete(const vb::Variant& index)
{
    // Looking the parameter up first makes an unknown index raise 3265; erase then removes every
    // entry that holds that same pointer.
    const ParameterPtr p = Item(index);
    std::erase(m_items, p);
}

Command::Command() : m_parameters(std::make_shared<ado::Parameters>()) {}

ParameterPtr Command::CreateParameter(const QString& name, int type, int direction, int32_t size,
                                      const vb::Variant& value) const
{
    auto p = std::make_shared<Parameter>();
    p->Name = name;
    p->Type = type;
    p->Direction = direction;
    p->Size = size;
    p->Value = value;
    return p;
}

std::shared_ptr<Recordset> Command::Execute(int32_t* recordsAffected, const std::vector<vb::Variant>& parameters,
                                            long options)
{
    if (!m_connection)
        vb::raiseError(errors::InvalidConnection,
                       QStringLiteral("The connection cannot be used to perform this operation. It is either closed or "
                                      "invalid in this context."),
                       kSource);
    if (m_text.isEmpty())
        vb::raiseError(static_cast<int32_t>(0x80040E0C), QStringLiteral("Command text was not set for the command object."),
                       kSource);
    // Explicitly passed values replace the whole collection. With none passed, only input and
    // input-output parameters contribute, in collection order, so output and return-value
    // parameters take no marker.
    std::vector<vb::Variant> values = parameters;
    if (values.empty())
        for (const auto& p : m_parameters->items())
            if (p->Direction == adParamInput || p->Direction == adParamInputOutput)
                values.push_back(p->Value);
    RowSet rows = m_connection->session().execute(m_text, values);
    if (recordsAffected)
        *recordsAffected = static_cast<int32_t>(rows.rowsAffected);
    auto rs = std::make_shared<Recordset>();
    // Rows open the recordset on them. Without rows, options containing adExecuteNoRecords give
    // null, and otherwise a closed recordset is returned: options 0x80 with no rows gives null,
    // while the default -1 gives a closed recordset.
    if (rows.hasRows)
        rs->openOnRows(m_connection, std::move(rows), m_text);
    else if (options != -1 && (options & adExecuteNoRecords))
        return nullptr;
    return rs;
}

namespace {
using enum vb::CallType;
// Late-bound members: CommandText for reading and assigning, and Execute with no arguments, whose
// result is dropped.
const vb::Member<Command> kCommandMembers[] = {
    {"CommandText", Get, 0, 0, [](Command& c, const vb::Args&) { return c.CommandText(); }},
    {"CommandText", Let, 1, 1, [](Command& c, const vb::Args& a) { c.setCommandText(a[0].toString()); }},
    {"Execute", Method, 0, 0, [](Command& c, const vb::Args&) { c.Execute(); }},
};
}  // namespace

vb::Variant Command::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kCommandMembers, member, type, args);
}

}  // namespace ado
