// Command bars, their controls and clicks.
#include "platform/office/CommandBars.h"
#include "platform/office/detail/OfficeSession.h"
#include "platform/office/FormPages.h"
#include "platform/vb/LateBinding.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace office {

using detail::OfficeSession;
using detail::Stmt;
using detail::Transaction;

namespace detail {
// Declared here and used only by CommandBarControls::Add, which treats a returned object without a
// caption as meaning there is no built-in control with that ID.
QJsonObject builtinProps(int id);
}

namespace {
// Marked noreturn so that lookups such as CommandBars::Item(name) can end with this call and need
// no return statement after it.
[[noreturn]] void invalidCall(const QString& text)
{
    vb::raiseError(vb::err::InvalidCall, text);
}

// An optional argument counts as passed only when it is neither Empty nor Null, so an explicit
// Null behaves exactly like an argument left out.
bool given(const vb::Variant& v) { return !v.isEmpty() && !v.isNull(); }

// The ORDER BY ord,id here defines the 1-based numbering that Item, Index and all() use. Two bars
// with the same ord fall back to row id, so the order stays stable even when ord values tie.
std::vector<qint64> barIds(OfficeSession& s, qint64 windowId)
{
    std::vector<qint64> ids;
    Stmt q(s.db().handle(), "SELECT id FROM office_bars WHERE window_id=? ORDER BY ord,id");
    q.bind(1, windowId);
    while (q.step())
        ids.push_back(q.integer(0));
    return ids;
}

// Same ordering rule as barIds, for the controls of one bar: the position in this vector plus one
// is the control's Index.
std::vector<qint64> controlIds(OfficeSession& s, qint64 barId)
{
    std::vector<qint64> ids;
    Stmt q(s.db().handle(), "SELECT id FROM office_controls WHERE bar_id=? ORDER BY ord,id");
    q.bind(1, barId);
    while (q.step())
        ids.push_back(q.integer(0));
    return ids;
}

// Walks the bars in order and each bar's controls in order, and returns the first control that
// passes every given filter, or nullptr when none does. Criteria left out (Empty or Null) match
// anything. For example, FindControl with only tag "x" returns the first control whose tag is "x"
// on the earliest bar.
CommandBarControlPtr findIn(const OfficeSessionPtr& s, const std::vector<qint64>& bars, const vb::Variant& type,
                            const vb::Variant& id, const vb::Variant& tag, const vb::Variant& visible)
{
    for (qint64 bar : bars) {
        for (qint64 c : controlIds(*s, bar)) {
            const QJsonObject row = s->controlRow(c);
            if (given(type) && row.value(QStringLiteral("_type")).toInt() != type.toLong())
                continue;
            if (given(id) && row.value(QStringLiteral("_id")).toInt() != id.toLong())
                continue;
            if (given(tag) && row.value(QStringLiteral("tag")).toString() != tag.toString())
                continue;
            // The visible filter applies only when True is passed, and then skips controls marked
            // invisible. A row without a visible key counts as visible. Passing False does not
            // look for hidden controls; it turns the filter off.
            if (given(visible) && visible.toBoolean() && !row.value(QStringLiteral("visible")).toBool(true))
                continue;
            // Each match gets a new wrapper that shares the session. Two lookups of one control
            // give different objects with the same control id.
            return std::make_shared<CommandBarControl>(s, c);
        }
    }
    return nullptr;
}
}  // namespace

// ensureBars is called on the window id before the wrapper is made, so the collection is read only
// after the session has handled that window's bars.
CommandBarsPtr CommandBars(const outlook::ExplorerPtr& explorer)
{
    auto s = OfficeSession::of(detail::sessionOf(explorer));
    s->ensureBars(explorer->windowId());
    // The elaborated specifier "class office::CommandBars" is needed because this free function of
    // the same name hides the class name inside its own body.
    return std::make_shared<class office::CommandBars>(s, explorer->windowId());
}

CommandBarsPtr CommandBars(const outlook::InspectorPtr& inspector)
{
    auto s = OfficeSession::of(detail::sessionOf(inspector));
    s->ensureBars(inspector->windowId());
    return std::make_shared<class office::CommandBars>(s, inspector->windowId());
}

// ---- CommandBars ----------------------------------------------------------------------

CommandBars::CommandBars(OfficeSessionPtr session, int64_t windowId) : m_s(std::move(session)), m_window(windowId) {}

