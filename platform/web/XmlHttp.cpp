// "Microsoft.XMLHTTP" over the web stand-ins' transport.
#include "platform/web/XmlHttp.h"

#include "platform/vb/Error.h"
#include "platform/vb/LateBinding.h"
#include "platform/web/Web.h"
#include "platform/web/detail/Transport.h"

namespace web {

namespace {
constexpr int32_t kNotYetAvailable = static_cast<int32_t>(0x8000000A);
constexpr int32_t kUnexpected = static_cast<int32_t>(0x8000FFFF);
}  // namespace

XMLHTTPRequest::XMLHTTPRequest() = default;
XMLHTTPRequest::~XMLHTTPRequest() = default;

void XMLHTTPRequest::open(const QString& method, const QString& address, const vb::Variant& async)
{
    // Calling abort first drops any exchange still running, together with its pending completion,
    // so a reopened object never receives an earlier request's reply.
    abort();
    if (!detail::parseAddress(address))
        vb::raiseError(detail::kMalformedAddress, QStringLiteral("Invalid syntax"));
    // The method is trimmed and upper-cased because the transport compares it byte for byte with
    // "GET" and "HEAD".
    m_method = method.trimmed().toUpper();
    m_address = address;
    // Only a left-out argument (Empty) means True; any other value goes through toBoolean.
    m_async = async.isEmpty() ? true : async.toBoolean();
    m_state = 1;
}

void XMLHTTPRequest::send(const vb::Variant& body)
{
    // A live exchange means send already ran for this open; a second send without a new open
    // raises.
    if (m_state != 1 || m_exchange)
        vb::raiseError(kUnexpected, QStringLiteral("The request must be opened before it is sent"));
    // An empty string counts as no body, like a left-out argument.
    if (!body.isEmpty() && !(body.isString() && body.toString().isEmpty()))
        vb::raiseError(vb::err::InvalidCall, QStringLiteral("A request body is not supported"));
    // open has already checked that the address parses, so dereferencing the result here cannot
    // meet an empty optional.
    const detail::Address address = *detail::parseAddress(m_address);
    m_exchange = std::make_unique<detail::Exchange>(address, m_method.toLatin1(), requestTimeout());
    // The completion reads the reply from the exchange, which must still exist; the asynchronous
    // connection below relies on this.
    const auto complete = [this] {
        const detail::Reply& reply = m_exchange->reply();
        m_status = reply.status;
        // A reply over the cap is no answer a page of ours gives, and one
        // that failed is none at all: their text is not kept.
        m_text = reply.error != 0 ? QString() : detail::bodyText(reply);
        m_state = 4;
    };
    // Local files are read on the spot even when async is True, so they complete inside send.
    if (!m_async || address.local) {  // a local file is read at once
        const detail::Reply reply = m_exchange->runBlocking();
        // An over-cap reply is not raised: complete() keeps its status and, because the error is
        // set, leaves the text empty.
        if (reply.error != 0 && reply.error != detail::kTooLarge) {
            // The exchange is dropped before raising, and readyState stays 1, so the same open can
            // be sent again.
            m_exchange.reset();
            vb::raiseError(reply.error, reply.errorText);
        }
        complete();
        return;
    }
    // The exchange is the connection's context, so abort or a new open, which destroy it, also
    // cancel the pending completion.
    QObject::connect(m_exchange.get(), &detail::Exchange::finished, m_exchange.get(), complete);
    m_exchange->start();
}

void XMLHTTPRequest::abort()
{
    // Destroying the exchange ends any socket work still running; nothing of the old reply is
    // kept.
    m_exchange.reset();
    m_state = 0;
    m_status = 0;
    m_text.clear();
}

int32_t XMLHTTPRequest::readyState() const { return m_state; }

void XMLHTTPRequest::requireComplete() const
{
    // Only state 4 counts, so status and responseText raise from open until the reply is complete.
    if (m_state != 4)
        vb::raiseError(kNotYetAvailable, QStringLiteral("The data necessary to complete this operation is not yet available."));
}

int32_t XMLHTTPRequest::status() const
{
    requireComplete();
    return m_status;
}

QString XMLHTTPRequest::responseText() const
{
    requireComplete();
    return m_text;
}

// ---- Late binding ----------------------------------------------------------------

namespace {
using enum vb::CallType;

// Each entry ties a late-bound name and call type to the typed member; async and body go through
// optionalArg, so a left-out argument arrives as the defaults described above.
const vb::Member<XMLHTTPRequest> kRequestMembers[] = {
    {"open", Method, 2, 3,
     [](XMLHTTPRequest& r, const vb::Args& a) { r.open(a[0].toString(), a[1].toString(), vb::optionalArg(a, 2)); }},
    {"send", Method, 0, 1, [](XMLHTTPRequest& r, const vb::Args& a) { r.send(vb::optionalArg(a, 0)); }},
    {"abort", Method, 0, 0, [](XMLHTTPRequest& r, const vb::Args&) { r.abort(); }},
    {"readyState", Get, 0, 0, [](XMLHTTPRequest& r, const vb::Args&) { return r.readyState(); }},
    {"status", Get, 0, 0, [](XMLHTTPRequest& r, const vb::Args&) { return r.status(); }},
    {"responseText", Get, 0, 0, [](XMLHTTPRequest& r, const vb::Args&) { return r.responseText(); }},
};
}  // namespace

// Dispatch by name goes through the table above.
vb::Variant XMLHTTPRequest::invoke(const QString& member, vb::CallType type, const vb::Args& args)
{
    return vb::invokeMember(*this, kRequestMembers, member, type, args);
}

}  // namespace web
