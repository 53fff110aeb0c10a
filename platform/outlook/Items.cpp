// Items of a folder, the common item members, the item kinds (mail, post,
// task, contact, appointment) and a mail's recipients.
#include "platform/outlook/Store.h"
#include "platform/outlook/detail/Session.h"
#include "platform/vb/LateBinding.h"
#include "platform/vb/DateTime.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace outlook {

// The text raised with err::ObjectDeleted whenever a member finds its item deleted or moved away.
const char* const kMovedOrDeletedText = "The item has been moved or deleted.";

namespace detail {
// Never returns: vb::raiseError takes control out of the caller, so the callers need no code after
// it.
[[noreturn]] void raiseMovedOrDeleted() { vb::raiseError(err::ObjectDeleted, QString::fromLatin1(kMovedOrDeletedText)); }
}  // namespace detail

using detail::ItemCore;
using detail::ItemState;
using detail::Stmt;
using detail::convertToType;
using detail::defaultOfType;
using detail::raiseMovedOrDeleted;

namespace {
// The poster (the profile's own mailbox) and the posting time of a post,
// unless it has a sender already: its first Save and Post give them.
void stampPoster(detail::Session& session, ItemCore& core)
{
    // A post that already has a sender keeps both its sender and its ReceivedTime, because this
    // early return skips the time stamp as well.
    ItemState& s = session.current(core);
    if (!s.props.value(QStringLiteral("SenderName")).toString().isEmpty())
        return;
    // Each primary mailbox writes the two fields, so with several primaries the last one listed
    // wins. With none, the sender stays empty but ReceivedTime is still set, and a later stamp on
    // the same post sets the time again.
    for (const auto& mb : store::mailboxes(session.profile()))
        if (mb.primary) {
            s.props.insert(QStringLiteral("SenderName"), mb.displayName);
            s.props.insert(QStringLiteral("SenderEmailAddress"), mb.address);
        }
    // The posting time is the current moment as a date serial.
    s.props.insert(QStringLiteral("ReceivedTime"), vb::Variant::date(vb::Now().serial));
    // Marks the stamp as an unsaved change, so the persist that follows in Save or Post writes it.
    s.saved = false;
}

// The order of steps matters. Break-like tags become CR LF before any tags are removed. Style and
// script blocks go with their content before the generic tag strip, which would otherwise leave
// their text behind. &amp; is decoded last, so "&amp;lt;" ends as the literal "&lt;" and not as
// "<".
QString convertHtmlToText(const QString& html)
{
    QString t = html;
    // Matches <br and the closing tags of p, div, tr and h1 to h6, with any attributes, in any
    // letter case.
    t.replace(QRegularExpression(QStringLiteral("<(br|/p|/div|/tr|/h[1-6])[^>]*>"), QRegularExpression::CaseInsensitiveOption),
              QStringLiteral("\r\n"));
    // The back-reference pairs <style> with </style> and <script> with </script>. The lazy .*?
    // stops at the first closing tag, so two blocks do not swallow the text between them.
    // DotMatchesEverything lets a block span lines.
    t.remove(QRegularExpression(QStringLiteral("<(style|script)[^>]*>.*?</\\1>"),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption));
    t.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    t.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    t.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    t.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    t.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    t.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // Trimming also drops the CR LF left at either end by a leading or trailing break tag.
    return t.trimmed();
}

// The text of the last HTML converted: a body written twice over (as a
// form switching its format writes it) is converted once.
QString htmlToText(const QString& html)
{
    // A one-entry cache per thread. An empty input is always converted afresh, and any other input
    // differing from the last one replaces the entry.
    thread_local QString lastHtml;
    thread_local QString lastText;
    if (html.isEmpty() || html != lastHtml) {
        lastText = convertHtmlToText(html);
        lastHtml = html;
    }
    return lastText;
}

// The text as HTML: "<", ">", "&" and '"' as their entities, a line break
// (CR LF or LF) as <br>. Measured, then written in one pass: a body of
// megabytes is no longer copied once for each kind of replacement.
QString textToHtml(const QString& text)
{
    // A null view means the character is copied as it is. A CR without a following LF is kept
    // unchanged.
    const auto replacement = [](QChar c) -> QLatin1StringView {
        switch (c.unicode()) {
        case '<': return QLatin1StringView("&lt;");
        case '>': return QLatin1StringView("&gt;");
        case '&': return QLatin1StringView("&amp;");
        case '"': return QLatin1StringView("&quot;");
        case '\n': return QLatin1StringView("<br>");
        default: return {};
        }
    };
    // True for the CR of a CR LF pair: that CR is skipped in both passes, so "a\r\nb" gives
    // "a<br>b" and LF alone gives the same <br>.
    const auto crlf = [&](qsizetype i) { return text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n'; };
    const QLatin1StringView head("<html><body>"), tail("</body></html>");
    // First pass: only the size. For example, "a<b" gives 12 + 14 for head and tail, plus 1 + 4 +
    // 1, which is 32 characters.
    qsizetype size = head.size() + tail.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (crlf(i))
            continue;  // the LF after it is the <br>
        const QLatin1StringView r = replacement(text[i]);
        size += r.isNull() ? 1 : r.size();
    }
    // The string is left uninitialized, so the second pass must write exactly the size counted in
    // the first. The two loops must skip and replace the same characters, or the result has
    // unwritten slots or runs past its end.
    QString html(size, Qt::Uninitialized);
    QChar* p = html.data();
    const auto put = [&](QLatin1StringView r) {
        for (char c : r)
            *p++ = QLatin1Char(c);
    };
    put(head);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (crlf(i))
            continue;
        const QLatin1StringView r = replacement(text[i]);
        if (r.isNull())
            *p++ = text[i];
        else
            put(r);
    }
    put(tail);
    return html;
}
}  // namespace

