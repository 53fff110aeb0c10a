// The pages of an inspector's published form and their controls, with their
// state kept per window in the shared store.
#include "platform/office/FormPages.h"
#include "platform/office/FormDefinition.h"
#include "platform/office/detail/OfficeSession.h"
#include "platform/vb/LateBinding.h"
#include "platform/outlook/Store.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

namespace office {

using detail::OfficeSession;
using detail::Stmt;
using detail::Transaction;

namespace {
// Serialises a control's state to compact UTF-8 JSON, the form in which each row of
// office_page_controls keeps it; jsonObject reads it back and yields an empty object for text that
// is not a JSON object.
QString jsonText(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
QJsonObject jsonObject(const QString& s) { return QJsonDocument::fromJson(s.toUtf8()).object(); }
// Gap between the ord values of consecutive pages: page 1 starts at 100000 and page 2 at 200000.
// Sorting by ord therefore keeps each page's rows together and in definition order, and a page can
// take up to 99999 controls before its ords run into the next page.
constexpr int kPageStride = 100000;
// Error numbers raised by this file. Add uses this one when a ProgID is not in its table; the
// other two report a rejected property value and a list index out of range.
constexpr int32_t kClassNotRegistered = static_cast<int32_t>(0x80040154);
constexpr int32_t kInvalidPropertyValue = 380;
constexpr int32_t kInvalidPropertyArrayIndex = 381;
// The Forms default fore colour (the system's button-text colour).
constexpr int32_t kDefaultForeColor = static_cast<int32_t>(0x80000012);

// Builds the initial JSON state of one control from its definition. The state is the only place a
// control's properties live per window; every getter and setter below reads and rewrites this
// object. Font and fore colour always start at Tahoma 8, not bold, not italic, default colour,
// whatever the definition says.
QJsonObject stateOf(const FormControlDef& c, const FormDef& form)
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), c.name);
    o.insert(QStringLiteral("kind"), c.kind);
    o.insert(QStringLiteral("caption"), c.caption);
    o.insert(QStringLiteral("left"), c.left);
    o.insert(QStringLiteral("top"), c.top);
    o.insert(QStringLiteral("width"), c.width);
    o.insert(QStringLiteral("height"), c.height);
    o.insert(QStringLiteral("visible"), c.visible);
    o.insert(QStringLiteral("enabled"), c.enabled);
    o.insert(QStringLiteral("multiLine"), c.multiLine);
    o.insert(QStringLiteral("locked"), c.locked);
    o.insert(QStringLiteral("listOnly"), c.listOnly);
    o.insert(QStringLiteral("picture"), c.picture);
    o.insert(QStringLiteral("items"), QJsonArray::fromStringList(c.items));
    // bindType is the type of the user property the control is bound to, found by a
    // case-insensitive name match; if several properties match, the last one wins. It is left out
    // when no property matches, and SetValue then creates the property as text.
    if (!c.boundProperty.isEmpty()) {
        o.insert(QStringLiteral("bind"), c.boundProperty);
        for (const auto& p : form.properties)
            if (p.name.compare(c.boundProperty, Qt::CaseInsensitive) == 0)
                o.insert(QStringLiteral("bindType"), p.type);
    }
    QJsonArray tabs;
    for (const auto& t : c.tabs) {
        QJsonObject tab;
        tab.insert(QStringLiteral("caption"), t.caption);
        tab.insert(QStringLiteral("visible"), t.visible);
        tabs.append(tab);
    }
    o.insert(QStringLiteral("tabs"), tabs);
    o.insert(QStringLiteral("fontName"), QStringLiteral("Tahoma"));
    o.insert(QStringLiteral("fontSize"), 8);
    o.insert(QStringLiteral("fontBold"), false);
    o.insert(QStringLiteral("fontItalic"), false);
    o.insert(QStringLiteral("foreColor"), kDefaultForeColor);
    // A MultiPage starts with its first tab (index 0) selected; other kinds get no stored value,
    // so Value falls back to its per-kind defaults.
    if (c.kind == QLatin1String("MultiPage"))
        o.insert(QStringLiteral("value"), outlook::access::variantToJson(vb::Variant(int32_t(0))));
    return o;
}
}  // namespace

// ---- Page state in the office session ---------------------------------------------------------------

