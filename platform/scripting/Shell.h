#pragma once
// "Wscript.Shell" and "Shell.Application".
#include "platform/vb/Variant.h"

#include <QString>
#include <memory>
#include <vector>

namespace scripting {

class WshShell : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("IWshShell3"); }

    // Runs a command line (platform/win/Launcher.h runCommandLine): a link
    // opens with the desktop's handler; a program starts detached. The window
    // style is ignored; waiting is not offered (returns 0).
    int32_t Run(const QString& command, int32_t windowStyle = 1, bool waitOnReturn = false);
    // Registry by full value path. RegRead of a missing value raises
    // 0x80070002 "Unable to open registry key "<path>" for reading."; a DWORD
    // reads as a Long. RegWrite types: "REG_SZ" (default), "REG_EXPAND_SZ"
    // (stored as text), "REG_DWORD"; others raise 5.
    vb::Variant RegRead(const QString& name);
    void RegWrite(const QString& name, const vb::Variant& value, const QString& type = QStringLiteral("REG_SZ"));
    void RegDelete(const QString& name);
    // "%NAME%" replaced by the environment variable's value; unknown names
    // and "%%" stay as they are. USERNAME falls back to the login name.
    QString ExpandEnvironmentStrings(const QString& text);

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
};

class ShellFolderItem : public vb::Object {
public:
    explicit ShellFolderItem(QString path) : m_path(std::move(path)) {}
    QString typeName() const override { return QStringLiteral("FolderItem"); }
    QString Name() const;
    QString Path() const { return m_path; }
    bool IsFolder() const;
    // "" = default verb (run a program, open a document); "Print" prints.
    void InvokeVerb(const QString& verb = {});

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    QString m_path;
};
using ShellFolderItemPtr = std::shared_ptr<ShellFolderItem>;

class ShellFolderItems : public vb::Object {
public:
    explicit ShellFolderItems(QString folder) : m_folder(std::move(folder)) {}
    QString typeName() const override { return QStringLiteral("FolderItems"); }
    int32_t Count() const;
    // By name (any case) or 0-based position; nullptr (Nothing) when missing.
    ShellFolderItemPtr Item(const vb::Variant& index) const;

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    QString m_folder;
};

class ShellFolder : public vb::Object {
public:
    explicit ShellFolder(QString path) : m_path(std::move(path)) {}
    QString typeName() const override { return QStringLiteral("Folder"); }
    QString Path() const { return m_path; }
    std::shared_ptr<ShellFolderItems> Items() const;
    // A plain name inside this folder; nullptr (Nothing) when missing.
    ShellFolderItemPtr ParseName(const QString& name) const;

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    QString m_path;
};
using ShellFolderPtr = std::shared_ptr<ShellFolder>;

class ShellApplication : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("IShellDispatch"); }
    // nullptr (Nothing) when the folder does not exist.
    ShellFolderPtr NameSpace(const vb::Variant& folder) const;

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
};

}  // namespace scripting
