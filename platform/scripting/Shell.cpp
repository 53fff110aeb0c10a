/*
 * Implements the "Wscript.Shell" and "Shell.Application" objects on top of platform/win and
 * platform/vb path lookup. WshShell hands Run and the registry calls to platform/win and expands
 * "%NAME%" text itself through environmentValue. Shell.Application leads from NameSpace to a
 * ShellFolder, then to its Items collection, then to a ShellFolderItem for a single entry. These
 * objects hold only a path, and each call reads the disk again. Scripts reach every class through
 * invoke, which passes a static table of name, call type, minimum and maximum argument count and
 * lambda to vb::invokeMember.
 */
#include "platform/scripting/Shell.h"

#include "platform/vb/LateBinding.h"
#include "platform/vb/Paths.h"
#include "platform/win/Launcher.h"
#include "platform/win/Process.h"
#include "platform/win/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace scripting {

namespace {
// Looks a name up in this order: exact key, then a key equal apart from letter case, then the
// USERNAME and TEMP/TMP fallbacks. *found is false only when all of these fail, so the caller can
// tell an unset variable from one that is set to an empty value.
QString environmentValue(const QString& name, bool* found)
{
    // The environment is read again on every lookup, so a variable changed in the process is seen
    // at once.
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    *found = true;
    if (env.contains(name))
        return env.value(name);
    // When several keys differ only in letter case, the first one the loop meets is used.
    for (const QString& key : env.keys())  // Windows names ignore case
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return env.value(key);
    // The fallbacks apply only when no variable of that name is set at all; a set variable always
    // wins.
    if (name.compare(QLatin1String("USERNAME"), Qt::CaseInsensitive) == 0)
        return win::userName();
    if (name.compare(QLatin1String("TEMP"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("TMP"), Qt::CaseInsensitive) == 0)
        return win::tempFolder();
    *found = false;
    return {};
}

// Returns the path found on disk, or an empty string that the callers turn into Nothing.
QString folderEntry(const QString& folder, const QString& name)
{
    // A name that vb::isPlainName rejects finds nothing, whether or not such an entry exists.
    if (!vb::isPlainName(name))
        return {};
    // "Tessaro.exe" also finds the program "Tessaro".
    const QString found = vb::resolveExisting(folder + QLatin1Char('/') + name);
    // vb::resolveProgram is tried only when no entry with the given name exists.
    return found.isEmpty() ? vb::resolveProgram(folder + QLatin1Char('/') + name) : found;
}
}  // namespace

// ---- WshShell ------------------------------------------------------------------------------

int32_t WshShell::Run(const QString& command, int32_t, bool)
{
    // The window style and wait arguments are not used, and the result is always 0.
    win::runCommandLine(command);
    return 0;
}

vb::Variant WshShell::RegRead(const QString& name)
{
    // A missing value raises the registry "not found" error with the path in its text, instead of
    // returning Empty.
    const auto value = win::Registry::read(name);
    if (!value)
        vb::raiseError(win::regerr::NotFound,
                       QStringLiteral("Unable to open registry key \"%1\" for reading.").arg(name));
    // A DWORD comes back as a 32-bit Long, and every other type comes back as its text.
    if (value->type == win::RegType::DWord)
        return static_cast<int32_t>(value->number);
    return value->text;
}

void WshShell::RegWrite(const QString& name, const vb::Variant& value, const QString& type)
{
    // The type is matched after trimming and upper-casing, so " reg_dword" selects REG_DWORD.
    const QString t = type.trimmed().toUpper();
    // An empty type counts as REG_SZ. REG_EXPAND_SZ is stored as plain text with no expansion.
    // REG_DWORD goes through toLong and an unsigned cast, so -1 is stored as 4294967295.
    if (t.isEmpty() || t == QLatin1String("REG_SZ") || t == QLatin1String("REG_EXPAND_SZ"))
        win::Registry::writeString(name, value.toString());
    else if (t == QLatin1String("REG_DWORD"))
        win::Registry::writeDword(name, static_cast<uint32_t>(value.toLong()));
    else
        vb::raiseError(vb::err::InvalidCall);
}

void WshShell::RegDelete(const QString& name)
{
    // A failed removal always raises "not found", whatever made it fail.
    if (!win::Registry::remove(name))
        vb::raiseError(win::regerr::NotFound, QStringLiteral("Unable to remove registry key \"%1\".").arg(name));
}

// Scans for pairs of "%" and copies the text between pairs unchanged. For example, with B set to
// "2", "%A%B%" gives "%A2": A is unknown, so "%A" is kept and the second "%" opens "%B%".
QString WshShell::ExpandEnvironmentStrings(const QString& text)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('%'), i);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0)
            break;
        out += text.mid(i, open - i);
        const QString name = text.mid(open + 1, close - open - 1);
        bool found = false;
        // An empty name, as in "%%", is never looked up. "%%" yields "%" here and then "%" from
        // the tail, so it comes out unchanged.
        const QString value = name.isEmpty() ? QString() : environmentValue(name, &found);
        if (found) {
            out += value;
            i = close + 1;
        } else {
            // Unknown: the text stays, and the closing "%" may open the next name.
            out += text.mid(open, close - open);
            i = close;
        }
    }
    // Appends everything after the last pair that was handled, or the whole text when it has no
    // pair.
    out += text.mid(i);
    return out;
}

