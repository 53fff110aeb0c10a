// RFC 5322 messages with MIME parts, read and written with GMime (the glib
// headers come before any Qt header: Qt's keyword macros clash with them).
#include <gmime/gmime.h>

#include "platform/outlook/Store.h"
#include "platform/outlook/detail/EncodedWords.h"
#include "platform/outlook/detail/Session.h"
#include "platform/vb/DateTime.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace outlook::detail {

namespace {

void initMime()
{
    static const bool done = [] {
        g_mime_init();
        return true;
    }();
    (void)done;
}

QString fromUtf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// A NUL in a text would cut it wherever C strings carry it: it is shown as
// the replacement character instead.
QString withoutNul(QString text) { return text.replace(QChar(0), QChar(0xFFFD)); }

QByteArray streamBytes(GMimeStream* mem)
{
    GByteArray* arr = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
    return QByteArray(reinterpret_cast<const char*>(arr->data), static_cast<qsizetype>(arr->len));
}

QByteArray partBytes(GMimePart* part)
{
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return {};
    GMimeStream* mem = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(wrapper, mem);
    QByteArray out = streamBytes(mem);
    g_object_unref(mem);
    return out;
}

// A part (an embedded message too) as it came, headers and encoded content:
// nothing of it is decoded or encoded again.
QByteArray rawBytes(GMimeObject* object)
{
    GMimeStream* mem = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(object, nullptr, mem);
    QByteArray out = streamBytes(mem);
    g_object_unref(mem);
    return out;
}

// The raw values of every header of that name, in order (nothing when
// there is none). The MIME library's decoded values are not used for text
// that may carry encoded words: its decoder drops words after a padded
// base64 word and reads split characters wrong (see EncodedWords.h).
std::vector<QByteArray> rawHeaders(GMimeObject* object, const char* name)
{
    std::vector<QByteArray> values;
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    const int n = list ? g_mime_header_list_get_count(list) : 0;
    for (int i = 0; i < n; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
        if (g_ascii_strcasecmp(g_mime_header_get_name(header), name) == 0)
            values.emplace_back(g_mime_header_get_raw_value(header));
    }
    return values;
}

// An unstructured header (the subject) as text; "" when there is none.
QString headerText(GMimeObject* object, const char* name, const std::vector<QByteArray>& charsets)
{
    const std::vector<QByteArray> values = rawHeaders(object, name);
    return values.empty() ? QString() : withoutNul(decodeHeaderText(values.front(), charsets));
}

// An address header (all of its fields) parsed after its encoded words were
// decoded here; the caller unrefs the list. Nothing when there is none.
InternetAddressList* addressHeader(GMimeObject* object, const char* name)
{
    QByteArray joined;
    for (const QByteArray& value : rawHeaders(object, name))
        joined += (joined.isEmpty() ? QByteArray() : QByteArrayLiteral(", ")) + withEncodedWordsJoined(value);
    if (joined.trimmed().isEmpty())
        return nullptr;
    return internet_address_list_parse(nullptr, joined.constData());
}

// A part's file name: the disposition's "filename", else the type's "name",
// each read after its encoded words were decoded here.
QString partFileName(GMimeObject* object)
{
    QString name;
    for (const QByteArray& value : rawHeaders(object, "Content-Disposition")) {
        GMimeContentDisposition* cd = g_mime_content_disposition_parse(nullptr, withEncodedWordsJoined(value).constData());
        if (cd) {
            name = fromUtf8(g_mime_content_disposition_get_parameter(cd, "filename"));
            g_object_unref(cd);
        }
        break;
    }
    if (name.isEmpty()) {
        for (const QByteArray& value : rawHeaders(object, "Content-Type")) {
            GMimeContentType* ct = g_mime_content_type_parse(nullptr, withEncodedWordsJoined(value).constData());
            if (ct) {
                name = fromUtf8(g_mime_content_type_get_parameter(ct, "name"));
                g_object_unref(ct);
            }
            break;
        }
    }
    return withoutNul(name);
}

// A text part's bytes in its declared charset; without one (or with one
// that is unknown) as UTF-8, else as Windows-1252.
QString decodeText(GMimeObject* object, const QByteArray& bytes)
{
    auto convert = [&](const char* charset, QString* out) {
        gsize written = 0;
        GError* error = nullptr;
        gchar* utf8 = g_convert(bytes.constData(), bytes.size(), "UTF-8", charset, nullptr, &written, &error);
        if (!utf8) {
            g_clear_error(&error);
            return false;
        }
        *out = withoutNul(QString::fromUtf8(utf8, static_cast<qsizetype>(written)));
        g_free(utf8);
        return true;
    };
    QString text;
    if (const char* charset = g_mime_object_get_content_type_parameter(object, "charset"))
        if (convert(g_mime_charset_iconv_name(charset), &text))
            return text;
    QStringDecoder utf8(QStringDecoder::Utf8);
    text = utf8.decode(bytes);
    if (!utf8.hasError())
        return withoutNul(text);
    return convert("WINDOWS-1252", &text) ? text : withoutNul(QString::fromLatin1(bytes));
}

bool isAddress(const char* addr) { return addr && std::strchr(addr, '@'); }

// An address list as a mail client shows it ("Name <addr>; addr"); an entry
// without an address (a bare word, a group without members) is shown as
// given and adds nothing to *addresses.
void addressTexts(InternetAddressList* list, QStringList* parts, QStringList* addresses)
{
    if (!list)
        return;
    const int n = internet_address_list_length(list);
    for (int i = 0; i < n; ++i) {
        InternetAddress* ia = internet_address_list_get_address(list, i);
        const QString name = withoutNul(fromUtf8(internet_address_get_name(ia)));
        if (INTERNET_ADDRESS_IS_GROUP(ia)) {
            InternetAddressList* members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(ia));
            if (members && internet_address_list_length(members) > 0)
                addressTexts(members, parts, addresses);
            else if (!name.isEmpty())
                parts->append(name);
            continue;
        }
        const char* raw = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia));
        const QString addr = withoutNul(fromUtf8(raw));
        if (!isAddress(raw)) {
            const QString text = name.isEmpty() ? addr : name;
            if (!text.isEmpty())
                parts->append(text);
            continue;
        }
        parts->append(name.isEmpty() ? addr : QStringLiteral("%1 <%2>").arg(name, addr));
        if (addresses)
            addresses->append(addr);
    }
}

