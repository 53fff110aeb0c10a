#include "platform/scripting/Shell.h"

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
const vb::Variant& arg(const std::vector<vb::Variant>& args, size_t i)
{
    static const vb::Variant empty;
    return i < args.size() ? args[i] : empty;
}

QString environmentValue(const QString& name, bool* found)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    *found = true;
    if (env.contains(name))
        return env.value(name);
    for (const QString& key : env.keys())  // Windows names ignore case
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return env.value(key);
    if (name.compare(QLatin1String("USERNAME"), Qt::CaseInsensitive) == 0)
        return win::userName();
    if (name.compare(QLatin1String("TEMP"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("TMP"), Qt::CaseInsensitive) == 0)
        return win::tempFolder();
    *found = false;
    return {};
}

QString folderEntry(const QString& folder, const QString& name)
{
    if (!vb::isPlainName(name))
        return {};
    // "Tessaro.exe" also finds the program "Tessaro".
    const QString found = vb::resolveExisting(folder + QLatin1Char('/') + name);
    return found.isEmpty() ? vb::resolveProgram(folder + QLatin1Char('/') + name) : found;
}
}  // namespace

// ---- WshShell ------------------------------------------------------------------------------

int32_t WshShell::Run(const QString& command, int32_t, bool)
{
    win::runCommandLine(command);
    return 0;
}

vb::Variant WshShell::RegRead(const QString& name)
{
    const auto value = win::Registry::read(name);
    if (!value)
        vb::raiseError(win::regerr::NotFound,
                       QStringLiteral("Unable to open registry key \"%1\" for reading.").arg(name));
    if (value->type == win::RegType::DWord)
        return static_cast<int32_t>(value->number);
    return value->text;
}

void WshShell::RegWrite(const QString& name, const vb::Variant& value, const QString& type)
{
    const QString t = type.trimmed().toUpper();
    if (t.isEmpty() || t == QLatin1String("REG_SZ") || t == QLatin1String("REG_EXPAND_SZ"))
        win::Registry::writeString(name, value.toString());
    else if (t == QLatin1String("REG_DWORD"))
        win::Registry::writeDword(name, static_cast<uint32_t>(value.toLong()));
    else
        vb::raiseError(vb::err::InvalidCall);
}

void WshShell::RegDelete(const QString& name)
{
    if (!win::Registry::remove(name))
        vb::raiseError(win::regerr::NotFound, QStringLiteral("Unable to remove registry key \"%1\".").arg(name));
}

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
    out += text.mid(i);
    return out;
}

vb::Variant WshShell::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    const QString m = member.toLower();
    if (m == QLatin1String("run"))
        return Run(arg(args, 0).toString(), arg(args, 1).isEmpty() ? 1 : arg(args, 1).toLong(),
                   arg(args, 2).isEmpty() ? false : arg(args, 2).toBoolean());
    if (m == QLatin1String("regread"))
        return RegRead(arg(args, 0).toString());
    if (m == QLatin1String("regwrite")) {
        RegWrite(arg(args, 0).toString(), arg(args, 1),
                 arg(args, 2).isEmpty() ? QStringLiteral("REG_SZ") : arg(args, 2).toString());
        return {};
    }
    if (m == QLatin1String("regdelete")) {
        RegDelete(arg(args, 0).toString());
        return {};
    }
    if (m == QLatin1String("expandenvironmentstrings"))
        return ExpandEnvironmentStrings(arg(args, 0).toString());
    return vb::Object::invoke(member, type, args);
}

// ---- Shell.Application ------------------------------------------------------------------------

QString ShellFolderItem::Name() const { return QFileInfo(m_path).fileName(); }
bool ShellFolderItem::IsFolder() const { return QFileInfo(m_path).isDir(); }
void ShellFolderItem::InvokeVerb(const QString& verb) { win::invokeVerb(m_path, verb); }

vb::Variant ShellFolderItem::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    const QString m = member.toLower();
    if (m == QLatin1String("name"))
        return Name();
    if (m == QLatin1String("path"))
        return Path();
    if (m == QLatin1String("isfolder"))
        return IsFolder();
    if (m == QLatin1String("invokeverb")) {
        InvokeVerb(arg(args, 0).toString());
        return {};
    }
    return vb::Object::invoke(member, type, args);
}

int32_t ShellFolderItems::Count() const
{
    return static_cast<int32_t>(QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size());
}

ShellFolderItemPtr ShellFolderItems::Item(const vb::Variant& index) const
{
    if (index.isNumber()) {
        const QStringList entries = QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        const int32_t i = index.toLong();
        if (i < 0 || i >= entries.size())
            return nullptr;
        return std::make_shared<ShellFolderItem>(m_folder + QLatin1Char('/') + entries.at(i));
    }
    const QString found = folderEntry(m_folder, index.toString());
    return found.isEmpty() ? nullptr : std::make_shared<ShellFolderItem>(found);
}

vb::Variant ShellFolderItems::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    const QString m = member.toLower();
    if (m == QLatin1String("count"))
        return Count();
    if (m == QLatin1String("item"))
        return vb::Variant(vb::ObjectPtr(Item(arg(args, 0))));
    return vb::Object::invoke(member, type, args);
}

std::shared_ptr<ShellFolderItems> ShellFolder::Items() const { return std::make_shared<ShellFolderItems>(m_path); }

ShellFolderItemPtr ShellFolder::ParseName(const QString& name) const
{
    const QString found = folderEntry(m_path, name);
    return found.isEmpty() ? nullptr : std::make_shared<ShellFolderItem>(found);
}

vb::Variant ShellFolder::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    const QString m = member.toLower();
    if (m == QLatin1String("items"))
        return vb::Variant(Items());
    if (m == QLatin1String("parsename"))
        return vb::Variant(vb::ObjectPtr(ParseName(arg(args, 0).toString())));
    return vb::Object::invoke(member, type, args);
}

ShellFolderPtr ShellApplication::NameSpace(const vb::Variant& folder) const
{
    if (!folder.isString())
        return nullptr;  // special-folder numbers are not offered
    QString found = vb::resolveExisting(folder.toString());
    if (found.isEmpty() || !QFileInfo(found).isDir())
        return nullptr;
    while (found.size() > 1 && found.endsWith(QLatin1Char('/')))
        found.chop(1);
    return std::make_shared<ShellFolder>(found);
}

vb::Variant ShellApplication::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    if (member.compare(QLatin1String("namespace"), Qt::CaseInsensitive) == 0)
        return vb::Variant(vb::ObjectPtr(NameSpace(arg(args, 0))));
    return vb::Object::invoke(member, type, args);
}

}  // namespace scripting