// windowKind's result is discarded; the call is kept for its effect on this window id before the
// bars are counted.
int32_t CommandBars::Count() const
{
    m_s->windowKind(m_window);
    return static_cast<int32_t>(barIds(*m_s, m_window).size());
}

// Indexes are 1-based in barIds order. With three bars, Item(3) returns ids[2], while Item(0) and
// Item(4) raise an invalid-call error.
CommandBarPtr CommandBars::Item(int32_t index) const
{
    const auto ids = barIds(*m_s, m_window);
    if (index < 1 || index > static_cast<int32_t>(ids.size()))
        invalidCall(QStringLiteral("There is no command bar number %1.").arg(index));
    return std::make_shared<CommandBar>(m_s, ids[static_cast<size_t>(index - 1)]);
}

// Names compare case-insensitively, and the first match in ord order wins. No match raises rather
// than returning Nothing.
CommandBarPtr CommandBars::Item(const QString& name) const
{
    m_s->windowKind(m_window);
    Stmt q(m_s->db().handle(), "SELECT id,name FROM office_bars WHERE window_id=? ORDER BY ord,id");
    q.bind(1, m_window);
    while (q.step())
        if (q.text(1).compare(name, Qt::CaseInsensitive) == 0)
            return std::make_shared<CommandBar>(m_s, q.integer(0));
    invalidCall(QStringLiteral("There is no command bar named \"%1\".").arg(name));
}

// The choice depends on the Variant's type, not its text. A string "2" is looked up as a bar named
// "2"; only a numeric value is taken as a position.
CommandBarPtr CommandBars::Item(const vb::Variant& indexOrName) const
{
    if (indexOrName.isString())
        return Item(indexOrName.toString());
    return Item(indexOrName.toLong());
}

// Runs in one transaction. The names are read first so a duplicate can be refused before anything
// is inserted. The new bar is visible, not built-in, and placed after every existing bar of the
// window.
CommandBarPtr CommandBars::Add(const vb::Variant& name, const vb::Variant& position, const vb::Variant& menuBar,
                               const vb::Variant& temporary)
{
    m_s->windowKind(m_window);
    auto& d = m_s->db();
    Transaction t(d);
    QString barName = given(name) ? name.toString() : QString();
    std::vector<QString> names;
    {
        Stmt q(d.handle(), "SELECT name FROM office_bars WHERE window_id=?");
        q.bind(1, m_window);
        while (q.step())
            names.push_back(q.text(0));
    }
    auto inUse = [&](const QString& n) {
        return std::any_of(names.begin(), names.end(), [&](const QString& x) { return x.compare(n, Qt::CaseInsensitive) == 0; });
    };
    // A missing or empty name takes the lowest free "Custom n". With "Custom 1" and "Custom 3"
    // present, the new bar is "Custom 2". The check is case-insensitive, so "custom 1" also
    // occupies n=1.
    if (barName.isEmpty()) {
        int n = 1;
        while (inUse(QStringLiteral("Custom %1").arg(n)))
            ++n;
        barName = QStringLiteral("Custom %1").arg(n);
    } else if (inUse(barName)) {
        invalidCall(QStringLiteral("A command bar named \"%1\" already exists.").arg(barName));
    }
    // Without a position the bar goes to msoBarTop. Any value outside msoBarLeft..6 raises, the
    // same range SetPosition enforces.
    const int pos = given(position) ? position.toLong() : msoBarTop;
    if (pos < msoBarLeft || pos > 6)
        invalidCall(QStringLiteral("The position %1 is not valid.").arg(pos));
    // The ord subquery appends the bar at the end of the window's order. COALESCE makes the first
    // bar of an empty window get ord 1.
    Stmt ins(d.handle(), "INSERT INTO office_bars(window_id,name,position,visible,builtin,menu_bar,temporary,ord) "
                         "VALUES(?,?,?,1,0,?,?,(SELECT COALESCE(MAX(ord),0)+1 FROM office_bars WHERE window_id=?))");
    ins.bind(1, m_window).bind(2, barName).bind(3, pos);
    ins.bind(4, given(menuBar) && menuBar.toBoolean() ? 1 : 0).bind(5, given(temporary) && temporary.toBoolean() ? 1 : 0);
    ins.bind(6, m_window).run();
    // The new row id is read before commit, while it still refers to this insert.
    const qint64 id = d.lastInsertId();
    t.commit();
    return std::make_shared<CommandBar>(m_s, id);
}

