/*
 * Implements a DAO-style object model (engine, database, table definitions, fields, indexes,
 * properties) over a JetSession whose file is read and changed through SQLite statements. Objects
 * start detached. Appending a TableDef to a database's TableDefs runs CREATE TABLE built from each
 * Field's columnDefinition and marks the table appended. After that, appending a field, an index
 * or a Caption changes the stored schema at once, through ALTER TABLE, CREATE INDEX or a rewrite
 * of the stored table text. DatabaseData is the shared state: the session and the appended tables.
 * OpenDatabase rebuilds the objects from the stored schema, and an optional hook runs before each
 * creation step.
 */
#include "platform/ado/Dao.h"

#include "platform/ado/JetDialect.h"
#include "platform/ado/JetSession.h"
#include "platform/ado/SchemaText.h"

#include <QFileInfo>
#include <QDir>

namespace dao {

namespace detail {

// Shared by the Database and every TableDefs made from it. The tables list holds only appended
// tables, and the session is null after Close.
struct DatabaseData {
    QString path;
    std::shared_ptr<ado::jet::JetSession> session;
    std::vector<TableDefPtr> tables;  // in the file, in creation order
};

// Owned by its TableDef. Its Fields and Indexes point back to it weakly, and it points to the
// database weakly, so there is no ownership cycle. While appended is false, edits only change the
// objects in memory.
struct TableData {
    QString name;
    FieldsPtr fields;
    IndexesPtr indexes;
    std::weak_ptr<DatabaseData> db;
    bool appended = false;
};

}  // namespace detail

namespace {

// The source given with every error raised here.
const QString kSource = QStringLiteral("DAO.DBEngine");

// A function-local static, so the hook exists before any use. There is one hook per process, and
// it is empty by default.
std::function<void(CreationStep, const QString&)>& creationHook()
{
    static std::function<void(CreationStep, const QString&)> hook;
    return hook;
}

// Runs after a step's checks but before the step writes anything, so a hook that throws stops the
// step with the file and collection unchanged.
void beforeStep(CreationStep step, const QString& name)
{
    if (creationHook())
        creationHook()(step, name);
}

// Every error leaves through vb::raiseError with the DAO source.
[[noreturn]] void raise(int32_t number, const QString& description) { vb::raiseError(number, description, kSource); }
[[noreturn]] void itemNotFound() { raise(errors::ItemNotFound, QStringLiteral("Item not found in this collection.")); }

// Names are bracketed rather than escaped, so names that are empty or contain ']', '.' or '!' are
// refused with 3125; "Orders" becomes "[Orders]". Because this check runs first, a name can also
// be embedded inside other bracketed identifiers safely.
QString q(const QString& name)
{
    if (name.isEmpty() || name.contains(u']') || name.contains(u'.') || name.contains(u'!'))
        raise(3125, QStringLiteral("'%1' is not a valid name. Make sure that it does not include invalid characters "
                                   "or punctuation and that it is not too long.")
                        .arg(name));
    return u'[' + name + u']';
}

// Only a Long field with dbAutoIncrField counts as a counter; it becomes INTEGER PRIMARY KEY
// AUTOINCREMENT.
bool isCounter(const Field& f) { return (f.Attributes() & dbAutoIncrField) && f.Type() == dbLong; }

// A null result means the table is gone or not yet appended, so the change stays in memory and is
// written later with the table. An appended table whose database is released or closed raises
// 3420.
std::shared_ptr<detail::DatabaseData> liveDb(const std::weak_ptr<detail::TableData>& table)
{
    auto t = table.lock();
    if (!t || !t->appended)
        return nullptr;
    auto db = t->db.lock();
    if (!db || !db->session)
        raise(3420, QStringLiteral("Object invalid or no longer set."));
    return db;
}

// Edits the stored text of one column of an appended table.
void editColumn(detail::DatabaseData& db, const QString& table, const QString& column,
                const std::function<QString(const QString&)>& edit)
{
    // Reads the stored CREATE text, splits it into column segments, rewrites one segment and
    // writes the whole text back. Text that cannot be split gives InvalidOperation, and an unknown
    // column gives ItemNotFound.
    const QString text = db.session->tableText(table);
    auto parts = ado::schema::split(text);
    if (!parts)
        raise(errors::InvalidOperation, QStringLiteral("Invalid operation."));
    const int i = ado::schema::findColumn(*parts, column);
    if (i < 0)
        itemNotFound();
    parts->segments[i] = edit(parts->segments[i]);
    db.session->replaceTableText(table, parts->join());
}

// Maps a declared SQL type through jet::declaredType to a DAO type. Only text types report a size.
// An unrecognised type becomes Long for a key column and Text otherwise.
int daoTypeOf(const QString& decl, bool key, int* size)
{
    const ado::jet::DeclaredType t = ado::jet::declaredType(decl);
    *size = 0;
    switch (t.adoType) {
    case ado::adBoolean: return dbBoolean;
    case ado::adUnsignedTinyInt: return dbByte;
    case ado::adSmallInt: return dbInteger;
    case ado::adInteger: return dbLong;
    case ado::adCurrency: return dbCurrency;
    case ado::adDate: return dbDate;
    // Single and Double both arrive as adDouble. FLOAT4, which columnDefinition writes for
    // dbSingle, tells them apart, so a Single reads back as a Single.
    case ado::adDouble: return decl.trimmed().toUpper() == u"FLOAT4" ? dbSingle : dbDouble;
    case ado::adLongVarWChar: return dbMemo;
    case ado::adVarWChar: *size = t.size; return dbText;
    default: return key ? dbLong : dbText;
    }
}

}  // namespace

// Replaces the hook; an empty function turns it off.
void setCreationHook(std::function<void(CreationStep, const QString&)> hook) { creationHook() = std::move(hook); }

// ---- Property / Properties ---------------------------------------------------------

void Properties::Append(PropertyPtr property)
{
    // A null property gives ObjectNotSet. Names are compared without case.
    if (!property)
        raise(vb::err::ObjectNotSet, {});
    for (const auto& p : m_items)
        if (p->Name.compare(property->Name, Qt::CaseInsensitive) == 0)
            raise(errors::ObjectInCollection, QStringLiteral("Cannot append. An object with that name already exists "
                                                             "in the collection."));
    beforeStep(CreationStep::AppendProperty, property->Name);
    // The owner is told before the push, so if writing a Caption fails, the property stays out of
    // the collection.
    if (m_owner)
        m_owner->propertyAppended(*property);
    m_items.push_back(std::move(property));
}

int32_t Properties::Count() const { return static_cast<int32_t>(m_items.size()); }

// A string index is matched by name without case; anything else is a zero-based position. Both
// fail with PropertyNotFound.
PropertyPtr Properties::Item(const vb::Variant& index) const
{
    if (index.isString()) {
        for (const auto& p : m_items)
            if (p->Name.compare(index.toString(), Qt::CaseInsensitive) == 0)
                return p;
        raise(errors::PropertyNotFound, QStringLiteral("Property not found."));
    }
    const int32_t i = index.toLong();
    if (i < 0 || i >= Count())
        raise(errors::PropertyNotFound, QStringLiteral("Property not found."));
    return m_items[static_cast<size_t>(i)];
}

void Properties::Delete(const QString& name)
{
    // Item raises when the name is missing; erase then removes that one object by pointer.
    const PropertyPtr p = Item(vb::Variant(name));
    std::erase(m_items, p);
}

// ---- Field ---------------------------------------------------------------------------

Field::Field() : m_properties(std::make_shared<dao::Properties>()) { m_properties->m_owner = this; }

// Fixed widths by type. Text gives its set size, or 255 when the size is 0 or less; Memo and other
// types give 0.
int32_t Field::Size() const
{
    switch (m_type) {
    case dbBoolean:
    case dbByte: return 1;
    case dbInteger: return 2;
    case dbLong:
    case dbSingle: return 4;
    case dbCurrency:
    case dbDouble:
    case dbDate: return 8;
    case dbText: return m_size > 0 ? m_size : 255;
    default: return 0;
    }
}

// Only builds the property; it is written only when appended to a Properties.
PropertyPtr Field::CreateProperty(const QString& name, int type, const vb::Variant& value) const
{
    auto p = std::make_shared<Property>();
    p->Name = name;
    p->Type = type;
    p->Value = value;
    return p;
}

// Builds one column segment for CREATE TABLE or ALTER TABLE ADD COLUMN. CHECK constraints give
// SQLite columns the value ranges of the Jet types. q runs first, so m_name can sit inside the
// [..._%1] constraint names.
QString Field::columnDefinition() const
{
    const QString n = q(m_name);
    QString def;
    switch (m_type) {
    case dbBoolean:
        // Yes/No values are stored as 0 or -1.
        def = QStringLiteral("YESNO CONSTRAINT [YesNo_%1] CHECK (%2 IN (0, -1))").arg(m_name, n);
        break;
    case dbByte:
        def = QStringLiteral("BYTE CONSTRAINT [Range_%1] CHECK (%2 BETWEEN 0 AND 255)").arg(m_name, n);
        break;
    case dbInteger:
        def = QStringLiteral("SMALLINT CONSTRAINT [Range_%1] CHECK (%2 BETWEEN -32768 AND 32767)").arg(m_name, n);
        break;
    case dbLong:
        // The counter becomes the table's row key, so it gets no range check and, further down, no
        // NOT NULL.
        if (m_attributes & dbAutoIncrField)
            def = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        else
            def = QStringLiteral("INTEGER CONSTRAINT [Range_%1] CHECK (%2 BETWEEN -2147483648 AND 2147483647)")
                      .arg(m_name, n);
        break;
    case dbCurrency: def = QStringLiteral("CURRENCY"); break;
    case dbSingle: def = QStringLiteral("FLOAT4"); break;
    case dbDouble: def = QStringLiteral("DOUBLE"); break;
    case dbDate: def = QStringLiteral("DATETIME"); break;
    // For a Text field named Name with size 0: "TEXT(255) COLLATE NOCASE CONSTRAINT [TooLong_Name]
    // CHECK (length([Name]) <= 255)". Both %1 take the size, then %2 and %3 take the names.
    case dbText:
        def = QStringLiteral("TEXT(%1) COLLATE NOCASE CONSTRAINT [TooLong_%2] CHECK (length(%3) <= %1)")
                  .arg(Size())
                  .arg(m_name, n);
        break;
    case dbMemo: def = QStringLiteral("LONGTEXT COLLATE NOCASE"); break;
    default:
        // An unknown type fails here, before any SQL is run.
        raise(3259, QStringLiteral("Invalid field data type."));
    }
    // OpenDatabase reads this ZeroLength_ marker back to restore AllowZeroLength.
    if ((m_type == dbText || m_type == dbMemo) && !m_allowZeroLength)
        def += QStringLiteral(" CONSTRAINT [ZeroLength_%1] CHECK (%2 <> '')").arg(m_name, n);
    if (m_required && !(m_attributes & dbAutoIncrField))
        def += QStringLiteral(" NOT NULL");
    QString segment = n + u' ' + def;
    // Each Caption property is applied to the segment in collection order; no other property
    // affects the stored text.
    for (const auto& p : m_properties->m_items)
        if (p->Name.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0)
            segment = ado::schema::withCaption(segment, p->Value.isNull() ? QString() : p->Value.toString());
    return segment;
}

// Called by Properties::Append before the property is stored. Only a Caption on a field of an
// appended table rewrites the stored column. Otherwise columnDefinition writes the caption when
// the table is created.
void Field::propertyAppended(const Property& property)
{
    if (property.Name.compare(QLatin1String("Caption"), Qt::CaseInsensitive) != 0)
        return;
    auto db = liveDb(m_table);
    if (!db)
        return;  // written with the table
    const QString text = property.Value.isNull() ? QString() : property.Value.toString();
    editColumn(*db, m_table.lock()->name, m_name,
               [&](const QString& seg) { return ado::schema::withCaption(seg, text); });
}

// ---- Fields ----------------------------------------------------------------------------

void Fields::Append(FieldPtr field)
{
    // The checks run in order: null (ObjectNotSet), empty name (3258), then a duplicate name
    // without case (FieldExists).
    if (!field)
        raise(vb::err::ObjectNotSet, {});
    if (field->Name().isEmpty())
        raise(3258, QStringLiteral("The field has no name."));
    for (const auto& f : m_items)
        if (f->Name().compare(field->Name(), Qt::CaseInsensitive) == 0)
            raise(errors::FieldExists, QStringLiteral("Cannot define field more than once."));
    // An Index's Fields has no table, so for it this branch is skipped and the field is only
    // recorded.
    auto table = m_table.lock();
    if (table) {
        // A field already bound to another table cannot join this one.
        if (auto owner = field->m_table.lock(); owner && owner != table)
            raise(errors::ObjectInCollection, QStringLiteral("Cannot append. An object with that name already exists "
                                                             "in the collection."));
        beforeStep(CreationStep::AppendField, field->Name());
        // A counter cannot be added to an existing table, since SQLite's ADD COLUMN cannot add a
        // primary key column.
        if (auto db = liveDb(m_table)) {
            if (isCounter(*field))
                raise(errors::InvalidOperation, QStringLiteral("Invalid operation."));
            db->session->executeRaw(QStringLiteral("ALTER TABLE ") + q(table->name) + QStringLiteral(" ADD COLUMN ") +
                                    field->columnDefinition());
        }
        // The field is bound only after the ALTER succeeds, so a failed write leaves it unbound
        // and out of the collection.
        field->m_table = table;
    }
    m_items.push_back(std::move(field));
}

FieldPtr Fields::Item(const vb::Variant& index) const
{
    if (index.isString()) {
        for (const auto& f : m_items)
            if (f->Name().compare(index.toString(), Qt::CaseInsensitive) == 0)
                return f;
        itemNotFound();
    }
    const int32_t i = index.toLong();
    if (i < 0 || i >= Count())
        itemNotFound();
    return m_items[static_cast<size_t>(i)];
}

// ---- Index / Indexes ----------------------------------------------------------------------

Index::Index() : m_fields(std::make_shared<dao::Fields>()) {}

// Builds a detached Field that names one column of the index.
FieldPtr Index::CreateField(const QString& name, int type, int32_t size) const
{
    auto f = std::make_shared<Field>();
    f->setName(name);
    f->setType(type);
    f->setSize(size);
    return f;
}

// Needs at least one field and a name unused in this collection (compared without case). On an
// appended table the index is written at once; otherwise TableDefs::Append writes it.
void Indexes::Append(IndexPtr index)
{
    if (!index)
        raise(vb::err::ObjectNotSet, {});
    if (index->Fields()->Count() == 0)
        raise(errors::NoFields, QStringLiteral("No field defined--cannot append TableDef or Index."));
    for (const auto& i : m_items)
        if (i->Name().compare(index->Name(), Qt::CaseInsensitive) == 0)
            raise(errors::ObjectInCollection, QStringLiteral("Cannot append. An object with that name already exists "
                                                             "in the collection."));
    beforeStep(CreationStep::AppendIndex, index->Name());
    auto table = m_table.lock();
    if (auto db = liveDb(m_table)) {
        // A primary key cannot be added to an existing SQLite table. So the only primary index
        // accepted is a one-field index on the table's counter, and it only names that key. Any
        // other index gives 3283.
        if (index->Primary()) {
            // The counter key is the table's primary key from the start; the
            // index gives its constraint a name.
            FieldPtr counter;
            for (const auto& f : table->fields->items())
                if (isCounter(*f))
                    counter = f;
            if (!counter || index->Fields()->Count() != 1 ||
                index->Fields()->items()[0]->Name().compare(counter->Name(), Qt::CaseInsensitive) != 0)
                raise(3283, QStringLiteral("Primary key already exists."));
            const QString name = index->Name();
            // Called only to validate the name, raising 3125 on a bad one.
            q(name);
            editColumn(*db, table->name, counter->Name(),
                       [&](const QString& seg) { return ado::schema::withPrimaryKeyName(seg, name); });
        } else {
            QStringList cols;
            for (const auto& f : index->Fields()->items())
                cols << q(f->Name());
            // Index names are shared across the whole SQLite database, so they are prefixed with
            // the table name: index ByDate on Orders becomes [Orders_ByDate].
            db->session->executeRaw(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                                        .arg(index->Unique() ? QStringLiteral("UNIQUE ") : QString(),
                                             q(table->name + u'_' + index->Name()), q(table->name), cols.join(u',')));
        }
    }
    m_items.push_back(std::move(index));
}

IndexPtr Indexes::Item(const vb::Variant& index) const
{
    if (index.isString()) {
        for (const auto& i : m_items)
            if (i->Name().compare(index.toString(), Qt::CaseInsensitive) == 0)
                return i;
        itemNotFound();
    }
    const int32_t i = index.toLong();
    if (i < 0 || i >= Count())
        itemNotFound();
    return m_items[static_cast<size_t>(i)];
}

// ---- TableDef / TableDefs -----------------------------------------------------------------

TableDef::TableDef() : m_data(std::make_shared<detail::TableData>())
{
    // The collections hold weak back-links to the data that owns them.
    m_data->fields = std::make_shared<dao::Fields>();
    m_data->indexes = std::make_shared<dao::Indexes>();
    m_data->fields->m_table = m_data;
    m_data->indexes->m_table = m_data;
}

QString TableDef::Name() const { return m_data->name; }

// Renaming is refused once appended; nothing renames the stored table.
void TableDef::setName(const QString& name)
{
    if (m_data->appended)
        raise(errors::InvalidOperation, QStringLiteral("Invalid operation."));
    m_data->name = name;
}

FieldsPtr TableDef::Fields() const { return m_data->fields; }
IndexesPtr TableDef::Indexes() const { return m_data->indexes; }

// Only builds the field; appending it to Fields writes it.
FieldPtr TableDef::CreateField(const QString& name, int type, int32_t size) const
{
    auto f = std::make_shared<Field>();
    f->setName(name);
    f->setType(type);
    f->setSize(size);
    return f;
}

IndexPtr TableDef::CreateIndex(const QString& name) const
{
    auto i = std::make_shared<Index>();
    i->setName(name);
    return i;
}

// Checks run before anything is written: null, released or closed database, already appended, no
// fields, then a table name already used (compared without case).
void TableDefs::Append(TableDefPtr table)
{
    if (!table)
        raise(vb::err::ObjectNotSet, {});
    auto db = m_db.lock();
    if (!db || !db->session)
        raise(3420, QStringLiteral("Object invalid or no longer set."));
    auto& t = *table->data();
    if (t.appended)
        raise(errors::ObjectInCollection, QStringLiteral("Cannot append. An object with that name already exists in "
                                                         "the collection."));
    if (t.fields->Count() == 0)
        raise(errors::NoFields, QStringLiteral("No field defined--cannot append TableDef or Index."));
    for (const auto& other : db->tables)
        if (other->Name().compare(t.name, Qt::CaseInsensitive) == 0)
            raise(errors::TableExists, QStringLiteral("Table '%1' already exists.").arg(t.name));
    beforeStep(CreationStep::AppendTable, t.name);
    QStringList segments;
    int counters = 0;
    for (const auto& f : t.fields->items()) {
        QString seg = f->columnDefinition();
        // With a counter, a primary index only puts its name on the counter's key.
        if (isCounter(*f)) {
            ++counters;
            for (const auto& i : t.indexes->m_items)
                if (i->Primary())
                    seg = ado::schema::withPrimaryKeyName(seg, i->Name());
        }
        segments << seg;
    }
    // Counted before the CREATE runs, so two counters fail with nothing written.
    if (counters > 1)
        raise(errors::InvalidOperation, QStringLiteral("Invalid operation."));
    // Without a counter, a primary index becomes a table constraint; index PK on A and B gives
    // "CONSTRAINT [PK] PRIMARY KEY ([A],[B])".
    for (const auto& i : t.indexes->m_items)
        if (i->Primary() && counters == 0) {
            QStringList cols;
            for (const auto& f : i->Fields()->items())
                cols << q(f->Name());
            segments << QStringLiteral("CONSTRAINT %1 PRIMARY KEY (%2)").arg(q(i->Name()), cols.join(u','));
        }
    db->session->executeRaw(QStringLiteral("CREATE TABLE ") + q(t.name) + QStringLiteral(" (") + segments.join(QStringLiteral(", ")) +
                            u')');
    // Set only after CREATE TABLE succeeds. From here on, field, index and Caption appends on this
    // table go straight to the file.
    t.appended = true;
    t.db = db;
    for (const auto& f : t.fields->items())
        f->m_table = table->data();
    // Primary indexes are already inside the CREATE text; only the others need their own CREATE
    // INDEX.
    for (const auto& i : t.indexes->m_items)
        if (!i->Primary()) {
            QStringList cols;
            for (const auto& f : i->Fields()->items())
                cols << q(f->Name());
            db->session->executeRaw(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                                        .arg(i->Unique() ? QStringLiteral("UNIQUE ") : QString(),
                                             q(t.name + u'_' + i->Name()), q(t.name), cols.join(u',')));
        }
    db->tables.push_back(std::move(table));
}

void TableDefs::Delete(const QString& name)
{
    // Raises 3420 when the database is released or closed. A missing name raises ItemNotFound
    // through Item before anything is dropped.
    auto db = m_db.lock();
    if (!db || !db->session)
        raise(3420, QStringLiteral("Object invalid or no longer set."));
    const TableDefPtr t = Item(vb::Variant(name));
    db->session->executeRaw(QStringLiteral("DROP TABLE ") + q(t->Name()));
    // The dropped TableDef is detached again, so it can be renamed and appended anew.
    t->data()->appended = false;
    std::erase(db->tables, t);
}

int32_t TableDefs::Count() const
{
    auto db = m_db.lock();
    // Gives 0 when the database has been released.
    return db ? static_cast<int32_t>(db->tables.size()) : 0;
}

// A numeric index counts tables in creation order, from 0.
TableDefPtr TableDefs::Item(const vb::Variant& index) const
{
    auto db = m_db.lock();
    if (!db)
        itemNotFound();
    if (index.isString()) {
        for (const auto& t : db->tables)
            if (t->Name().compare(index.toString(), Qt::CaseInsensitive) == 0)
                return t;
        itemNotFound();
    }
    const int32_t i = index.toLong();
    if (i < 0 || i >= Count())
        itemNotFound();
    return db->tables[static_cast<size_t>(i)];
}

// The collection is always empty, so every name is not found.
void Relations::Delete(const QString&) { itemNotFound(); }

// ---- Database ----------------------------------------------------------------------------------

Database::Database(std::shared_ptr<detail::DatabaseData> data) : m_data(std::move(data)) {}

Database::~Database()
{
    // Closes only if Close has not already reset the session.
    if (m_data && m_data->session)
        m_data->session->close();
}

QString Database::Name() const { return m_data->path; }

// A new collection object on each call, all over the same DatabaseData, so they all see the same
// tables.
TableDefsPtr Database::TableDefs() const { return std::make_shared<dao::TableDefs>(m_data); }

std::shared_ptr<dao::Relations> Database::Relations() const { return std::make_shared<dao::Relations>(); }

// Linked to this database but not appended; it still has to go through TableDefs::Append.
TableDefPtr Database::CreateTableDef(const QString& name) const
{
    auto t = std::make_shared<TableDef>();
    t->setName(name);
    t->data()->db = m_data;
    return t;
}

// Runs the SQL with no parameters. The tables list is not updated from it.
void Database::Execute(const QString& sql)
{
    if (!m_data->session)
        raise(3420, QStringLiteral("Object invalid or no longer set."));
    m_data->session->execute(sql, {});
}

// Afterwards every loaded or appended TableDef is detached, and the calls that need the session
// raise 3420.
void Database::Close()
{
    if (!m_data->session)
        raise(3420, QStringLiteral("Object invalid or no longer set."));
    m_data->session->close();
    m_data->session.reset();
    for (const auto& t : m_data->tables)
        t->data()->appended = false;
    m_data->tables.clear();
}

// ---- DBEngine ----------------------------------------------------------------------------------

DatabasePtr DBEngine::CreateDatabase(const QString& pathIn, const QString& locale, int options)
{
    // Backslashes become slashes for QFileInfo and the session; the text as given is kept as Name
    // and in error messages.
    const QString path = QString(pathIn).replace(u'\\', u'/');
    const QFileInfo fi(path);
    if (fi.exists())
        raise(errors::DatabaseExists, QStringLiteral("Database already exists."));
    // An empty path or a missing parent folder gives 3044.
    if (path.isEmpty() || !fi.absoluteDir().exists())
        raise(3044, QStringLiteral("'%1' is not a valid path. Make sure that the path name is spelled correctly and "
                                   "that you are connected to the server on which the file resides.")
                        .arg(pathIn));
    beforeStep(CreationStep::CreateDatabase, pathIn);
    auto data = std::make_shared<detail::DatabaseData>();
    data->path = pathIn;
    try {
        data->session = std::make_shared<ado::jet::JetSession>(path, ado::jet::JetSession::Mode::CreateNew);
    } catch (const vb::Error& e) {
        // Any session error while creating is reported as 3044 with the session's description.
        raise(3044, e.description());
    }
    return std::make_shared<Database>(data);
}

DatabasePtr DBEngine::OpenDatabase(const QString& pathIn, bool exclusive, bool readOnly)
{
    const QString path = QString(pathIn).replace(u'\\', u'/');
    if (!QFileInfo::exists(path))
        raise(errors::CannotOpen, QStringLiteral("Could not find file '%1'.").arg(pathIn));
    auto data = std::make_shared<detail::DatabaseData>();
    data->path = pathIn;
    try {
        data->session = std::make_shared<ado::jet::JetSession>(path, ado::jet::JetSession::Mode::OpenExisting);
    } catch (const vb::Error& e) {
        raise(errors::Unrecognized, e.description());
    }
    // The tables as stored, with their columns, captions and keys.
    const ado::RowSet tables = data->session->executeRaw(QStringLiteral(
        "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
    // The name filter skips SQLite's internal tables. Rowid order follows creation order, as
    // db->tables does.
    for (size_t r = 0; r < tables.rowCount(); ++r) {
        auto td = std::make_shared<TableDef>();
        auto& t = *td->data();
        t.name = tables.value(r, 0).toString();
        const auto parts = ado::schema::split(tables.value(r, 1).toString());
        // Hidden columns are skipped. pk is the column's place in the primary key, or 0 for none.
        const ado::RowSet cols = data->session->executeRaw(
            QStringLiteral("SELECT name, type, pk FROM pragma_table_xinfo(?) WHERE hidden = 0 ORDER BY cid"),
            {vb::Variant(t.name)});
        int pkCount = 0;
        // The rows are copied first so the key columns can be counted before any field is built.
        std::vector<std::vector<vb::Variant>> columnRows(cols.rowCount());
        for (size_t r = 0; r < cols.rowCount(); ++r)
            for (size_t i = 0; i < 3; ++i)
                columnRows[r].push_back(cols.value(r, i));
        for (const auto& c : columnRows)
            if (c[2].toLong() > 0)
                ++pkCount;
        for (const auto& c : columnRows) {
            auto f = std::make_shared<Field>();
            f->setName(c[0].toString());
            const bool key = c[2].toLong() > 0;
            int size = 0;
            f->setType(daoTypeOf(c[1].toString(), key, &size));
            f->setSize(size);
            const QString decl = c[1].toString().trimmed().toUpper();
            // Only a sole INTEGER key column is taken as a counter, matching what columnDefinition
            // writes. A two-column INTEGER key gives pkCount 2, so there is no counter and no
            // primary index.
            if (key && pkCount == 1 && decl == u"INTEGER")
                f->setAttributes(dbAutoIncrField | dbFixedField);
            QString segment;
            if (parts) {
                const int i = ado::schema::findColumn(*parts, f->Name());
                if (i >= 0)
                    segment = parts->segments[i];
            }
            // Text and Memo allow zero length unless the ZeroLength_ marker is present; other
            // types never do.
            f->setAllowZeroLength((f->Type() == dbText || f->Type() == dbMemo) &&
                                  !segment.contains(QStringLiteral("[ZeroLength_")));
            if (ado::schema::hasCaption(segment))
                f->Properties()->m_items.push_back(f->CreateProperty(QStringLiteral("Caption"), dbMemo,
                                                                     vb::Variant(ado::schema::caption(segment))));
            f->m_table = td->data();
            t.fields->m_items.push_back(f);
            // Only a single-column key restores a primary Index, named from its stored constraint
            // or else "PrimaryKey".
            if (key && pkCount == 1) {
                auto idx = td->CreateIndex(ado::schema::primaryKeyName(segment).isEmpty()
                                               ? QStringLiteral("PrimaryKey")
                                               : ado::schema::primaryKeyName(segment));
                idx->setPrimary(true);
                idx->Fields()->m_items.push_back(idx->CreateField(f->Name()));
                t.indexes->m_items.push_back(idx);
            }
        }
        // Loaded tables count as appended, so later edits go to the file.
        t.appended = true;
        t.db = data;
        data->tables.push_back(td);
    }
    return std::make_shared<Database>(data);
}

}  // namespace dao
