// Attachments of an item: files by value, embedded items, their bytes and
// SaveAsFile.
#include "platform/outlook/Store.h"
#include "platform/vb/Paths.h"
#include "platform/outlook/detail/Session.h"
#include "platform/vb/LateBinding.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace outlook {

using detail::ItemCore;
using detail::ItemState;
using detail::Stmt;
using detail::raiseMovedOrDeleted;

namespace {
QString diskPath(const QString& path)
{
    // Converts a script path to a native one; both Add and SaveAsFile go through here.
    return vb::toNativePath(path);
}
}  // namespace

Attachments::Attachments(SessionPtr session, std::shared_ptr<ItemCore> core)
    : m_s(std::move(session)), m_core(std::move(core)) {}

// Reads the item's current state on each call, so the count follows edits made through other
// handles.
int32_t Attachments::Count() const { return static_cast<int32_t>(m_s->current(*m_core).attachments.size()); }

AttachmentPtr Attachments::Item(int32_t index) const
{
    // itemPosition raises OperationFailed for an index outside 1..Count. The Attachment keeps the
    // 1-based position, not the attachment itself.
    vb::itemPosition(index, Count(), err::OperationFailed);
    return std::make_shared<Attachment>(m_s, m_core, index);
}

AttachmentPtr Attachments::Add(const vb::Variant& source, const vb::Variant& type, const vb::Variant&,
                               const vb::Variant& displayName)
{
    // The state is refreshed before the deleted flag is checked, so a deletion made elsewhere is
    // seen.
    m_s->current(*m_core);
    if (m_core->deleted)
        raiseMovedOrDeleted();
    detail::AttachmentData a;
    // An item given as the source becomes an embedded attachment built from that item's current
    // state. It is named after its Subject, and its file name adds ".msg", so "Plan" gives
    // "Plan.msg".
    if (source.isObject()) {
        auto item = source.toObjectAs<ItemBase>();
        const ItemState& other = m_s->current(*item->core());
        a.type = olEmbeddeditem;
        a.displayName = other.props.value(QStringLiteral("Subject")).toString();
        a.fileName = a.displayName + QStringLiteral(".msg");
        a.bytes = detail::messageFileBytes(other);
    } else {
        const QString path = diskPath(source.toString());
        QFile f(path);
        // An empty path, a path that is not a file or a file that cannot be opened raises
        // InvalidArgument quoting the path as given.
        if (path.isEmpty() || !QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
            vb::raiseError(err::InvalidArgument,
                           QStringLiteral("Cannot find this file. Verify the path and file name are correct: %1")
                               .arg(source.toString()));
        a.bytes = f.readAll();
        a.fileName = QFileInfo(path).fileName();
        // The type defaults to olByValue when it is omitted.
        a.type = type.isEmpty() ? olByValue : type.toLong();
        a.displayName = a.fileName;
    }
    if (!displayName.isEmpty() && !displayName.isNull())
        a.displayName = displayName.toString();
    // The file is read; the window's copy is read again and written back in
    // one transaction.
    detail::WindowEdit edit(m_s->db(), *m_core);
    // The state is read again inside the transaction, so the new attachment is added to the latest
    // copy.
    ItemState& st = m_s->current(*m_core);
    st.attachments.push_back(a);
    st.saved = false;
    // Clearing attachmentsFromRow keeps the edited list from being replaced by the stored row. The
    // window's working copy is written only when the item is open in an inspector.
    st.attachmentsFromRow = false;
    if (m_core->inspectorId)
        m_s->writeWorkingCopy(*m_core);
    edit.commit();
    // The new attachment's 1-based position equals the count after the push; for example, a third
    // attachment gets 3.
    return std::make_shared<Attachment>(m_s, m_core, static_cast<int>(st.attachments.size()));
}

void Attachments::Remove(int32_t index) { Item(index)->Delete(); }

namespace {
using enum vb::CallType;
const vb::Member<Attachments> kAttachmentsMembers[] = {
    {"Count", Get, 0, 0, [](Attachments& a, const vb::Args&) { return a.Count(); }},
    {"Item", Get, 1, 1, [](Attachments& a, const vb::Args& x) { return a.Item(x[0].toLong()); }},
    {"Add", Method, 1, 4,
     [](Attachments& a, const vb::Args& x) {
         return a.Add(x[0], vb::optionalArg(x, 1), vb::optionalArg(x, 2), vb::optionalArg(x, 3));
     }},
};
}  // namespace

vb::Variant Attachments::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kAttachmentsMembers, member, type, args);
}

Attachment::Attachment(SessionPtr session, std::shared_ptr<ItemCore> core, int index)
    : m_s(std::move(session)), m_core(std::move(core)), m_index(index) {}