namespace detail {

// Copies the published form's pages and controls into office_page_controls for this window, once
// per window. Every later read and write works on those rows, so edits made by code stay with the
// window and never touch the published definition.
void OfficeSession::ensurePages(qint64 windowId)
{
    // Only inspectors carry pages; calling this for any other window kind raises OperationFailed.
    if (windowKind(windowId) != QLatin1String("inspector"))
        vb::raiseError(outlook::err::OperationFailed, QStringLiteral("Only an inspector has form pages."));
    {
        // Cheap check outside any transaction, so the common case where the rows already exist
        // costs one query.
        Stmt q(db().handle(), "SELECT pages_made FROM office_window_state WHERE window_id=?");
        q.bind(1, windowId);
        if (q.step() && q.integer(0))
            return;
    }
    // The definition is looked up by the case-folded, trimmed message class of the item the
    // inspector currently shows.
    const QString cls = inspector(windowId)->CurrentItem()->MessageClass().trimmed();
    QByteArray xml;
    {
        Stmt q(db().handle(), "SELECT definition FROM office_forms WHERE class_key=?");
        q.bind(1, cls.toCaseFolded());
        if (q.step())
            xml = q.blob(0);
    }
    // This fallback applies only when the ticket class has a row in forms, that is, it was
    // published, but has no stored page definition.
    if (xml.isEmpty() && cls.compare(QLatin1String(kTicketMessageClass), Qt::CaseInsensitive) == 0) {
        // A profile whose ticket form was published without its pages gets
        // the pages of the form shipped with the program.
        Stmt q(db().handle(), "SELECT 1 FROM forms WHERE class_key=?");
        q.bind(1, cls.toCaseFolded());
        if (q.step())
            xml = ticketFormBytes();
    }
    if (xml.isEmpty())
        return;  // no published pages (yet): looked for again next time
    // Parsing happens before the transaction opens, so a definition that fails to parse raises
    // without writing anything.
    const FormDef form = parseFormDefinition(xml);
    Transaction t(db());
    // Checked again inside the transaction: another session may have built the rows since the
    // first check, and building them a second time would reset, through INSERT OR REPLACE, control
    // states that have already been edited.
    Stmt again(db().handle(), "SELECT pages_made FROM office_window_state WHERE window_id=?");
    again.bind(1, windowId);
    if (again.step() && again.integer(0))
        return;
    Stmt ins(db().handle(), "INSERT OR REPLACE INTO office_page_controls(window_id,page,name_key,ord,state) VALUES(?,?,?,?,?)");
    int pi = 0;
    for (const auto& page : form.pages) {
        ++pi;
        ins.reset();
        // One row per page with an empty name_key and state "{}" marks the page itself and fixes
        // its position. Example: the second page gets ord 200000; its third control gets 200003.
        ins.bind(1, windowId).bind(2, page.name).bind(3, QString()).bind(4, pi * kPageStride).bind(5, QStringLiteral("{}")).run();
        int ci = 0;
        for (const auto& c : page.controls) {
            ins.reset();
            ins.bind(1, windowId).bind(2, page.name).bind(3, c.name.toCaseFolded()).bind(4, pi * kPageStride + ++ci);
            ins.bind(5, jsonText(stateOf(c, form))).run();
        }
    }
    // The flag is set in the same transaction as the rows, so a reader sees either no rows and no
    // flag or both.
    Stmt s(db().handle(), "INSERT INTO office_window_state(window_id,pages_made) VALUES(?,1) "
                          "ON CONFLICT(window_id) DO UPDATE SET pages_made=1");
    s.bind(1, windowId).run();
    t.commit();
}

// Page names in definition order. Because it first calls ensurePages, it raises for
// non-inspectors, and it returns an empty list while the class has no published pages.
QStringList OfficeSession::pageNames(qint64 windowId)
{
    ensurePages(windowId);
    QStringList out;
    // Page rows are exactly those with an empty name_key, as written by ensurePages.
    Stmt q(db().handle(), "SELECT page FROM office_page_controls WHERE window_id=? AND name_key='' ORDER BY ord");
    q.bind(1, windowId);
    while (q.step())
        out << q.text(0);
    return out;
}

// Unlike pageNames, this does not build the rows; for a window whose pages were never made, the
// list is empty. Names come from the stored state, so they keep the spelling of the definition or
// of Add, not the case-folded key.
QStringList OfficeSession::pageControlNames(qint64 windowId, const QString& page)
{
    QStringList out;
    Stmt q(db().handle(), "SELECT state FROM office_page_controls WHERE window_id=? AND page=? AND name_key<>'' ORDER BY ord");
    q.bind(1, windowId).bind(2, page);
    while (q.step())
        out << jsonObject(q.text(0)).value(QStringLiteral("name")).toString();
    return out;
}

// Lists held by the sessions of the process (none most of the time, so a
// read of a control's state pays nothing for them).
static int g_heldLists = 0;

// Finds a list this session is filling: the window and page must match exactly and the control
// name case-insensitively. Returns null when no fill is in progress, so the caller reads the
// entries from the store.
QStringList* OfficeSession::heldList(qint64 windowId, const QString& page, const QString& name)
{
    for (HeldList& h : m_heldLists)
        if (h.window == windowId && h.page == page && h.name.compare(name, Qt::CaseInsensitive) == 0)
            return &h.items;
    return nullptr;
}

// Starts holding a combo box's entries in memory so a run of Clear and AddItem calls costs no
// store writes. The global counter lets writeEveryHeldList skip all work when no session holds
// anything.
QStringList& OfficeSession::holdList(qint64 windowId, const QString& page, const QString& name, QStringList items)
{
    m_heldLists.push_back({windowId, page, name, std::move(items)});
    ++g_heldLists;
    // Only the first held list schedules a flush; later lists in the same event-loop turn are
    // written by that same flush.
    if (m_heldLists.size() == 1 && QCoreApplication::instance()) {
        // The fill ends with this turn of the event loop.
        QTimer::singleShot(0, QCoreApplication::instance(), [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                try {
                    self->writeHeldLists();
                } catch (const vb::Error&) {
                    // a busy store: written at the next read or poll
                }
            }
        });
    }
    return m_heldLists.back().items;
}

// Writes every held list of this session into the store in one transaction and then forgets them.
// If a statement raises, dropHeldLists is not reached, so the lists stay held for the next
// attempt.
void OfficeSession::writeHeldLists()
{
    if (m_heldLists.empty())
        return;
    // With the underlying session gone there is no store to write to, so the held entries are
    // discarded.
    if (m_session.expired()) {
        dropHeldLists();
        return;
    }
    auto& d = db();
    Transaction t(d);
    Stmt read(d.handle(), "SELECT state FROM office_page_controls WHERE window_id=? AND page=? AND name_key=?");
    Stmt write(d.handle(), "UPDATE office_page_controls SET state=? WHERE window_id=? AND page=? AND name_key=?");
    for (const HeldList& h : m_heldLists) {
        // Only the entries are written: what else of the control changed
        // meanwhile stays as it is. A window closed meanwhile has no row.
        read.reset();
        read.bind(1, h.window).bind(2, h.page).bind(3, h.name.toCaseFolded());
        if (!read.step())
            continue;
        QJsonObject state = jsonObject(read.text(0));
        state.insert(QStringLiteral("items"), QJsonArray::fromStringList(h.items));
        write.reset();
        write.bind(1, jsonText(state)).bind(2, h.window).bind(3, h.page).bind(4, h.name.toCaseFolded()).run();
    }
    t.commit();
    dropHeldLists();
}

// Keeps the process-wide count equal to the sum of all sessions' held lists; dropping without this
// would leave writeEveryHeldList flushing forever.
void OfficeSession::dropHeldLists()
{
    g_heldLists -= static_cast<int>(m_heldLists.size());
    m_heldLists.clear();
}

// Flushes the held lists of every live session, not just this one, because another session's fill
// may target the same window rows this session is about to read or write.
void OfficeSession::writeEveryHeldList()
{
    if (g_heldLists == 0)
        return;
    for (const auto& o : live())
        o->writeHeldLists();
}

// Returns the stored state of one control, or an empty object when no row exists (control never
// present, or window closed). Held entries are flushed first, so the items read here include a
// fill in progress.
QJsonObject OfficeSession::pageControl(qint64 windowId, const QString& page, const QString& name) const
{
    writeEveryHeldList();
    Stmt q(db().handle(), "SELECT state FROM office_page_controls WHERE window_id=? AND page=? AND name_key=?");
    q.bind(1, windowId).bind(2, page).bind(3, name.toCaseFolded());
    if (!q.step())
        return {};
    return jsonObject(q.text(0));
}

// Replaces the whole stored state. Pending held entries are flushed first, so they are written
// before this object and cannot afterwards replace the items it carries.
void OfficeSession::savePageControl(qint64 windowId, const QString& page, const QString& name, const QJsonObject& state)
{
    writeEveryHeldList();
    Stmt q(db().handle(), "UPDATE office_page_controls SET state=? WHERE window_id=? AND page=? AND name_key=?");
    q.bind(1, jsonText(state)).bind(2, windowId).bind(3, page).bind(4, name.toCaseFolded()).run();
}

}  // namespace detail