// A stored HTMLBody wins. Without one, the plain Body is converted on each call, and nothing is
// stored. When both are empty the result is a null QString.
QString access::htmlBody(const ItemState& state)
{
    const QString html = state.props.value(QStringLiteral("HTMLBody")).toString();
    if (!html.isEmpty())
        return html;
    const QString body = state.props.value(QStringLiteral("Body")).toString();
    return body.isEmpty() ? QString() : textToHtml(body);
}

// ---- Items -----------------------------------------------------------------------

Items::Items(SessionPtr session, QString folderId) : m_s(std::move(session)), m_folderId(std::move(folderId)) {}

// The count is the length of the folder's order list as the session holds it, read afresh on each
// call.
int32_t Items::Count() const { return static_cast<int32_t>(m_s->folderOrder(m_folderId).size()); }

// The id is picked by the position vb::itemPosition gives for the index. The item is then looked
// up by that entry id and may be null if it has left the store.
ItemPtr Items::Item(int32_t index) const
{
    const QStringList& ids = m_s->folderOrder(m_folderId);
    ItemPtr item = m_s->itemFor(ids[vb::itemPosition(index, ids.size(), err::OperationFailed)]);
    // An item gone from the store since the order was read is out of bounds too.
    vb::itemPosition(item ? index : 0, ids.size(), err::OperationFailed);
    return item;
}

// A string argument is a subject, matched by its folded key. A folder with several items of that
// subject gives the one lowest in pos order. Any other argument is taken as a number and goes to
// the index overload.
ItemPtr Items::Item(const vb::Variant& indexOrSubject) const
{
    if (indexOrSubject.isString()) {
        QString id;
        {
            // The braces end the statement before itemFor runs.
            Stmt q(m_s->db().handle(),
                   detail::Session::sql(m_s->folderFile(m_folderId),
                                        "SELECT entry_id FROM @.items WHERE folder_id=? AND subject_key=? ORDER BY pos LIMIT 1")
                       .constData());
            q.bind(1, m_folderId).bind(2, detail::foldKey(indexOrSubject.toString()));
            if (q.step())
                id = q.text(0);
        }
        // An empty id (no row found) and an id whose item has left the store both end in
        // err::NotFound.
        if (ItemPtr item = id.isEmpty() ? nullptr : m_s->itemFor(id))
            return item;
        vb::raiseError(err::NotFound, QStringLiteral("The object could not be found."));
    }
    return Item(indexOrSubject.toLong());
}

// GetFirst, GetNext and GetLast share m_cursor, and Count is read again on each call, so items
// added or removed between calls change what comes next.
ItemPtr Items::GetFirst()
{
    m_cursor = 1;
    return Count() >= 1 ? Item(1) : nullptr;
}
ItemPtr Items::GetNext()
{
    // The cursor keeps growing past the end, and each further call returns nullptr.
    ++m_cursor;
    return m_cursor <= Count() ? Item(m_cursor) : nullptr;
}
ItemPtr Items::GetLast()
{
    m_cursor = Count();
    return m_cursor >= 1 ? Item(m_cursor) : nullptr;
}

// The class comes from the argument: empty means the folder's default kind, a string is a class
// name (trimmed), and any other value is a kind number. If no class results, it falls back to
// IPM.Note.
ItemPtr Items::Add(const vb::Variant& messageClassOrType)
{
    auto folder = m_s->folder(m_folderId);
    if (!folder)
        raiseMovedOrDeleted();
    QString cls;
    if (messageClassOrType.isEmpty())
        cls = detail::messageClassOfKind(folder->defaultItemType);
    else if (messageClassOrType.isString())
        cls = messageClassOrType.toString().trimmed();
    else
        cls = detail::messageClassOfKind(messageClassOrType.toLong());
    if (cls.isEmpty())
        cls = QStringLiteral("IPM.Note");
    // A session setting of "1" makes every Add fail before any core is made.
    if (m_s->setting(QStringLiteral("formsCacheDamaged")) == QLatin1String("1"))
        vb::raiseError(err::OperationFailed,
                       QStringLiteral("Could not complete the operation. The form required to create the item "
                                      "could not be loaded."));
    // A published form for the class preloads the user properties it declares. Each one gets the
    // form's value converted to its type, or the type's default when the form gives none.
    auto form = store::publishedForm(m_s->profile(), cls);
    if (form && form->broken)
        vb::raiseError(err::OperationFailed,
                       QStringLiteral("Could not complete the operation. The form \"%1\" is damaged.").arg(cls));
    auto core = m_s->newCore(m_folderId, cls);
    if (form)
        for (const store::FormProperty& p : form->properties)
            core->state.userProps.push_back({p.name, p.type, convertToType(p.type, p.value.isEmpty() ? defaultOfType(p.type) : p.value)});
    return m_s->wrap(core);
}

// An out-of-range index raises from Item before anything is deleted. Unlike ItemBase::Delete, an
// open inspector is not closed first.
void Items::Remove(int32_t index)
{
    ItemPtr item = Item(index);
    m_s->deleteItemRow(item->core());
}

// The filter is parsed here only so that a bad one raises now. m_lastFoundSeq is reset to 0 so the
// search starts at the folder's start.
ItemPtr Items::Find(const QString& filter)
{
    detail::parseFilter(filter);  // a filter it cannot read raises before anything is matched
    m_lastFilter = filter;
    m_lastFoundSeq = 0;
    return FindNext();
}