QString addressListText(InternetAddressList* list, QStringList* addresses = nullptr)
{
    QStringList parts;
    addressTexts(list, &parts, addresses);
    return parts.join(QStringLiteral("; "));
}

// What one mail holds, collected from its parts.
struct Collected {
    ItemState* st;
    const std::vector<QByteArray>* charsets;  // for header bytes sent unencoded
    bool haveText = false;
    bool haveHtml = false;
    qint64 total = 0;  // decoded bytes of the bodies and attachments
};

// Parts nested deeper than this (multiparts within multiparts) are kept
// whole, as they came, as one attachment.
constexpr int kMaxPartDepth = 16;

QString extensionFor(GMimeContentType* ct)
{
    if (g_mime_content_type_is_type(ct, "text", "html"))
        return QStringLiteral(".htm");
    if (g_mime_content_type_is_type(ct, "text", "*") || g_mime_content_type_is_type(ct, "message", "*"))
        return QStringLiteral(".txt");
    return QStringLiteral(".bin");
}

void addAttachment(Collected* c, int type, const QString& nameAsSent, const QString& extension, QByteArray bytes)
{
    AttachmentData a;
    a.type = type;
    const QString fallback = QStringLiteral("ATT%1%2").arg(c->st->attachments.size() + 1, 5, 10, QLatin1Char('0')).arg(extension);
    a.displayName = nameAsSent.isEmpty() ? fallback : nameAsSent;
    a.fileName = store::plainFileName(type == olEmbeddeditem && !nameAsSent.isEmpty() ? nameAsSent + extension : nameAsSent);
    if (a.fileName.isEmpty())
        a.fileName = fallback;
    c->total += bytes.size();
    a.bytes = std::move(bytes);
    c->st->attachments.push_back(std::move(a));
}

void addBodyText(Collected* c, const QString& name, const QString& text)
{
    c->total += text.size();
    c->st->props.insert(name, text);
}

