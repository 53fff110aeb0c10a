// The XML DOM document and its nodes: a small tree of our own, built from
// Qt's parser, in which white-space-only text is dropped and every other
// node keeps its position.
#include "platform/web/XmlDom.h"

#include "platform/vb/Error.h"
#include "platform/vb/LateBinding.h"
#include "platform/web/Web.h"
#include "platform/web/detail/Transport.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <type_traits>
#include <variant>

namespace web {

namespace detail {
struct XmlNodeData {
    int32_t type = NODE_DOCUMENT;
    QString name;
    QString value;  // text, CDATA, comment and instruction data
    std::vector<std::shared_ptr<XmlNodeData>> children;

    XmlNodeData() = default;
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

// Where the character references to characters XML 1.0 forbids ("&#27;",
// "&#x1B;") stand, in order. Read as Latin-1, bytes and positions agree.
QList<std::pair<qsizetype, qsizetype>> forbiddenReferences(const QString& text)
{
    static const QRegularExpression reference(QStringLiteral("&#(x[0-9A-Fa-f]{1,8}|[0-9]{1,10});"));
    QList<std::pair<qsizetype, qsizetype>> drops;
    for (auto m = reference.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch found = m.next();
        const QString number = found.captured(1);
        bool ok = false;
        const qulonglong value = number.startsWith(QLatin1Char('x')) ? number.mid(1).toULongLong(&ok, 16)
                                                                     : number.toULongLong(&ok, 10);
        if (!ok || value > 0x10FFFF || !allowedInXml(static_cast<char32_t>(value)))
            drops.append({found.capturedStart(), found.capturedLength()});
    }
    return drops;
}

// The text without those references, copied once: removing them one by one
// moves the rest of the text each time, which for a record of a few
// megabytes full of them takes minutes.
template <typename Text>
Text withoutReferences(const Text& text, const QList<std::pair<qsizetype, qsizetype>>& drops)
{
    if (drops.isEmpty())
        return text;
    Text clean;
    clean.reserve(text.size());
    qsizetype from = 0;
    for (const auto& [at, length] : drops) {
        clean.append(text.constData() + from, at - from);
        from = at + length;
    }
    clean.append(text.constData() + from, text.size() - from);
    return clean;
}

// The fetched bytes as the parser gets them, without the characters XML
// 1.0 forbids. A file with a UTF-16 or UTF-32 byte-order mark is cleaned as
// text; every other encoding the import meets keeps ASCII's control bytes
// as themselves, so they are dropped byte by byte.
std::variant<QByteArray, QString> lenientContent(const QByteArray& bytes)
{
    if (const auto bom = QStringConverter::encodingForData(bytes);
        bom && *bom != QStringConverter::Utf8) {
        const QString decoded = QStringDecoder(*bom).decode(bytes);
        QString clean;
        clean.reserve(decoded.size());
        for (const char32_t c : decoded.toUcs4())
            if (allowedInXml(c)) {
                if (QChar::requiresSurrogates(c)) {
                    clean += QChar(QChar::highSurrogate(c));
                    clean += QChar(QChar::lowSurrogate(c));
                } else {
                    clean += QChar(static_cast<char16_t>(c));
                }
            }
        return withoutReferences(clean, forbiddenReferences(clean));
    }
    QByteArray clean;
    clean.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD)
            continue;
        // U+FFFE and U+FFFF in UTF-8.
        if (c == 0xEF && i + 2 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(bytes[i + 2]) & 0xFE) == 0xBE) {
            i += 2;
            continue;
        }
        clean += static_cast<char>(c);
    }
    if (clean.contains("&#"))
        return withoutReferences(clean, forbiddenReferences(QString::fromLatin1(clean)));
    return clean;
}

