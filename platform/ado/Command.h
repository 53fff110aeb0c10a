/*
 * Declares a parameter, its collection and a text command that holds a connection, a text and
 * shared parameters. Execute depends on the connection and the text. The command type and timeout
 * are only stored here; Execute does not read them.
 */
#pragma once
// ADODB.Command of type text with positional "?" parameters.
#include "platform/ado/AdoConstants.h"
#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <memory>
#include <vector>

namespace ado {

class Connection;
class Recordset;

class Parameter : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("Parameter"); }
    QString Name;
    // A new parameter is wide variable text, input direction, size 0 and an empty value until set.
    int Type = adVarWChar;
    int Direction = adParamInput;
    int32_t Size = 0;
    vb::Variant Value;
};
using ParameterPtr = std::shared_ptr<Parameter>;

class Parameters : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("Parameters"); }
    void Append(ParameterPtr parameter);
    void Delete(const vb::Variant& index);
    // Positions accepted by Item run from 0 to Count() - 1.
    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
    ParameterPtr Item(const vb::Variant& index) const;  // position or name; unknown raises 3265
    const std::vector<ParameterPtr>& items() const { return m_items; }

private:
    std::vector<ParameterPtr> m_items;
};
using ParametersPtr = std::shared_ptr<Parameters>;

class Command : public vb::Object {
public:
    Command();
    QString typeName() const override { return QStringLiteral("Command"); }

    // While this is null, Execute raises 3709.
    std::shared_ptr<Connection> ActiveConnection() const { return m_connection; }
    void setActiveConnection(std::shared_ptr<Connection> connection) { m_connection = std::move(connection); }
    QString CommandText() const { return m_text; }
    void setCommandText(const QString& text) { m_text = text; }
    int CommandType() const { return m_type; }
    void setCommandType(int type) { m_type = type; }
    int32_t CommandTimeout() const { return m_timeout; }
    void setCommandTimeout(int32_t seconds) { m_timeout = seconds; }

    // Returns the same shared collection on every call, so parameters appended through it are the
    // ones Execute reads.
    ParametersPtr Parameters() const { return m_parameters; }
    // Builds a parameter without appending it; the caller must pass it to Parameters()->Append for
    // Execute to use its value.
    ParameterPtr CreateParameter(const QString& name = {}, int type = adEmpty, int direction = adParamInput,
                                 int32_t size = 0, const vb::Variant& value = {}) const;

    // Runs the text; "?" markers take the given values, or else the
    // Parameters collection. Rows give an open read-only recordset, other
    // statements a closed one.
    std::shared_ptr<Recordset> Execute(int32_t* recordsAffected = nullptr,
                                       const std::vector<vb::Variant>& parameters = {},
                                       long options = -1);

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    // Shared with the caller and with any recordset that Execute opens on rows.
    std::shared_ptr<Connection> m_connection;
    QString m_text;
    // The type stays adCmdUnknown and the timeout 30 seconds unless set.
    int m_type = adCmdUnknown;
    int32_t m_timeout = 30;
    ParametersPtr m_parameters;
};

using CommandPtr = std::shared_ptr<Command>;

}  // namespace ado
