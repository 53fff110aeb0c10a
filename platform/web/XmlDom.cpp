// The XML DOM document and its nodes: a small tree of our own, built from
// the events of expat, in which white-space-only text is dropped and every
// other node keeps its position. The fetched bytes are turned into UTF-8
// once, in the encoding the document declares, cleaned of the characters
// XML forbids, and parsed on a worker while the caller's events run.
#include "platform/web/XmlDom.h"

#include "platform/vb/Error.h"
#include "platform/vb/LateBinding.h"
#include "platform/web/Web.h"
#include "platform/web/detail/Transport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>

// Debian's expat is built with document types and their protection
// against amplification; the header shows those members only when told.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include <algorithm>
#include <new>

namespace web {

namespace detail {
struct XmlNodeData {
    int32_t type = NODE_DOCUMENT;
    QString name;
    QString value;  // text, CDATA, comment and instruction data
    std::vector<std::shared_ptr<XmlNodeData>> children;

    XmlNodeData() = default;
    XmlNodeData(int32_t type, QString name, QString value = {})
        : type(type), name(std::move(name)), value(std::move(value))
    {
    }
    XmlNodeData(const XmlNodeData&) = delete;
    XmlNodeData& operator=(const XmlNodeData&) = delete;
    // A deep tree goes down level by level, not one call per level: the
    // children whose last owner this is give theirs to the list first. A
    // node someone still holds keeps its children.
    ~XmlNodeData()
    {
        std::vector<std::shared_ptr<XmlNodeData>> pending = std::move(children);
        while (!pending.empty()) {
            std::shared_ptr<XmlNodeData> node = std::move(pending.back());
            pending.pop_back();
            if (node.use_count() == 1) {
                for (auto& child : node->children)
                    pending.push_back(std::move(child));
                node->children.clear();
            }
        }
    }
};
}  // namespace detail

namespace {
using detail::XmlNodeData;

// The text and CDATA of the node's descendants in document order, walked
// with a list of its own rather than one call per level.
void collectText(const XmlNodeData& node, QString& out)
{
    std::vector<const XmlNodeData*> pending;
    for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
        pending.push_back(child->get());
    while (!pending.empty()) {
        const XmlNodeData* next = pending.back();
        pending.pop_back();
        if (next->type == NODE_TEXT || next->type == NODE_CDATA_SECTION)
            out += next->value;
        else if (next->type == NODE_ELEMENT)
            for (auto child = next->children.rbegin(); child != next->children.rend(); ++child)
                pending.push_back(child->get());
    }
}

XmlNodePtr wrap(const std::shared_ptr<XmlNodeData>& data)
{
    if (!data)
        return nullptr;
    if (data->type == NODE_ELEMENT)
        return std::make_shared<IXMLDOMElement>(data);
    return std::make_shared<IXMLDOMNode>(data);
}

bool allowedInXml(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// ---- The text the parser reads ---------------------------------------------------

// The document as UTF-8, or why it cannot be read.
struct Utf8Text {
    QByteArray bytes;
    QString refusal;
};

// The document in UTF-8, decoded once in the encoding XML says it is
// written in: a byte-order mark, else "<" written in UTF-16 or UTF-32, else
// the encoding its XML declaration names, else UTF-8. The parser is then
// told the document is UTF-8 and never reads the declaration's encoding
// itself, so no reader of the file can take it in another encoding than
// the one the bounds are kept in.
Utf8Text inUtf8(const QByteArray& bytes)
{
    if (const auto marked = QStringConverter::encodingForData(bytes, u'<')) {
        if (*marked == QStringConverter::Utf8)
            return {bytes.sliced(3), {}};
        const QString text = QStringDecoder(*marked).decode(bytes);
        return {text.toUtf8(), {}};
    }
    // A declaration is a line of a few words: one that does not end within
    // its first kilobyte is left to the parser to refuse.
    const QByteArrayView head = QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 1024));
    if (!head.startsWith("<?xml") || head.size() < 6 || !QByteArrayView(" \t\r\n").contains(head[5]))
        return {bytes, {}};
    const qsizetype end = head.indexOf("?>");
    if (end < 0)
        return {bytes, {}};
    static const QRegularExpression pseudoAttribute(QStringLiteral("([A-Za-z]+)\\s*=\\s*([\"'])([^\"']*)\\2"));
    QStringList encodings;
    for (auto m = pseudoAttribute.globalMatch(QString::fromLatin1(head.first(end))); m.hasNext();) {
        const QRegularExpressionMatch found = m.next();
        if (found.captured(1) == QLatin1String("encoding"))
            encodings << found.captured(3).trimmed();
    }
    if (encodings.size() > 1)
        return {{}, QStringLiteral("The XML declaration names more than one encoding (%1)")
                        .arg(encodings.join(QStringLiteral(", ")))};
    if (encodings.isEmpty() || encodings[0].compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
        return {bytes, {}};
    QStringDecoder decoder(encodings[0].toLatin1().constData());
    if (!decoder.isValid())
        return {{}, QStringLiteral("The document's encoding \"%1\" is not supported").arg(encodings[0])};
    const QString text = decoder.decode(bytes);
    if (!text.startsWith(QLatin1String("<?xml")))
        return {{}, QStringLiteral("The document is not written in the encoding it declares (%1)").arg(encodings[0])};
    return {text.toUtf8(), {}};
}

// The UTF-8 text without the characters XML 1.0 forbids (control
// characters other than tab and line breaks, U+FFFE, U+FFFF), raw or as
// character references of any number of digits ("&#27;", "&#x1B;",
// "&#x000000001;"), read in one pass each and copied once.
QByteArray withoutForbiddenCharacters(const QByteArray& text)
{
    QByteArray raw;
    raw.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD)
            continue;
        // U+FFFE and U+FFFF in UTF-8.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            i += 2;
            continue;
        }
        raw += static_cast<char>(c);
    }
    if (!raw.contains("&#"))
        return raw;
    QByteArray clean;
    clean.reserve(raw.size());
    qsizetype from = 0;
    for (qsizetype at = raw.indexOf("&#"); at >= 0; at = raw.indexOf("&#", at)) {
        const bool hex = at + 2 < raw.size() && raw[at + 2] == 'x';
        qsizetype end = at + (hex ? 3 : 2);
        const qsizetype digits = end;
        char32_t value = 0;  // past U+10FFFF it stays there: forbidden
        for (; end < raw.size(); ++end) {
            const char c = raw[end];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                break;
            value = std::min<char32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
        }
        if (end > digits && end < raw.size() && raw[end] == ';' && !allowedInXml(value)) {
            clean.append(raw.constData() + from, at - from);
            from = end + 1;
        }
        at = end;  // the digits hold no "&"
    }
    clean.append(raw.constData() + from, raw.size() - from);
    return clean;
}

