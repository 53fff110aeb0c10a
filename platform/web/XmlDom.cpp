// The XML DOM document and its nodes: a small tree of our own, built from
// Qt's parser, in which white-space-only text is dropped and every other
// node keeps its position.
#include "platform/web/XmlDom.h"

#include "platform/vb/Error.h"
#include "platform/vb/LateBinding.h"
#include "platform/web/Web.h"
#include "platform/web/detail/Transport.h"

#include <QDomDocument>

namespace web {

namespace detail {
struct XmlNodeData {
    int32_t type = NODE_DOCUMENT;
    QString name;
    QString value;  // text, CDATA, comment and instruction data
    std::vector<std::shared_ptr<XmlNodeData>> children;
};
}  // namespace detail

namespace {
using detail::XmlNodeData;

void collectText(const XmlNodeData& node, QString& out)
{
    for (const auto& child : node.children) {
        if (child->type == NODE_TEXT || child->type == NODE_CDATA_SECTION)
            out += child->value;
        else if (child->type == NODE_ELEMENT)
            collectText(*child, out);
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

void copyChildren(const QDomNode& from, XmlNodeData& to)
{
    for (QDomNode node = from.firstChild(); !node.isNull(); node = node.nextSibling()) {
        auto data = std::make_shared<XmlNodeData>();
        if (node.isElement()) {
            data->type = NODE_ELEMENT;
            data->name = node.toElement().tagName();
            copyChildren(node, *data);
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
        to.children.push_back(std::move(data));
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
    m_data->children.clear();
    const std::optional<detail::Address> parsed = detail::parseAddress(address);
    if (!parsed)
        return false;
    detail::Exchange exchange(*parsed, "GET", requestTimeout());
    const detail::Reply reply = exchange.runBlocking();
    if (reply.error == detail::kAccessDenied)
        vb::raiseError(detail::kAccessDenied, reply.errorText);
    if (reply.error != 0 || reply.status < 200 || reply.status > 299)
        return false;
    QDomDocument dom;
    if (!dom.setContent(reply.body))
        return false;
    copyChildren(dom, *m_data);
    return documentElement() != nullptr;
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

const vb::Member<DOMDocument> kDocumentMembers[] = {
    {"async", Get, 0, 0, [](DOMDocument& d, const vb::Args&) { return d.async(); }},
    {"async", Let, 1, 1, [](DOMDocument& d, const vb::Args& a) { d.setAsync(a[0].toBoolean()); }},
    {"load", Method, 1, 1, [](DOMDocument& d, const vb::Args& a) { return d.load(a[0].toString()); }},
    {"documentElement", Get, 0, 0, [](DOMDocument& d, const vb::Args&) { return d.documentElement(); }},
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

vb::Variant DOMDocument::invoke(const QString& member, vb::CallType type, const vb::Args& args)
{
    if (auto answer = vb::tryInvokeMember(*this, kDocumentMembers, member, type, args))
        return *answer;
    return IXMLDOMNode::invoke(member, type, args);
}

}  // namespace web