// ---- ModifiedFormPages ------------------------------------------------------------------------------

FormPagesPtr ModifiedFormPages(const outlook::InspectorPtr& inspector)
{
    // The pages are built here, so an inspector whose class has no published form raises only on
    // the non-inspector case; the collection is then simply empty.
    auto s = OfficeSession::of(detail::sessionOf(inspector));
    s->ensurePages(inspector->windowId());
    return std::make_shared<FormPages>(s, inspector->windowId());
}

FormPages::FormPages(OfficeSessionPtr session, int64_t windowId) : m_s(std::move(session)), m_window(windowId) {}

// Each call re-reads the page rows, so the count follows pages that appear once a form is
// published for the class.
int32_t FormPages::Count() const { return static_cast<int32_t>(m_s->pageNames(m_window).size()); }

FormPagePtr FormPages::Item(const vb::Variant& indexOrName) const
{
    const QStringList names = m_s->pageNames(m_window);
    // A non-string argument is a 1-based page number; a string is matched case-insensitively and
    // the page keeps the stored spelling.
    if (!indexOrName.isString()) {
        const int32_t i = indexOrName.toLong();
        if (i < 1 || i > names.size())
            vb::raiseError(outlook::err::OperationFailed, QStringLiteral("There is no form page number %1.").arg(i));
        return std::make_shared<FormPage>(m_s, m_window, names[i - 1]);
    }
    const QString wanted = indexOrName.toString();
    for (const QString& n : names)
        if (n.compare(wanted, Qt::CaseInsensitive) == 0)
            return std::make_shared<FormPage>(m_s, m_window, n);
    vb::raiseError(outlook::err::OperationFailed, QStringLiteral("The form page \"%1\" does not exist.").arg(wanted));
}

std::vector<FormPagePtr> FormPages::all() const
{
    std::vector<FormPagePtr> out;
    for (const QString& n : m_s->pageNames(m_window))
        out.push_back(std::make_shared<FormPage>(m_s, m_window, n));
    return out;
}

namespace {
using enum vb::CallType;
// Late-bound members of the pages collection, dispatched by invoke.
const vb::Member<FormPages> kFormPagesMembers[] = {
    {"Count", Get, 0, 0, [](FormPages& p, const vb::Args&) { return p.Count(); }},
    {"Item", Get, 1, 1, [](FormPages& p, const vb::Args& x) { return p.Item(x[0]); }},
};
}  // namespace

vb::Variant FormPages::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kFormPagesMembers, member, type, args);
}

FormPage::FormPage(OfficeSessionPtr session, int64_t windowId, QString page)
    : m_s(std::move(session)), m_window(windowId), m_page(std::move(page))
{
}

// Each call returns a new collection object; all its state lives in the store, so separate objects
// see the same controls.
FormControlsPtr FormPage::Controls() { return std::make_shared<FormControls>(m_s, m_window, m_page); }

namespace {
using enum vb::CallType;
// Late-bound members of a page.
const vb::Member<FormPage> kFormPageMembers[] = {
    {"Name", Get, 0, 0, [](FormPage& p, const vb::Args&) { return p.Name(); }},
    // With an argument: the control of that name or index.
    {"Controls", Get, 0, 1,
     [](FormPage& p, const vb::Args& x) { return x.empty() ? vb::Variant(p.Controls()) : vb::Variant(p.Controls()->Item(x[0])); }},
};
}  // namespace

vb::Variant FormPage::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kFormPageMembers, member, type, args);
}

// ---- Controls -----------------------------------------------------------------------------------------

FormControls::FormControls(OfficeSessionPtr session, int64_t windowId, QString page)
    : m_s(std::move(session)), m_window(windowId), m_page(std::move(page))
{
}

// Counts the controls of the page from the store; the window is looked up first through
// windowKind.
int32_t FormControls::Count() const
{
    m_s->windowKind(m_window);
    return static_cast<int32_t>(m_s->pageControlNames(m_window, m_page).size());
}

// Like FormPages::Item, a non-string argument is 1-based, and a string is matched
// case-insensitively. Failure raises InvalidArgument rather than OperationFailed.
FormControlPtr FormControls::Item(const vb::Variant& nameOrIndex) const
{
    m_s->windowKind(m_window);
    const QStringList names = m_s->pageControlNames(m_window, m_page);
    if (!nameOrIndex.isString()) {
        const int32_t i = nameOrIndex.toLong();
        if (i < 1 || i > names.size())
            vb::raiseError(vb::err::InvalidArgument, QStringLiteral("Could not find the specified object (control number %1).").arg(i));
        return std::make_shared<FormControl>(m_s, m_window, m_page, names[i - 1]);
    }
    const QString wanted = nameOrIndex.toString();
    for (const QString& n : names)
        if (n.compare(wanted, Qt::CaseInsensitive) == 0)
            return std::make_shared<FormControl>(m_s, m_window, m_page, n);
    vb::raiseError(vb::err::InvalidArgument,
                   QStringLiteral("Could not find the specified object: the page \"%1\" has no control \"%2\".").arg(m_page, wanted));
}