// Searches every bar of the window in Index order; CommandBar::FindControl uses the same search on
// one bar.
CommandBarControlPtr CommandBars::FindControl(const vb::Variant& type, const vb::Variant& id, const vb::Variant& tag,
                                              const vb::Variant& visible) const
{
    m_s->windowKind(m_window);
    return findIn(m_s, barIds(*m_s, m_window), type, id, tag, visible);
}

// Wrappers are made from one snapshot of the ids, so bars added or deleted afterwards are not
// reflected in the returned vector.
std::vector<CommandBarPtr> CommandBars::all() const
{
    std::vector<CommandBarPtr> out;
    for (qint64 id : barIds(*m_s, m_window))
        out.push_back(std::make_shared<CommandBar>(m_s, id));
    return out;
}

namespace {
using enum vb::CallType;
using Bars = class CommandBars;  // the class, not the free function of that name
// Each entry gives the member name, call type, the least and most argument counts, and the
// handler. The optional parameters of Add and FindControl are filled by position through
// vb::optionalArg.
const vb::Member<Bars> kCommandBarsMembers[] = {
    {"Count", Get, 0, 0, [](Bars& b, const vb::Args&) { return b.Count(); }},
    {"Item", Get, 1, 1, [](Bars& b, const vb::Args& x) { return b.Item(x[0]); }},
    {"Add", Method, 0, 4,
     [](Bars& b, const vb::Args& x) {
         return b.Add(vb::optionalArg(x, 0), vb::optionalArg(x, 1), vb::optionalArg(x, 2), vb::optionalArg(x, 3));
     }},
    {"FindControl", Method, 0, 4,
     [](Bars& b, const vb::Args& x) {
         // The result is wrapped as a plain object pointer so that a search with no match comes
         // back to late-bound callers as a null object rather than an error.
         return vb::ObjectPtr(b.FindControl(vb::optionalArg(x, 0), vb::optionalArg(x, 1), vb::optionalArg(x, 2),
                                            vb::optionalArg(x, 3)));
     }},
};
}  // namespace

vb::Variant CommandBars::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kCommandBarsMembers, member, type, args);
}

// ---- CommandBar ----------------------------------------------------------------------------

CommandBar::CommandBar(OfficeSessionPtr session, int64_t barId) : m_s(std::move(session)), m_id(barId) {}

// Every getter reads the bar row afresh, so a wrapper always reflects the current database state
// rather than a cached copy.
QString CommandBar::Name() const { return m_s->barRow(m_id).value(QStringLiteral("name")).toString(); }
void CommandBar::SetName(const QString& name) { m_s->setBarProp(m_id, "name", name); }
bool CommandBar::Visible() const { return m_s->barRow(m_id).value(QStringLiteral("visible")).toBool(); }
void CommandBar::SetVisible(bool visible) { m_s->setBarProp(m_id, "visible", visible ? 1 : 0); }
int32_t CommandBar::Position() const { return m_s->barRow(m_id).value(QStringLiteral("position")).toInt(); }
// Same range check as CommandBars::Add; an out-of-range value raises before anything is written.
void CommandBar::SetPosition(int32_t position)
{
    if (position < msoBarLeft || position > 6)
        invalidCall(QStringLiteral("The position %1 is not valid.").arg(position));
    m_s->setBarProp(m_id, "position", position);
}
bool CommandBar::BuiltIn() const { return m_s->barRow(m_id).value(QStringLiteral("builtin")).toBool(); }
int64_t CommandBar::windowId() const
{
    return static_cast<int64_t>(m_s->barRow(m_id).value(QStringLiteral("window")).toDouble());
}

// Position of this bar among its window's bars, 1-based. It returns 0 when the id is not among
// them.
int32_t CommandBar::Index() const
{
    const auto ids = barIds(*m_s, windowId());
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == m_id)
            return static_cast<int32_t>(i + 1);
    return 0;
}

// barRow's result is discarded; the call runs before the collection wrapper is created.
CommandBarControlsPtr CommandBar::Controls()
{
    m_s->barRow(m_id);
    return std::make_shared<CommandBarControls>(m_s, m_id);
}

CommandBarControlPtr CommandBar::FindControl(const vb::Variant& type, const vb::Variant& id, const vb::Variant& tag,
                                             const vb::Variant& visible) const
{
    m_s->barRow(m_id);
    return findIn(m_s, {m_id}, type, id, tag, visible);
}

