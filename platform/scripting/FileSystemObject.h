#pragma once
// "Scripting.FileSystemObject" with its Folder, File and TextStream objects.
// Paths may use "\" or "/" ("\" is "/" on disk); existing names are found in
// any letter case (see platform/vb/Paths.h). Text files are ANSI
// (Windows-1252, platform/win/CodePage.h) unless opened as Unicode
// (UTF-16LE with byte-order mark).
//
// Errors (vb::Error) as the original component raises them: 53 file not
// found, 76 path not found, 58 file already exists, 70 permission denied
// (read-only attribute, locked file), 54 bad file mode, 62 input past end of
// file (ReadAll/ReadLine at the end, also of an empty file).
//
// Linux lets an open file be renamed or deleted and has no read-only
// attribute of its own: the read-only attribute is the owner's write
// permission, and a "locked" (in use) file is made with the fault seam below.
#include "platform/vb/Variant.h"

#include <QString>
#include <memory>
#include <vector>

namespace scripting {

class Folder;
class File;
class TextStream;
using FolderPtr = std::shared_ptr<Folder>;
using FilePtr = std::shared_ptr<File>;
using TextStreamPtr = std::shared_ptr<TextStream>;

enum IOMode : int32_t { ForReading = 1, ForWriting = 2, ForAppending = 8 };
enum Tristate : int32_t { TristateUseDefault = -2, TristateTrue = -1, TristateFalse = 0 };
enum FileAttribute : int32_t { Normal = 0, ReadOnly = 1, Hidden = 2, System = 4, Directory = 16, Archive = 32 };
enum SpecialFolder : int32_t { WindowsFolder = 0, SystemFolder = 1, TemporaryFolder = 2 };

class TextStream : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("TextStream"); }
    QString ReadAll();
    QString ReadLine();
    bool AtEndOfStream() const;
    void Write(const QString& text);
    void WriteLine(const QString& text = {});
    // Writes the stream to disk; further use raises 54. Close twice is fine.
    void Close();
    ~TextStream() override;

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    friend class FileSystemObject;
    friend class File;
    static TextStreamPtr open(const QString& path, int32_t mode, bool unicode, QString text);
    static TextStreamPtr openFile(const QString& nativePath, int32_t mode, bool unicode);
    QString m_path;
    int32_t m_mode = ForReading;
    bool m_unicode = false;
    bool m_closed = false;
    QString m_text;     // reading: whole content; writing: pending text
    qsizetype m_pos = 0;
};

class File : public vb::Object {
public:
    explicit File(QString path) : m_path(std::move(path)) {}
    QString typeName() const override { return QStringLiteral("File"); }
    QString Name() const;
    QString ShortName() const { return Name(); }
    QString Path() const { return m_path; }
    QString ShortPath() const { return m_path; }
    FolderPtr ParentFolder() const;
    vb::DateValue DateLastModified() const;
    vb::DateValue DateCreated() const;
    double Size() const;
    int32_t Attributes() const;
    void setAttributes(int32_t attributes);  // only ReadOnly takes effect
    // Rename within the folder; an existing name raises 58.
    void setName(const QString& name);
    void Delete(bool force = false);
    void Copy(const QString& destination, bool overwrite = true);
    void Move(const QString& destination);
    TextStreamPtr OpenAsTextStream(int32_t mode = ForReading, int32_t format = TristateFalse);

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    QString m_path;
};

class Folder : public vb::Object {
public:
    explicit Folder(QString path) : m_path(std::move(path)) {}
    QString typeName() const override { return QStringLiteral("Folder"); }
    QString Name() const;  // "" for the root
    QString ShortName() const { return Name(); }
    QString Path() const { return m_path; }
    QString ShortPath() const { return m_path; }
    bool IsRootFolder() const;
    FolderPtr ParentFolder() const;  // nullptr for the root (Nothing)
    std::vector<FolderPtr> SubFolders() const;  // sorted by name
    std::vector<FilePtr> Files() const;         // sorted by name
    vb::DateValue DateLastModified() const;
    int32_t Attributes() const;

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    QString m_path;
};

class FileSystemObject : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("FileSystemObject"); }

    bool FileExists(const QString& path) const;
    bool FolderExists(const QString& path) const;
    FilePtr GetFile(const QString& path) const;        // missing raises 53
    FolderPtr GetFolder(const QString& path) const;    // missing raises 76
    FolderPtr GetSpecialFolder(int32_t which) const;   // 2 = the process's temporary folder
    FolderPtr CreateFolder(const QString& path) const; // existing raises 58
    // "radXXXXX.tmp": a fresh name, no file made.
    QString GetTempName() const;

    // A read-only file raises 70 unless force; a locked one always raises 70.
    void DeleteFile(const QString& path, bool force = false) const;
    void DeleteFolder(const QString& path, bool force = false) const;
    void CopyFile(const QString& source, const QString& destination, bool overwrite = true) const;
    // Rename or move; an existing destination raises 58.
    void MoveFile(const QString& source, const QString& destination) const;

    // Creates (or with overwrite replaces) a text file for writing.
    TextStreamPtr CreateTextFile(const QString& path, bool overwrite = true, bool unicode = false) const;
    TextStreamPtr OpenTextFile(const QString& path, int32_t mode = ForReading, bool create = false,
                               int32_t format = TristateFalse) const;

    // Path text helpers (no disk access).
    QString GetFileName(const QString& path) const;
    QString GetBaseName(const QString& path) const;
    QString GetExtensionName(const QString& path) const;
    QString GetParentFolderName(const QString& path) const;
    QString BuildPath(const QString& path, const QString& name) const;
    QString GetAbsolutePathName(const QString& path) const;

    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
};

using FileSystemObjectPtr = std::shared_ptr<FileSystemObject>;

// ---- Fault seam (tests) ---------------------------------------------------------
// A locked file behaves as a file another program holds open: opening,
// deleting (forced or not), renaming or overwriting it raises 70.
namespace faults {
void lockFile(const QString& path);
void unlockFile(const QString& path);
bool isLocked(const QString& path);
// Sets or clears the read-only attribute (the owner's write permission).
void setReadOnly(const QString& path, bool readOnly);
void clear();  // unlocks everything
}  // namespace faults

}  // namespace scripting
