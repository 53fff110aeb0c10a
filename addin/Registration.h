#pragma once
// The add-in's registration for the current user: its two creatable classes
// as in-process servers in its library, and its key among the mail
// client's add-ins (loaded at start-up). The set-up program and the
// library's own register export both use it; registering twice equals once.
#include <QString>

namespace addin {

// The library's file name (the set-up program is "QuillonClientTools").
inline const QString kLibraryFileName = QStringLiteral("libQuillonClientTools.so");
// The symbol of the library's object factory.
inline const QString kFactorySymbol = QStringLiteral("QuillonClientToolsCreate");
inline const QString kAddinKey = QStringLiteral("HKCU\\Software\\Microsoft\\Office\\Outlook\\Addins\\QuillonClientTools.Connect");
inline const QString kAddinFriendlyName = QStringLiteral("Quillon for Outlook Client Tools");

// libraryPath: absolute, or relative to the mail host's program folder.
void registerClientTools(const QString& libraryPath);
void unregisterClientTools();

}  // namespace addin
