#pragma once
// The web-form exchange's platform pieces: registration of the XML DOM and
// HTTP request ProgIDs, the requests' time-out, the download into the
// internet cache and the connected state. The objects themselves are in
// XmlDom.h and XmlHttp.h.
//
// Every request (a DOM load, an HTTP request, a download) has a time-out;
// a request that has not completed by then fails as an unreachable server
// does (0x80004005). Addresses are "http://…", "https://…", "file:…" or a
// local path written with "\" or "/".
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <optional>

namespace web {

constexpr qint64 kMaxDownloadBytes = 32 * 1024 * 1024;
constexpr int32_t kDownloadTooLarge = static_cast<int32_t>(0x800C0008);

// Registers "MSXML2.DOMDocument.3.0" and "Microsoft.XMLHTTP" with
// platform/com. Every program that exchanges with the web form calls it at
// start-up; calling it again changes nothing.
void registerComponents();

// The time-out of every request in milliseconds (60 seconds unless set;
// tests set a short one).
int requestTimeout();
void setRequestTimeout(int milliseconds);

// URLDownloadToCacheFileA: downloads the address into the per-user cache
// folder (owner-only) and puts the copy's path into fileName. It returns
// once the download ended, as the original does for its caller; the
// program's events run while it waits. The copy is named
// "<token>_<name>[1].tmp": <token> has no "_", and <name> is the last
// segment of the address, decoded and reduced to a plain file name (never
// empty, "." or ".."), so the copy always lies inside the cache folder; a
// name too long for the buffer (less its NUL) or for a file name of 255
// bytes loses the end of its stem, its extension kept. The body streams
// into the copy, at most kMaxDownloadBytes (the mail host's largest
// message).
// Returns 0 (S_OK), 0x80004005 when the address cannot be read (also an
// HTTP error status or a time-out), kDownloadTooLarge for a file over
// kMaxDownloadBytes, 0x80070005 for a local file the process may not
// read, 0x800401E4 for an address that does not parse, and 0x8007007A
// when not even one character of the name fits into bufferLength
// characters (less the terminating NUL the original reserves); nothing is
// left behind on failure.
int32_t URLDownloadToCacheFileA(const QString& address, QString& fileName, int bufferLength);

// The cache folder the downloads go to (made on first use, mode 0700).
QString internetCacheFolder();

// InternetGetConnectedState: whether the system has a network connection (an
// interface other than loopback that is up and has an address). flags gets
// 0x02 (LAN) when connected, else 0.
bool InternetGetConnectedState(uint32_t* flags = nullptr);
// Tests: fix the answer (nullopt: the system's state again).
void setConnectedStateForTests(std::optional<bool> connected);

// Tests: a fault for the next requests: the function gets each address and
// returns the error number that request fails with (0: it runs as usual).
// Empty: no fault.
void setFaultForTests(std::function<int32_t(const QString& address)> fault);

}  // namespace web