// Adds a control to this window's copy of the page; the published definition is not changed. The
// ProgID is matched trimmed and case-insensitively against the table; anything else raises
// kClassNotRegistered.
FormControlPtr FormControls::Add(const QString& progId, const vb::Variant& nameIn, const vb::Variant& visible)
{
    m_s->windowKind(m_window);
    static const std::pair<const char*, const char*> kinds[] = {
        {"OVCtl.OVCtl.1", "ViewCtl"},          {"Forms.Label.1", "Label"},         {"Forms.TextBox.1", "TextBox"},
        {"Forms.ComboBox.1", "ComboBox"},      {"Forms.CommandButton.1", "CommandButton"},
        {"Forms.Image.1", "Image"},            {"Forms.CheckBox.1", "CheckBox"},   {"Forms.MultiPage.1", "MultiPage"},
    };
    QString kind;
    for (const auto& [id, k] : kinds)
        if (progId.trimmed().compare(QLatin1String(id), Qt::CaseInsensitive) == 0)
            kind = QLatin1String(k);
    if (kind.isEmpty())
        vb::raiseError(kClassNotRegistered, QStringLiteral("The control class %1 is not registered.").arg(progId));
    const QStringList names = m_s->pageControlNames(m_window, m_page);
    auto inUse = [&](const QString& n) {
        return std::any_of(names.begin(), names.end(), [&](const QString& x) { return x.compare(n, Qt::CaseInsensitive) == 0; });
    };
    // Empty, Null, or blank names get the kind plus the lowest unused number. Example: with Label1
    // and Label2 on the page, the new label is Label3. A given name already on the page, in any
    // case, raises.
    QString name = nameIn.isEmpty() || nameIn.isNull() ? QString() : nameIn.toString().trimmed();
    if (name.isEmpty()) {
        int n = 1;
        while (inUse(kind + QString::number(n)))
            ++n;
        name = kind + QString::number(n);
    } else if (inUse(name)) {
        vb::raiseError(vb::err::InvalidArgument, QStringLiteral("The name \"%1\" is already used on the page.").arg(name));
    }
    FormControlDef def;
    def.name = name;
    def.kind = kind;
    // Default sizes in points: a view control is 300 by 150, every other kind 72 by 18. Position
    // starts at 0,0.
    def.width = kind == QLatin1String("ViewCtl") ? 300 : 72;
    def.height = kind == QLatin1String("ViewCtl") ? 150 : 18;
    def.visible = visible.isEmpty() || visible.isNull() ? true : visible.toBoolean();
    QJsonObject state = stateOf(def, FormDef{});
    // Marks the control as added at run time, as opposed to one copied from the definition.
    state.insert(QStringLiteral("added"), true);
    auto& d = m_s->db();
    Transaction t(d);
    // The new row takes the page's highest ord plus one, so it sorts after every existing control
    // of the page. Example: a first page whose last control has ord 100003 gives 100004.
    Stmt ord(d.handle(), "SELECT MAX(ord) FROM office_page_controls WHERE window_id=? AND page=?");
    ord.bind(1, m_window).bind(2, m_page);
    ord.step();
    Stmt ins(d.handle(), "INSERT INTO office_page_controls(window_id,page,name_key,ord,state) VALUES(?,?,?,?,?)");
    ins.bind(1, m_window).bind(2, m_page).bind(3, name.toCaseFolded()).bind(4, ord.integer(0) + 1).bind(5, jsonText(state)).run();
    t.commit();
    return std::make_shared<FormControl>(m_s, m_window, m_page, name);
}

std::vector<FormControlPtr> FormControls::all() const
{
    std::vector<FormControlPtr> out;
    for (const QString& n : m_s->pageControlNames(m_window, m_page))
        out.push_back(std::make_shared<FormControl>(m_s, m_window, m_page, n));
    return out;
}

namespace {
using enum vb::CallType;
// Late-bound members of a controls collection; Add takes the ProgID and an optional name and
// visibility.
const vb::Member<FormControls> kFormControlsMembers[] = {
    {"Count", Get, 0, 0, [](FormControls& c, const vb::Args&) { return c.Count(); }},
    {"Item", Get, 1, 1, [](FormControls& c, const vb::Args& x) { return c.Item(x[0]); }},
    {"Add", Method, 1, 3,
     [](FormControls& c, const vb::Args& x) { return c.Add(x[0].toString(), vb::optionalArg(x, 1), vb::optionalArg(x, 2)); }},
};
}  // namespace

vb::Variant FormControls::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kFormControlsMembers, member, type, args);
}

// ---- A control --------------------------------------------------------------------------------------------

FormControl::FormControl(OfficeSessionPtr session, int64_t windowId, QString page, QString name)
    : m_s(std::move(session)), m_window(windowId), m_page(std::move(page)), m_name(std::move(name))
{
}

namespace {
// Loads one control's stored state on construction and raises OperationFailed if the row is gone.
// Every FormControl member builds one of these, so each call sees the current store and detects a
// control that has disappeared.
struct ControlState {
    OfficeSession& s;
    qint64 window;
    QString page, name;
    QJsonObject o;

    ControlState(OfficeSession& session, qint64 w, const QString& p, const QString& n) : s(session), window(w), page(p), name(n)
    {
        o = s.pageControl(window, page, name);
        if (o.isEmpty())
            vb::raiseError(outlook::err::OperationFailed, QStringLiteral("The control \"%1\" is no longer on the page.").arg(name));
    }
    QString kind() const { return o.value(QStringLiteral("kind")).toString(); }
    QString bind() const { return o.value(QStringLiteral("bind")).toString(); }
    // Writes back the whole object, including changes other members made to o.
    void save() { s.savePageControl(window, page, name, o); }
    // Restricts a member to the listed kinds; any other kind raises NoSuchMember naming the kind
    // and member.
    void require(std::initializer_list<const char*> kinds, const char* member) const
    {
        for (const char* k : kinds)
            if (kind() == QLatin1String(k))
                return;
        vb::raiseError(vb::err::NoSuchMember,
                       QStringLiteral("A %1 has no member %2.").arg(kind(), QLatin1String(member)));
    }
};

// The user property a control is bound to, on the item the inspector currently shows. Readers pass
// create=false and get null when the item lacks it. Writers create it with the bound type, or text
// when the type is 0 (no bindType stored).
outlook::UserPropertyPtr boundProperty(OfficeSession& s, qint64 window, const QString& name, int type, bool create)
{
    auto item = s.inspector(window)->CurrentItem();
    auto props = item->UserProperties();
    auto up = props->Find(name);
    if (!up && create)
        up = props->Add(name, type ? type : outlook::olText, false);
    return up;
}

// Text a control shows for a value: Empty and Null give an empty string, the "no date" serial
// gives "None", and anything else its string conversion.
QString displayText(const vb::Variant& v)
{
    if (v.isEmpty() || v.isNull())
        return {};
    if (v.type() == vb::VarType::Date && v.toDate().serial == outlook::kNoDate)
        return QStringLiteral("None");
    return v.toString();
}
}  // namespace

// Never raises: a control whose row has gone reports "Control" as its type name.
QString FormControl::typeName() const
{
    try {
        return ControlState(*m_s, m_window, m_page, m_name).kind();
    } catch (const vb::Error&) {
        return QStringLiteral("Control");
    }
}

QString FormControl::Kind() const { return ControlState(*m_s, m_window, m_page, m_name).kind(); }
QString FormControl::BoundProperty() const { return ControlState(*m_s, m_window, m_page, m_name).bind(); }

// A bound control (other than a MultiPage) reads the item's user property when it exists.
// Otherwise it reads the stored value. Failing both, a CheckBox gives False, a ComboBox or TextBox
// an empty string, and any other kind Empty.
vb::Variant FormControl::Value() const
{
    ControlState st(*m_s, m_window, m_page, m_name);
    st.require({"ComboBox", "TextBox", "CheckBox", "MultiPage", "DTPicker", "Label"}, "Value");
    if (!st.bind().isEmpty() && st.kind() != QLatin1String("MultiPage")) {
        if (auto up = boundProperty(*m_s, m_window, st.bind(), 0, false))
            return up->Value();
    }
    if (st.o.contains(QStringLiteral("value")))
        return outlook::access::variantFromJson(st.o.value(QStringLiteral("value")).toObject());
    if (st.kind() == QLatin1String("CheckBox"))
        return false;
    if (st.kind() == QLatin1String("ComboBox") || st.kind() == QLatin1String("TextBox"))
        return QString();
    return {};
}