// ---- The tree from the parser's events -------------------------------------------

// The outcome of one parse: the document's children, or why not.
struct Parsed {
    std::vector<std::shared_ptr<XmlNodeData>> children;
    QString refusal;
};

// Builds the tree from expat's events, one node per event, counting what
// it builds and stopping the parser at the first bound passed. Text is
// gathered as UTF-8 and becomes a node when the next other event comes.
class TreeBuilder {
public:
    explicit TreeBuilder(XmlNodeData& document) : m_open{&document} {}

    void attach(XML_Parser parser)
    {
        m_parser = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(
            parser,
            [](void* self, const XML_Char* name, const XML_Char** attributes) {
                static_cast<TreeBuilder*>(self)->startElement(name, attributes);
            },
            [](void* self, const XML_Char*) { static_cast<TreeBuilder*>(self)->endElement(); });
        XML_SetCharacterDataHandler(parser, [](void* self, const XML_Char* text, int length) {
            static_cast<TreeBuilder*>(self)->characters(text, length);
        });
        XML_SetCdataSectionHandler(
            parser, [](void* self) { static_cast<TreeBuilder*>(self)->startCdata(); },
            [](void* self) { static_cast<TreeBuilder*>(self)->endText(); });
        XML_SetCommentHandler(parser, [](void* self, const XML_Char* data) {
            static_cast<TreeBuilder*>(self)->leaf(NODE_COMMENT, QStringLiteral("#comment"), data);
        });
        XML_SetProcessingInstructionHandler(parser, [](void* self, const XML_Char* target, const XML_Char* data) {
            static_cast<TreeBuilder*>(self)->leaf(NODE_PROCESSING_INSTRUCTION, QString::fromUtf8(target), data);
        });
        XML_SetDoctypeDeclHandler(
            parser,
            [](void* self, const XML_Char*, const XML_Char* systemId, const XML_Char* publicId, int) {
                static_cast<TreeBuilder*>(self)->startDoctype(systemId || publicId);
            },
            [](void* self) { static_cast<TreeBuilder*>(self)->m_inDoctype = false; });
        XML_SetEntityDeclHandler(parser, [](void* self, const XML_Char* name, int, const XML_Char* value, int,
                                            const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
            static_cast<TreeBuilder*>(self)->entity(name, value != nullptr);
        });
        XML_SetAttlistDeclHandler(parser, [](void* self, const XML_Char* element, const XML_Char*, const XML_Char*,
                                             const XML_Char*, int) {
            static_cast<TreeBuilder*>(self)->refuse(
                QStringLiteral("The document declares attributes of its elements (<!ATTLIST %1>)")
                    .arg(QString::fromUtf8(element)));
        });
        XML_SetNotationDeclHandler(parser, [](void* self, const XML_Char* name, const XML_Char*, const XML_Char*,
                                              const XML_Char*) {
            static_cast<TreeBuilder*>(self)->refuse(
                QStringLiteral("The document declares a notation (%1)").arg(QString::fromUtf8(name)));
        });
    }

