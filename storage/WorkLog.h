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
    void WriteToDB(const QString& strTicketID);
    void ReadFromDB(const QString& strTicketID);

    // Helpers for callers that add entries: the number of entries and the
    // entry at a position (0-based).
    int32_t Count() const;
    std::shared_ptr<cWorkDescription> Entry(int32_t index) const;
    // Adds under the given key (callers pick an unused key).
    void Add(const QString& key, const std::shared_ptr<cWorkDescription>& entry);
};

// The team's lock on one ticket's work log, held while it lives: taken by
// every process that writes the log's post or its rows (a process holding
// it already takes it again at once). Another process's hold is waited for,
// at most kWorkLogLockWaitMs; a process that died holding it holds it no
// longer. Without the mail client attached (one process alone) it is held
// at once.
class cWorkLogLock {
public:
    explicit cWorkLogLock(const QString& strTicketID);
    ~cWorkLogLock();
    cWorkLogLock(const cWorkLogLock&) = delete;
    cWorkLogLock& operator=(const cWorkLogLock&) = delete;
    // False when another live process kept it past the wait.
    bool Held() const { return m_held; }

private:
    QString m_name;
    bool m_held = false;
};
constexpr int kWorkLogLockWaitMs = 30000;

// Largest value a 16-bit column takes.
constexpr int32_t kMaxSmallInt = 32767;
inline int16_t capToSmallInt(int32_t value)
{
    return static_cast<int16_t>(value > kMaxSmallInt ? kMaxSmallInt : (value < -32768 ? -32768 : value));
}

}  // namespace storage