// What the entities a document declares stand for, each entity's own text
// with the entities it names expanded in turn: at most `most` + 1 characters
// (more is too much anyway), and a loop of entities counts as too much. An
// external entity is never fetched and stands for nothing.
QHash<QString, qint64> entityLengths(const QXmlStreamEntityDeclarations& declarations, qint64 most)
{
    static const QRegularExpression reference(QStringLiteral("&([^#&;\\s]+);"));
    struct Entity {
        qint64 own = 0;     // its characters but the references
        QStringList names;  // the entities it references
    };
    QHash<QString, Entity> entities;
    for (const QXmlStreamEntityDeclaration& declared : declarations) {
        const QString name = declared.name().toString();
        // The first declaration of a name is the one that holds.
        if (!declared.systemId().isEmpty() || !declared.publicId().isEmpty() || entities.contains(name))
            continue;
        const QString value = declared.value().toString();
        Entity entity{value.size(), {}};
        for (auto m = reference.globalMatch(value); m.hasNext();) {
            const QRegularExpressionMatch found = m.next();
            entity.own -= found.capturedLength();
            entity.names << found.captured(1);
        }
        entities.insert(name, entity);
    }
    // Depth first, with a list of our own rather than a call per level.
    QHash<QString, qint64> lengths;
    for (auto top = entities.cbegin(); top != entities.cend(); ++top) {
        if (lengths.contains(top.key()))
            continue;
        QList<std::pair<QString, qsizetype>> path{{top.key(), 0}};
        QSet<QString> open{top.key()};
        while (!path.isEmpty()) {
            const QString name = path.back().first;
            const Entity& entity = *entities.constFind(name);
            if (const qsizetype next = path.back().second++; next < entity.names.size()) {
                const QString& named = entity.names[next];
                if (!entities.contains(named) || lengths.contains(named))
                    continue;
                if (open.contains(named))
                    lengths.insert(named, most + 1);  // a loop
                else {
                    path.append({named, 0});
                    open.insert(named);
                }
                continue;
            }
            qint64 length = entity.own;
            for (const QString& named : entity.names)
                length += lengths.value(named, 1);  // a predefined one stands for one character
            lengths.insert(name, std::min(length, most + 1));
            open.remove(name);
            path.removeLast();
        }
    }
    return lengths;
}

// How many characters the references to the declared entities in the text
// stand for, counted wherever they stand (in a comment or the declarations
// too, which can only count more); a name read in another encoding than
// the declarations' counts as the largest entity. The count stops past
// `most`.
template <typename Text>
qint64 expansion(const Text& text, const QHash<QString, qint64>& lengths, qint64 most)
{
    static const QStringList predefined{QStringLiteral("amp"), QStringLiteral("lt"), QStringLiteral("gt"),
                                        QStringLiteral("quot"), QStringLiteral("apos")};
    const auto code = [&](qsizetype i) -> char32_t {
        if constexpr (std::is_same_v<Text, QString>)
            return text[i].unicode();
        else
            return static_cast<unsigned char>(text[i]);
    };
    const auto inName = [](char32_t c) { return !QChar::isSpace(c) && c != ';' && c != '&' && c != '<' && c != '#'; };
    qint64 largest = 0;
    for (const qint64 length : lengths)
        largest = std::max(largest, length);
    qint64 total = 0;
    for (qsizetype at = 0; at < text.size() && total <= most; ++at) {
        if (code(at) != '&')
            continue;
        qsizetype end = at + 1;
        while (end < text.size() && inName(code(end)))
            ++end;
        if (end == at + 1 || end == text.size() || code(end) != ';')
            continue;
        QString name;
        if constexpr (std::is_same_v<Text, QString>)
            name = text.sliced(at + 1, end - at - 1);
        else
            name = QString::fromUtf8(text.sliced(at + 1, end - at - 1));
        if (!predefined.contains(name))
            total += lengths.value(name, largest);
        at = end;
    }
    return total;
}