// Built-in bars are refused. The bar's controls are removed before the bar, both inside one
// transaction. This wrapper keeps its id afterwards even though the row is gone.
void CommandBar::Delete()
{
    if (BuiltIn())
        invalidCall(QStringLiteral("A built-in command bar cannot be deleted."));
    auto& d = m_s->db();
    Transaction t(d);
    Stmt c(d.handle(), "DELETE FROM office_controls WHERE bar_id=?");
    c.bind(1, m_id).run();
    Stmt b(d.handle(), "DELETE FROM office_bars WHERE id=?");
    b.bind(1, m_id).run();
    t.commit();
}

namespace {
using enum vb::CallType;
// Let handlers take x.back(), the last argument, which is the value being assigned.
const vb::Member<CommandBar> kCommandBarMembers[] = {
    {"Name", Get, 0, 0, [](CommandBar& b, const vb::Args&) { return b.Name(); }},
    {"Name", Let, 1, 1, [](CommandBar& b, const vb::Args& x) { b.SetName(x.back().toString()); }},
    {"Visible", Get, 0, 0, [](CommandBar& b, const vb::Args&) { return b.Visible(); }},
    {"Visible", Let, 1, 1, [](CommandBar& b, const vb::Args& x) { b.SetVisible(x.back().toBoolean()); }},
    {"Position", Get, 0, 0, [](CommandBar& b, const vb::Args&) { return b.Position(); }},
    {"Position", Let, 1, 1, [](CommandBar& b, const vb::Args& x) { b.SetPosition(x.back().toLong()); }},
    {"BuiltIn", Get, 0, 0, [](CommandBar& b, const vb::Args&) { return b.BuiltIn(); }},
    {"Index", Get, 0, 0, [](CommandBar& b, const vb::Args&) { return b.Index(); }},
    {"Controls", Get, 0, 0, [](CommandBar& b, const vb::Args&) { return b.Controls(); }},
    {"FindControl", Method, 0, 4,
     [](CommandBar& b, const vb::Args& x) {
         return vb::ObjectPtr(b.FindControl(vb::optionalArg(x, 0), vb::optionalArg(x, 1), vb::optionalArg(x, 2),
                                            vb::optionalArg(x, 3)));
     }},
    {"Delete", Method, 0, 0, [](CommandBar& b, const vb::Args&) { b.Delete(); }},
};
}  // namespace

vb::Variant CommandBar::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kCommandBarMembers, member, type, args);
}

// ---- CommandBarControls ----------------------------------------------------------------------

CommandBarControls::CommandBarControls(OfficeSessionPtr session, int64_t barId) : m_s(std::move(session)), m_bar(barId) {}

int32_t CommandBarControls::Count() const
{
    m_s->barRow(m_bar);
    return static_cast<int32_t>(controlIds(*m_s, m_bar).size());
}

// The same 1-based rule as CommandBars::Item, counted over this bar's controls.
CommandBarControlPtr CommandBarControls::Item(int32_t index) const
{
    const auto ids = controlIds(*m_s, m_bar);
    if (index < 1 || index > static_cast<int32_t>(ids.size()))
        invalidCall(QStringLiteral("There is no control number %1 on the bar.").arg(index));
    return std::make_shared<CommandBarControl>(m_s, ids[static_cast<size_t>(index - 1)]);
}

// Captions compare with every '&' removed from both sides and ignoring case, so "&Send", "Send"
// and "send" all find the same control. Non-string arguments are treated as positions.
CommandBarControlPtr CommandBarControls::Item(const vb::Variant& indexOrCaption) const
{
    if (!indexOrCaption.isString())
        return Item(indexOrCaption.toLong());
    const QString wanted = indexOrCaption.toString().remove(QLatin1Char('&'));
    for (qint64 id : controlIds(*m_s, m_bar))
        if (m_s->controlRow(id).value(QStringLiteral("caption")).toString().remove(QLatin1Char('&')).compare(
                wanted, Qt::CaseInsensitive) == 0)
            return std::make_shared<CommandBarControl>(m_s, id);
    invalidCall(QStringLiteral("There is no control \"%1\" on the bar.").arg(indexOrCaption.toString()));
}

