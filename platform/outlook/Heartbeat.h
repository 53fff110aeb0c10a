#pragma once
// The heartbeat of an attachment to the client (a session): one record per
// session in the store, renewed while its process lives and removed when the
// session ends, so that other processes can tell the work of a live process
// from what a dead one left behind (a claim on a mail, a marker post).
#include "platform/outlook/Outlook.h"

namespace outlook {

// A session renews its record every kHeartbeatIntervalMs (from its event
// loop, and on any save that finds it due); a record older than
// kHeartbeatTimeoutMs is a dead session's.
constexpr int kHeartbeatIntervalMs = 5000;
constexpr int kHeartbeatTimeoutMs = 30000;

// The client's session of this process as the other processes know it: the
// id of its heartbeat record.
QString SessionID(const Application& app);
// True while the session of that id beats: its record renewed within the
// time-out and, on this machine, its process still running. An unknown or
// empty id is no live session.
bool SessionAlive(const Application& app, const QString& sessionId);

// The session stops beating as an ended process's does: no renewal from now
// on, and its record as old as a long dead one's, so that the others take
// over its claims and its watch at once (a process that waits for a person
// and will end after the answer). ResumeHeartbeat beats again.
void StopHeartbeat(const Application& app);
void ResumeHeartbeat(const Application& app);

// A lock the sessions take by name (one ticket's work log, say), kept in the
// store beside the heartbeats: one session holds it at a time, and holds it
// again inside its own hold (the holds are counted); a session that has
// stopped beating holds nothing. TakeLock waits until it is free or msWait
// has passed (false then); meanwhile no event runs and the session's
// heartbeat is renewed. ReleaseLock gives one hold back; ReleaseLocks gives
// up every lock the session holds (a process about to end).
bool TakeLock(const Application& app, const QString& name, int msWait);
void ReleaseLock(const Application& app, const QString& name);
void ReleaseLocks(const Application& app);

namespace access {
// The session's heartbeat stops as a killed process's does: no renewal from
// now on, and its record as old as a long dead one's (tests).
void stopHeartbeat(const SessionPtr& session);
}  // namespace access

}  // namespace outlook
