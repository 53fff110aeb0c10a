#pragma once
// The XML DOM document ("MSXML2.DOMDocument.3.0") and its nodes, as far as
// the web-form import reads them: load an address, the root element, first
// and last child, the children by position, and a node's text.
//
// - A load returns only once the document is in or the load failed, as the
//   original's synchronous load does for its caller; while it waits, the
//   program's other events run (windows, timers, other requests). A second
//   load of the same document from one of those events raises 5. It always
//   fetches anew.
// - load() returns false for a missing file, an HTTP error status, a cut or
//   timed-out request, a file over 4 MB, XML that does not parse and XML
//   whose elements nest deeper than kMaxXmlDepth; it raises only 0x80070005
//   for a local file the process may not read. Only synchronous loading
//   (async False) is built: a load with async True raises 5 saying so.
// - load() also returns false, naming why, for a document past the bounds
//   that keep its cost linear in its bytes and its memory bounded whatever
//   it holds: elements nested deeper than kMaxXmlDepth, more attributes on
//   one element than kMaxXmlAttributes, more entities than
//   kMaxXmlEntities, entities that expand to more than
//   kMaxXmlAmplification times the text read up to them (once
//   kMinXmlEntityAllowance was read in all), a tree of more nodes or
//   characters than kMaxXmlNodes and kMaxXmlCharacters: a tree takes some
//   tens of megabytes at most, and the parser's own memory grows with the
//   4 MB a fetch takes at most. It also refuses what a record never needs:
//   attribute-list declarations (whose defaults would be copied into every
//   element), notations, and anything to be read from outside (a document
//   type or an entity by address); nothing is read but the fetched file.
// - The document is read in one encoding: a byte-order mark, else "<"
//   written in UTF-16 or UTF-32, else the one its XML declaration names
//   (a declaration naming two is refused), else UTF-8. It is decoded once
//   into UTF-8 and the parser (expat) reads that alone, so every bound
//   holds in whatever encoding the file is written.
// - The parse runs on a worker while the caller waits as for the fetch,
//   the program's events running meanwhile. No walk of the tree
//   (building, text, teardown) takes a call per level.
// - A load is lenient where people's text breaks XML: the characters XML 1.0
//   forbids (control characters other than tab and line breaks, U+FFFE,
//   U+FFFF), raw or as character references with any number of digits,
//   are dropped before parsing.
// - parseError tells why the last load failed: errorCode 0 after a load that
//   succeeded, kXmlNotFound when there is nothing to fetch (a missing local
//   file, the HTTP status 404 or 410, an address that does not parse),
//   kXmlTransferFailed when the file did not come whole (the server could
//   not be reached, the reply was cut or timed out, another HTTP error
//   status), kXmlTooLarge for a file over the cap, kXmlSyntaxError for a
//   fetched file that does not parse or passes a bound (its reason names
//   which, and where). Unlike the original, whose srcText is only the line
//   of the error, srcText holds the whole fetched text (up to the cap; for
//   a transfer that failed, the body that came), so that a caller can keep
//   what it could not read.
// - White-space-only text nodes are dropped; every other node (elements,
//   text, CDATA, comments, processing instructions) keeps its position.
// - text is the text of the node and its descendants' text and CDATA nodes,
//   with blanks and line breaks trimmed from both ends.
// - A child asked for by a position it does not have is Nothing.
// - xml, unlike the original's serialisation, is the text of the document
//   last loaded as it was fetched (empty after a load that failed), so
//   that a caller can keep a document it cannot use.
// - Late-bound callers reach the same members by name (invoke).
#include "platform/vb/Variant.h"

#include <QString>
#include <memory>
#include <vector>