// Before any Find has stored a filter, the result is nullptr. The filter is parsed again on each
// call, and only its first condition narrows the rows read.
ItemPtr Items::FindNext()
{
    if (m_lastFilter.isEmpty())
        return nullptr;
    const std::vector<detail::FilterCondition> conds = detail::parseFilter(m_lastFilter);
    const detail::FilterCondition& first = conds.front();
    std::vector<std::pair<QString, qint64>> candidates;
    if (detail::builtinName(first.name).isEmpty()) {
        // A user property: the index on (name, value) finds the candidates.
        Stmt q(m_s->db().handle(),
               detail::Session::sql(m_s->folderFile(m_folderId),
                                    "SELECT i.entry_id, i.pos FROM @.user_props u JOIN @.items i ON i.entry_id=u.entry_id "
                                    "WHERE u.name_key=? AND u.value_key=? AND +i.folder_id=? AND i.pos>? ORDER BY i.pos")
                   .constData());
        q.bind(1, detail::foldKey(first.name)).bind(2, detail::foldKey(first.value)).bind(3, m_folderId);
        // Only rows after the last match's pos are read, so repeated FindNext calls walk forward
        // through the folder.
        q.bind(4, m_lastFoundSeq);
        while (q.step())
            candidates.emplace_back(q.text(0), q.integer(1));
    } else {
        // A built-in property has no such index: every item after the last match is a candidate.
        Stmt q(m_s->db().handle(), detail::Session::sql(m_s->folderFile(m_folderId),
                                                        "SELECT entry_id, pos FROM @.items WHERE folder_id=? AND pos>? ORDER BY pos")
                                       .constData());
        q.bind(1, m_folderId).bind(2, m_lastFoundSeq);
        while (q.step())
            candidates.emplace_back(q.text(0), q.integer(1));
    }
    // All candidates are read before any item is built, so the statement is finished before
    // itemFor runs. Rows whose item has left the store are skipped.
    for (const auto& [id, pos] : candidates) {
        ItemPtr item = m_s->itemFor(id);
        if (!item)
            continue;
        // Conditions are tested against the current state, unsaved edits included, not only
        // against the stored values the query used.
        const ItemState& st = m_s->current(*item->core());
        if (std::all_of(conds.begin(), conds.end(), [&](const detail::FilterCondition& c) { return detail::filterMatches(st, c); })) {
            // The pos of the match is kept as the starting point of the next FindNext.
            m_lastFoundSeq = pos;
            return item;
        }
    }
    return nullptr;
}

// Parent makes a new folder object on each call. ParentFolder makes one once and keeps it in
// m_parent, so its raw pointer stays valid as long as this Items lives.
FolderPtr Items::Parent() const { return std::make_shared<MAPIFolder>(m_s, m_folderId); }
MAPIFolder* Items::ParentFolder() const
{
    if (!m_parent)
        m_parent = std::make_shared<MAPIFolder>(m_s, m_folderId);
    return m_parent.get();
}

// The events belong to the session's record for the folder, so every Items of the same folder
// shares the same handlers.
Event<ItemPtr>& Items::ItemAdd() { return m_s->itemsEvents(m_folderId).itemAdd; }
Event<ItemPtr>& Items::ItemChange() { return m_s->itemsEvents(m_folderId).itemChange; }
Event<>& Items::ItemRemove() { return m_s->itemsEvents(m_folderId).itemRemove; }

namespace {
using enum vb::CallType;
// The member table used by invoke. Remove takes only a number (toLong), whereas Item also accepts
// a subject string. Find's result is converted to vb::ObjectPtr.
const vb::Member<Items> kItemsMembers[] = {
    {"Count", Get, 0, 0, [](Items& i, const vb::Args&) { return i.Count(); }},
    {"Item", Get, 1, 1, [](Items& i, const vb::Args& x) { return i.Item(x[0]); }},
    {"Add", Method, 0, 1, [](Items& i, const vb::Args& x) { return i.Add(vb::optionalArg(x, 0)); }},
    {"Find", Method, 1, 1, [](Items& i, const vb::Args& x) { return vb::ObjectPtr(i.Find(x[0].toString())); }},
    {"Remove", Method, 1, 1, [](Items& i, const vb::Args& x) { i.Remove(x[0].toLong()); }},
    {"Parent", Get, 0, 0, [](Items& i, const vb::Args&) { return i.Parent(); }},
};
}  // namespace

vb::Variant Items::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kItemsMembers, member, type, args);
}

// ---- ItemBase --------------------------------------------------------------------

ItemBase::ItemBase(SessionPtr session, std::shared_ptr<ItemCore> core) : m_s(std::move(session)), m_core(std::move(core)) {}
ItemBase::~ItemBase() = default;

// A name that is not built in raises NoSuchMember. MessageClass and EntryID come from state
// fields, Size is computed, and HTMLBody may be derived from Body. Any other property is its
// stored value, or the built-in default when it was never set.
vb::Variant ItemBase::get(const QString& name) const
{
    const QString canon = detail::builtinName(name);
    if (canon.isEmpty())
        vb::raiseError(vb::err::NoSuchMember);
    const ItemState& s = m_s->current(*m_core);
    if (canon == QLatin1String("MessageClass"))
        return s.messageClass;
    if (canon == QLatin1String("EntryID"))
        return s.entryId;
    if (canon == QLatin1String("Size"))
        return Size();
    if (canon == QLatin1String("HTMLBody"))
        return access::htmlBody(s);
    return s.props.value(canon, detail::builtinDefault(canon));
}

