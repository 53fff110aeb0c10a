#pragma once
// Internals of the office library: the per-attachment state (one per mail
// store session, standing for one process), its tables in the shared store,
// the sinks this process holds and the polling of other processes' events.
#include "platform/office/CommandBars.h"
#include "platform/outlook/StoreAccess.h"

#include <QJsonObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

namespace office::detail {

using outlook::access::Stmt;
using outlook::access::Transaction;

// The mail store session behind an explorer or inspector handle.
outlook::SessionPtr sessionOf(const outlook::ExplorerPtr& explorer);
outlook::SessionPtr sessionOf(const outlook::InspectorPtr& inspector);

class OfficeSession : public std::enable_shared_from_this<OfficeSession> {
public:
    // The office state of a mail store session (made on first use).
    static std::shared_ptr<OfficeSession> of(const outlook::SessionPtr& session);
    static std::vector<std::shared_ptr<OfficeSession>> live();
    // The office state of a session if it has been made (nullptr otherwise).
    static std::shared_ptr<OfficeSession> find(const outlook::SessionPtr& session);
    ~OfficeSession();

    outlook::SessionPtr session() const;  // raises 0x80004005 when the session has ended
    outlook::access::Db& db() const;
    const QString& origin() const { return m_origin; }

    // Windows.
    QString windowKind(qint64 windowId) const;  // "explorer", "inspector"; raises when closed/missing
    void ensureBars(qint64 windowId);
    void ensurePages(qint64 windowId);
    outlook::InspectorPtr inspector(qint64 windowId) const;
    outlook::ExplorerPtr explorer(qint64 windowId) const;

    // Control rows (JSON properties).
    QJsonObject controlRow(qint64 controlId, qint64* barId = nullptr, qint64* windowId = nullptr) const;
    void setControlProp(qint64 controlId, const QString& key, const QJsonValue& value);
    QJsonObject barRow(qint64 barId) const;
    void setBarProp(qint64 barId, const char* column, const QVariant& value);

    // Page control state.
    QJsonObject pageControl(qint64 windowId, const QString& page, const QString& name) const;  // empty when none
    void savePageControl(qint64 windowId, const QString& page, const QString& name, const QJsonObject& state);
    // A combo box's list while it is filled: its entries are held in the
    // process and written to the store in one go, on the next turn of the
    // event loop, at this session's poll, or before any control state is
    // read or written by a session of the process, so that a fill of n
    // entries costs n steps and one store write. heldList is nullptr when
    // the list is not held.
    QStringList* heldList(qint64 windowId, const QString& page, const QString& name);
    QStringList& holdList(qint64 windowId, const QString& page, const QString& name, QStringList items);
    void writeHeldLists();
    static void writeEveryHeldList();
    QStringList pageNames(qint64 windowId);
    QStringList pageControlNames(qint64 windowId, const QString& page);
    void setFocus(qint64 windowId, const QString& page, const QString& name);
    QString focus(qint64 windowId) const;
    bool editMode(qint64 windowId) const;
    void setEditMode(qint64 windowId, bool on);

    // Click sinks.
    static QString sinkKey(const QJsonObject& controlRow, qint64 controlId);
    outlook::Connection addClickSink(const QString& key, CommandBarControl::ClickHandler handler);
    ClickResult click(qint64 controlId);
    bool raiseLocalClick(const QString& key, qint64 controlId, bool cancel);

    // Form control events.
    static QString formKey(qint64 windowId, const QString& page, const QString& name);
    outlook::Connection addFormSink(const QString& key, std::function<void(int32_t)> handler);
    void formEvent(qint64 windowId, const QString& page, const QString& name, int32_t index);

    // Raises the events other processes logged since the last poll.
    void poll();

private:
    OfficeSession() = default;
    void raiseLocalForm(const QString& key, int32_t index);
    void runDefault(qint64 controlId, const QJsonObject& row, qint64 windowId);
    void registerSink(const QString& key, int delta);
    void dropHeldLists();

    outlook::SessionPtr::weak_type m_session;
    QString m_origin;
    qint64 m_lastSeq = 0;
    int m_nextSink = 0;
    bool m_polling = false;
    struct ClickSink {
        int id;
        std::shared_ptr<CommandBarControl::ClickHandler> fn;
    };
    struct FormSink {
        int id;
        std::shared_ptr<std::function<void(int32_t)>> fn;
    };
    std::map<QString, std::vector<ClickSink>> m_clickSinks;
    std::map<QString, std::vector<FormSink>> m_formSinks;
    struct HeldList {
        qint64 window;
        QString page, name;
        QStringList items;
    };
    std::vector<HeldList> m_heldLists;
    std::unique_ptr<Stmt> m_pollEvents;  // the poll's read of the office events
};

// Creates the office tables when missing.
void ensureOfficeSchema(outlook::access::Db& db);
void pruneOfficeTables(outlook::access::Db& db);

extern int g_clickWaitBound;

}  // namespace office::detail
