#pragma once
// A web-form server of our own for tests and for trying the import by hand:
// plain HTTP on 127.0.0.1 at a free port, in a thread of its own (a
// synchronous request of the program under test blocks its thread), serving
// one folder laid out as the helpdesk expects it:
//
//   checkMonitorToken.xml   <token><value>N</value></token>
//   masterTicket.xml        <master><count>N</count></master>
//   1.xml … N.xml           one waiting ticket each (record children: id,
//                           name, e-mail, phone, subject, description,
//                           created at, attachment, problem type)
//   uploads/                the callers' files
//
// and the pages:
//   setMonitoringFlag.asp?Flag=0|1   keeps the flag (monitoringFlag.txt)
//   removeMasterXML.asp?id=a*b       removes the records served since the
//                                    last read of the master file and the
//                                    named uploads, renumbers the records
//                                    filed since, rewrites the master file
//   QlnSetCategories.asp?id=a*b      keeps the problem types (categories.txt)
//   / (form.html)                    a plain form for a person: files a
//                                    ticket with a file and a problem type
//                                    (POST fileTicket.asp)
// Each page answers "SUCCESS". Tests script any path's reply instead (text,
// status, delay, a dropped or a silent connection) and read every request
// with its decoded query.
//
// The server serves only a folder of the running user's own that no one
// else may write in (another user could plant links there), and refuses
// any other with a message. It keeps to that folder: it reads, writes,
// renames and removes nothing through a link (a file's or a folder's such
// as uploads/), and writes its files 0600 in folders made 0700, whatever
// the umask. It takes at most 20 MB per request and 32 connections at once;
// each must bring its request within 2 s, and when every place is taken a
// newcomer takes the place of the connection that has waited longest for
// its request. It writes text as XML can hold it (the characters XML
// forbids dropped), stores an upload under a name cut to what the file
// system takes and never over an earlier upload (a free name instead), and
// stops when the object goes (the command line: after its idle time).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

namespace testsupport {

struct WebRequest {
    QByteArray method;
    QString path;                             // decoded, from the first "/"
    QString rawQuery;                         // as sent, without "?"
    QList<QPair<QString, QString>> query;     // decoded keys and values
    QString queryValue(const QString& key) const;
    // The "id" value's names: the raw value split at "*", each decoded.
    QStringList idNames() const;
};

struct ScriptedReply {
    QByteArray body = "SUCCESS";
    int status = 200;
    int delayMs = 0;      // answer this much later
    bool drop = false;    // close the connection without a reply
    bool silent = false;  // keep the connection open and never answer
    bool endless = false; // status and body, then the body again without end (no length)
};

// One waiting ticket as the form files it.
struct WebTicket {
    QString name, email, phone, subject, description, createdAt;
    QString attachmentName;  // the server-side name; empty: none
    QByteArray attachment;   // its bytes
    QString problemType;
};

class WebFormServer {
public:
    // Serves `folder` (made, with uploads/, a token of 0 and a master of 0
    // where missing), or refuses it and does not listen. port 0: a free
    // port. idleLimitMs above 0: the server stops after that long without a
    // request (the command line's limit).
    explicit WebFormServer(const QString& folder, quint16 port = 0, int idleLimitMs = 0);
    ~WebFormServer();
    WebFormServer(const WebFormServer&) = delete;
    WebFormServer& operator=(const WebFormServer&) = delete;

    bool isListening() const;
    quint16 port() const;
    QString baseAddress() const;  // "http://127.0.0.1:<port>"
    QString folder() const;
    // Why the folder is not served (another user's, others may write in it,
    // a link); empty when it is.
    QString refusal() const;

    // The reply of a path ("setMonitoringFlag.asp", "3.xml", "uploads/a.txt";
    // letter case ignored) instead of what the server would do.
    void script(const QString& path, const ScriptedReply& reply);
    void unscript(const QString& path);

    QList<WebRequest> requests() const;
    QList<WebRequest> requestsTo(const QString& path) const;  // by path, case ignored
    void clearRequests();

    // The server's state and content.
    int monitoringFlag() const;  // -1 before any flag was posted
    QStringList categories() const;
    void setToken(int token);
    int waitingCount() const;                 // the master file's number
    int fileTicket(const WebTicket& ticket);  // the new record's number; 0: not stored
    void writeFile(const QString& relativePath, const QByteArray& bytes);

    // Blocks until the server stopped after its idle limit.
    bool waitUntilStopped();

private:
    class Core;
    std::unique_ptr<Core> m_core;
};

}  // namespace testsupport