namespace {
using enum vb::CallType;
using vb::optionalArg;
// Each entry gives the member name, its call type, the minimum and maximum argument counts, and
// the lambda that unpacks the arguments.
const vb::Member<WshShell> kWshShellMembers[] = {
    {"Run", Method, 1, 3,
     [](WshShell& s, const vb::Args& a) {
         // A missing window style becomes 1 and a missing wait flag becomes False, matching the
         // defaults in the header.
         return s.Run(a[0].toString(), optionalArg(a, 1).isEmpty() ? 1 : a[1].toLong(),
                      optionalArg(a, 2).isEmpty() ? false : a[2].toBoolean());
     }},
    {"RegRead", Method, 1, 1, [](WshShell& s, const vb::Args& a) { return s.RegRead(a[0].toString()); }},
    {"RegWrite", Method, 2, 3,
     [](WshShell& s, const vb::Args& a) {
         // A missing type argument is passed on as "REG_SZ".
         s.RegWrite(a[0].toString(), a[1], optionalArg(a, 2).isEmpty() ? QStringLiteral("REG_SZ") : a[2].toString());
     }},
    {"RegDelete", Method, 1, 1, [](WshShell& s, const vb::Args& a) { s.RegDelete(a[0].toString()); }},
    {"ExpandEnvironmentStrings", Method, 1, 1,
     [](WshShell& s, const vb::Args& a) { return s.ExpandEnvironmentStrings(a[0].toString()); }},
};
}  // namespace

// Dispatch by member name and call type goes through the table above.
vb::Variant WshShell::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kWshShellMembers, member, type, args);
}

// ---- Shell.Application ------------------------------------------------------------------------

QString ShellFolderItem::Name() const { return QFileInfo(m_path).fileName(); }
// Reads the disk on each call, so the answer follows later changes to the entry.
bool ShellFolderItem::IsFolder() const { return QFileInfo(m_path).isDir(); }
// The verb is passed through unchanged; an empty verb asks win::invokeVerb for its default action.
void ShellFolderItem::InvokeVerb(const QString& verb) { win::invokeVerb(m_path, verb); }

namespace {
// InvokeVerb accepts zero arguments, in which case the verb is taken from optionalArg(a, 0).
const vb::Member<ShellFolderItem> kShellFolderItemMembers[] = {
    {"Name", Get, 0, 0, [](ShellFolderItem& i, const vb::Args&) { return i.Name(); }},
    {"Path", Get, 0, 0, [](ShellFolderItem& i, const vb::Args&) { return i.Path(); }},
    {"IsFolder", Get, 0, 0, [](ShellFolderItem& i, const vb::Args&) { return i.IsFolder(); }},
    {"InvokeVerb", Method, 0, 1,
     [](ShellFolderItem& i, const vb::Args& a) { i.InvokeVerb(optionalArg(a, 0).toString()); }},
};
}  // namespace

