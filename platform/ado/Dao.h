#pragma once
// DAO-style creation of the Access-kind file ("DAO.DBEngine.36"): a database
// at a path, table definitions with a counter key and a primary index, fields
// of the Jet types with their "Caption" property. Everything is written to
// the SQLite file as it is appended; captions travel inside the stored table
// text as comments, so the file holds exactly the tables made here.
//
// Jet type -> declared column type:
//   Yes/No YESNO (-1/0), Integer SMALLINT, Long INTEGER, Currency CURRENCY,
//   Date DATETIME (automation date), Text(n) TEXT(n) COLLATE NOCASE,
//   Memo LONGTEXT COLLATE NOCASE (never MEMO: that would read "0123" as 123).
#include "platform/ado/AdoConstants.h"
#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace dao {

// Tests: a hook run before every step that writes the new file, with the
// step and the name of what is being added (the path for CreateDatabase);
// it may throw vb::Error to make that step fail as the engine would, with
// the file left as the earlier steps made it. An empty hook removes it.
enum class CreationStep { CreateDatabase, AppendTable, AppendField, AppendIndex, AppendProperty };
void setCreationHook(std::function<void(CreationStep step, const QString& name)> hook);

class Database;
class TableDef;
class Field;
class Index;
namespace detail {
struct DatabaseData;
struct TableData;
}

class Property : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("Property"); }
    QString Name;
    int Type = dbText;
    vb::Variant Value;
};
using PropertyPtr = std::shared_ptr<Property>;

class Properties : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("Properties"); }
    // Appending "Caption" to a field of an appended table writes it into the
    // file at once.
    void Append(PropertyPtr property);
    int32_t Count() const;
    PropertyPtr Item(const vb::Variant& index) const;  // unknown name raises 3270
    void Delete(const QString& name);

private:
    friend class Field;
    friend class DBEngine;
    Field* m_owner = nullptr;
    std::vector<PropertyPtr> m_items;
};
using PropertiesPtr = std::shared_ptr<Properties>;

class Field : public vb::Object {
public:
    Field();
    QString typeName() const override { return QStringLiteral("Field"); }
    QString Name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    int Type() const { return m_type; }
    void setType(int type) { m_type = type; }
    int32_t Size() const;
    void setSize(int32_t size) { m_size = size; }
    int32_t Attributes() const { return m_attributes; }
    void setAttributes(int32_t attributes) { m_attributes = attributes; }
    bool AllowZeroLength() const { return m_allowZeroLength; }
    void setAllowZeroLength(bool allow) { m_allowZeroLength = allow; }
    bool Required() const { return m_required; }
    void setRequired(bool required) { m_required = required; }
    PropertiesPtr Properties() const { return m_properties; }
    PropertyPtr CreateProperty(const QString& name = {}, int type = dbText, const vb::Variant& value = {}) const;

    // The declared column text written for this field (without caption).
    QString columnDefinition() const;

private:
    friend class Fields;
    friend class TableDef;
    friend class TableDefs;
    friend class Properties;
    friend class DBEngine;
    void propertyAppended(const Property& property);
    QString m_name;
    int m_type = dbText;
    int32_t m_size = 0;
    int32_t m_attributes = 0;
    bool m_allowZeroLength = false;
    bool m_required = false;
    PropertiesPtr m_properties;
    std::weak_ptr<detail::TableData> m_table;  // set once appended to a table
};
using FieldPtr = std::shared_ptr<Field>;

class Fields : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("Fields"); }
    // On an appended table this adds the column to the file.
    void Append(FieldPtr field);
    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
    FieldPtr Item(const vb::Variant& index) const;  // unknown raises 3265
    const std::vector<FieldPtr>& items() const { return m_items; }

private:
    friend class TableDef;
    friend class Index;
    friend class DBEngine;
    std::weak_ptr<detail::TableData> m_table;  // empty for an index's fields
    std::vector<FieldPtr> m_items;
};
using FieldsPtr = std::shared_ptr<Fields>;