// Only button, edit, combo box and popup types are accepted, and the type defaults to button. An
// ID other than builtin::Custom copies that built-in control's properties. A custom control starts
// visible, enabled and with automatic style.
CommandBarControlPtr CommandBarControls::Add(const vb::Variant& type, const vb::Variant& id, const vb::Variant& parameter,
                                             const vb::Variant& before, const vb::Variant& temporary)
{
    // The bar row is read first; the window id stored on the new control comes from it as a JSON
    // double.
    qint64 window = static_cast<qint64>(m_s->barRow(m_bar).value(QStringLiteral("window")).toDouble());
    const int ctlType = given(type) ? type.toLong() : msoControlButton;
    if (ctlType != msoControlButton && ctlType != msoControlEdit && ctlType != msoControlComboBox &&
        ctlType != msoControlPopup)
        invalidCall(QStringLiteral("The control type %1 is not valid.").arg(ctlType));
    const int ctlId = given(id) ? id.toLong() : builtin::Custom;
    const bool isBuiltin = ctlId != builtin::Custom;
    QJsonObject props;
    if (isBuiltin) {
        props = detail::builtinProps(ctlId);
        if (props.value(QStringLiteral("caption")).toString().isEmpty())
            invalidCall(QStringLiteral("There is no built-in control with the ID %1.").arg(ctlId));
    } else {
        props.insert(QStringLiteral("visible"), true);
        props.insert(QStringLiteral("enabled"), true);
        props.insert(QStringLiteral("style"), msoButtonAutomatic);
    }
    if (given(parameter))
        props.insert(QStringLiteral("parameter"), parameter.toString());
    // temporary is always written, as false when it is not passed. parameter is stored as text
    // only when it is given.
    props.insert(QStringLiteral("temporary"), given(temporary) && temporary.toBoolean());
    auto& d = m_s->db();
    Transaction t(d);
    // The current ids are read inside the transaction, so the renumbering and the insert work from
    // the same list.
    const auto ids = controlIds(*m_s, m_bar);
    int pos = static_cast<int>(ids.size()) + 1;
    // before is a 1-based slot from 1 to count+1. Without it, the control is appended after the
    // last one.
    if (given(before)) {
        pos = before.toLong();
        if (pos < 1 || pos > static_cast<int>(ids.size()) + 1)
            invalidCall(QStringLiteral("The position %1 is not valid.").arg(pos));
    }
    // Renumber so the new control takes the wanted place.
    int ord = 1;
    // Rewrites every existing control's ord to consecutive numbers and skips the wanted slot. With
    // three controls and before=2, they get ords 1, 3 and 4, and the new control takes 2. Gaps
    // left by earlier deletions are closed here too.
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ord == pos)
            ++ord;
        Stmt u(d.handle(), "UPDATE office_controls SET ord=? WHERE id=?");
        u.bind(1, ord++).bind(2, ids[i]).run();
    }
    // The properties collected above are stored as a compact JSON text in the props column, next
    // to the type, ID and built-in columns.
    Stmt ins(d.handle(), "INSERT INTO office_controls(bar_id,window_id,type,ctl_id,builtin,ord,props) VALUES(?,?,?,?,?,?,?)");
    ins.bind(1, m_bar).bind(2, window).bind(3, ctlType).bind(4, ctlId).bind(5, isBuiltin ? 1 : 0).bind(6, pos);
    ins.bind(7, QString::fromUtf8(QJsonDocument(props).toJson(QJsonDocument::Compact))).run();
    const qint64 newId = d.lastInsertId();
    t.commit();
    return std::make_shared<CommandBarControl>(m_s, newId);
}

std::vector<CommandBarControlPtr> CommandBarControls::all() const
{
    std::vector<CommandBarControlPtr> out;
    for (qint64 id : controlIds(*m_s, m_bar))
        out.push_back(std::make_shared<CommandBarControl>(m_s, id));
    return out;
}

namespace {
using enum vb::CallType;
// Add takes zero to five arguments, each optional, in the order type, id, parameter, before,
// temporary.
const vb::Member<CommandBarControls> kCommandBarControlsMembers[] = {
    {"Count", Get, 0, 0, [](CommandBarControls& c, const vb::Args&) { return c.Count(); }},
    {"Item", Get, 1, 1, [](CommandBarControls& c, const vb::Args& x) { return c.Item(x[0]); }},
    {"Add", Method, 0, 5,
     [](CommandBarControls& c, const vb::Args& x) {
         return c.Add(vb::optionalArg(x, 0), vb::optionalArg(x, 1), vb::optionalArg(x, 2), vb::optionalArg(x, 3),
                      vb::optionalArg(x, 4));
     }},
};
}  // namespace

vb::Variant CommandBarControls::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kCommandBarControlsMembers, member, type, args);
}

