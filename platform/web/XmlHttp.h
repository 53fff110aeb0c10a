#pragma once
// "Microsoft.XMLHTTP": one HTTP request without a body, synchronous or
// asynchronous, and its reply.
//
// - open(method, address, async): async Empty (left out) means True, as the
//   original's default. An address that does not parse or has another
//   scheme than http, https or file (or a plain local path) raises
//   0x800401E4.
// - send(): a synchronous request runs to its end before returning, with no
//   other event of the program running; its transport failures raise
//   0x80004005 (host not found, refused, reset, TLS failure, time-out) or
//   0x80070005 (a local address the process may not read). An HTTP error
//   status never raises: it is the reply.
// - An asynchronous request goes on while the caller lets events run
//   (DoEvents); send() raises only when it cannot be sent (a local address
//   that cannot be read). A later failure, or the time-out, completes the
//   request with readyState 4 and status 0.
// - A reply body over 4 MB is not read further and raises nothing: the
//   request completes with its status and an empty responseText.
// - readyState: 0 before open, 1 after open until the reply is complete, 4
//   then. responseText and status before readyState 4 raise 0x8000000A.
// - A request body is not built: send with one raises 5 saying so.
// - Late-bound callers reach the same members by name (invoke).
#include "platform/vb/Variant.h"

#include <QString>
#include <memory>

namespace web {

namespace detail {
class Exchange;
}

class XMLHTTPRequest : public vb::Object {
public:
    XMLHTTPRequest();
    ~XMLHTTPRequest() override;
    QString typeName() const override { return QStringLiteral("IXMLHTTPRequest"); }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

    void open(const QString& method, const QString& address, const vb::Variant& async = {});
    void send(const vb::Variant& body = {});
    void abort();
    int32_t readyState() const;
    int32_t status() const;
    QString responseText() const;

private:
    void requireComplete() const;
    QString m_method;
    QString m_address;
    bool m_async = true;
    int32_t m_state = 0;
    int32_t m_status = 0;
    QString m_text;
    std::unique_ptr<detail::Exchange> m_exchange;
};

using XMLHTTPRequestPtr = std::shared_ptr<XMLHTTPRequest>;

}  // namespace web