    const QString& refusal() const { return m_refusal; }

private:
    void refuse(const QString& why)
    {
        if (!m_refusal.isEmpty())
            return;
        m_refusal = why + QStringLiteral(" (line %1, column %2)")
                              .arg(XML_GetCurrentLineNumber(m_parser))
                              .arg(XML_GetCurrentColumnNumber(m_parser) + 1);
        XML_StopParser(m_parser, XML_FALSE);
    }
    bool stopped() const { return !m_refusal.isEmpty(); }

    // A new node under the open element; false when the bound stopped it.
    XmlNodeData* add(int32_t type, QString name, QString value = {})
    {
        if (++m_nodes > kMaxXmlNodes) {
            refuse(QStringLiteral("The document has more than %1 nodes").arg(kMaxXmlNodes));
            return nullptr;
        }
        auto node = std::make_shared<XmlNodeData>(type, std::move(name), std::move(value));
        XmlNodeData* added = node.get();
        m_open.back()->children.push_back(std::move(node));
        return added;
    }
    bool countCharacters(qint64 count)
    {
        m_characters += count;
        if (m_characters > kMaxXmlCharacters)
            refuse(QStringLiteral("The document holds more than %1 characters").arg(kMaxXmlCharacters));
        return !stopped();
    }

    void startElement(const XML_Char* name, const XML_Char** attributes)
    {
        endText();
        if (stopped())
            return;
        if (static_cast<int>(m_open.size()) > kMaxXmlDepth) {
            refuse(QStringLiteral("The document nests its elements deeper than %1 levels").arg(kMaxXmlDepth));
            return;
        }
        // The parser has already found a duplicate in linear time; the
        // values are not kept.
        int count = 0;
        while (attributes[2 * count])
            ++count;
        if (count > kMaxXmlAttributes) {
            refuse(QStringLiteral("An element of the document has more than %1 attributes").arg(kMaxXmlAttributes));
            return;
        }
        if (XmlNodeData* element = add(NODE_ELEMENT, QString::fromUtf8(name)))
            m_open.push_back(element);
    }
    void endElement()
    {
        endText();
        if (!stopped())
            m_open.pop_back();
    }
    void characters(const XML_Char* text, int length)
    {
        if (stopped() || !countCharacters(length))
            return;
        m_textOpen = true;
        m_text.append(text, length);
    }
    void startCdata()
    {
        endText();
        m_textOpen = true;
        m_cdata = true;
    }
    // The text gathered so far becomes a node: CDATA always, other text
    // unless it is white space only.
    void endText()
    {
        if (!m_textOpen)
            return;
        m_textOpen = false;
        const QString value = QString::fromUtf8(m_text);
        m_text.clear();
        if (m_cdata)
            add(NODE_CDATA_SECTION, QStringLiteral("#cdata-section"), value);
        else if (!value.trimmed().isEmpty())
            add(NODE_TEXT, QStringLiteral("#text"), value);
        m_cdata = false;
    }
    // A comment or instruction; those of the document type hold no content
    // of the file.
    void leaf(int32_t type, const QString& name, const XML_Char* data)
    {
        if (m_inDoctype)
            return;
        endText();
        const QString value = QString::fromUtf8(data);
        if (!stopped() && countCharacters(value.size()))
            add(type, name, value);
    }
    void startDoctype(bool external)
    {
        m_inDoctype = true;
        if (external)
            refuse(QStringLiteral("The document names a document type read from outside"));
    }
    // Each entity costs the parser room and a level of its own calls when
    // one names the next; one read from outside is never read.
    void entity(const XML_Char* name, bool internal)
    {
        if (!internal)
            refuse(QStringLiteral("The document declares an entity read from outside (%1)").arg(QString::fromUtf8(name)));
        else if (++m_entities > kMaxXmlEntities)
            refuse(QStringLiteral("The document declares more than %1 entities").arg(kMaxXmlEntities));
    }