namespace web {

namespace detail {
struct XmlNodeData;
}

class IXMLDOMNode;
class IXMLDOMElement;
class IXMLDOMParseError;
class IXMLDOMNodeList;
using XmlNodePtr = std::shared_ptr<IXMLDOMNode>;
using XmlElementPtr = std::shared_ptr<IXMLDOMElement>;

constexpr int32_t kXmlNotFound = static_cast<int32_t>(0x800C0006);     // INET_E_OBJECT_NOT_FOUND
constexpr int32_t kXmlTransferFailed = static_cast<int32_t>(0x800C0007);  // INET_E_DATA_NOT_AVAILABLE
constexpr int32_t kXmlTooLarge = static_cast<int32_t>(0x800C0008);     // INET_E_DOWNLOAD_FAILURE
constexpr int32_t kXmlSyntaxError = static_cast<int32_t>(0xC00CE502);  // XML_E_SYNTAX-style

// The deepest nesting of elements a load takes: far above any file of the
// web form, as parsers that read from the network bound it.
constexpr int kMaxXmlDepth = 256;
// What the entities a document declares may expand to: ten times the text
// read up to them, once 64 KB were read in all, as parsers that read from
// the network bound their amplification.
constexpr int kMaxXmlAmplification = 10;
constexpr int kMinXmlEntityAllowance = 64 * 1024;
// What a record never comes near: attributes on one element, entities
// declared (each is a level of the parser's own calls when one names the
// next), and the nodes and characters of the tree.
constexpr int kMaxXmlAttributes = 256;
constexpr int kMaxXmlEntities = 1024;
constexpr int kMaxXmlNodes = 100'000;
constexpr qint64 kMaxXmlCharacters = 8 * 1024 * 1024;

enum XmlNodeType : int32_t {
    NODE_ELEMENT = 1,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
};

class IXMLDOMNode : public vb::Object {
public:
    explicit IXMLDOMNode(std::shared_ptr<detail::XmlNodeData> data) : m_data(std::move(data)) {}
    QString typeName() const override;
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

    int32_t nodeType() const;
    QString nodeName() const;
    QString text() const;
    bool hasChildNodes() const;
    XmlNodePtr firstChild() const;  // Nothing when it has none
    XmlNodePtr lastChild() const;
    std::shared_ptr<IXMLDOMNodeList> childNodes() const;

protected:
    std::shared_ptr<detail::XmlNodeData> m_data;
};

class IXMLDOMElement : public IXMLDOMNode {
public:
    using IXMLDOMNode::IXMLDOMNode;
};

class IXMLDOMNodeList : public vb::Object {
public:
    explicit IXMLDOMNodeList(std::shared_ptr<detail::XmlNodeData> parent) : m_parent(std::move(parent)) {}
    QString typeName() const override { return QStringLiteral("IXMLDOMNodeList"); }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;
    int32_t length() const;
    // The child at a position counted from 0; Nothing outside 0..length-1.
    XmlNodePtr item(int32_t index) const;

private:
    std::shared_ptr<detail::XmlNodeData> m_parent;
};

class IXMLDOMParseError : public vb::Object {
public:
    IXMLDOMParseError(int32_t errorCode, QString reason, QString srcText)
        : m_errorCode(errorCode), m_reason(std::move(reason)), m_srcText(std::move(srcText))
    {
    }
    QString typeName() const override { return QStringLiteral("IXMLDOMParseError"); }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;
    int32_t errorCode() const { return m_errorCode; }
    QString reason() const { return m_reason; }
    QString srcText() const { return m_srcText; }

private:
    int32_t m_errorCode;
    QString m_reason;
    QString m_srcText;
};

class DOMDocument : public IXMLDOMNode {
public:
    DOMDocument();
    QString typeName() const override { return QStringLiteral("DOMDocument"); }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

    bool async() const { return m_async; }
    void setAsync(bool async) { m_async = async; }
    // Replaces the document by the one at the address; see above.
    bool load(const QString& address);
    // The root element; Nothing while nothing is loaded.
    XmlElementPtr documentElement() const;
    std::shared_ptr<IXMLDOMParseError> parseError() const;
    QString xml() const;

private:
    bool m_async = true;
    bool m_loading = false;
    int32_t m_errorCode = 0;
    QString m_errorReason;
    QString m_errorText;
    QByteArray m_fetched;
    QByteArray m_fetchedType;
};

using DOMDocumentPtr = std::shared_ptr<DOMDocument>;

}  // namespace web