// EntryID and Size are refused by name, before any edit is opened.
void ItemBase::set(const QString& name, const vb::Variant& value)
{
    const QString canon = detail::builtinName(name);
    if (canon.isEmpty())
        vb::raiseError(vb::err::NoSuchMember);
    if (canon == QLatin1String("EntryID") || canon == QLatin1String("Size"))
        vb::raiseError(err::OperationFailed, QStringLiteral("The property \"%1\" cannot be changed.").arg(canon));
    // The local copies of the core here and of the events below keep them alive through the event
    // handlers, even if a handler drops the last other reference to this item.
    auto core = m_core;
    // The edit is committed only at the end. Anything raised before that, such as a deleted item
    // or a bad body format, leaves it uncommitted.
    detail::WindowEdit edit(m_s->db(), *core);
    ItemState& s = m_s->current(*core);
    if (core->deleted)
        raiseMovedOrDeleted();
    // The value is coerced to the type of the property's default. For example, "2" written to a
    // Long property is stored as 2, and a Null written to a String property is stored as an empty
    // string.
    const vb::Variant def = detail::builtinDefault(canon);
    vb::Variant v = value;
    if (def.type() == vb::VarType::Date)
        v = vb::Variant(value.toDate());
    else if (def.type() == vb::VarType::Long)
        v = vb::Variant(value.toLong());
    else if (def.type() == vb::VarType::Boolean)
        v = vb::Variant(value.toBoolean());
    else if (def.type() == vb::VarType::String)
        v = vb::Variant(value.isNull() ? QString() : value.toString());
    // A write that leaves every value as it was leaves the item as saved as
    // it was; a body write also touches the other body forms.
    const QString classBefore = s.messageClass;
    // The property written and the three body properties are compared before and after. This is so
    // that a Body write that rebuilds HTMLBody also counts as a change.
    const QString touched[] = {canon, QStringLiteral("Body"), QStringLiteral("HTMLBody"), QStringLiteral("BodyFormat")};
    std::vector<vb::Variant> before;
    for (const QString& name : touched)
        before.push_back(s.props.value(name, detail::builtinDefault(name)));
    if (canon == QLatin1String("MessageClass")) {
        s.messageClass = v.toString();
    } else if (canon == QLatin1String("HTMLBody")) {
        s.props.insert(canon, v);
        s.props.insert(QStringLiteral("BodyFormat"), vb::Variant(int32_t(olFormatHTML)));
        s.props.insert(QStringLiteral("Body"), vb::Variant(htmlToText(v.toString())));
    } else if (canon == QLatin1String("Body")) {
        s.props.insert(canon, v);
        // Under the HTML format, a Body write rebuilds HTMLBody from the text. Under any other
        // format, the stale HTMLBody is dropped.
        if (s.props.value(QStringLiteral("BodyFormat")).toLong() == olFormatHTML)
            s.props.insert(QStringLiteral("HTMLBody"), vb::Variant(textToHtml(v.toString())));
        else
            s.props.remove(QStringLiteral("HTMLBody"));
    } else if (canon == QLatin1String("BodyFormat")) {
        const int32_t f = v.toLong();
        // Formats outside olFormatPlain..olFormatRichText raise InvalidArgument, after the edit
        // was opened but before anything is written.
        if (f < olFormatPlain || f > olFormatRichText)
            vb::raiseError(err::InvalidArgument, QStringLiteral("The body format %1 is not valid.").arg(f));
        // Switching to HTML with no HTML yet builds it from the plain Body. An existing HTMLBody
        // is kept as it is.
        if (f == olFormatHTML && s.props.value(QStringLiteral("HTMLBody")).toString().isEmpty())
            s.props.insert(QStringLiteral("HTMLBody"), vb::Variant(textToHtml(s.props.value(QStringLiteral("Body")).toString())));
        s.props.insert(canon, v);
    } else {
        s.props.insert(canon, v);
    }
    // Long and Boolean values are recorded with their value, as in "Importance=2". Other types are
    // recorded by name only.
    detail::recordCall(s.messageClass, v.type() == vb::VarType::Long || v.type() == vb::VarType::Boolean
                                           ? canon + QLatin1Char('=') + v.toString()
                                           : canon);
    bool changed = s.messageClass != classBefore;
    for (size_t i = 0; i < std::size(touched); ++i)
        changed = changed || !detail::sameValue(before[i], s.props.value(touched[i], detail::builtinDefault(touched[i])));
    // Writing the value a property already has, such as the same Subject again, leaves Saved as it
    // was.
    if (changed)
        s.saved = false;
    // With an inspector open, the working copy and a PropertyChange log entry are written in one
    // transaction.
    if (core->inspectorId) {
        detail::Transaction t(m_s->db());
        m_s->writeWorkingCopy(*core);
        m_s->log(QStringLiteral("PropertyChange"), core->folderId, s.entryId, core->inspectorId, canon);
        t.commit();
    }
    // PropertyChange is raised only after the edit is committed, so handlers see the new value.
    edit.commit();
    auto events = core->events;
    events->propertyChange.raise(canon);
}