class Index : public vb::Object {
public:
    Index();
    QString typeName() const override { return QStringLiteral("Index"); }
    QString Name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    bool Primary() const { return m_primary; }
    void setPrimary(bool primary) { m_primary = primary; }
    bool Unique() const { return m_unique || m_primary; }
    void setUnique(bool unique) { m_unique = unique; }
    FieldsPtr Fields() const { return m_fields; }
    FieldPtr CreateField(const QString& name = {}, int type = dbText, int32_t size = 0) const;

private:
    friend class TableDef;
    friend class Indexes;
    QString m_name;
    bool m_primary = false;
    bool m_unique = false;
    FieldsPtr m_fields;
};
using IndexPtr = std::shared_ptr<Index>;

class Indexes : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("Indexes"); }
    void Append(IndexPtr index);
    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
    IndexPtr Item(const vb::Variant& index) const;

private:
    friend class TableDef;
    friend class TableDefs;
    friend class DBEngine;
    std::weak_ptr<detail::TableData> m_table;
    std::vector<IndexPtr> m_items;
};
using IndexesPtr = std::shared_ptr<Indexes>;

class TableDef : public vb::Object {
public:
    TableDef();
    QString typeName() const override { return QStringLiteral("TableDef"); }
    QString Name() const;
    void setName(const QString& name);
    FieldsPtr Fields() const;
    IndexesPtr Indexes() const;
    // CreateField(name, type, size): size only for Text.
    FieldPtr CreateField(const QString& name = {}, int type = dbText, int32_t size = 0) const;
    IndexPtr CreateIndex(const QString& name = {}) const;

    std::shared_ptr<detail::TableData> data() const { return m_data; }

private:
    std::shared_ptr<detail::TableData> m_data;
};
using TableDefPtr = std::shared_ptr<TableDef>;

class TableDefs : public vb::Object {
public:
    explicit TableDefs(std::weak_ptr<detail::DatabaseData> db) : m_db(std::move(db)) {}
    QString typeName() const override { return QStringLiteral("TableDefs"); }
    // Writes the table (its key field and any fields and indexes appended
    // so far) to the file.
    void Append(TableDefPtr table);
    void Delete(const QString& name);
    int32_t Count() const;
    TableDefPtr Item(const vb::Variant& index) const;  // unknown raises 3265
    void Refresh() {}

private:
    std::weak_ptr<detail::DatabaseData> m_db;
};
using TableDefsPtr = std::shared_ptr<TableDefs>;

// Relations: none are ever made; the collection exists for code that looks.
class Relations : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("Relations"); }
    int32_t Count() const { return 0; }
    void Delete(const QString& name);  // raises 3265
};

class Database : public vb::Object {
public:
    explicit Database(std::shared_ptr<detail::DatabaseData> data);
    ~Database() override;
    QString typeName() const override { return QStringLiteral("Database"); }
    QString Name() const;  // the path
    TableDefsPtr TableDefs() const;
    TableDefPtr TableDefs(const QString& name) const { return TableDefs()->Item(vb::Variant(name)); }
    std::shared_ptr<dao::Relations> Relations() const;
    TableDefPtr CreateTableDef(const QString& name = {}) const;
    void Execute(const QString& sql);
    void Close();

private:
    std::shared_ptr<detail::DatabaseData> m_data;
};
using DatabasePtr = std::shared_ptr<Database>;

class DBEngine : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("DBEngine"); }
    QString Version() const { return QStringLiteral("3.6"); }
    // A new file at the path ("\" or "/"); an existing file raises 3204 and
    // is left alone.
    DatabasePtr CreateDatabase(const QString& path, const QString& locale = QString::fromLatin1(dbLangGeneral),
                               int options = dbVersion40);
    // An existing file made here; a missing one raises 3024, a file that is
    // not ours 3343 (neither is changed).
    DatabasePtr OpenDatabase(const QString& path, bool exclusive = false, bool readOnly = false);
};
using DBEnginePtr = std::shared_ptr<DBEngine>;

}  // namespace dao