// ---- CommandBarControl ----------------------------------------------------------------------------

CommandBarControl::CommandBarControl(OfficeSessionPtr session, int64_t controlId) : m_s(std::move(session)), m_id(controlId) {}

namespace {
// The hook is a function-local static, so it exists on first use and starts empty, which means no
// hook.
std::function<void(int64_t, const char*)>& controlReadHook()
{
    static std::function<void(int64_t, const char*)> hook;
    return hook;
}
// Every property getter goes through this function. An installed hook sees the control id and key
// before each read, and the row is then fetched anew from the session. windowId, Index and Parent
// read the row directly and do not reach the hook.
QJsonValue prop(OfficeSession& s, qint64 id, const char* key)
{
    if (controlReadHook())
        controlReadHook()(id, key);
    return s.controlRow(id).value(QLatin1String(key));
}
QString textProp(OfficeSession& s, qint64 id, const char* key) { return prop(s, id, key).toString(); }
// A missing key yields def, which is 0 unless the caller passes another default.
int intProp(OfficeSession& s, qint64 id, const char* key, int def = 0) { return prop(s, id, key).toInt(def); }
bool boolProp(OfficeSession& s, qint64 id, const char* key, bool def) { return prop(s, id, key).toBool(def); }
}  // namespace

// The new hook replaces any earlier one; an empty function turns the hook off.
void setControlReadHook(std::function<void(int64_t controlId, const char* key)> hook) { controlReadHook() = std::move(hook); }

int32_t CommandBarControl::Id() const { return intProp(*m_s, m_id, "_id"); }
int32_t CommandBarControl::Type() const { return intProp(*m_s, m_id, "_type"); }
bool CommandBarControl::BuiltIn() const { return boolProp(*m_s, m_id, "_builtin", false); }
QString CommandBarControl::Tag() const { return textProp(*m_s, m_id, "tag"); }
void CommandBarControl::SetTag(const QString& tag) { m_s->setControlProp(m_id, QStringLiteral("tag"), tag); }
QString CommandBarControl::Caption() const { return textProp(*m_s, m_id, "caption"); }
void CommandBarControl::SetCaption(const QString& caption) { m_s->setControlProp(m_id, QStringLiteral("caption"), caption); }
// An empty tooltip counts as none. With no tooltip and caption "&Send", the result is "Send",
// because the accelerator markers are removed.
QString CommandBarControl::TooltipText() const
{
    // Without a tooltip of its own the control shows its caption.
    const QString t = textProp(*m_s, m_id, "tooltip");
    return t.isEmpty() ? Caption().remove(QLatin1Char('&')) : t;
}
void CommandBarControl::SetTooltipText(const QString& text) { m_s->setControlProp(m_id, QStringLiteral("tooltip"), text); }
QString CommandBarControl::DescriptionText() const { return textProp(*m_s, m_id, "description"); }
void CommandBarControl::SetDescriptionText(const QString& text)
{
    m_s->setControlProp(m_id, QStringLiteral("description"), text);
}
QString CommandBarControl::Parameter() const { return textProp(*m_s, m_id, "parameter"); }
void CommandBarControl::SetParameter(const QString& text) { m_s->setControlProp(m_id, QStringLiteral("parameter"), text); }
QString CommandBarControl::OnAction() const { return textProp(*m_s, m_id, "onAction"); }
void CommandBarControl::SetOnAction(const QString& text) { m_s->setControlProp(m_id, QStringLiteral("onAction"), text); }
int32_t CommandBarControl::FaceId() const { return intProp(*m_s, m_id, "faceId"); }
// Negative face IDs raise an error; 0 is accepted.
void CommandBarControl::SetFaceId(int32_t faceId)
{
    if (faceId < 0)
        invalidCall(QStringLiteral("The face ID %1 is not valid.").arg(faceId));
    m_s->setControlProp(m_id, QStringLiteral("faceId"), faceId);
}
int32_t CommandBarControl::Style() const { return intProp(*m_s, m_id, "style"); }
// Only styles from msoButtonAutomatic through 19 are accepted.
void CommandBarControl::SetStyle(int32_t style)
{
    if (style < msoButtonAutomatic || style > 19)
        invalidCall(QStringLiteral("The button style %1 is not valid.").arg(style));
    m_s->setControlProp(m_id, QStringLiteral("style"), style);
}
// A control without a stored width reports 23.
int32_t CommandBarControl::Width() const { return intProp(*m_s, m_id, "width", 23); }
void CommandBarControl::SetWidth(int32_t width)
{
    if (width < 0)
        invalidCall(QStringLiteral("The width %1 is not valid.").arg(width));
    m_s->setControlProp(m_id, QStringLiteral("width"), width);
}
bool CommandBarControl::BeginGroup() const { return boolProp(*m_s, m_id, "beginGroup", false); }
void CommandBarControl::SetBeginGroup(bool value) { m_s->setControlProp(m_id, QStringLiteral("beginGroup"), value); }
bool CommandBarControl::Visible() const { return boolProp(*m_s, m_id, "visible", true); }
void CommandBarControl::SetVisible(bool visible) { m_s->setControlProp(m_id, QStringLiteral("visible"), visible); }
bool CommandBarControl::Enabled() const { return boolProp(*m_s, m_id, "enabled", true); }
void CommandBarControl::SetEnabled(bool enabled) { m_s->setControlProp(m_id, QStringLiteral("enabled"), enabled); }
// State is stored without any range check, unlike FaceId, Style and Width.
int32_t CommandBarControl::State() const { return intProp(*m_s, m_id, "state"); }
void CommandBarControl::SetState(int32_t state) { m_s->setControlProp(m_id, QStringLiteral("state"), state); }

