// Form definition files: reading, writing and publishing into a profile.
#include "platform/office/FormDefinition.h"
#include "platform/vb/Paths.h"
#include "platform/office/detail/OfficeSession.h"
#include "platform/outlook/Store.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace office {

// Scans the page's controls in order and compares names without case, so "txtName" finds
// "TXTNAME". Returns a pointer into the controls vector, or nullptr when none match. The parser
// uses it to reject a second control of the same name on one page.
const FormControlDef* FormPageDef::find(const QString& controlName) const
{
    for (const auto& c : controls)
        if (c.name.compare(controlName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Same case-insensitive linear scan over the pages. The parser calls it before appending, so a
// page name can occur only once per form.
const FormPageDef* FormDef::page(const QString& name) const
{
    for (const auto& p : pages)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

// The only control kinds the parser accepts. A kind in a file is matched against this list without
// case, and the list's spelling is what gets stored.
QStringList controlKinds()
{
    return {QStringLiteral("ComboBox"), QStringLiteral("TextBox"),       QStringLiteral("Label"),
            QStringLiteral("Image"),    QStringLiteral("CommandButton"), QStringLiteral("CheckBox"),
            QStringLiteral("MultiPage"), QStringLiteral("DTPicker")};
}

namespace {
[[noreturn]] void bad(const QString& fileName, const QString& text, qint64 line = 0)
{
    QString where = fileName.isEmpty() ? QStringLiteral("The form definition") : QStringLiteral("The form definition %1").arg(fileName);
    if (line > 0)
        where += QStringLiteral(" (line %1)").arg(line);
    vb::raiseError(vb::err::InvalidArgument, where + QStringLiteral(": ") + text);
}

// Accepts the word or the numeric code, trimmed and without case; "date" and "datetime" both give
// olDateTime. Any other value, e.g. "2" or "currency", gives 0, which the parser reports as an
// unknown type.
int typeNumber(const QString& word)
{
    const QString w = word.trimmed().toLower();
    if (w == QLatin1String("text") || w == QLatin1String("1"))
        return outlook::olText;
    if (w == QLatin1String("number") || w == QLatin1String("3"))
        return outlook::olNumber;
    if (w == QLatin1String("datetime") || w == QLatin1String("date") || w == QLatin1String("5"))
        return outlook::olDateTime;
    if (w == QLatin1String("yesno") || w == QLatin1String("6"))
        return outlook::olYesNo;
    return 0;
}

// Inverse of typeNumber for writing. Every type other than number, datetime and yesno is written
// as "text". A property read as "date" is written back as "datetime".
QString typeWord(int type)
{
    switch (type) {
    case outlook::olNumber: return QStringLiteral("number");
    case outlook::olDateTime: return QStringLiteral("datetime");
    case outlook::olYesNo: return QStringLiteral("yesno");
    default: return QStringLiteral("text");
    }
}

// Number and date defaults fall back to 0.0 and kNoDate when the attribute is absent or blank. A
// text that does not convert makes the Variant conversion raise vb::Error, which the parser turns
// into a located message. Yes/no is true only for "true", "yes" or "1", so a missing default means
// false. Text returns the attribute as given, which is empty when it is absent.
vb::Variant defaultFor(int type, const QString& text, bool present)
{
    switch (type) {
    case outlook::olNumber: return present && !text.trimmed().isEmpty() ? vb::Variant(text).toDouble() : 0.0;
    case outlook::olDateTime:
        return present && !text.trimmed().isEmpty() ? vb::Variant(vb::Variant(text).toDate())
                                                    : vb::Variant::date(outlook::kNoDate);
    case outlook::olYesNo: {
        const QString w = text.trimmed().toLower();
        return w == QLatin1String("true") || w == QLatin1String("yes") || w == QLatin1String("1");
    }
    default: return vb::Variant(text);
    }
}

// The default applies only when the attribute is absent. A present but unrecognised word such as
// "on" gives false, not def.
bool boolAttr(const QXmlStreamAttributes& a, const char* name, bool def)
{
    if (!a.hasAttribute(QLatin1String(name)))
        return def;
    const QString w = a.value(QLatin1String(name)).toString().trimmed().toLower();
    return w == QLatin1String("true") || w == QLatin1String("yes") || w == QLatin1String("1");
}

// A missing attribute means 0 points. Text that does not parse as a double, or a negative value
// such as "-1", raises with the attribute name and its raw text.
double numAttr(const QXmlStreamAttributes& a, const char* name, const QString& fileName, qint64 line)
{
    if (!a.hasAttribute(QLatin1String(name)))
        return 0;
    bool ok = false;
    const double v = a.value(QLatin1String(name)).toDouble(&ok);
    if (!ok || v < 0)
        bad(fileName, QStringLiteral("the %1 \"%2\" is not a number of points").arg(QLatin1String(name), a.value(QLatin1String(name))), line);
    return v;
}
}  // namespace

// Makes one pass over the reader's tokens. page and control point at the element currently open,
// so <control>, <item> and <tab> attach to it; end tags clear them again. Any problem raises
// through bad with the start tag's line number. Checks that need the whole file run after the
// loop.
FormDef parseFormDefinition(const QByteArray& xml, const QString& fileName)
{
    QXmlStreamReader r(xml);
    FormDef form;
    // Any element before <form> is rejected, so <form> must be the first element.
    bool sawForm = false;
    FormPageDef* page = nullptr;
    FormControlDef* control = nullptr;
    const QStringList kinds = controlKinds();
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const auto a = r.attributes();
            const QString n = r.name().toString();
            const qint64 line = r.lineNumber();
            if (n == QLatin1String("form")) {
                sawForm = true;
                form.messageClass = a.value(QLatin1String("messageClass")).toString().trimmed();
                form.displayName = a.value(QLatin1String("displayName")).toString();
                if (form.messageClass.isEmpty())
                    bad(fileName, QStringLiteral("the form names no message class"), line);
            } else if (!sawForm) {
                bad(fileName, QStringLiteral("the file is no form definition (it must start with <form>)"), line);
            } else if (n == QLatin1String("property")) {
                FormPropertyDef p;
                p.name = a.value(QLatin1String("name")).toString().trimmed();
                if (p.name.isEmpty())
                    bad(fileName, QStringLiteral("a property has no name"), line);
                // A property without a type attribute is text.
                p.type = typeNumber(a.hasAttribute(QLatin1String("type")) ? a.value(QLatin1String("type")).toString()
                                                                         : QStringLiteral("text"));
                if (!p.type)
                    bad(fileName, QStringLiteral("the property \"%1\" has the unknown type \"%2\"")
                                      .arg(p.name, a.value(QLatin1String("type"))), line);
                // Turns a conversion failure of the default into a message that names the property
                // and the line.
                try {
                    p.defaultValue = defaultFor(p.type, a.value(QLatin1String("default")).toString(),
                                                a.hasAttribute(QLatin1String("default")));
                } catch (const vb::Error&) {
                    bad(fileName, QStringLiteral("the default of \"%1\" does not fit its type").arg(p.name), line);
                }
                // Duplicate names are found without case and only after the default has been
                // checked. A duplicate whose default is also bad therefore reports the default.
                for (const auto& q : form.properties)
                    if (q.name.compare(p.name, Qt::CaseInsensitive) == 0)
                        bad(fileName, QStringLiteral("the property \"%1\" is defined twice").arg(p.name), line);
                form.properties.push_back(p);
            } else if (n == QLatin1String("page")) {
                FormPageDef p;
                p.name = a.value(QLatin1String("name")).toString().trimmed();
                if (p.name.isEmpty())
                    bad(fileName, QStringLiteral("a page has no name"), line);
                if (form.page(p.name))
                    bad(fileName, QStringLiteral("the page \"%1\" is defined twice").arg(p.name), line);
                form.pages.push_back(p);
                // Stays set until </page>, so controls between the page's tags land on this page.
                page = &form.pages.back();
            } else if (n == QLatin1String("control")) {
                if (!page)
                    bad(fileName, QStringLiteral("a control stands outside a page"), line);
                FormControlDef c;
                c.name = a.value(QLatin1String("name")).toString().trimmed();
                c.kind = a.value(QLatin1String("kind")).toString().trimmed();
                if (c.name.isEmpty())
                    bad(fileName, QStringLiteral("a control has no name"), line);
                // Matches the kind without case against controlKinds(); an unknown or missing kind
                // raises.
                const auto k = std::find_if(kinds.begin(), kinds.end(),
                                            [&](const QString& x) { return x.compare(c.kind, Qt::CaseInsensitive) == 0; });
                if (k == kinds.end())
                    bad(fileName, QStringLiteral("the control \"%1\" has the unknown kind \"%2\"").arg(c.name, c.kind), line);
                // Stores the canonical spelling, e.g. "combobox" becomes "ComboBox". The item and
                // tab checks below and the writer rely on it, because they compare exactly.
                c.kind = *k;
                // Control names must be unique only within one page; the same name on two pages is
                // accepted.
                if (page->find(c.name))
                    bad(fileName, QStringLiteral("the control \"%1\" is on the page twice").arg(c.name), line);
                c.caption = a.value(QLatin1String("caption")).toString();
                c.left = numAttr(a, "left", fileName, line);
                c.top = numAttr(a, "top", fileName, line);
                c.width = numAttr(a, "width", fileName, line);
                c.height = numAttr(a, "height", fileName, line);
                c.boundProperty = a.value(QLatin1String("bind")).toString().trimmed();
                c.visible = boolAttr(a, "visible", true);
                c.enabled = boolAttr(a, "enabled", true);
                c.multiLine = boolAttr(a, "multiLine", false);
                c.locked = boolAttr(a, "locked", false);
                c.picture = a.value(QLatin1String("picture")).toString();
                // Only style="list" (any case) sets listOnly; any other style value is ignored.
                c.listOnly = a.value(QLatin1String("style")).toString().compare(QLatin1String("list"), Qt::CaseInsensitive) == 0;
                page->controls.push_back(c);
                control = &page->controls.back();
            } else if (n == QLatin1String("item")) {
                if (!control || control->kind != QLatin1String("ComboBox"))
                    bad(fileName, QStringLiteral("list entries belong to a combo box"), line);
                // readElementText consumes up to </item>. The loop therefore never sees that end
                // tag, and control stays set for the next item.
                control->items.append(r.readElementText());
            } else if (n == QLatin1String("tab")) {
                if (!control || control->kind != QLatin1String("MultiPage"))
                    bad(fileName, QStringLiteral("tabs belong to a multipage"), line);
                control->tabs.push_back({a.value(QLatin1String("caption")).toString(), boolAttr(a, "visible", true)});
            } else {
                // Any element name not handled above rejects the whole file.
                bad(fileName, QStringLiteral("the element <%1> is not known").arg(n), line);
            }
        } else if (r.isEndElement()) {
            const auto n = r.name();
            // Clearing at the end tags makes a <control> after </page>, or an <item> after
            // </control>, raise instead of attaching to the previous element.
            if (n == QLatin1String("page"))
                page = nullptr;
            else if (n == QLatin1String("control"))
                control = nullptr;
        }
    }
    // Malformed XML ends the loop with an error, which is reported with the reader's own message
    // and line.
    if (r.hasError())
        bad(fileName, r.errorString(), r.lineNumber());
    if (!sawForm)
        bad(fileName, QStringLiteral("the file is empty or no form definition"));
    // A bound control must name a property of the form.
    for (const auto& p : form.pages)
        for (const auto& c : p.controls)
            if (!c.boundProperty.isEmpty() &&
                std::none_of(form.properties.begin(), form.properties.end(), [&](const FormPropertyDef& d) {
                    // Binding names are compared without case. The check runs after the whole
                    // file, so properties may come after the pages that use them.
                    return d.name.compare(c.boundProperty, Qt::CaseInsensitive) == 0;
                }))
                bad(fileName, QStringLiteral("the control \"%1\" is bound to \"%2\", which the form does not define")
                                  .arg(c.name, c.boundProperty));
    return form;
}

FormDef readFormFile(const QString& path)
{
    // The path is turned into a native path before opening. An open failure raises InvalidArgument
    // with Qt's error text, and parse errors name the path as given.
    QFile f(vb::toNativePath(path));
    if (!f.open(QIODevice::ReadOnly))
        vb::raiseError(vb::err::InvalidArgument,
                       QStringLiteral("The form definition %1 cannot be read: %2").arg(path, f.errorString()));
    return parseFormDefinition(f.readAll(), path);
}

// Writes the layout the parser reads. visible and enabled are written only when false, multiLine
// and locked only when true. These match boolAttr's defaults, so parsing the output gives the same
// values back. Position and size are always written, even 0.
QByteArray formDefinitionXml(const FormDef& form)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("form"));
    w.writeAttribute(QStringLiteral("messageClass"), form.messageClass);
    if (!form.displayName.isEmpty())
        w.writeAttribute(QStringLiteral("displayName"), form.displayName);
    for (const auto& p : form.properties) {
        w.writeEmptyElement(QStringLiteral("property"));
        w.writeAttribute(QStringLiteral("name"), p.name);
        w.writeAttribute(QStringLiteral("type"), typeWord(p.type));
        QString def;
        // A date default equal to kNoDate is omitted, and the parser reads a missing date default
        // back as kNoDate.
        if (p.type == outlook::olDateTime) {
            if (p.defaultValue.toDate().serial != outlook::kNoDate)
                def = p.defaultValue.toString();
        } else if (p.type == outlook::olYesNo) {
            // Yes/no defaults are always written as "true" or "false", which boolean parsing in
            // defaultFor reads back.
            def = p.defaultValue.toBoolean() ? QStringLiteral("true") : QStringLiteral("false");
        } else {
            // An Empty variant writes no default attribute; the parser then reads it back as empty
            // text.
            def = p.defaultValue.isEmpty() ? QString() : p.defaultValue.toString();
        }
        if (!def.isEmpty())
            w.writeAttribute(QStringLiteral("default"), def);
    }
    for (const auto& page : form.pages) {
        w.writeStartElement(QStringLiteral("page"));
        w.writeAttribute(QStringLiteral("name"), page.name);
        for (const auto& c : page.controls) {
            w.writeStartElement(QStringLiteral("control"));
            w.writeAttribute(QStringLiteral("name"), c.name);
            w.writeAttribute(QStringLiteral("kind"), c.kind);
            if (!c.caption.isEmpty())
                w.writeAttribute(QStringLiteral("caption"), c.caption);
            w.writeAttribute(QStringLiteral("left"), QString::number(c.left));
            w.writeAttribute(QStringLiteral("top"), QString::number(c.top));
            w.writeAttribute(QStringLiteral("width"), QString::number(c.width));
            w.writeAttribute(QStringLiteral("height"), QString::number(c.height));
            if (!c.boundProperty.isEmpty())
                w.writeAttribute(QStringLiteral("bind"), c.boundProperty);
            if (!c.visible)
                w.writeAttribute(QStringLiteral("visible"), QStringLiteral("false"));
            if (!c.enabled)
                w.writeAttribute(QStringLiteral("enabled"), QStringLiteral("false"));
            if (c.multiLine)
                w.writeAttribute(QStringLiteral("multiLine"), QStringLiteral("true"));
            if (c.locked)
                w.writeAttribute(QStringLiteral("locked"), QStringLiteral("true"));
            if (c.listOnly)
                w.writeAttribute(QStringLiteral("style"), QStringLiteral("list"));
            if (!c.picture.isEmpty())
                w.writeAttribute(QStringLiteral("picture"), c.picture);
            // Each entry becomes an <item> text element, read back by readElementText.
            for (const QString& item : c.items)
                w.writeTextElement(QStringLiteral("item"), item);
            for (const auto& t : c.tabs) {
                w.writeEmptyElement(QStringLiteral("tab"));
                w.writeAttribute(QStringLiteral("caption"), t.caption);
                if (!t.visible)
                    w.writeAttribute(QStringLiteral("visible"), QStringLiteral("false"));
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

namespace {
// An empty profile argument means the store's current profile path.
QString profileOrDefault(const QString& profile) { return profile.isEmpty() ? outlook::store::profilePath() : profile; }
}  // namespace

// Rejects a blank message class, and a non-empty folder path the store cannot resolve. It then
// registers the properties and the control names with the store, and keeps the full XML in
// office_forms for later reading by publishedForm.
void publishForm(const QString& profileIn, const FormDef& form, const QString& folderPath)
{
    const QString profile = profileOrDefault(profileIn);
    if (form.messageClass.trimmed().isEmpty())
        vb::raiseError(vb::err::InvalidArgument, QStringLiteral("A form without a message class cannot be published."));
    if (!folderPath.isEmpty() && !outlook::store::folderIdFromPath(profile, folderPath))
        vb::raiseError(vb::err::InvalidArgument, QStringLiteral("The folder %1 does not exist.").arg(folderPath));
    outlook::store::FormDefinition def;
    def.messageClass = form.messageClass;
    for (const auto& p : form.properties)
        def.properties.push_back({p.name, p.type, p.defaultValue});
    // Control names of all pages go into one list, in page order.
    for (const auto& page : form.pages)
        for (const auto& c : page.controls)
            def.pageControls.append(c.name);
    outlook::store::publishForm(profile, def);
    outlook::access::Db db(outlook::store::databaseFile(profile));
    detail::ensureOfficeSchema(db);
    detail::Stmt q(db.handle(), "INSERT OR REPLACE INTO office_forms(class_key,folder,definition) VALUES(?,?,?)");
    // The key is trimmed and case-folded, so "Ticket " and "ticket" address the same row. INSERT
    // OR REPLACE overwrites a row whose key conflicts instead of failing.
    q.bind(1, form.messageClass.trimmed().toCaseFolded()).bind(2, folderPath).bindBlob(3, formDefinitionXml(form)).run();
}

void publishFormFile(const QString& profile, const QString& path, const QString& folderPath)
{
    publishForm(profile, readFormFile(path), folderPath);
}

// Uses the same key normalisation as publishForm and returns nullopt when no row matches. A stored
// definition that no longer parses raises here, with no file name in the message.
std::optional<FormDef> publishedForm(const QString& profileIn, const QString& messageClass)
{
    const QString profile = profileOrDefault(profileIn);
    outlook::access::Db db(outlook::store::databaseFile(profile));
    detail::ensureOfficeSchema(db);
    detail::Stmt q(db.handle(), "SELECT definition FROM office_forms WHERE class_key=?");
    q.bind(1, messageClass.trimmed().toCaseFolded());
    if (!q.step())
        return std::nullopt;
    return parseFormDefinition(q.blob(0));
}

// Returns the readable definitions ordered by key. Unlike publishedForm, a parse failure only
// drops that row.
std::vector<FormDef> publishedForms(const QString& profileIn)
{
    const QString profile = profileOrDefault(profileIn);
    outlook::access::Db db(outlook::store::databaseFile(profile));
    detail::ensureOfficeSchema(db);
    detail::Stmt q(db.handle(), "SELECT definition FROM office_forms ORDER BY class_key");
    std::vector<FormDef> out;
    while (q.step()) {
        try {
            out.push_back(parseFormDefinition(q.blob(0)));
        } catch (const vb::Error&) {
            // a definition that no longer reads is left out of the list
        }
    }
    return out;
}

// Deletes both the office row and the store's forms row for the normalised key. A class that was
// never published deletes nothing and raises nothing.
void unpublishForm(const QString& profileIn, const QString& messageClass)
{
    const QString profile = profileOrDefault(profileIn);
    outlook::access::Db db(outlook::store::databaseFile(profile));
    detail::ensureOfficeSchema(db);
    detail::Stmt q(db.handle(), "DELETE FROM office_forms WHERE class_key=?");
    q.bind(1, messageClass.trimmed().toCaseFolded()).run();
    detail::Stmt f(db.handle(), "DELETE FROM forms WHERE class_key=?");
    f.bind(1, messageClass.trimmed().toCaseFolded()).run();
}

QByteArray ticketFormBytes()
{
    // Read from the program's compiled-in Qt resources; the open fails only if the resource is
    // absent.
    QFile f(QStringLiteral(":/quillon/forms/QuillonForm.fdm"));
    if (!f.open(QIODevice::ReadOnly))
        vb::raiseError(vb::err::FileNotFound, QStringLiteral("The ticket form is missing from the program."));
    return f.readAll();
}

// The resource file name is passed so parse errors name it.
FormDef ticketForm() { return parseFormDefinition(ticketFormBytes(), QStringLiteral("QuillonForm.fdm")); }

// Publishes with no folder path.
void publishTicketForm(const QString& profile) { publishForm(profile, ticketForm()); }

void createProfile(const QString& profile, const QString& userName, const QString& address, int version,
                   const QString& publicStore)
{
    // The profile is created before the form is published, so a publishing failure raises after
    // the profile already exists.
    outlook::store::createProfile(profile, {userName, address, version, publicStore});
    publishTicketForm(profile);
}

}  // namespace office