// EntryID and MessageClass read the state fields directly, without the name lookup in get.
QString ItemBase::EntryID() const { return m_s->current(*m_core).entryId; }
QString ItemBase::MessageClass() const { return m_s->current(*m_core).messageClass; }
void ItemBase::SetMessageClass(const QString& cls) { set(QStringLiteral("MessageClass"), cls); }
QString ItemBase::Subject() const { return get(QStringLiteral("Subject")).toString(); }
void ItemBase::SetSubject(const QString& subject) { set(QStringLiteral("Subject"), subject); }
QString ItemBase::Body() const { return get(QStringLiteral("Body")).toString(); }
void ItemBase::SetBody(const QString& body) { set(QStringLiteral("Body"), body); }
QString ItemBase::BillingInformation() const { return get(QStringLiteral("BillingInformation")).toString(); }
void ItemBase::SetBillingInformation(const QString& text) { set(QStringLiteral("BillingInformation"), text); }
QString ItemBase::Categories() const { return get(QStringLiteral("Categories")).toString(); }
void ItemBase::SetCategories(const QString& text) { set(QStringLiteral("Categories"), text); }
int32_t ItemBase::Importance() const { return get(QStringLiteral("Importance")).toLong(); }
void ItemBase::SetImportance(int32_t value) { set(QStringLiteral("Importance"), value); }
int32_t ItemBase::Sensitivity() const { return get(QStringLiteral("Sensitivity")).toLong(); }
void ItemBase::SetSensitivity(int32_t value) { set(QStringLiteral("Sensitivity"), value); }
bool ItemBase::UnRead() const { return get(QStringLiteral("UnRead")).toBoolean(); }
void ItemBase::SetUnRead(bool value) { set(QStringLiteral("UnRead"), value); }
vb::DateValue ItemBase::CreationTime() const { return get(QStringLiteral("CreationTime")).toDate(); }
vb::DateValue ItemBase::LastModificationTime() const { return get(QStringLiteral("LastModificationTime")).toDate(); }

// An estimate, not a stored size. It adds 256, two bytes per character of the class, the UTF-8
// bytes of each string property, 16 plus two per name character for each user property, and each
// attachment's bytes plus two per file-name character. For class IPM.Note with only Subject "Hi",
// that is 256 + 16 + 2 = 274. Non-string properties add nothing, and the total is capped at
// INT32_MAX.
int32_t ItemBase::Size() const
{
    const ItemState& s = m_s->current(*m_core);
    qint64 size = 256 + s.messageClass.size() * 2;
    for (auto it = s.props.begin(); it != s.props.end(); ++it)
        if (it.value().isString())
            size += it.value().toString().toUtf8().size();
    for (const auto& p : s.userProps)
        size += p.name.size() * 2 + 16;
    for (const auto& a : s.attachments)
        size += a.bytes.size() + a.fileName.size() * 2;
    return static_cast<int32_t>(std::min<qint64>(size, INT32_MAX));
}

bool ItemBase::Saved() const { return m_s->current(*m_core).saved; }

// The number follows the item kind of the message class. Any kind not listed here gives 43.
int32_t ItemBase::Class() const
{
    switch (detail::itemKindOfClass(MessageClass())) {
    case olPostItem: return 45;
    case olTaskItem: return 48;
    case olContactItem: return 40;
    case olAppointmentItem: return 26;
    default: return 43;
    }
}

// Each call gives new wrappers over the same core, so they all see the same state.
UserPropertiesPtr ItemBase::UserProperties() { return std::make_shared<outlook::UserProperties>(m_s, m_core); }
AttachmentsPtr ItemBase::Attachments() { return std::make_shared<outlook::Attachments>(m_s, m_core); }
FolderPtr ItemBase::Parent() const
{
    m_s->current(*m_core);
    return std::make_shared<MAPIFolder>(m_s, m_core->folderId);
}

// The fault check comes first, so an injected Save fault raises before any event or write.
void ItemBase::Save()
{
    detail::checkFault(FaultPoint::Save);
    auto core = m_core;
    auto session = m_s;
    session->current(*core);
    if (core->deleted)
        raiseMovedOrDeleted();
    bool cancel = false;
    auto events = core->events;
    // A Write handler that sets cancel stops the save: no stamp and no persist.
    events->write.raise(cancel);
    if (cancel)
        return;
    // A post saved into its folder the first time is posted there: it gets
    // its poster and posting time, as Post gives them.
    if (dynamic_cast<PostItem*>(this) && core->state.entryId.isEmpty())
        stampPoster(*session, *core);
    session->persist(core);
}

// Only a moved item raises here. A deleted one goes on to the recorded call and the close.
void ItemBase::Close(int32_t mode)
{
    auto core = m_core;
    if (core->moved)
        raiseMovedOrDeleted();
    detail::recordCall(m_s->current(*core).messageClass, QStringLiteral("Close(%1)").arg(mode));
    // With an inspector open, the inspector's close handles the mode, and no Close event is raised
    // here.
    if (core->inspectorId) {
        m_s->closeInspector(core->inspectorId, mode);
        return;
    }
    // olSave saves only when there are unsaved changes, through Save and its Write event.
    if (mode == olSave && !m_s->current(*core).saved)
        Save();
    bool cancel = false;
    auto events = core->events;
    events->close.raise(cancel);
    // olDiscard on an item that exists in the store marks it saved and resets its version before
    // the refresh. The unsaved in-memory edits thus give way to the stored item. An item never
    // saved keeps its state.
    if (mode == olDiscard && !core->state.entryId.isEmpty()) {
        core->state.saved = true;
        core->state.version = -1;
        m_s->refresh(*core);
    }
}

// The argument is ignored.
void ItemBase::Display(const vb::Variant&) { m_s->display(m_core); }

// Without an open inspector, one is made through display with false as its second argument. With
// one open, a new wrapper of the existing id is returned.
InspectorPtr ItemBase::GetInspector()
{
    m_s->current(*m_core);
    if (!m_core->inspectorId)
        return m_s->display(m_core, false);
    return std::make_shared<Inspector>(m_s, m_core->inspectorId);
}

// A null destination raises ObjectNotSet, and a deleted item raises ObjectDeleted, before anything
// moves.
ItemPtr ItemBase::Move(const FolderPtr& destination)
{
    if (!destination)
        vb::raiseError(vb::err::ObjectNotSet);
    m_s->current(*m_core);
    if (m_core->deleted)
        raiseMovedOrDeleted();
    auto core = m_core;
    m_s->moveItem(core, destination->EntryID());
    // The returned item is wrapped from what leaveBehind gives for the moved core.
    return m_s->wrap(m_s->leaveBehind(core));
}