void FormControl::SetValue(const vb::Variant& value)
{
    ControlState st(*m_s, m_window, m_page, m_name);
    st.require({"ComboBox", "TextBox", "CheckBox", "MultiPage", "DTPicker", "Label"}, "Value");
    // For a MultiPage the value is the 0-based selected tab and must be below the tab count.
    // Example: with 3 tabs, 2 is accepted and 3 raises 380. The binding is ignored for this kind.
    if (st.kind() == QLatin1String("MultiPage")) {
        const int32_t i = value.toLong();
        if (i < 0 || i >= st.o.value(QStringLiteral("tabs")).toArray().size())
            vb::raiseError(kInvalidPropertyValue, QStringLiteral("The multipage has no page %1.").arg(i));
        st.o.insert(QStringLiteral("value"), outlook::access::variantToJson(vb::Variant(i)));
        st.save();
        return;
    }
    // A bound control writes through to the item's user property, creating it if needed, and
    // stores nothing in its own state.
    if (!st.bind().isEmpty()) {
        auto up = boundProperty(*m_s, m_window, st.bind(), st.o.value(QStringLiteral("bindType")).toInt(), true);
        up->SetValue(value);
        return;
    }
    // Unbound values are normalised by kind: a CheckBox keeps a Boolean, a DTPicker a date, and a
    // Label the value as given. ComboBox and TextBox keep display text, so Null becomes "".
    vb::Variant v = value;
    if (st.kind() == QLatin1String("CheckBox"))
        v = value.toBoolean();
    else if (st.kind() == QLatin1String("DTPicker"))
        v = vb::Variant(value.toDate());
    else if (st.kind() != QLatin1String("Label"))
        v = displayText(value);
    st.o.insert(QStringLiteral("value"), outlook::access::variantToJson(v));
    st.save();
}

// The kind check uses this state; Value then reads the store again to get the text.
QString FormControl::Text() const
{
    ControlState st(*m_s, m_window, m_page, m_name);
    st.require({"ComboBox", "TextBox", "DTPicker"}, "Text");
    return displayText(Value());
}

void FormControl::SetText(const QString& text)
{
    ControlState st(*m_s, m_window, m_page, m_name);
    st.require({"ComboBox", "TextBox", "DTPicker"}, "Text");
    // A list-only combo box accepts only an exact, case-sensitive entry of its stored items, but
    // empty text is always accepted and clears it.
    if (st.kind() == QLatin1String("ComboBox") && st.o.value(QStringLiteral("listOnly")).toBool() && !text.isEmpty() &&
        !st.o.value(QStringLiteral("items")).toVariant().toStringList().contains(text))
        vb::raiseError(kInvalidPropertyValue, QStringLiteral("\"%1\" is not an entry of the list %2.").arg(text, m_name));
    SetValue(text);
}

namespace {
// The entries of a combo box being filled, held by the session (read from
// the store when the fill starts).
QStringList& listBeingFilled(OfficeSession& s, qint64 window, const QString& page, const QString& name, const char* member)
{
    // An existing held list is returned without reloading or checking the kind; it was checked
    // when the fill began.
    if (QStringList* held = s.heldList(window, page, name))
        return *held;
    ControlState st(s, window, page, name);
    st.require({"ComboBox"}, member);
    return s.holdList(window, page, name, st.o.value(QStringLiteral("items")).toVariant().toStringList());
}
}  // namespace

// Clears only the held list; the stored items change at the end of the current event-loop turn or
// at the next read or write of any control.
void FormControl::Clear() { listBeingFilled(*m_s, m_window, m_page, m_name, "Clear").clear(); }

void FormControl::AddItem(const QString& text, const vb::Variant& index)
{
    QStringList& items = listBeingFilled(*m_s, m_window, m_page, m_name, "AddItem");
    if (index.isEmpty() || index.isNull()) {
        items.append(text);
    } else {
        // A 0-based position from 0 to the list size inclusive. Example: with 3 entries, 3 appends
        // and 4 raises InvalidArgument.
        const int32_t i = index.toLong();
        if (i < 0 || i > items.size())
            vb::raiseError(vb::err::InvalidArgument, QStringLiteral("The position %1 is outside the list.").arg(i));
        items.insert(i, text);
    }
}

// Works on the stored items. Building ControlState flushes any held fill first, so a removal right
// after AddItem sees the added entries.
void FormControl::RemoveItem(int32_t index)
{
    ControlState st(*m_s, m_window, m_page, m_name);
    st.require({"ComboBox"}, "RemoveItem");
    QJsonArray items = st.o.value(QStringLiteral("items")).toArray();
    if (index < 0 || index >= items.size())
        vb::raiseError(vb::err::InvalidArgument, QStringLiteral("The position %1 is outside the list.").arg(index));
    items.removeAt(index);
    st.o.insert(QStringLiteral("items"), items);
    st.save();
}

int32_t FormControl::ListCount() const
{
    ControlState st(*m_s, m_window, m_page, m_name);
    st.require({"ComboBox"}, "ListCount");
    return static_cast<int32_t>(st.o.value(QStringLiteral("items")).toArray().size());
}

// Positions are 0-based; out-of-range positions raise 381 here and in SetList.
QString FormControl::List(int32_t index) const
{
    ControlState st(*m_s, m_window, m_page, m_name);
    st.require({"ComboBox"}, "List");
    const QJsonArray items = st.o.value(QStringLiteral("items")).toArray();
    if (index < 0 || index >= items.size())
        vb::raiseError(kInvalidPropertyArrayIndex, QStringLiteral("The list %1 has no entry %2.").arg(m_name).arg(index));
    return items.at(index).toString();
}

void FormControl::SetList(int32_t index, const QString& text)
{
    ControlState st(*m_s, m_window, m_page, m_name);
    st.require({"ComboBox"}, "List");
    QJsonArray items = st.o.value(QStringLiteral("items")).toArray();
    if (index < 0 || index >= items.size())
        vb::raiseError(kInvalidPropertyArrayIndex, QStringLiteral("The list %1 has no entry %2.").arg(m_name).arg(index));
    items[index] = text;
    st.o.insert(QStringLiteral("items"), items);
    st.save();
}

// An exact match is preferred; failing that, the first case-insensitive match is taken; -1 means
// the text is not in the list. Example: items {"Low","High"} and text "high" give 1.
int32_t FormControl::ListIndex() const
{
    ControlState st(*m_s, m_window, m_page, m_name);
    st.require({"ComboBox"}, "ListIndex");
    const QStringList items = st.o.value(QStringLiteral("items")).toVariant().toStringList();
    const QString text = Text();
    int32_t i = static_cast<int32_t>(items.indexOf(text));
    if (i < 0)
        for (int k = 0; k < items.size(); ++k)
            if (items[k].compare(text, Qt::CaseInsensitive) == 0)
                return k;
    return i;
}