void collect(GMimeObject* object, Collected* c, int depth)
{
    if (depth > kMaxPartDepth) {
        addAttachment(c, olByValue, QString(), QStringLiteral(".eml"), rawBytes(object));
        return;
    }
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* mp = GMIME_MULTIPART(object);
        const int n = g_mime_multipart_get_count(mp);
        // A multipart that cannot be split (no boundary, or none of its
        // boundaries found) keeps its text as the body.
        if (n == 0 && !c->haveText) {
            const QString text = fromUtf8(g_mime_multipart_get_prologue(mp)) + fromUtf8(g_mime_multipart_get_epilogue(mp));
            if (!text.trimmed().isEmpty()) {
                c->haveText = true;
                addBodyText(c, QStringLiteral("Body"), withoutNul(text.trimmed()));
            }
        }
        for (int i = 0; i < n; ++i)
            collect(g_mime_multipart_get_part(mp, i), c, depth + 1);
        return;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
        // An embedded message is one attachment, its bytes as received: what
        // it holds in turn stays inside it, so nesting costs nothing more.
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (!inner) {
            addAttachment(c, olByValue, QString(), QStringLiteral(".eml"), rawBytes(object));
            return;
        }
        addAttachment(c, olEmbeddeditem, headerText(GMIME_OBJECT(inner), "Subject", *c->charsets), QStringLiteral(".msg"),
                      rawBytes(GMIME_OBJECT(inner)));
        return;
    }
    if (!GMIME_IS_PART(object)) {
        addAttachment(c, olByValue, QString(), QStringLiteral(".bin"), rawBytes(object));
        return;
    }
    GMimePart* part = GMIME_PART(object);
    GMimeContentType* ct = g_mime_object_get_content_type(object);
    const QString filename = partFileName(object);
    const bool attachment = g_mime_part_is_attachment(part) || !filename.isEmpty();
    if (!attachment && g_mime_content_type_is_type(ct, "text", "plain") && !c->haveText) {
        c->haveText = true;
        addBodyText(c, QStringLiteral("Body"), decodeText(object, partBytes(part)));
        return;
    }
    if (!attachment && g_mime_content_type_is_type(ct, "text", "html") && !c->haveHtml) {
        c->haveHtml = true;
        addBodyText(c, QStringLiteral("HTMLBody"), decodeText(object, partBytes(part)));
        return;
    }
    addAttachment(c, olByValue, filename, extensionFor(ct), partBytes(part));
}

// The sender as a mail client shows it: a name and an address, or, when the
// From header holds no address ("MAILER-DAEMON", a group), its text as given
// and no address.
void readSender(GMimeMessage* msg, ItemState* st, const std::vector<QByteArray>& charsets)
{
    InternetAddressList* from = addressHeader(GMIME_OBJECT(msg), "From");
    struct Unref {
        InternetAddressList* list;
        ~Unref()
        {
            if (list)
                g_object_unref(list);
        }
    } unref{from};
    const int n = from ? internet_address_list_length(from) : 0;
    for (int i = 0; i < n; ++i) {
        InternetAddress* ia = internet_address_list_get_address(from, i);
        if (!INTERNET_ADDRESS_IS_MAILBOX(ia))
            continue;
        const char* raw = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia));
        if (!isAddress(raw))
            continue;
        const QString addr = withoutNul(fromUtf8(raw));
        const QString name = withoutNul(fromUtf8(internet_address_get_name(ia)));
        st->props.insert(QStringLiteral("SenderName"), name.isEmpty() ? addr : name);
        st->props.insert(QStringLiteral("SenderEmailAddress"), addr);
        return;
    }
    st->props.insert(QStringLiteral("SenderName"), headerText(GMIME_OBJECT(msg), "From", charsets).simplified());
    st->props.insert(QStringLiteral("SenderEmailAddress"), QString());
}

// The text of an address header and, into *addresses, its addresses.
QString addressHeaderText(GMimeMessage* msg, const char* name, QStringList* addresses)
{
    InternetAddressList* list = addressHeader(GMIME_OBJECT(msg), name);
    const QString text = addressListText(list, addresses);
    if (list)
        g_object_unref(list);
    return text;
}