// An item with no entry id is saved first, so that the store has a row to copy. The copy is looked
// up by its new id and may be null if itemFor finds nothing.
ItemPtr ItemBase::Copy()
{
    auto core = m_core;
    ItemState& s = m_s->current(*core);
    if (core->deleted)
        raiseMovedOrDeleted();
    if (s.entryId.isEmpty())
        Save();
    const QString id = m_s->copyItem(s.entryId, core->folderId);
    return m_s->itemFor(id);
}

// An open inspector is closed with olDiscard before the row is deleted.
void ItemBase::Delete()
{
    auto core = m_core;
    m_s->current(*core);
    if (core->deleted)
        raiseMovedOrDeleted();
    const qint64 inspector = core->inspectorId;
    if (inspector)
        m_s->closeInspector(inspector, olDiscard);
    m_s->deleteItemRow(core);
}

void ItemBase::PrintOut()
{
    vb::Variant html;
    // An error reading HTMLBody is ignored. An empty HTML result, or none at all, prints the plain
    // Body instead.
    vb::ignoreErrors([&] { html = get(QStringLiteral("HTMLBody")); });
    detail::recordPrint(std::static_pointer_cast<ItemBase>(shared_from_this()), Subject(), html.isEmpty() || html.toString().isEmpty() ? Body() : html.toString());
}

// The events live on the core, so every wrapper of one item shares the same handlers.
Event<bool&>& ItemBase::Write() { return m_core->events->write; }
Event<const QString&>& ItemBase::PropertyChange() { return m_core->events->propertyChange; }
Event<const QString&>& ItemBase::CustomPropertyChange() { return m_core->events->customPropertyChange; }
Event<bool&>& ItemBase::CloseEvent() { return m_core->events->close; }
Event<bool&>& ItemBase::Open() { return m_core->events->open; }

namespace {
using enum vb::CallType;
// Send and Post belong to mail and post items only.
template <class Kind>
Kind& itemOfKind(ItemBase& item)
{
    // Any other kind raises NoSuchMember, so calling Send on a post looks as though the member
    // does not exist.
    auto* kind = dynamic_cast<Kind*>(&item);
    if (!kind)
        vb::raiseError(vb::err::NoSuchMember);
    return *kind;
}

// The member table of every item kind. Close without an argument means olSave, Display drops its
// argument, and Move takes its folder from toObjectAs<MAPIFolder>.
const vb::Member<ItemBase> kItemMembers[] = {
    {"Save", Method, 0, 0, [](ItemBase& i, const vb::Args&) { i.Save(); }},
    {"Display", Method, 0, 1, [](ItemBase& i, const vb::Args&) { i.Display(); }},
    {"Close", Method, 0, 1, [](ItemBase& i, const vb::Args& x) { i.Close(x.empty() ? olSave : x[0].toLong()); }},
    {"Delete", Method, 0, 0, [](ItemBase& i, const vb::Args&) { i.Delete(); }},
    {"PrintOut", Method, 0, 0, [](ItemBase& i, const vb::Args&) { i.PrintOut(); }},
    {"Move", Method, 1, 1, [](ItemBase& i, const vb::Args& x) { return i.Move(x[0].toObjectAs<MAPIFolder>()); }},
    {"Copy", Method, 0, 0, [](ItemBase& i, const vb::Args&) { return i.Copy(); }},
    {"UserProperties", Get, 0, 0, [](ItemBase& i, const vb::Args&) { return i.UserProperties(); }},
    {"Attachments", Get, 0, 0, [](ItemBase& i, const vb::Args&) { return i.Attachments(); }},
    {"Parent", Get, 0, 0, [](ItemBase& i, const vb::Args&) { return i.Parent(); }},
    {"Saved", Get, 0, 0, [](ItemBase& i, const vb::Args&) { return i.Saved(); }},
    {"Class", Get, 0, 0, [](ItemBase& i, const vb::Args&) { return i.Class(); }},
    {"GetInspector", Get, 0, 0, [](ItemBase& i, const vb::Args&) { return i.GetInspector(); }},
    {"Send", Method, 0, 0, [](ItemBase& i, const vb::Args&) { itemOfKind<MailItem>(i).Send(); }},
    {"Post", Method, 0, 0, [](ItemBase& i, const vb::Args&) { itemOfKind<PostItem>(i).Post(); }},
};
}  // namespace

// Lookup order: the table first, then any built-in property by name, then the base Object. For a
// Let or Set, the last argument is the value.
vb::Variant ItemBase::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    if (auto answer = vb::tryInvokeMember(*this, kItemMembers, member, type, args))
        return *answer;
    // Any built-in property by its name.
    if (!detail::builtinName(member).isEmpty()) {
        if (type == vb::CallType::Let || type == vb::CallType::Set) {
            if (args.empty())
                vb::raiseError(vb::err::InvalidCall);
            set(member, args.back());
            return {};
        }
        return get(member);
    }
    return Object::invoke(member, type, args);
}

// ---- Kinds ----------------------------------------------------------------------

