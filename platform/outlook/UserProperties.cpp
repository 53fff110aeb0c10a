// User properties of an item: typed values, names compared without case,
// CustomPropertyChange on every change.
#include "platform/outlook/Store.h"
#include "platform/outlook/detail/Session.h"
#include "platform/vb/LateBinding.h"

namespace outlook {

namespace detail {
// New user properties start from this value: 0.0 for olNumber, the kNoDate date for olDateTime,
// false for olYesNo, and an empty string for every other type.
vb::Variant defaultOfType(int type)
{
    switch (type) {
    case olNumber: return vb::Variant(0.0);
    case olDateTime: return vb::Variant::date(kNoDate);
    case olYesNo: return vb::Variant(false);
    default: return vb::Variant(QString());
    }
}

vb::Variant convertToType(int type, const vb::Variant& v)
{
    switch (type) {
    case olNumber:
        if (v.isEmpty())
            return vb::Variant(0.0);
        return vb::Variant(v.toDouble());
    case olDateTime:
        if (v.isEmpty())
            return vb::Variant::date(kNoDate);
        return vb::Variant(v.toDate());
    case olYesNo:
        return vb::Variant(v.toBoolean());
    default:
        // Any type not handled above is stored as text, and a null value becomes an empty string.
        return vb::Variant(v.isNull() ? QString() : v.toString());
    }
}
}  // namespace detail

using detail::ItemCore;
using detail::ItemState;
using detail::Stmt;
using detail::convertToType;
using detail::defaultOfType;
using detail::raiseMovedOrDeleted;

namespace {
// changed false: the write gave the property the value it held, which
// leaves the item as saved as it was (the event is raised all the same).
void userPropertyChanged(detail::Session& s, const std::shared_ptr<ItemCore>& core, detail::WindowEdit& edit,
                         const QString& name, bool changed = true)
{
    ItemState& st = core->state;
    // Only a real change clears saved. Writing back the value the property already held keeps a
    // saved item saved.
    if (changed)
        st.saved = false;
    // Only an item open in an inspector has a working copy in the store. Rewriting that copy and
    // logging CustomPropertyChange happen inside one transaction, so both commit together or not
    // at all.
    if (core->inspectorId) {
        detail::Transaction t(s.db());
        s.writeWorkingCopy(*core);
        s.log(QStringLiteral("CustomPropertyChange"), core->folderId, st.entryId, core->inspectorId, name);
        t.commit();
    }
    edit.commit();
    auto events = core->events;
    events->customPropertyChange.raise(name);
}
}  // namespace

UserProperties::UserProperties(SessionPtr session, std::shared_ptr<ItemCore> core)
    : m_s(std::move(session)), m_core(std::move(core)) {}

// Reads the state the session currently holds for the item, through current(), and not a copy kept
// by this collection.
int32_t UserProperties::Count() const { return static_cast<int32_t>(m_s->current(*m_core).userProps.size()); }

UserPropertyPtr UserProperties::Item(int32_t index) const
{
    const ItemState& s = m_s->current(*m_core);
    const auto at = vb::itemPosition(index, static_cast<qsizetype>(s.userProps.size()), err::OperationFailed);
    // The returned UserProperty keeps only the stored name and looks it up again on each call. It
    // therefore stays usable after userProps reallocates, and raises NotFound once the property is
    // gone.
    return std::make_shared<UserProperty>(m_s, m_core, s.userProps[static_cast<size_t>(at)].name);
}

UserPropertyPtr UserProperties::Item(const QString& name) const
{
    // Same lookup as Find, but a missing name raises err::NotFound instead of returning Nothing.
    if (auto p = Find(name))
        return p;
    vb::raiseError(err::NotFound, QStringLiteral("The property \"%1\" does not exist.").arg(name));
}

UserPropertyPtr UserProperties::Find(const QString& name, bool) const
{
    const ItemState& s = m_s->current(*m_core);
    // findUserProp compares names without case, so "Due" finds a property stored as "due".
    const detail::UserProp* p = s.findUserProp(name);
    return p ? std::make_shared<UserProperty>(m_s, m_core, p->name) : nullptr;
}

// The flag and the value given after the type are accepted but never used.
UserPropertyPtr UserProperties::Add(const QString& name, int32_t type, bool, const vb::Variant&)
{
    detail::WindowEdit edit(m_s->db(), *m_core);
    ItemState& s = m_s->current(*m_core);
    if (m_core->deleted)
        raiseMovedOrDeleted();
    if (name.trimmed().isEmpty())
        vb::raiseError(err::InvalidArgument, QStringLiteral("A user property needs a name."));
    static const std::vector<int> allowed = {1, 3, 5, 6, 7, 12, 14, 20};
    // Only the type codes in allowed pass. Any other code raises InvalidArgument before the item
    // is touched.
    if (std::find(allowed.begin(), allowed.end(), type) == allowed.end())
        vb::raiseError(err::InvalidArgument, QStringLiteral("The user property type %1 is not valid.").arg(type));
    // A duplicate name, compared without case, is refused.
    if (s.findUserProp(name))
        vb::raiseError(err::InvalidArgument, QStringLiteral("The property \"%1\" already exists.").arg(name));
    // Codes 1, 5 and 6 are stored as given. Every other accepted code is stored as olNumber, so
    // Add(name, 12) gives a number property holding 0.0.
    const int stored = (type == 1 || type == 5 || type == 6) ? type : olNumber;
    s.userProps.push_back({name, stored, defaultOfType(stored)});
    s.saved = false;
    // Unlike Remove and SetValue, Add logs no CustomPropertyChange and raises no event. It only
    // refreshes an open inspector's working copy.
    if (m_core->inspectorId)
        m_s->writeWorkingCopy(*m_core);
    edit.commit();
    return std::make_shared<UserProperty>(m_s, m_core, name);
}

void UserProperties::Remove(int32_t index)
{
    detail::WindowEdit edit(m_s->db(), *m_core);
    ItemState& s = m_s->current(*m_core);
    // The index is checked before the vector is touched. An index outside the list raises
    // err::OperationFailed and removes nothing.
    const auto at = vb::itemPosition(index, static_cast<qsizetype>(s.userProps.size()), err::OperationFailed);
    const QString name = s.userProps[static_cast<size_t>(at)].name;
    s.userProps.erase(s.userProps.begin() + at);
    userPropertyChanged(*m_s, m_core, edit, name);
}

namespace {
using enum vb::CallType;
const vb::Member<UserProperties> kUserPropertiesMembers[] = {
    {"Count", Get, 0, 0, [](UserProperties& p, const vb::Args&) { return p.Count(); }},
    {"Find", Method, 1, 2, [](UserProperties& p, const vb::Args& x) { return vb::ObjectPtr(p.Find(x[0].toString())); }},
    {"Item", Get, 1, 1,
     [](UserProperties& p, const vb::Args& x) { return x[0].isString() ? p.Item(x[0].toString()) : p.Item(x[0].toLong()); }},
    {"Add", Method, 2, 4,
     [](UserProperties& p, const vb::Args& x) {
         // When no flag is passed, true is used.
         return p.Add(x[0].toString(), x[1].toLong(), x.size() > 2 ? x[2].toBoolean() : true);
     }},
};
}  // namespace

vb::Variant UserProperties::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kUserPropertiesMembers, member, type, args);
}