    XML_Parser m_parser = nullptr;
    std::vector<XmlNodeData*> m_open;  // the document, then the open elements
    QByteArray m_text;
    bool m_textOpen = false;
    bool m_cdata = false;
    bool m_inDoctype = false;
    qint64 m_nodes = 0;
    qint64 m_characters = 0;
    int m_entities = 0;
    QString m_refusal;
};

// The fetched bytes as a tree, or why not: in time and memory linear in
// the bytes, whatever they hold. Touches nothing but its own.
Parsed parse(const QByteArray& bytes)
{
    Parsed parsed;
    try {
        const Utf8Text text = inUtf8(bytes);
        if (!text.refusal.isEmpty()) {
            parsed.refusal = text.refusal;
            return parsed;
        }
        const QByteArray clean = withoutForbiddenCharacters(text.bytes);
        XmlNodeData document;
        TreeBuilder builder(document);
        const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
            XML_ParserCreate("UTF-8"), &XML_ParserFree);
        if (!parser)
            throw std::bad_alloc();
        builder.attach(parser.get());
        // Entities may expand to ten times the text read up to them (64 KB
        // before that counts), in content and attribute values alike.
        XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser.get(), kMaxXmlAmplification);
        XML_SetBillionLaughsAttackProtectionActivationThreshold(parser.get(), kMinXmlEntityAllowance);
        // All in one call: the parser never goes back over a long token.
        if (XML_Parse(parser.get(), clean.constData(), static_cast<int>(clean.size()), XML_TRUE) != XML_STATUS_OK) {
            const XML_Error error = XML_GetErrorCode(parser.get());
            if (error == XML_ERROR_ABORTED && !builder.refusal().isEmpty())
                parsed.refusal = builder.refusal();
            else
                parsed.refusal =
                    (error == XML_ERROR_AMPLIFICATION_LIMIT_BREACH
                         ? QStringLiteral("The entities the document declares expand to more than %1 times the text "
                                          "read up to them")
                               .arg(kMaxXmlAmplification)
                         : QString::fromUtf8(XML_ErrorString(error))) +
                    QStringLiteral(" (line %1, column %2)")
                        .arg(XML_GetCurrentLineNumber(parser.get()))
                        .arg(XML_GetCurrentColumnNumber(parser.get()) + 1);
            return parsed;
        }
        parsed.children = std::move(document.children);
    } catch (const std::bad_alloc&) {
        parsed = {};
        parsed.refusal = QStringLiteral("There is not enough memory to read the document");
    }
    return parsed;
}

// The parse on a worker, the caller waiting for it as for the transport:
// the program's events run meanwhile, so a costly document delays the
// caller, never the program. Without an event loop of the caller's
// thread, it parses in place.
Parsed parseWaiting(const QByteArray& bytes)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return parse(bytes);
    Parsed parsed;
    bool done = false;
    QObject waiter;
    const std::unique_ptr<QThread> worker(QThread::create([&] { parsed = parse(bytes); }));
    QObject::connect(worker.get(), &QThread::finished, &waiter, [&] { done = true; });
    worker->start();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    worker->wait();
    return parsed;
}
}  // namespace

QString IXMLDOMNode::typeName() const
{
    switch (m_data->type) {
    case NODE_ELEMENT: return QStringLiteral("IXMLDOMElement");
    case NODE_TEXT: return QStringLiteral("IXMLDOMText");
    case NODE_CDATA_SECTION: return QStringLiteral("IXMLDOMCDATASection");
    case NODE_COMMENT: return QStringLiteral("IXMLDOMComment");
    case NODE_PROCESSING_INSTRUCTION: return QStringLiteral("IXMLDOMProcessingInstruction");
    default: return QStringLiteral("IXMLDOMNode");
    }
}

