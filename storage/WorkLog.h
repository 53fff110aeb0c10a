#pragma once
// A ticket's work log: entries of who worked when, how long and on what, with
// a text form (kept on the ticket post) and rows of tblWork.
//
// Several helpdesk processes may write one ticket's log at once (each files
// replies, a person saves the ticket's window). Whoever writes it holds the
// ticket's work-log lock (cWorkLogLock), which every process of the team
// takes for that ticket; and the rows follow the log by what the entries
// hold, not by their count, so a log written twice, or by two processes one
// after the other, adds each entry's row once.
#include "platform/vb/Variant.h"
#include "storage/Forward.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace storage {

class cWorkDescription : public vb::Object {
public:
    QString typeName() const override { return QStringLiteral("cWorkDescription"); }

    vb::DateValue WorkDate;
    QString User;
    int32_t Minutes = 0;  // held wide; the 16-bit column gets a capped value
    QString Description;

    // Description TAB date TAB minutes TAB user (regional date and number).
    QString ToString() const;
    void FromString(const QString& StringToParse);
    void RandomData(vb::DateValue dteDate, const QString& strResponsibleName);
};

class cWorkDescs : public vb::Object {
public:
    cWorkDescs();
    ~cWorkDescs() override;
    QString typeName() const override { return QStringLiteral("cWorkDescs"); }

    // Key -> cWorkDescription, in log order.
    DictionaryPtr dicWorkDesc;

    // Every entry followed by CR LF "====" CR LF (also the last one).
    QString ToString() const;
    void FromString(const QString& StringToParse);
    // Sum of the minutes, held as a 32-bit number.
    int32_t MinutesTotal() const;
    // Adds a row for every entry that no row of the ticket holds yet (each
    // row stands for one entry of the same person, minutes, time to the
    // second and description as stored); rows are never changed or removed.
    // The rows are written under the ticket's work-log lock only: when
    // another process keeps it past kWorkLogLockWaitMs, nothing is written
    // and the error "Unspecified" is raised, which the ticket's save takes
    // for a ticket another user has locked (the next write of the log adds
    // every row it lacks).
    void WriteToDB(const QString& strTicketID);
    void ReadFromDB(const QString& strTicketID);

    // Helpers for callers that add entries: the number of entries and the
    // entry at a position (0-based).
    int32_t Count() const;
    std::shared_ptr<cWorkDescription> Entry(int32_t index) const;
    // Adds under the given key (callers pick an unused key).
    void Add(const QString& key, const std::shared_ptr<cWorkDescription>& entry);

private:
    // WriteToDB's rows, under the ticket's lock.
    void writeRows(int32_t ticketNumber);
};

// The team's lock on one ticket's work log, held while it lives: taken by
// every process that writes the log's post or its rows (a process holding
// it already takes it again at once). Another process's hold is waited for,
// at most msWait, while no event runs; a process that died holding it holds
// it no longer. Without the mail client attached (one process alone) it is
// held at once.
class cWorkLogLock {
public:
    explicit cWorkLogLock(const QString& strTicketID, int msWait);
    ~cWorkLogLock();
    cWorkLogLock(const cWorkLogLock&) = delete;
    cWorkLogLock& operator=(const cWorkLogLock&) = delete;
    // False when another live process kept it past the wait.
    bool Held() const { return m_held; }

private:
    QString m_name;
    bool m_held = false;
};
// A holder holds the lock for one save of the ticket post. A person's save
// of a ticket waits a few seconds for it (the person waits for the save
// anyway, and the save has no later road but to be done again); a reply's
// filing waits about a second and is then put off to the minute's scan of
// outlived claims, so that a busy ticket never holds the helpdesk for long.
constexpr int kWorkLogLockWaitMs = 5000;
constexpr int kReplyWorkLogLockWaitMs = 1000;

// Largest value a 16-bit column takes.
constexpr int32_t kMaxSmallInt = 32767;
inline int16_t capToSmallInt(int32_t value)
{
    return static_cast<int16_t>(value > kMaxSmallInt ? kMaxSmallInt : (value < -32768 ? -32768 : value));
}

}  // namespace storage