// -1 clears the value. Any other index goes through List, so an out-of-range index raises 381
// before anything is written. For a bound combo box the entry is written to the item's user
// property.
void FormControl::SetListIndex(int32_t index)
{
    ControlState st(*m_s, m_window, m_page, m_name);
    st.require({"ComboBox"}, "ListIndex");
    if (index == -1) {
        SetValue(QString());
        return;
    }
    SetValue(List(index));
}

// Generates plain getters that return DEF when the key is missing from the stored state. The
// setters store the value unchecked and for every kind, unlike the members that call require.
#define QLN_STATE_GET(TYPE, NAME, KEY, CONV, DEF)                                                   \
    TYPE FormControl::NAME() const                                                                  \
    {                                                                                               \
        return ControlState(*m_s, m_window, m_page, m_name).o.value(QStringLiteral(KEY)).CONV(DEF); \
    }
#define QLN_STATE_SET(NAME, KEY, ARG)                                \
    void FormControl::NAME(ARG v)                                    \
    {                                                                \
        ControlState st(*m_s, m_window, m_page, m_name);             \
        st.o.insert(QStringLiteral(KEY), v);                         \
        st.save();                                                   \
    }
QLN_STATE_GET(bool, Visible, "visible", toBool, true)
QLN_STATE_SET(SetVisible, "visible", bool)
QLN_STATE_GET(bool, Enabled, "enabled", toBool, true)
QLN_STATE_SET(SetEnabled, "enabled", bool)
QLN_STATE_GET(double, Top, "top", toDouble, 0)
QLN_STATE_SET(SetTop, "top", double)
QLN_STATE_GET(double, Left, "left", toDouble, 0)
QLN_STATE_SET(SetLeft, "left", double)
QLN_STATE_GET(double, Width, "width", toDouble, 0)
QLN_STATE_SET(SetWidth, "width", double)
QLN_STATE_GET(double, Height, "height", toDouble, 0)
QLN_STATE_SET(SetHeight, "height", double)
QLN_STATE_GET(bool, Locked, "locked", toBool, false)
QLN_STATE_SET(SetLocked, "locked", bool)
QLN_STATE_GET(bool, MultiLine, "multiLine", toBool, false)
QLN_STATE_GET(QString, Picture, "picture", toString, QString())
QLN_STATE_GET(int32_t, ForeColor, "foreColor", toInt, kDefaultForeColor)
QLN_STATE_SET(SetForeColor, "foreColor", int32_t)
#undef QLN_STATE_GET
#undef QLN_STATE_SET

QStringList FormControl::listItems() const
{
    return ControlState(*m_s, m_window, m_page, m_name).o.value(QStringLiteral("items")).toVariant().toStringList();
}

// A bound label shows the display text of its user property when the item has it; otherwise, like
// the other kinds, its stored caption.
QString FormControl::Caption() const
{
    ControlState st(*m_s, m_window, m_page, m_name);
    st.require({"Label", "CommandButton", "CheckBox", "Image"}, "Caption");
    // A bound label shows its property.
    if (st.kind() == QLatin1String("Label") && !st.bind().isEmpty())
        if (auto up = boundProperty(*m_s, m_window, st.bind(), 0, false))
            return displayText(up->Value());
    return st.o.value(QStringLiteral("caption")).toString();
}

void FormControl::SetCaption(const QString& caption)
{
    ControlState st(*m_s, m_window, m_page, m_name);
    st.require({"Label", "CommandButton", "CheckBox", "Image"}, "Caption");
    st.o.insert(QStringLiteral("caption"), caption);
    st.save();
}

// The state is built only so that a missing control raises now. The font object keeps the control
// and re-reads the store on each access, which is why shared_from_this is needed; every
// FormControl here is made by make_shared.
FormFontPtr FormControl::Font()
{
    ControlState st(*m_s, m_window, m_page, m_name);
    return std::make_shared<FormFont>(std::static_pointer_cast<FormControl>(shared_from_this()));
}

// A hidden or disabled control refuses the focus. The focus is recorded per window as page and
// name joined by a newline, which hasFocus compares case-insensitively.
void FormControl::SetFocus()
{
    ControlState st(*m_s, m_window, m_page, m_name);
    if (!st.o.value(QStringLiteral("visible")).toBool(true) || !st.o.value(QStringLiteral("enabled")).toBool(true))
        vb::raiseError(outlook::err::Unexpected, QStringLiteral("The control %1 cannot take the focus.").arg(m_name));
    m_s->setFocus(m_window, m_page, m_name);
}

bool FormControl::hasFocus() const
{
    return m_s->focus(m_window).compare(m_page + QLatin1Char('\n') + m_name, Qt::CaseInsensitive) == 0;
}

// Only a MultiPage has tab pages; the returned collection keeps the control and reads its tabs
// array on each call.
MultiPagePagesPtr FormControl::Pages()
{
    ControlState st(*m_s, m_window, m_page, m_name);
    st.require({"MultiPage"}, "Pages");
    return std::make_shared<MultiPagePages>(std::static_pointer_cast<FormControl>(shared_from_this()));
}

QString FormControl::Folder() const
{
    ControlState st(*m_s, m_window, m_page, m_name);
    st.require({"ViewCtl"}, "Folder");
    return st.o.value(QStringLiteral("folder")).toString();
}

// An empty path clears the folder. Any other path must resolve to a folder in the session's
// profile or InvalidArgument is raised, and nothing is stored.
void FormControl::SetFolder(const QString& path)
{
    ControlState st(*m_s, m_window, m_page, m_name);
    st.require({"ViewCtl"}, "Folder");
    if (!path.isEmpty() && !outlook::store::folderIdFromPath(outlook::access::profile(m_s->session()), path))
        vb::raiseError(vb::err::InvalidArgument, QStringLiteral("The folder %1 does not exist.").arg(path));
    st.o.insert(QStringLiteral("folder"), path);
    st.save();
}

// Both click subscriptions share the control's sink key. A negative index means a plain click and
// a non-negative one a tab click of a MultiPage, so each handler filters for its own case.
outlook::Connection FormControl::onClick(std::function<void()> handler)
{
    ControlState st(*m_s, m_window, m_page, m_name);
    return m_s->addFormSink(OfficeSession::formKey(m_window, m_page, m_name),
                            [h = std::move(handler)](int32_t index) {
                                if (index < 0)
                                    h();
                            });
}