int32_t IXMLDOMNode::nodeType() const { return m_data->type; }
QString IXMLDOMNode::nodeName() const { return m_data->type == NODE_DOCUMENT ? QStringLiteral("#document") : m_data->name; }

QString IXMLDOMNode::text() const
{
    if (m_data->type != NODE_ELEMENT && m_data->type != NODE_DOCUMENT)
        return m_data->value.trimmed();
    QString out;
    collectText(*m_data, out);
    return out.trimmed();
}

bool IXMLDOMNode::hasChildNodes() const { return !m_data->children.empty(); }
XmlNodePtr IXMLDOMNode::firstChild() const { return m_data->children.empty() ? nullptr : wrap(m_data->children.front()); }
XmlNodePtr IXMLDOMNode::lastChild() const { return m_data->children.empty() ? nullptr : wrap(m_data->children.back()); }
std::shared_ptr<IXMLDOMNodeList> IXMLDOMNode::childNodes() const { return std::make_shared<IXMLDOMNodeList>(m_data); }

int32_t IXMLDOMNodeList::length() const { return static_cast<int32_t>(m_parent->children.size()); }

XmlNodePtr IXMLDOMNodeList::item(int32_t index) const
{
    if (index < 0 || index >= length())
        return nullptr;
    return wrap(m_parent->children[static_cast<size_t>(index)]);
}

DOMDocument::DOMDocument() : IXMLDOMNode(std::make_shared<XmlNodeData>()) {}

bool DOMDocument::load(const QString& address)
{
    if (m_async)
        vb::raiseError(vb::err::InvalidCall, QStringLiteral("Only synchronous loading is supported: set async to False"));
    // The events that run while a load waits may not start another load of
    // the same document.
    if (m_loading)
        vb::raiseError(vb::err::InvalidCall, QStringLiteral("The document is still loading"));
    m_loading = true;
    struct Loaded {
        bool& loading;
        ~Loaded() { loading = false; }
    } loaded{m_loading};
    m_data->children.clear();
    m_fetched.clear();
    m_fetchedType.clear();
    m_errorCode = kXmlNotFound;
    m_errorReason = QStringLiteral("The system cannot locate the object specified.");
    m_errorText.clear();
    const std::optional<detail::Address> parsed = detail::parseAddress(address);
    if (!parsed)
        return false;
    detail::Exchange exchange(*parsed, "GET", requestTimeout());
    const detail::Reply reply = exchange.runWaiting();
    if (reply.error == detail::kAccessDenied)
        vb::raiseError(detail::kAccessDenied, reply.errorText);
    if (reply.error == detail::kTooLarge) {
        m_errorCode = kXmlTooLarge;
        m_errorReason = reply.errorText;
        m_errorText = detail::bodyText(reply);
        return false;
    }
    // Only a file that is not there is nothing; a reply cut short, late or
    // answered with another error is a file the server has all the same.
    const bool missing = reply.error == 0 ? reply.status == 404 || reply.status == 410
                                          : parsed->local && reply.error == detail::kUnspecified;
    if (missing) {
        if (reply.error != 0)
            m_errorReason = reply.errorText;
        return false;
    }
    if (reply.error != 0 || reply.status < 200 || reply.status > 299) {
        m_errorCode = kXmlTransferFailed;
        m_errorReason = reply.error != 0 ? reply.errorText
                                         : QStringLiteral("The server answered with the status %1").arg(reply.status);
        m_errorText = detail::bodyText(reply);
        return false;
    }
    Parsed tree = parseWaiting(reply.body);
    if (tree.refusal.isEmpty()) {
        m_data->children = std::move(tree.children);
        if (!documentElement())
            tree.refusal = QStringLiteral("The document has no root element.");
    }
    if (!tree.refusal.isEmpty()) {
        m_data->children.clear();
        m_errorCode = kXmlSyntaxError;
        m_errorReason = tree.refusal;
        m_errorText = detail::bodyText(reply);
        return false;
    }
    m_fetched = reply.body;
    m_fetchedType = reply.contentType;
    m_errorCode = 0;
    m_errorReason.clear();
    return true;
}