QString MailItem::To() const { return get(QStringLiteral("To")).toString(); }
void MailItem::SetTo(const QString& to) { set(QStringLiteral("To"), to); }
QString MailItem::CC() const { return get(QStringLiteral("CC")).toString(); }
void MailItem::SetCC(const QString& cc) { set(QStringLiteral("CC"), cc); }
QString MailItem::BCC() const { return get(QStringLiteral("BCC")).toString(); }
void MailItem::SetBCC(const QString& bcc) { set(QStringLiteral("BCC"), bcc); }
QString MailItem::HTMLBody() const { return get(QStringLiteral("HTMLBody")).toString(); }
void MailItem::SetHTMLBody(const QString& html) { set(QStringLiteral("HTMLBody"), html); }
int32_t MailItem::BodyFormat() const { return get(QStringLiteral("BodyFormat")).toLong(); }
void MailItem::SetBodyFormat(int32_t format) { set(QStringLiteral("BodyFormat"), format); }
QString MailItem::SenderName() const { return get(QStringLiteral("SenderName")).toString(); }
QString MailItem::SenderEmailAddress() const { return get(QStringLiteral("SenderEmailAddress")).toString(); }
QString MailItem::SentOnBehalfOfName() const { return get(QStringLiteral("SentOnBehalfOfName")).toString(); }
void MailItem::SetSentOnBehalfOfName(const QString& name) { set(QStringLiteral("SentOnBehalfOfName"), name); }
QString MailItem::ReplyRecipientNames() const { return get(QStringLiteral("ReplyRecipientNames")).toString(); }
void MailItem::SetReplyRecipientNames(const QString& names) { set(QStringLiteral("ReplyRecipientNames"), names); }
bool MailItem::ReadReceiptRequested() const { return get(QStringLiteral("ReadReceiptRequested")).toBoolean(); }
void MailItem::SetReadReceiptRequested(bool value) { set(QStringLiteral("ReadReceiptRequested"), value); }
int32_t MailItem::FlagStatus() const { return get(QStringLiteral("FlagStatus")).toLong(); }
void MailItem::SetFlagStatus(int32_t status) { set(QStringLiteral("FlagStatus"), status); }
QString MailItem::FlagRequest() const { return get(QStringLiteral("FlagRequest")).toString(); }
void MailItem::SetFlagRequest(const QString& text) { set(QStringLiteral("FlagRequest"), text); }
// The property holds a folder's entry id. An empty id, or one whose folder no longer exists, gives
// nullptr.
FolderPtr MailItem::SaveSentMessageFolder() const
{
    const QString id = get(QStringLiteral("SaveSentMessageFolder")).toString();
    if (id.isEmpty() || !m_s->folder(id))
        return nullptr;
    return std::make_shared<MAPIFolder>(m_s, id);
}
// A null folder raises ObjectNotSet. Otherwise only its entry id is stored.
void MailItem::SetSaveSentMessageFolder(const FolderPtr& folder)
{
    if (!folder)
        vb::raiseError(vb::err::ObjectNotSet);
    set(QStringLiteral("SaveSentMessageFolder"), folder->EntryID());
}
vb::DateValue MailItem::ReceivedTime() const { return get(QStringLiteral("ReceivedTime")).toDate(); }
vb::DateValue MailItem::SentOn() const { return get(QStringLiteral("SentOn")).toDate(); }
bool MailItem::Sent() const { return get(QStringLiteral("Sent")).toBoolean(); }
RecipientsPtr MailItem::Recipients() { return std::make_shared<outlook::Recipients>(m_s, m_core); }

void MailItem::Send()
{
    auto core = m_core;
    ItemState& s = m_s->current(*core);
    if (core->deleted)
        raiseMovedOrDeleted();
    // At least one of To, CC and BCC must hold more than blanks. The check reads the stored
    // values, not the Recipients objects.
    if (s.props.value(QStringLiteral("To")).toString().trimmed().isEmpty() &&
        s.props.value(QStringLiteral("CC")).toString().trimmed().isEmpty() &&
        s.props.value(QStringLiteral("BCC")).toString().trimmed().isEmpty())
        vb::raiseError(err::Exception, QStringLiteral("There must be at least one name or distribution list in the "
                                                      "To, Cc, or Bcc box."));
    const QString outbox = m_s->defaultFolderId(olFolderOutbox);
    // Submitted is set, and the item is marked unsaved so the persist below writes it.
    s.props.insert(QStringLiteral("Submitted"), vb::Variant(true));
    s.saved = false;
    // With an inspector open, its working copy is written and persisted first. The inspector is
    // then closed with olDiscard, since its edits are already in the store.
    if (core->inspectorId) {
        const qint64 insp = core->inspectorId;
        m_s->writeWorkingCopy(*core);
        m_s->persist(core);
        m_s->closeInspector(insp, olDiscard);
    } else {
        m_s->persist(core);
    }
    // The item moves to the Outbox unless it is already there or the session has no Outbox.
    if (core->folderId != outbox && !outbox.isEmpty())
        m_s->moveItem(core, outbox);
    // The Send event carries the Outbox id (empty when there is none) and the item's entry id
    // after the move.
    m_s->raiseEvent(QStringLiteral("Send"), outbox, core->state.entryId);
}

QString PostItem::HTMLBody() const { return get(QStringLiteral("HTMLBody")).toString(); }
void PostItem::SetHTMLBody(const QString& html) { set(QStringLiteral("HTMLBody"), html); }
int32_t PostItem::BodyFormat() const { return get(QStringLiteral("BodyFormat")).toLong(); }
void PostItem::SetBodyFormat(int32_t format) { set(QStringLiteral("BodyFormat"), format); }
QString PostItem::SenderName() const { return get(QStringLiteral("SenderName")).toString(); }
QString PostItem::SenderEmailAddress() const { return get(QStringLiteral("SenderEmailAddress")).toString(); }
vb::DateValue PostItem::ReceivedTime() const { return get(QStringLiteral("ReceivedTime")).toDate(); }
// The stamp comes before Save. Once a primary mailbox has filled SenderName, the first-save stamp
// in Save returns early, and the posting time is not set twice.
void PostItem::Post()
{
    stampPoster(*m_s, *m_core);
    Save();
}