// controlRow hands back the window id through its third out-parameter; the bar out-parameter is
// not wanted, so nullptr is passed.
int64_t CommandBarControl::windowId() const
{
    qint64 w = 0;
    m_s->controlRow(m_id, nullptr, &w);
    return w;
}

// The bar id comes from the row, then the control's 1-based place in that bar's ord order is
// found; 0 if it is not listed.
int32_t CommandBarControl::Index() const
{
    qint64 bar = 0;
    m_s->controlRow(m_id, &bar);
    const auto ids = controlIds(*m_s, bar);
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == m_id)
            return static_cast<int32_t>(i + 1);
    return 0;
}

// A new CommandBar wrapper is returned for the owning bar id on each call.
CommandBarPtr CommandBarControl::Parent() const
{
    qint64 bar = 0;
    m_s->controlRow(m_id, &bar);
    return std::make_shared<CommandBar>(m_s, bar);
}

// The argument is ignored. The row is read first, then deleted in a single statement. Unlike
// CommandBar::Delete, no built-in check is made here. The other controls keep their ord values,
// and Index still counts them in order.
void CommandBarControl::Delete(const vb::Variant&)
{
    m_s->controlRow(m_id);
    Stmt d(m_s->db().handle(), "DELETE FROM office_controls WHERE id=?");
    d.bind(1, m_id).run();
}

// The ClickResult from the session is dropped here; the free function click returns it.
void CommandBarControl::Execute() { m_s->click(m_id); }

// The handler is registered under the key that OfficeSession::sinkKey derives from the row and id.
// The returned Connection is what the caller holds for that handler.
outlook::Connection CommandBarControl::onClick(ClickHandler handler)
{
    const QJsonObject row = m_s->controlRow(m_id);
    return m_s->addClickSink(OfficeSession::sinkKey(row, m_id), std::move(handler));
}