QString DOMDocument::xml() const
{
    detail::Reply fetched;
    fetched.body = m_fetched;
    fetched.contentType = m_fetchedType;
    return detail::bodyText(fetched);
}

std::shared_ptr<IXMLDOMParseError> DOMDocument::parseError() const
{
    return std::make_shared<IXMLDOMParseError>(m_errorCode, m_errorReason, m_errorText);
}

XmlElementPtr DOMDocument::documentElement() const
{
    for (const auto& child : m_data->children)
        if (child->type == NODE_ELEMENT)
            return std::make_shared<IXMLDOMElement>(child);
    return nullptr;
}

// ---- Late binding ----------------------------------------------------------------

namespace {
using enum vb::CallType;

const vb::Member<IXMLDOMNode> kNodeMembers[] = {
    {"nodeType", Get, 0, 0, [](IXMLDOMNode& n, const vb::Args&) { return n.nodeType(); }},
    {"nodeName", Get, 0, 0, [](IXMLDOMNode& n, const vb::Args&) { return n.nodeName(); }},
    {"text", Get, 0, 0, [](IXMLDOMNode& n, const vb::Args&) { return n.text(); }},
    {"hasChildNodes", Method, 0, 0, [](IXMLDOMNode& n, const vb::Args&) { return n.hasChildNodes(); }},
    {"firstChild", Get, 0, 0, [](IXMLDOMNode& n, const vb::Args&) { return n.firstChild(); }},
    {"lastChild", Get, 0, 0, [](IXMLDOMNode& n, const vb::Args&) { return n.lastChild(); }},
    {"childNodes", Get, 0, 0, [](IXMLDOMNode& n, const vb::Args&) { return n.childNodes(); }},
};

const vb::Member<IXMLDOMNodeList> kNodeListMembers[] = {
    {"length", Get, 0, 0, [](IXMLDOMNodeList& l, const vb::Args&) { return l.length(); }},
    {"item", Get, 1, 1, [](IXMLDOMNodeList& l, const vb::Args& a) { return l.item(a[0].toLong()); }},
};

const vb::Member<IXMLDOMParseError> kParseErrorMembers[] = {
    {"errorCode", Get, 0, 0, [](IXMLDOMParseError& e, const vb::Args&) { return e.errorCode(); }},
    {"reason", Get, 0, 0, [](IXMLDOMParseError& e, const vb::Args&) { return e.reason(); }},
    {"srcText", Get, 0, 0, [](IXMLDOMParseError& e, const vb::Args&) { return e.srcText(); }},
};

const vb::Member<DOMDocument> kDocumentMembers[] = {
    {"async", Get, 0, 0, [](DOMDocument& d, const vb::Args&) { return d.async(); }},
    {"async", Let, 1, 1, [](DOMDocument& d, const vb::Args& a) { d.setAsync(a[0].toBoolean()); }},
    {"load", Method, 1, 1, [](DOMDocument& d, const vb::Args& a) { return d.load(a[0].toString()); }},
    {"documentElement", Get, 0, 0, [](DOMDocument& d, const vb::Args&) { return d.documentElement(); }},
    {"parseError", Get, 0, 0, [](DOMDocument& d, const vb::Args&) { return d.parseError(); }},
    {"xml", Get, 0, 0, [](DOMDocument& d, const vb::Args&) { return d.xml(); }},
};
}  // namespace

vb::Variant IXMLDOMNode::invoke(const QString& member, vb::CallType type, const vb::Args& args)
{
    return vb::invokeMember(*this, kNodeMembers, member, type, args);
}

vb::Variant IXMLDOMNodeList::invoke(const QString& member, vb::CallType type, const vb::Args& args)
{
    return vb::invokeMember(*this, kNodeListMembers, member, type, args);
}

vb::Variant IXMLDOMParseError::invoke(const QString& member, vb::CallType type, const vb::Args& args)
{
    return vb::invokeMember(*this, kParseErrorMembers, member, type, args);
}

vb::Variant DOMDocument::invoke(const QString& member, vb::CallType type, const vb::Args& args)
{
    if (auto answer = vb::tryInvokeMember(*this, kDocumentMembers, member, type, args))
        return *answer;
    return IXMLDOMNode::invoke(member, type, args);
}

}  // namespace web