vb::DateValue TaskItem::DueDate() const { return get(QStringLiteral("DueDate")).toDate(); }
// The date is wrapped here, and set coerces it again to the default's type.
void TaskItem::SetDueDate(vb::DateValue date) { set(QStringLiteral("DueDate"), vb::Variant(date)); }
vb::DateValue TaskItem::StartDate() const { return get(QStringLiteral("StartDate")).toDate(); }
void TaskItem::SetStartDate(vb::DateValue date) { set(QStringLiteral("StartDate"), vb::Variant(date)); }
int32_t TaskItem::Status() const { return get(QStringLiteral("Status")).toLong(); }
void TaskItem::SetStatus(int32_t status) { set(QStringLiteral("Status"), status); }

QString ContactItem::FullName() const { return get(QStringLiteral("FullName")).toString(); }
void ContactItem::SetFullName(const QString& name) { set(QStringLiteral("FullName"), name); }
QString ContactItem::Email1Address() const { return get(QStringLiteral("Email1Address")).toString(); }
void ContactItem::SetEmail1Address(const QString& address) { set(QStringLiteral("Email1Address"), address); }
QString ContactItem::BusinessTelephoneNumber() const { return get(QStringLiteral("BusinessTelephoneNumber")).toString(); }
void ContactItem::SetBusinessTelephoneNumber(const QString& number) { set(QStringLiteral("BusinessTelephoneNumber"), number); }
QString ContactItem::CompanyName() const { return get(QStringLiteral("CompanyName")).toString(); }
void ContactItem::SetCompanyName(const QString& name) { set(QStringLiteral("CompanyName"), name); }
QString ContactItem::Department() const { return get(QStringLiteral("Department")).toString(); }
void ContactItem::SetDepartment(const QString& name) { set(QStringLiteral("Department"), name); }

vb::DateValue AppointmentItem::Start() const { return get(QStringLiteral("Start")).toDate(); }
void AppointmentItem::SetStart(vb::DateValue date) { set(QStringLiteral("Start"), vb::Variant(date)); }
vb::DateValue AppointmentItem::End() const { return get(QStringLiteral("End")).toDate(); }
void AppointmentItem::SetEnd(vb::DateValue date) { set(QStringLiteral("End"), vb::Variant(date)); }
QString AppointmentItem::Location() const { return get(QStringLiteral("Location")).toString(); }
void AppointmentItem::SetLocation(const QString& location) { set(QStringLiteral("Location"), location); }

// ---- Recipients ----------------------------------------------------------------------

namespace {
// Splits on ';', trims each part and drops blanks. For example, " a; ;b;" gives "a" and "b".
QStringList splitRecipients(const QString& text)
{
    QStringList out;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            out.append(part.trimmed());
    return out;
}
}  // namespace

Recipient::Recipient(SessionPtr session, QString name, QString address)
    : m_s(std::move(session)), m_name(std::move(name)), m_address(std::move(address)) {}

// A mailbox of the profile matches by display name or address, ignoring case. Any text containing
// '@' is taken as its own address. Anything else returns false and leaves m_resolved as it was.
bool Recipient::Resolve()
{
    QString wanted = m_name.trimmed();
    // "Name <address>" resolves by its address.
    static const QRegularExpression angle(QStringLiteral("<([^>]+)>"));
    const auto m = angle.match(wanted);
    if (m.hasMatch())
        wanted = m.captured(1).trimmed();
    for (const auto& mb : store::mailboxes(m_s->profile())) {
        if (mb.displayName.compare(wanted, Qt::CaseInsensitive) == 0 || mb.address.compare(wanted, Qt::CaseInsensitive) == 0) {
            m_resolved = true;
            m_address = mb.address;
            // A plain name is replaced by the mailbox's display name. A "Name <address>" entry
            // keeps the name as written.
            if (!m.hasMatch())
                m_name = mb.displayName;
            return true;
        }
    }
    if (wanted.contains(QLatin1Char('@'))) {
        m_resolved = true;
        m_address = wanted;
        return true;
    }
    return false;
}

Recipients::Recipients(SessionPtr session, std::shared_ptr<ItemCore> core)
    : m_s(std::move(session)), m_core(std::move(core)) {}

// Only the To line counts, not CC or BCC, and it is split afresh on each call.
int32_t Recipients::Count() const
{
    const ItemState& s = m_s->current(*m_core);
    return static_cast<int32_t>(splitRecipients(s.props.value(QStringLiteral("To")).toString()).size());
}

// Each call builds and resolves a new Recipient. Its resolution is not kept on the item.
RecipientPtr Recipients::Item(int32_t index) const
{
    const ItemState& s = m_s->current(*m_core);
    const QStringList list = splitRecipients(s.props.value(QStringLiteral("To")).toString());
    auto r = std::make_shared<Recipient>(m_s, list[vb::itemPosition(index, list.size(), err::OperationFailed)]);
    r->Resolve();
    return r;
}

// The trimmed name is appended, and the whole To line is written back through set, which handles
// change detection, PropertyChange and Saved. The returned recipient is a separate object, not yet
// resolved.
RecipientPtr Recipients::Add(const QString& name)
{
    ItemState& s = m_s->current(*m_core);
    QStringList list = splitRecipients(s.props.value(QStringLiteral("To")).toString());
    list.append(name.trimmed());
    auto item = m_s->wrap(m_core);
    item->set(QStringLiteral("To"), list.join(QStringLiteral("; ")));
    return std::make_shared<Recipient>(m_s, name.trimmed());
}

// Calling Item before the && makes every recipient get fetched and resolved, even after one has
// failed. An empty To line gives true.
bool Recipients::ResolveAll()
{
    bool all = true;
    for (int i = 1; i <= Count(); ++i)
        all = Item(i)->Resolved() && all;
    return all;
}

}  // namespace outlook