namespace {
const detail::AttachmentData& attachmentAt(detail::Session& s, ItemCore& core, int index)
{
    // Positions are 1-based, and one out of range raises ObjectDeleted. Because an Attachment
    // holds a position, deleting an earlier attachment makes the same object refer to the next
    // one.
    const ItemState& st = s.current(core);
    if (index < 1 || index > static_cast<int>(st.attachments.size()))
        vb::raiseError(err::ObjectDeleted, QStringLiteral("The attachment no longer exists."));
    return st.attachments[static_cast<size_t>(index - 1)];
}
}  // namespace

int32_t Attachment::Type() const { return attachmentAt(*m_s, *m_core, m_index).type; }
QString Attachment::FileName() const { return attachmentAt(*m_s, *m_core, m_index).fileName; }
QString Attachment::DisplayName() const { return attachmentAt(*m_s, *m_core, m_index).displayName; }
int32_t Attachment::Size() const { return static_cast<int32_t>(attachmentAt(*m_s, *m_core, m_index).bytes.size()); }
QByteArray Attachment::bytes() const { return attachmentAt(*m_s, *m_core, m_index).bytes; }

void Attachment::SetDisplayName(const QString& name)
{
    // The edit opens before the position check, so the check and the change happen in one
    // transaction.
    detail::WindowEdit edit(m_s->db(), *m_core);
    attachmentAt(*m_s, *m_core, m_index);
    ItemState& st = m_s->current(*m_core);
    st.attachments[static_cast<size_t>(m_index - 1)].displayName = name;
    st.saved = false;
    st.attachmentsFromRow = false;
    if (m_core->inspectorId)
        m_s->writeWorkingCopy(*m_core);
    edit.commit();
}

void Attachment::SaveAsFile(const QString& path)
{
    const QByteArray data = bytes();
    const QString p = diskPath(path);
    auto refuse = [&](const QString& why) {
        vb::raiseError(err::AccessDenied, QStringLiteral("Cannot save the attachment. Cannot create file: %1. Right-click "
                                                         "the folder you want to create the file in, and then click "
                                                         "Properties on the shortcut menu to check your permissions "
                                                         "for the folder.%2").arg(QFileInfo(p).fileName(), why));
    };
    // The file is the one asked for: no ".." that climbs out of the folder
    // named, and no link followed to somewhere else.
    const QStringList segments = p.split(QLatin1Char('/'));
    // Refuses an empty path, any ".." segment, a trailing "/" and a final "." segment. For
    // example, "/tmp/x/../y.txt" and "/tmp/dir/" are both refused.
    if (p.isEmpty() || segments.contains(QStringLiteral("..")) || segments.last().isEmpty() ||
        segments.last() == QLatin1String("."))
        refuse(QString());
    // The parent folder must already exist; it is not created.
    if (!QFileInfo(QFileInfo(p).absolutePath()).isDir())
        refuse(QString());
    // O_TRUNC overwrites an existing file. O_NOFOLLOW makes the open fail with ELOOP when the
    // final component is a symbolic link, and 0666 is reduced by the umask.
    const int fd = ::open(QFile::encodeName(p).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        refuse(errno == ELOOP ? QStringLiteral(" The file is a link.") : QString());
    QFile f;
    // With AutoCloseHandle, the QFile closes the descriptor once it owns it.
    if (!f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        vb::raiseError(err::AccessDenied, QStringLiteral("Cannot save the attachment: %1").arg(f.errorString()));
    }
    // A short write raises AccessDenied; the file already created stays on disk.
    if (f.write(data) != data.size())
        vb::raiseError(err::AccessDenied, QStringLiteral("Cannot save the attachment: %1").arg(f.errorString()));
}

void Attachment::Delete()
{
    detail::WindowEdit edit(m_s->db(), *m_core);
    attachmentAt(*m_s, *m_core, m_index);
    ItemState& st = m_s->current(*m_core);
    // Later attachments move down one position, so Attachment objects holding those positions
    // shift with them.
    st.attachments.erase(st.attachments.begin() + (m_index - 1));
    st.saved = false;
    st.attachmentsFromRow = false;
    if (m_core->inspectorId)
        m_s->writeWorkingCopy(*m_core);
    edit.commit();
}

namespace {
using enum vb::CallType;
// Script access reaches only these four members; the other methods are called from code.
const vb::Member<Attachment> kAttachmentMembers[] = {
    {"Type", Get, 0, 0, [](Attachment& a, const vb::Args&) { return a.Type(); }},
    {"FileName", Get, 0, 0, [](Attachment& a, const vb::Args&) { return a.FileName(); }},
    {"DisplayName", Get, 0, 0, [](Attachment& a, const vb::Args&) { return a.DisplayName(); }},
    {"SaveAsFile", Method, 1, 1, [](Attachment& a, const vb::Args& x) { a.SaveAsFile(x[0].toString()); }},
};
}  // namespace

vb::Variant Attachment::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kAttachmentMembers, member, type, args);
}

}  // namespace outlook
