#pragma once
// The mail profile on disk and the back-end operations of the mail host and
// of the MAPI layer: creating a profile, folders by path, delivering RFC 5322
// messages, sending the Outbox, listing a folder, the profile's mailboxes
// and published forms. Everything here works on the same store the object
// model uses.
#include "platform/outlook/Outlook.h"
#include "platform/vb/Variant.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace outlook::store {

// Identifiers are upper-case hex texts of fixed lengths: a store 128 digits
// (its first 115 already tell the stores apart), a folder 48 in a mailbox and
// 92 in the public store, an item 48 in a mailbox and 140 in the public
// store. An address-book identifier that ends in a folder's identifier, or
// that holds an item's identifier before a 6-digit tail, can be cut back to it.

// The profile folder: MAILHOST_PROFILE, else "<XDG data>/quillon/mailhost".
QString profilePath();
// The database file inside a profile folder.
QString databaseFile(const QString& profile);
// The folder where mail for addresses outside the profile is written.
QString outgoingFolder(const QString& profile);
bool profileExists(const QString& profile);
// Raises 0x8004010F: no profile in that folder (the text names the folder
// and MAILHOST_PROFILE, which moves it).
[[noreturn]] void raiseNoProfile(const QString& profile);
// Makes a profile folder (or another folder of the profile) its owner's
// alone: created 0700, every file in it 0600, whatever the umask; wider
// modes of an existing one are tightened where this user may.
void makePrivateFolder(const QString& folder);
// Makes the folder of a team's public store, when missing, one its group may
// write: 2770 (its files then belong to the folder's group), whatever the
// umask. An existing folder is left as it is.
void makeTeamFolder(const QString& folder);

struct ProfileOptions {
    QString userName;  // display name of the mailbox owner
    QString address;   // SMTP address of the mailbox
    int version = 12;  // client major version reported by Application.Version
    // A team's public store: the file of a public-folder store several
    // profiles open (each user's own mailbox stays in the profile). The
    // profile joins the store in that file, or makes it there when the
    // file does not exist yet. Empty: the profile keeps public folders of
    // its own.
    QString publicStore;
};

// Creates a profile (a refused one leaves nothing behind): a mailbox store "Mailbox - <user>" with Inbox, Outbox,
// Sent Items, Deleted Items, Drafts, Calendar, Tasks, Contacts and a
// "Public Folders" store with "All Public Folders" (or the team's, see
// publicStore: the same store id, folders and items in every profile that
// joined it). Raises 58 when the profile already holds a store; a
// publicStore file that holds no public store, or one inside the profile
// folder, raises 0x80070057 and nothing is made.
void createProfile(const QString& profile, const ProfileOptions& options);
// Adds another mailbox (another user's store) to the profile.
void addMailbox(const QString& profile, const QString& userName, const QString& address);

struct Mailbox {
    QString displayName;
    QString address;
    QString storeId;
    QString topFolderId;
    QString inboxId;
    bool primary = false;
    QString phone;       // business telephone number of the directory entry
    QString department;  // department of the directory entry
};
std::vector<Mailbox> mailboxes(const QString& profile);
// The directory details of a mailbox (found by its address, without case).
void setMailboxDetails(const QString& profile, const QString& address, const QString& phone, const QString& department);

// The address book of the profile: the directory of the profile's mailboxes
// (folderId empty) and every contacts folder (default item type 2), in store
// and folder order.
struct AddressBookContainer {
    QString name;
    QString folderId;  // the contacts folder; empty for the directory
    QString storeId;
};
std::vector<AddressBookContainer> addressBookContainers(const QString& profile);

// Folder of a path "\\Store\Folder\Sub" ("\" is the only separator).
std::optional<QString> folderIdFromPath(const QString& profile, const QString& path);
// Creates every missing folder of the path (the store must exist); the
// home page and default item type apply to the last folder. Returns its id.
QString createFolderPath(const QString& profile, const QString& path, const QString& homePage = {},
                         std::optional<int> defaultItemType = {});
QString folderPath(const QString& profile, const QString& folderId);

// Delivers an RFC 5322 message (with MIME parts) into a folder as a received,
// unread mail with its attachments, as a mail client shows it: the body from
// the first text part (or alternative), every other leaf part and each
// embedded message (its bytes as received) an attachment. A first line in
// mbox form ("From sender date") is skipped; a mail without a sender address
// is stored with its From text as the sender's name and no address. Only
// bytes that are no message (no header line first), or a message over
// kMaxMessageBytes, raise 0x80070057 with the reason and store nothing.
// Returns the new entry id.
QString deliverMessage(const QString& profile, const QString& folderId, const QByteArray& rfc5322);
// The largest message the store takes, as a file and as the decoded size of
// its bodies and attachments together.
constexpr qint64 kMaxMessageBytes = 32 * 1024 * 1024;
// An attachment's file name as the mail client keeps it: a plain file name
// (what follows the last "/" or "\"), control and reserved characters
// replaced by "_", surrounding blanks and trailing dots dropped; empty when
// nothing usable is left ("", ".", "..").
QString plainFileName(const QString& nameAsSent);
// Writes an item as an RFC 5322 message with MIME parts (attachments too).
QByteArray toRfc5322(const QString& profile, const QString& entryId);

// The message file of our own format that SaveAs(path, 3) and embedded
// attachments write: the item's properties, user properties and attachments.
// Attachments.Add of such a file, or readMessageFile, reads it back.
QByteArray messageFile(const ItemPtr& item);
// The subject, sender, bodies ... of a message file as an item state in JSON
// (the same names as listFolder); empty when the bytes are no message file.
QJsonObject readMessageFile(const QByteArray& bytes);

// Sends every submitted mail of every Outbox: a recipient with a mailbox in
// the profile receives a copy in its Inbox, others get an RFC 5322 file in
// the outgoing folder; the sent mail then moves to its SaveSentMessageFolder
// or to Sent Items. Returns the number of mails sent.
int sendOutbox(const QString& profile);

// One JSON object per item of the folder, in insertion order: entryId,
// messageClass, subject, senderName, senderAddress, recipients, billing,
// flagStatus, flagRequest, unread, userProperties {name: value},
// attachments [{fileName, size}].
QJsonArray listFolder(const QString& profile, const QString& folderId);

// Published form definition of a message class (compared without case): the
// user properties an item of that class carries from creation. broken makes
// Items.Add of that class fail.
struct FormProperty {
    QString name;
    int type = 1;  // 1 text, 3 number, 5 date/time, 6 yes/no
    vb::Variant value;
};
struct FormDefinition {
    QString messageClass;
    std::vector<FormProperty> properties;
    QStringList pageControls;  // names of the controls of the form's page
    bool broken = false;
};
void publishForm(const QString& profile, const FormDefinition& form);
std::optional<FormDefinition> publishedForm(const QString& profile, const QString& messageClass);
// The ticket post's form as the helpdesk publishes it.
FormDefinition helpdeskTicketForm();

// Profile settings: "version" (client major version), "formsCacheDamaged"
// ("1" makes every Items.Add fail).
void setSetting(const QString& profile, const QString& name, const QString& value);
QString setting(const QString& profile, const QString& name);

// Host presence: the lock a running host holds on the profile.
bool hostRunning(const QString& profile);
// Asks the host of the profile to end (the host sees it within 100 ms).
void requestHostQuit(const QString& profile);

}  // namespace outlook::store