// Whether the content can be seen to stay within the bounds without a pass
// of its own: it declares no entity (no doctype) and has no more "<" than
// elements may nest, read in an encoding that writes "<" as that one byte
// (text already decoded, or bytes the reader reads as UTF-8, ASCII or one
// of the single-byte supersets of ASCII). A record of plain text of a few
// megabytes is then read once, by the builder, not twice.
bool withinBoundsAtSight(const std::variant<QByteArray, QString>& content)
{
    if (const auto* text = std::get_if<QString>(&content))
        return !text->contains(QLatin1String("<!DOCTYPE")) && text->count(QLatin1Char('<')) <= kMaxXmlDepth;
    const QByteArray& bytes = std::get<QByteArray>(content);
    const qsizetype from = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (QByteArrayView(bytes).sliced(from).startsWith("<?xml")) {
        const qsizetype end = bytes.indexOf("?>", from);
        if (end < 0)
            return false;
        static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*([\"'])([^\"']*)\\1"));
        static const QRegularExpression asciiBased(
            QStringLiteral("^(?:utf-?8|us-ascii|ascii|iso-8859-\\d{1,2}|latin-?1|windows-125\\d)$"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch declared =
            encoding.match(QString::fromLatin1(QByteArrayView(bytes).sliced(from, end - from)));
        if (declared.hasMatch() && !asciiBased.match(declared.captured(2).trimmed()).hasMatch())
            return false;
    }
    return !bytes.contains("<!DOCTYPE") && bytes.count('<') <= kMaxXmlDepth;
}

// Why the content may not be built into a tree, read in one streaming pass
// before any tree is built and the way the builder reads it (namespaces
// unread, so that a prefix no one declared stops neither): elements nested
// past the bound, entities that would expand past theirs, or whatever else
// stops the reader (the builder would stop there too). Empty when it may be
// built.
QString refusal(const std::variant<QByteArray, QString>& content)
{
    if (withinBoundsAtSight(content))
        return {};
    QXmlStreamReader reader;
    reader.setNamespaceProcessing(false);
    std::visit([&](const auto& text) { reader.addData(text); }, content);
    const qsizetype size = std::visit([](const auto& text) { return text.size(); }, content);
    const qint64 allowance = std::min<qint64>(
        detail::kMaxReplyBytes, std::max<qint64>(kMinXmlEntityAllowance, qint64{kMaxXmlAmplification} * size));
    const auto where = [&] { return QStringLiteral(" (line %1, column %2)").arg(reader.lineNumber()).arg(reader.columnNumber()); };
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > kMaxXmlDepth)
            return QStringLiteral("The document nests its elements deeper than %1 levels").arg(kMaxXmlDepth) + where();
        if (token == QXmlStreamReader::EndElement)
            --depth;
        // The declarations come before any element: the text the reader
        // would expand is measured before it is.
        if (token == QXmlStreamReader::DTD && !reader.entityDeclarations().isEmpty()) {
            const QHash<QString, qint64> lengths = entityLengths(reader.entityDeclarations(), allowance);
            if (std::visit([&](const auto& text) { return expansion(text, lengths, allowance); }, content) > allowance)
                return QStringLiteral("The entities the document declares expand to more than %1 characters")
                           .arg(allowance) +
                       where();
        }
    }
    if (reader.hasError())
        return reader.errorString() + where();
    return {};
}

// The parser's tree as ours, parent by parent from a list rather than one
// call per level.
void copyChildren(const QDomNode& root, XmlNodeData& rootData)
{
    std::vector<std::pair<QDomNode, XmlNodeData*>> pending{{root, &rootData}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        for (QDomNode node = from.firstChild(); !node.isNull(); node = node.nextSibling()) {
            auto data = std::make_shared<XmlNodeData>();
            if (node.isElement()) {
                data->type = NODE_ELEMENT;
                data->name = node.toElement().tagName();
                pending.emplace_back(node, data.get());
            } else if (node.isCDATASection()) {
                data->type = NODE_CDATA_SECTION;
                data->name = QStringLiteral("#cdata-section");
                data->value = node.nodeValue();
            } else if (node.isText()) {
                if (node.nodeValue().trimmed().isEmpty())
                    continue;  // white space between elements is no node
                data->type = NODE_TEXT;
                data->name = QStringLiteral("#text");
                data->value = node.nodeValue();
            } else if (node.isComment()) {
                data->type = NODE_COMMENT;
                data->name = QStringLiteral("#comment");
                data->value = node.nodeValue();
            } else if (node.isProcessingInstruction()) {
                data->type = NODE_PROCESSING_INSTRUCTION;
                data->name = node.nodeName();
                data->value = node.nodeValue();
            } else {
                continue;  // document type and the like hold no content of the file
            }
            to->children.push_back(std::move(data));
        }
    }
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
    const std::variant<QByteArray, QString> content = lenientContent(reply.body);
    if (const QString why = refusal(content); !why.isEmpty()) {
        m_errorCode = kXmlSyntaxError;
        m_errorReason = why;
        m_errorText = detail::bodyText(reply);
        return false;
    }
    QDomDocument dom;
    QString why;
    int line = 0;
    int column = 0;
    const bool read = std::visit([&](const auto& text) { return dom.setContent(text, &why, &line, &column); }, content);
    if (!read) {
        m_errorCode = kXmlSyntaxError;
        m_errorReason = QStringLiteral("%1 (line %2, column %3)").arg(why).arg(line).arg(column);
        m_errorText = detail::bodyText(reply);
        return false;
    }
    copyChildren(dom, *m_data);
    if (!documentElement()) {
        m_errorCode = kXmlSyntaxError;
        m_errorReason = QStringLiteral("The document has no root element.");
        m_errorText = detail::bodyText(reply);
        return false;
    }
    m_errorCode = 0;
    m_errorReason.clear();
    return true;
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