outlook::Connection FormControl::onClickIndex(std::function<void(int32_t)> handler)
{
    ControlState st(*m_s, m_window, m_page, m_name);
    st.require({"MultiPage"}, "Click(Index)");
    return m_s->addFormSink(OfficeSession::formKey(m_window, m_page, m_name),
                            [h = std::move(handler)](int32_t index) {
                                if (index >= 0)
                                    h(index);
                            });
}

namespace {
using enum vb::CallType;
// Late-bound members of a control. Let entries take the assigned value as the last argument; List
// Let also takes the index first.
const vb::Member<FormControl> kFormControlMembers[] = {
    {"Name", Get, 0, 0, [](FormControl& c, const vb::Args&) { return c.Name(); }},
    {"Value", Get, 0, 0, [](FormControl& c, const vb::Args&) { return c.Value(); }},
    {"Value", Let, 1, 1, [](FormControl& c, const vb::Args& x) { c.SetValue(x.back()); }},
    {"Text", Get, 0, 0, [](FormControl& c, const vb::Args&) { return c.Text(); }},
    {"Text", Let, 1, 1, [](FormControl& c, const vb::Args& x) { c.SetText(x.back().toString()); }},
    {"Caption", Get, 0, 0, [](FormControl& c, const vb::Args&) { return c.Caption(); }},
    {"Caption", Let, 1, 1, [](FormControl& c, const vb::Args& x) { c.SetCaption(x.back().toString()); }},
    {"Visible", Get, 0, 0, [](FormControl& c, const vb::Args&) { return c.Visible(); }},
    {"Visible", Let, 1, 1, [](FormControl& c, const vb::Args& x) { c.SetVisible(x.back().toBoolean()); }},
    {"Enabled", Get, 0, 0, [](FormControl& c, const vb::Args&) { return c.Enabled(); }},
    {"Enabled", Let, 1, 1, [](FormControl& c, const vb::Args& x) { c.SetEnabled(x.back().toBoolean()); }},
    {"Top", Get, 0, 0, [](FormControl& c, const vb::Args&) { return c.Top(); }},
    {"Top", Let, 1, 1, [](FormControl& c, const vb::Args& x) { c.SetTop(x.back().toDouble()); }},
    {"Left", Get, 0, 0, [](FormControl& c, const vb::Args&) { return c.Left(); }},
    {"Left", Let, 1, 1, [](FormControl& c, const vb::Args& x) { c.SetLeft(x.back().toDouble()); }},
    {"Width", Get, 0, 0, [](FormControl& c, const vb::Args&) { return c.Width(); }},
    {"Width", Let, 1, 1, [](FormControl& c, const vb::Args& x) { c.SetWidth(x.back().toDouble()); }},
    {"Height", Get, 0, 0, [](FormControl& c, const vb::Args&) { return c.Height(); }},
    {"Height", Let, 1, 1, [](FormControl& c, const vb::Args& x) { c.SetHeight(x.back().toDouble()); }},
    {"ForeColor", Get, 0, 0, [](FormControl& c, const vb::Args&) { return c.ForeColor(); }},
    {"ForeColor", Let, 1, 1, [](FormControl& c, const vb::Args& x) { c.SetForeColor(x.back().toLong()); }},
    {"ListIndex", Get, 0, 0, [](FormControl& c, const vb::Args&) { return c.ListIndex(); }},
    {"ListIndex", Let, 1, 1, [](FormControl& c, const vb::Args& x) { c.SetListIndex(x.back().toLong()); }},
    {"Folder", Get, 0, 0, [](FormControl& c, const vb::Args&) { return c.Folder(); }},
    {"Folder", Let, 1, 1, [](FormControl& c, const vb::Args& x) { c.SetFolder(x.back().toString()); }},
    {"Locked", Get, 0, 0, [](FormControl& c, const vb::Args&) { return c.Locked(); }},
    {"Locked", Let, 1, 1, [](FormControl& c, const vb::Args& x) { c.SetLocked(x.back().toBoolean()); }},
    {"ListCount", Get, 0, 0, [](FormControl& c, const vb::Args&) { return c.ListCount(); }},
    {"List", Get, 1, 1, [](FormControl& c, const vb::Args& x) { return c.List(x[0].toLong()); }},
    {"List", Let, 2, 2, [](FormControl& c, const vb::Args& x) { c.SetList(x[0].toLong(), x.back().toString()); }},
    {"Clear", Method, 0, 0, [](FormControl& c, const vb::Args&) { c.Clear(); }},
    {"AddItem", Method, 1, 2, [](FormControl& c, const vb::Args& x) { c.AddItem(x[0].toString(), vb::optionalArg(x, 1)); }},
    {"RemoveItem", Method, 1, 1, [](FormControl& c, const vb::Args& x) { c.RemoveItem(x[0].toLong()); }},
    {"SetFocus", Method, 0, 0, [](FormControl& c, const vb::Args&) { c.SetFocus(); }},
    {"Font", Get, 0, 0, [](FormControl& c, const vb::Args&) { return c.Font(); }},
    // With an argument: the page of that index.
    {"Pages", Get, 0, 1,
     [](FormControl& c, const vb::Args& x) {
         // The index passed here is 0-based, as MultiPagePages::Item expects.
         return x.empty() ? vb::Variant(c.Pages()) : vb::Variant(c.Pages()->Item(x[0].toLong()));
     }},
};
}  // namespace

vb::Variant FormControl::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kFormControlMembers, member, type, args);
}

// ---- Font -------------------------------------------------------------------------------------------------

double FormFont::Size() const
{
    // Each font member re-reads the owning control's stored state; a missing size reads as 8.
    return ControlState(*m_control->m_s, m_control->m_window, m_control->m_page, m_control->m_name).o.value(QStringLiteral("fontSize")).toDouble(8);
}
void FormFont::SetSize(double size)
{
    // The size is checked before the control is read: anything not above 0 or above 1638 raises
    // 380 and changes nothing.
    if (size <= 0 || size > 1638)
        vb::raiseError(kInvalidPropertyValue, QStringLiteral("The font size %1 is not valid.").arg(size));
    ControlState st(*m_control->m_s, m_control->m_window, m_control->m_page, m_control->m_name);
    st.o.insert(QStringLiteral("fontSize"), size);
    st.save();
}
bool FormFont::Bold() const
{
    return ControlState(*m_control->m_s, m_control->m_window, m_control->m_page, m_control->m_name).o.value(QStringLiteral("fontBold")).toBool();
}
void FormFont::SetBold(bool bold)
{
    ControlState st(*m_control->m_s, m_control->m_window, m_control->m_page, m_control->m_name);
    st.o.insert(QStringLiteral("fontBold"), bold);
    st.save();
}
bool FormFont::Italic() const
{
    return ControlState(*m_control->m_s, m_control->m_window, m_control->m_page, m_control->m_name).o.value(QStringLiteral("fontItalic")).toBool();
}
void FormFont::SetItalic(bool italic)
{
    ControlState st(*m_control->m_s, m_control->m_window, m_control->m_page, m_control->m_name);
    st.o.insert(QStringLiteral("fontItalic"), italic);
    st.save();
}
QString FormFont::Name() const
{
    return ControlState(*m_control->m_s, m_control->m_window, m_control->m_page, m_control->m_name).o.value(QStringLiteral("fontName")).toString();
}
void FormFont::SetName(const QString& name)
{
    ControlState st(*m_control->m_s, m_control->m_window, m_control->m_page, m_control->m_name);
    st.o.insert(QStringLiteral("fontName"), name);
    st.save();
}