namespace {
using enum vb::CallType;
// The dispatch table for late binding. Read-only properties (Id, Type, BuiltIn, Index, Parent)
// have only Get entries.
const vb::Member<CommandBarControl> kCommandBarControlMembers[] = {
    {"Tag", Get, 0, 0, [](CommandBarControl& c, const vb::Args&) { return c.Tag(); }},
    {"Tag", Let, 1, 1, [](CommandBarControl& c, const vb::Args& x) { c.SetTag(x.back().toString()); }},
    {"Caption", Get, 0, 0, [](CommandBarControl& c, const vb::Args&) { return c.Caption(); }},
    {"Caption", Let, 1, 1, [](CommandBarControl& c, const vb::Args& x) { c.SetCaption(x.back().toString()); }},
    {"TooltipText", Get, 0, 0, [](CommandBarControl& c, const vb::Args&) { return c.TooltipText(); }},
    {"TooltipText", Let, 1, 1, [](CommandBarControl& c, const vb::Args& x) { c.SetTooltipText(x.back().toString()); }},
    {"DescriptionText", Get, 0, 0, [](CommandBarControl& c, const vb::Args&) { return c.DescriptionText(); }},
    {"DescriptionText", Let, 1, 1, [](CommandBarControl& c, const vb::Args& x) { c.SetDescriptionText(x.back().toString()); }},
    {"Parameter", Get, 0, 0, [](CommandBarControl& c, const vb::Args&) { return c.Parameter(); }},
    {"Parameter", Let, 1, 1, [](CommandBarControl& c, const vb::Args& x) { c.SetParameter(x.back().toString()); }},
    {"OnAction", Get, 0, 0, [](CommandBarControl& c, const vb::Args&) { return c.OnAction(); }},
    {"OnAction", Let, 1, 1, [](CommandBarControl& c, const vb::Args& x) { c.SetOnAction(x.back().toString()); }},
    {"FaceId", Get, 0, 0, [](CommandBarControl& c, const vb::Args&) { return c.FaceId(); }},
    {"FaceId", Let, 1, 1, [](CommandBarControl& c, const vb::Args& x) { c.SetFaceId(x.back().toLong()); }},
    {"Style", Get, 0, 0, [](CommandBarControl& c, const vb::Args&) { return c.Style(); }},
    {"Style", Let, 1, 1, [](CommandBarControl& c, const vb::Args& x) { c.SetStyle(x.back().toLong()); }},
    {"Width", Get, 0, 0, [](CommandBarControl& c, const vb::Args&) { return c.Width(); }},
    {"Width", Let, 1, 1, [](CommandBarControl& c, const vb::Args& x) { c.SetWidth(x.back().toLong()); }},
    {"State", Get, 0, 0, [](CommandBarControl& c, const vb::Args&) { return c.State(); }},
    {"State", Let, 1, 1, [](CommandBarControl& c, const vb::Args& x) { c.SetState(x.back().toLong()); }},
    {"BeginGroup", Get, 0, 0, [](CommandBarControl& c, const vb::Args&) { return c.BeginGroup(); }},
    {"BeginGroup", Let, 1, 1, [](CommandBarControl& c, const vb::Args& x) { c.SetBeginGroup(x.back().toBoolean()); }},
    {"Visible", Get, 0, 0, [](CommandBarControl& c, const vb::Args&) { return c.Visible(); }},
    {"Visible", Let, 1, 1, [](CommandBarControl& c, const vb::Args& x) { c.SetVisible(x.back().toBoolean()); }},
    {"Enabled", Get, 0, 0, [](CommandBarControl& c, const vb::Args&) { return c.Enabled(); }},
    {"Enabled", Let, 1, 1, [](CommandBarControl& c, const vb::Args& x) { c.SetEnabled(x.back().toBoolean()); }},
    {"Id", Get, 0, 0, [](CommandBarControl& c, const vb::Args&) { return c.Id(); }},
    {"Type", Get, 0, 0, [](CommandBarControl& c, const vb::Args&) { return c.Type(); }},
    {"BuiltIn", Get, 0, 0, [](CommandBarControl& c, const vb::Args&) { return c.BuiltIn(); }},
    {"Index", Get, 0, 0, [](CommandBarControl& c, const vb::Args&) { return c.Index(); }},
    {"Parent", Get, 0, 0, [](CommandBarControl& c, const vb::Args&) { return c.Parent(); }},
    {"Delete", Method, 0, 0, [](CommandBarControl& c, const vb::Args&) { c.Delete(); }},
    {"Execute", Method, 0, 0, [](CommandBarControl& c, const vb::Args&) { c.Execute(); }},
};
}  // namespace

vb::Variant CommandBarControl::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kCommandBarControlMembers, member, type, args);
}

// ---- Free functions --------------------------------------------------------------------------

ClickResult click(const CommandBarControlPtr& control)
{
    // A null control raises ObjectNotSet before the session is touched.
    if (!control)
        vb::raiseError(vb::err::ObjectNotSet);
    return control->session()->click(control->controlId());
}

// The office session of the inspector is found, and its edit-mode state for the inspector's window
// id is returned.
bool inEditMode(const outlook::InspectorPtr& inspector)
{
    auto s = OfficeSession::of(detail::sessionOf(inspector));
    return s->editMode(inspector->windowId());
}

// Polls every live session in turn. A vb::Error from one session is swallowed so the remaining
// sessions are still polled. Other exception types propagate.
void pollEvents()
{
    for (const auto& s : OfficeSession::live()) {
        try {
            s->poll();
        } catch (const vb::Error&) {
        }
    }
}

// Sets the global detail::g_clickWaitBound as given; the value is not checked.
void setClickWaitBound(int milliseconds) { detail::g_clickWaitBound = milliseconds; }

}  // namespace office