bool stateOfMessage(GMimeMessage* msg, const std::vector<QByteArray>& charsets, ItemState* out, QString* error)
{
    ItemState st;
    st.messageClass = QStringLiteral("IPM.Note");
    st.props.insert(QStringLiteral("Subject"), headerText(GMIME_OBJECT(msg), "Subject", charsets));
    readSender(msg, &st, charsets);
    QStringList toAddrs, ccAddrs;
    st.props.insert(QStringLiteral("To"), addressHeaderText(msg, "To", &toAddrs));
    st.props.insert(QStringLiteral("CC"), addressHeaderText(msg, "Cc", &ccAddrs));
    st.props.insert(QStringLiteral("ToAddresses"), toAddrs.join(QStringLiteral("; ")));
    if (GDateTime* date = g_mime_message_get_date(msg)) {
        GDateTime* local = g_date_time_to_local(date);
        const vb::DateValue d = vb::DateSerial(g_date_time_get_year(local), g_date_time_get_month(local),
                                               g_date_time_get_day_of_month(local));
        const vb::DateValue t = vb::TimeSerial(g_date_time_get_hour(local), g_date_time_get_minute(local),
                                               g_date_time_get_second(local));
        st.props.insert(QStringLiteral("SentOn"), vb::Variant::date(d.serial + t.serial));
        g_date_time_unref(local);
    }
    const char* importance = g_mime_object_get_header(GMIME_OBJECT(msg), "Importance");
    const char* priority = g_mime_object_get_header(GMIME_OBJECT(msg), "X-Priority");
    int32_t imp = olImportanceNormal;
    if (importance) {
        if (g_ascii_strcasecmp(importance, "high") == 0)
            imp = olImportanceHigh;
        else if (g_ascii_strcasecmp(importance, "low") == 0)
            imp = olImportanceLow;
    } else if (priority) {
        if (priority[0] == '1' || priority[0] == '2')
            imp = olImportanceHigh;
        else if (priority[0] == '4' || priority[0] == '5')
            imp = olImportanceLow;
    }
    st.props.insert(QStringLiteral("Importance"), imp);
    if (char* headers = g_mime_object_get_headers(GMIME_OBJECT(msg), nullptr)) {
        st.props.insert(QStringLiteral("InternetHeaders"), withoutNul(QString::fromUtf8(headers)));
        g_free(headers);
    }
    Collected c{&st, &charsets};
    if (GMimeObject* body = g_mime_message_get_mime_part(msg))
        collect(body, &c, 0);
    if (c.total > store::kMaxMessageBytes) {
        *error = QStringLiteral("its parts come to more than %1 MB once decoded").arg(store::kMaxMessageBytes >> 20);
        return false;
    }
    st.props.insert(QStringLiteral("BodyFormat"), int32_t(c.haveHtml ? olFormatHTML : olFormatPlain));
    if (c.haveHtml && !c.haveText) {
        QString t = st.props.value(QStringLiteral("HTMLBody")).toString();
        t.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        st.props.insert(QStringLiteral("Body"), t.trimmed());
    }
    *out = std::move(st);
    return true;
}

// The first line of an mbox file or of a local delivery agent's output:
// "From " followed by the envelope sender and a date.
bool isMboxFromLine(const QByteArray& bytes) { return bytes.startsWith("From "); }