vb::Variant ShellFolderItem::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kShellFolderItemMembers, member, type, args);
}

int32_t ShellFolderItems::Count() const
{
    // Counts all entries, hidden ones included, without "." and "..". These are the same filters
    // Item uses, so Count and numeric positions agree.
    return static_cast<int32_t>(QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size());
}

ShellFolderItemPtr ShellFolderItems::Item(const vb::Variant& index) const
{
    // A numeric index is a 0-based position in the entries sorted by name. The sort is
    // case-sensitive because QDir::IgnoreCase is not given.
    if (index.isNumber()) {
        const QStringList entries = QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        const int32_t i = index.toLong();
        // An out-of-range position returns Nothing instead of raising an error.
        if (i < 0 || i >= entries.size())
            return nullptr;
        return std::make_shared<ShellFolderItem>(m_folder + QLatin1Char('/') + entries.at(i));
    }
    // Any index that is not a number is used as a name, so the string "0" finds an entry named "0"
    // and does not mean position 0.
    const QString found = folderEntry(m_folder, index.toString());
    return found.isEmpty() ? nullptr : std::make_shared<ShellFolderItem>(found);
}

namespace {
// Item has a minimum of zero arguments; a missing index is not a number, so it falls to the name
// lookup.
const vb::Member<ShellFolderItems> kShellFolderItemsMembers[] = {
    {"Count", Get, 0, 0, [](ShellFolderItems& i, const vb::Args&) { return i.Count(); }},
    {"Item", Get, 0, 1, [](ShellFolderItems& i, const vb::Args& a) { return i.Item(optionalArg(a, 0)); }},
};
}  // namespace

vb::Variant ShellFolderItems::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kShellFolderItemsMembers, member, type, args);
}

// Each call makes a new collection bound to the path; the entries are read only when Count or Item
// runs.
std::shared_ptr<ShellFolderItems> ShellFolder::Items() const { return std::make_shared<ShellFolderItems>(m_path); }

ShellFolderItemPtr ShellFolder::ParseName(const QString& name) const
{
    const QString found = folderEntry(m_path, name);
    return found.isEmpty() ? nullptr : std::make_shared<ShellFolderItem>(found);
}

namespace {
const vb::Member<ShellFolder> kShellFolderMembers[] = {
    {"Items", Method, 0, 0, [](ShellFolder& f, const vb::Args&) { return f.Items(); }},
    {"ParseName", Method, 1, 1, [](ShellFolder& f, const vb::Args& a) { return f.ParseName(a[0].toString()); }},
};
}  // namespace

vb::Variant ShellFolder::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kShellFolderMembers, member, type, args);
}

ShellFolderPtr ShellApplication::NameSpace(const vb::Variant& folder) const
{
    if (!folder.isString())
        return nullptr;  // special-folder numbers are not offered
    // An empty result from vb::resolveExisting means no entry exists in any letter case.
    QString found = vb::resolveExisting(folder.toString());
    // An existing file that is not a folder also gives Nothing.
    if (found.isEmpty() || !QFileInfo(found).isDir())
        return nullptr;
    // Trailing slashes are removed, so "/srv/app//" becomes "/srv/app", but the root "/" keeps its
    // one character.
    while (found.size() > 1 && found.endsWith(QLatin1Char('/')))
        found.chop(1);
    return std::make_shared<ShellFolder>(found);
}

namespace {
// NameSpace takes exactly one argument.
const vb::Member<ShellApplication> kShellApplicationMembers[] = {
    {"NameSpace", Method, 1, 1, [](ShellApplication& s, const vb::Args& a) { return s.NameSpace(a[0]); }},
};
}  // namespace

vb::Variant ShellApplication::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kShellApplicationMembers, member, type, args);
}

}  // namespace scripting