UserProperty::UserProperty(SessionPtr session, std::shared_ptr<ItemCore> core, QString name)
    : m_s(std::move(session)), m_core(std::move(core)), m_name(std::move(name)) {}

QString UserProperty::Name() const { return m_name; }

int32_t UserProperty::Type() const
{
    const detail::UserProp* p = m_s->current(*m_core).findUserProp(m_name);
    if (!p)
        vb::raiseError(err::NotFound, QStringLiteral("The property \"%1\" does not exist.").arg(m_name));
    return p->type;
}

vb::Variant UserProperty::Value() const
{
    const detail::UserProp* p = m_s->current(*m_core).findUserProp(m_name);
    if (!p)
        vb::raiseError(err::NotFound, QStringLiteral("The property \"%1\" does not exist.").arg(m_name));
    return p->value;
}

void UserProperty::SetValue(const vb::Variant& value)
{
    // The local copy of the shared pointer keeps the item's core alive for the whole call, even if
    // an event handler drops this UserProperty.
    auto core = m_core;
    detail::WindowEdit edit(m_s->db(), *core);
    ItemState& s = m_s->current(*core);
    if (core->deleted)
        raiseMovedOrDeleted();
    detail::UserProp* p = s.findUserProp(m_name);
    if (!p)
        vb::raiseError(err::NotFound, QStringLiteral("The property \"%1\" does not exist.").arg(m_name));
    vb::Variant converted = convertToType(p->type, value);
    // changed is false when the converted value equals the old one. The event is still raised in
    // that case, but saved is left as it was.
    const bool changed = !detail::sameValue(p->value, converted);
    p->value = std::move(converted);
    // The name is copied with its stored spelling before the event runs, because p points into
    // userProps.
    const QString name = p->name;
    detail::recordCall(s.messageClass, QStringLiteral("UserProperties(%1)").arg(name));
    userPropertyChanged(*m_s, core, edit, name, changed);
}

void UserProperty::Delete()
{
    detail::WindowEdit edit(m_s->db(), *m_core);
    ItemState& s = m_s->current(*m_core);
    const QString key = detail::foldKey(m_name);
    std::erase_if(s.userProps, [&](const detail::UserProp& p) { return detail::foldKey(p.name) == key; });
    // Every property whose folded name matches is removed. A property that is already missing is
    // no error, and the event is still raised.
    userPropertyChanged(*m_s, m_core, edit, m_name);
}

namespace {
using enum vb::CallType;
const vb::Member<UserProperty> kUserPropertyMembers[] = {
    {"Value", Get, 0, 0, [](UserProperty& p, const vb::Args&) { return p.Value(); }},
    {"Value", Let, 1, 1, [](UserProperty& p, const vb::Args& x) { p.SetValue(x.back()); }},
    {"Value", Set, 1, 1, [](UserProperty& p, const vb::Args& x) { p.SetValue(x.back()); }},
    {"Name", Get, 0, 0, [](UserProperty& p, const vb::Args&) { return p.Name(); }},
    {"Type", Get, 0, 0, [](UserProperty& p, const vb::Args&) { return p.Type(); }},
};
}  // namespace

vb::Variant UserProperty::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kUserPropertyMembers, member, type, args);
}

}  // namespace outlook