// The message's own charset, for header bytes sent unencoded.
QByteArray declaredCharset(const QByteArray& head)
{
    static const QRegularExpression charset(QStringLiteral("(?im)^content-type:[^\\n]*(?:\\n[ \\t][^\\n]*)*?charset=\"?([A-Za-z0-9_.:-]+)"));
    const auto m = charset.match(QString::fromLatin1(head));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

// NUL bytes would cut a header where the parser hands it on as a C string:
// in a message that declares no binary part (where a NUL is content), each
// raw NUL and each RFC 2231 "%00" of a parameter becomes a replacement
// character, so the text around it is kept.
QByteArray withoutNulBytes(QByteArray bytes)
{
    static const QRegularExpression binary(QStringLiteral("(?i)content-transfer-encoding:\\s*binary"));
    const bool hasNul = bytes.contains('\0');
    const bool hasEncodedNul = bytes.contains("%00");
    if (!hasNul && !hasEncodedNul)
        return bytes;
    const QString latin = QString::fromLatin1(bytes);
    if (binary.match(latin).hasMatch())
        return bytes;
    // One pass, whatever the number of NULs: a raw NUL anywhere, a "%00"
    // in a parameter's extended value ("name*=utf-8''a%00b%00c", from its
    // "*=" to the next ";" or line break).
    QByteArray out;
    out.reserve(bytes.size() + (hasNul ? 2 * bytes.count('\0') : 0) + (hasEncodedNul ? 6 * bytes.count("%00") : 0));
    bool inValue = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == ';' || c == '\r' || c == '\n')
            inValue = false;
        else if (c == '*' && i + 1 < bytes.size() && bytes[i + 1] == '=')
            inValue = true;
        if (c == '\0') {
            out += "\xEF\xBF\xBD";
        } else if (inValue && c == '%' && i + 2 < bytes.size() && bytes[i + 1] == '0' && bytes[i + 2] == '0') {
            out += "%EF%BF%BD";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

bool parseRfc5322(const QByteArray& input, ItemState* state, QString* error)
{
    initMime();
    if (input.size() > store::kMaxMessageBytes) {
        *error = QStringLiteral("it is larger than %1 MB").arg(store::kMaxMessageBytes >> 20);
        return false;
    }
    QByteArray bytes = input;
    if (isMboxFromLine(bytes)) {
        const qsizetype eol = bytes.indexOf('\n');
        bytes = eol < 0 ? QByteArray() : bytes.mid(eol + 1);
    }
    // A message starts with a header field ("Name: value").
    static const QRegularExpression firstHeader(QStringLiteral("^[!-9;-~]+:"));
    const QString head = QString::fromLatin1(bytes.left(1000));
    if (bytes.trimmed().isEmpty() || !firstHeader.match(head).hasMatch()) {
        *error = QStringLiteral("the file does not begin with a message header");
        return false;
    }
    bytes = withoutNulBytes(std::move(bytes));
    // Header bytes sent without encoding are read as UTF-8, else in the
    // message's own charset, else as Windows-1252.
    qsizetype headerEnd = bytes.size();
    for (const char* blankLine : {"\n\n", "\r\n\r\n"})
        if (const qsizetype at = bytes.indexOf(blankLine); at >= 0)
            headerEnd = std::min(headerEnd, at);
    const QByteArray charset = declaredCharset(bytes.left(headerEnd));
    std::vector<const char*> charsets{"UTF-8"};
    if (!charset.isEmpty() && charset.compare("utf-8", Qt::CaseInsensitive) != 0 &&
        charset.compare("us-ascii", Qt::CaseInsensitive) != 0)
        charsets.push_back(charset.constData());
    charsets.push_back("windows-1252");
    charsets.push_back(nullptr);
    // Header values are decoded when they are read, with the library's
    // default options: those are the ones set for this message.
    GMimeParserOptions* options = g_mime_parser_options_get_default();
    g_mime_parser_options_set_fallback_charsets(options, charsets.data());
    g_mime_parser_options_set_allow_addresses_without_domain(options, TRUE);

    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), static_cast<size_t>(bytes.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* msg = g_mime_parser_construct_message(parser, options);
    g_object_unref(parser);
    g_object_unref(stream);
    bool ok = false;
    if (!msg) {
        *error = QStringLiteral("the message cannot be parsed");
    } else {
        std::vector<QByteArray> headerCharsets;
        for (const char* name : charsets)
            if (name)
                headerCharsets.emplace_back(name);
        ok = stateOfMessage(msg, headerCharsets, state, error);
        g_object_unref(msg);
    }
    return ok;
}

namespace {
void addAddresses(GMimeMessage* m, GMimeAddressType type, const QString& text)
{
    static const QRegularExpression angle(QStringLiteral("^(.*)<([^>]+)>\\s*$"));
    for (const QString& raw : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString r = raw.trimmed();
        if (r.isEmpty())
            continue;
        const auto mt = angle.match(r);
        QString name, addr;
        if (mt.hasMatch()) {
            name = mt.captured(1).trimmed();
            addr = mt.captured(2).trimmed();
        } else {
            addr = r;
        }
        g_mime_message_add_mailbox(m, type, name.toUtf8().constData(), addr.toUtf8().constData());
    }
}

GMimeObject* attachmentPart(const AttachmentData& a)
{
    GMimePart* p = a.type == olEmbeddeditem ? g_mime_part_new_with_type("application", "vnd.quillon.message")
                                            : g_mime_part_new_with_type("application", "octet-stream");
    g_mime_part_set_filename(p, a.fileName.toUtf8().constData());
    GMimeStream* s = g_mime_stream_mem_new_with_buffer(a.bytes.constData(), static_cast<size_t>(a.bytes.size()));
    GMimeDataWrapper* w = g_mime_data_wrapper_new_with_stream(s, GMIME_CONTENT_ENCODING_DEFAULT);
    g_mime_part_set_content(p, w);
    g_mime_part_set_content_encoding(p, GMIME_CONTENT_ENCODING_BASE64);
    g_object_unref(w);
    g_object_unref(s);
    return GMIME_OBJECT(p);
}
}  // namespace

QByteArray buildRfc5322(const ItemState& st, const QString& fromName, const QString& fromAddress)
{
    initMime();
    GMimeMessage* m = g_mime_message_new(TRUE);
    g_mime_message_add_mailbox(m, GMIME_ADDRESS_TYPE_FROM, fromName.toUtf8().constData(), fromAddress.toUtf8().constData());
    addAddresses(m, GMIME_ADDRESS_TYPE_TO, st.props.value(QStringLiteral("To")).toString());
    addAddresses(m, GMIME_ADDRESS_TYPE_CC, st.props.value(QStringLiteral("CC")).toString());
    const QString replyTo = st.props.value(QStringLiteral("ReplyRecipientNames")).toString();
    if (replyTo.contains(QLatin1Char('@')))
        addAddresses(m, GMIME_ADDRESS_TYPE_REPLY_TO, replyTo);
    g_mime_message_set_subject(m, st.props.value(QStringLiteral("Subject")).toString().toUtf8().constData(), "utf-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(m, now);
    g_date_time_unref(now);
    const int imp = st.props.value(QStringLiteral("Importance"), vb::Variant(int32_t(1))).toLong();
    if (imp != olImportanceNormal)
        g_mime_object_set_header(GMIME_OBJECT(m), "Importance", imp == olImportanceHigh ? "high" : "low", nullptr);

    GMimeTextPart* text = g_mime_text_part_new_with_subtype("plain");
    g_mime_text_part_set_text(text, st.props.value(QStringLiteral("Body")).toString().toUtf8().constData());
    GMimeObject* body = GMIME_OBJECT(text);
    const QString html = st.props.value(QStringLiteral("HTMLBody")).toString();
    if (st.props.value(QStringLiteral("BodyFormat")).toLong() == olFormatHTML && !html.isEmpty()) {
        GMimeMultipart* alt = g_mime_multipart_new_with_subtype("alternative");
        GMimeTextPart* h = g_mime_text_part_new_with_subtype("html");
        g_mime_text_part_set_text(h, html.toUtf8().constData());
        g_mime_multipart_add(alt, GMIME_OBJECT(text));
        g_mime_multipart_add(alt, GMIME_OBJECT(h));
        g_object_unref(text);
        g_object_unref(h);
        body = GMIME_OBJECT(alt);
    }
    if (!st.attachments.empty()) {
        GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
        g_mime_multipart_add(mixed, body);
        g_object_unref(body);
        for (const AttachmentData& a : st.attachments) {
            GMimeObject* p = attachmentPart(a);
            g_mime_multipart_add(mixed, p);
            g_object_unref(p);
        }
        body = GMIME_OBJECT(mixed);
    }
    g_mime_message_set_mime_part(m, body);
    g_object_unref(body);
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(GMIME_OBJECT(m), nullptr, out);
    GByteArray* arr = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
    QByteArray bytes(reinterpret_cast<const char*>(arr->data), static_cast<qsizetype>(arr->len));
    g_object_unref(out);
    g_object_unref(m);
    return bytes;
}

}  // namespace outlook::detail