namespace {
using enum vb::CallType;
// Late-bound members of a control's font.
const vb::Member<FormFont> kFormFontMembers[] = {
    {"Size", Get, 0, 0, [](FormFont& f, const vb::Args&) { return f.Size(); }},
    {"Size", Let, 1, 1, [](FormFont& f, const vb::Args& x) { f.SetSize(x.back().toDouble()); }},
    {"Bold", Get, 0, 0, [](FormFont& f, const vb::Args&) { return f.Bold(); }},
    {"Bold", Let, 1, 1, [](FormFont& f, const vb::Args& x) { f.SetBold(x.back().toBoolean()); }},
    {"Italic", Get, 0, 0, [](FormFont& f, const vb::Args&) { return f.Italic(); }},
    {"Italic", Let, 1, 1, [](FormFont& f, const vb::Args& x) { f.SetItalic(x.back().toBoolean()); }},
    {"Name", Get, 0, 0, [](FormFont& f, const vb::Args&) { return f.Name(); }},
    {"Name", Let, 1, 1, [](FormFont& f, const vb::Args& x) { f.SetName(x.back().toString()); }},
};
}  // namespace

vb::Variant FormFont::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kFormFontMembers, member, type, args);
}

// ---- Multipage pages ----------------------------------------------------------------------------------------

int32_t MultiPagePages::Count() const
{
    // The tab count is read from the store on each call, so all() re-reads it on every loop step.
    return static_cast<int32_t>(ControlState(*m_control->m_s, m_control->m_window, m_control->m_page, m_control->m_name)
                                    .o.value(QStringLiteral("tabs")).toArray().size());
}

MultiPagePagePtr MultiPagePages::Item(int32_t index) const
{
    // Tab pages are 0-based, unlike the 1-based form pages and controls.
    if (index < 0 || index >= Count())
        vb::raiseError(vb::err::InvalidArgument, QStringLiteral("The multipage has no page %1.").arg(index));
    return std::make_shared<MultiPagePage>(m_control, index);
}

std::vector<MultiPagePagePtr> MultiPagePages::all() const
{
    std::vector<MultiPagePagePtr> out;
    for (int32_t i = 0; i < Count(); ++i)
        out.push_back(std::make_shared<MultiPagePage>(m_control, i));
    return out;
}

namespace {
using enum vb::CallType;
const vb::Member<MultiPagePages> kMultiPagePagesMembers[] = {
    {"Count", Get, 0, 0, [](MultiPagePages& p, const vb::Args&) { return p.Count(); }},
    {"Item", Get, 1, 1, [](MultiPagePages& p, const vb::Args& x) { return p.Item(x[0].toLong()); }},
};
}  // namespace

vb::Variant MultiPagePages::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kMultiPagePagesMembers, member, type, args);
}

namespace {
// Returns a copy of one tab's object after checking the index; it raises InvalidArgument for an
// index outside the current tabs.
QJsonObject tabOf(const FormControlPtr& c, int32_t index, ControlState& st)
{
    const QJsonArray tabs = st.o.value(QStringLiteral("tabs")).toArray();
    if (index < 0 || index >= tabs.size())
        vb::raiseError(vb::err::InvalidArgument, QStringLiteral("The multipage has no page %1.").arg(index));
    return tabs.at(index).toObject();
}
// QJsonValue yields copies, so the tab and the array are each rewritten and stored back before
// saving. No index check happens here, so callers run tabOf first.
void setTab(ControlState& st, int32_t index, const QString& key, const QJsonValue& v)
{
    QJsonArray tabs = st.o.value(QStringLiteral("tabs")).toArray();
    QJsonObject t = tabs.at(index).toObject();
    t.insert(key, v);
    tabs[index] = t;
    st.o.insert(QStringLiteral("tabs"), tabs);
    st.save();
}
}  // namespace

QString MultiPagePage::Caption() const
{
    ControlState st(*m_control->m_s, m_control->m_window, m_control->m_page, m_control->m_name);
    return tabOf(m_control, m_index, st).value(QStringLiteral("caption")).toString();
}
void MultiPagePage::SetCaption(const QString& caption)
{
    ControlState st(*m_control->m_s, m_control->m_window, m_control->m_page, m_control->m_name);
    // Called only for its index check, so an index that is no longer valid raises before setTab
    // rewrites the array.
    tabOf(m_control, m_index, st);
    setTab(st, m_index, QStringLiteral("caption"), caption);
}
bool MultiPagePage::Visible() const
{
    ControlState st(*m_control->m_s, m_control->m_window, m_control->m_page, m_control->m_name);
    // A tab with no visible key counts as visible.
    return tabOf(m_control, m_index, st).value(QStringLiteral("visible")).toBool(true);
}
void MultiPagePage::SetVisible(bool visible)
{
    ControlState st(*m_control->m_s, m_control->m_window, m_control->m_page, m_control->m_name);
    tabOf(m_control, m_index, st);
    setTab(st, m_index, QStringLiteral("visible"), visible);
}

namespace {
using enum vb::CallType;
// Late-bound members of a MultiPage tab page; Index is read-only.
const vb::Member<MultiPagePage> kMultiPagePageMembers[] = {
    {"Caption", Get, 0, 0, [](MultiPagePage& p, const vb::Args&) { return p.Caption(); }},
    {"Caption", Let, 1, 1, [](MultiPagePage& p, const vb::Args& x) { p.SetCaption(x.back().toString()); }},
    {"Visible", Get, 0, 0, [](MultiPagePage& p, const vb::Args&) { return p.Visible(); }},
    {"Visible", Let, 1, 1, [](MultiPagePage& p, const vb::Args& x) { p.SetVisible(x.back().toBoolean()); }},
    {"Index", Get, 0, 0, [](MultiPagePage& p, const vb::Args&) { return p.Index(); }},
};
}  // namespace

vb::Variant MultiPagePage::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kMultiPagePageMembers, member, type, args);
}

}  // namespace office
