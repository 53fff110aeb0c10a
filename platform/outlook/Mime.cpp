// RFC 5322 messages with MIME parts, read and written with GMime (the glib
// headers come before any Qt header: Qt's keyword macros clash with them).
#include <gmime/gmime.h>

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

QByteArray partBytes(GMimePart* part)
{
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return {};
    GMimeStream* mem = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(wrapper, mem);
    GByteArray* arr = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
    QByteArray out(reinterpret_cast<const char*>(arr->data), static_cast<qsizetype>(arr->len));
    g_object_unref(mem);
    return out;
}

QString decodeText(GMimeObject* object, const QByteArray& bytes)
{
    const char* charset = g_mime_object_get_content_type_parameter(object, "charset");
    if (charset) {
        auto enc = QStringConverter::encodingForName(charset);
        if (enc) {
            QStringDecoder dec(*enc);
            return dec.decode(bytes);
        }
        if (g_ascii_strcasecmp(charset, "windows-1252") == 0 || g_ascii_strcasecmp(charset, "iso-8859-15") == 0)
            return QString::fromLatin1(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

QString addressListText(InternetAddressList* list, QStringList* addresses = nullptr)
{
    QStringList parts;
    if (!list)
        return {};
    const int n = internet_address_list_length(list);
    for (int i = 0; i < n; ++i) {
        InternetAddress* ia = internet_address_list_get_address(list, i);
        if (!INTERNET_ADDRESS_IS_MAILBOX(ia))
            continue;
        const QString addr = fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia)));
        const QString name = fromUtf8(internet_address_get_name(ia));
        parts.append(name.isEmpty() ? addr : QStringLiteral("%1 <%2>").arg(name, addr));
        if (addresses)
            addresses->append(addr);
    }
    return parts.join(QStringLiteral("; "));
}

void collect(GMimeObject* object, ItemState* st, bool* haveText, bool* haveHtml);

ItemState stateOfMessage(GMimeMessage* msg)
{
    ItemState st;
    st.messageClass = QStringLiteral("IPM.Note");
    st.props.insert(QStringLiteral("Subject"), fromUtf8(g_mime_message_get_subject(msg)));
    InternetAddressList* from = g_mime_message_get_from(msg);
    if (from && internet_address_list_length(from) > 0) {
        InternetAddress* ia = internet_address_list_get_address(from, 0);
        QString addr;
        if (INTERNET_ADDRESS_IS_MAILBOX(ia))
            addr = fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia)));
        QString name = fromUtf8(internet_address_get_name(ia));
        st.props.insert(QStringLiteral("SenderName"), name.isEmpty() ? addr : name);
        st.props.insert(QStringLiteral("SenderEmailAddress"), addr);
    }
    QStringList toAddrs, ccAddrs;
    st.props.insert(QStringLiteral("To"), addressListText(g_mime_message_get_to(msg), &toAddrs));
    st.props.insert(QStringLiteral("CC"), addressListText(g_mime_message_get_cc(msg), &ccAddrs));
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
        st.props.insert(QStringLiteral("InternetHeaders"), QString::fromUtf8(headers));
        g_free(headers);
    }
    bool haveText = false, haveHtml = false;
    if (GMimeObject* body = g_mime_message_get_mime_part(msg))
        collect(body, &st, &haveText, &haveHtml);
    st.props.insert(QStringLiteral("BodyFormat"), int32_t(haveHtml ? olFormatHTML : olFormatPlain));
    if (haveHtml && !haveText) {
        QString t = st.props.value(QStringLiteral("HTMLBody")).toString();
        t.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        st.props.insert(QStringLiteral("Body"), t.trimmed());
    }
    return st;
}

void collect(GMimeObject* object, ItemState* st, bool* haveText, bool* haveHtml)
{
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* mp = GMIME_MULTIPART(object);
        const int n = g_mime_multipart_get_count(mp);
        for (int i = 0; i < n; ++i)
            collect(g_mime_multipart_get_part(mp, i), st, haveText, haveHtml);
        return;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (!inner)
            return;
        ItemState embedded = stateOfMessage(inner);
        AttachmentData a;
        a.type = olEmbeddeditem;
        a.displayName = embedded.props.value(QStringLiteral("Subject")).toString();
        a.fileName = a.displayName + QStringLiteral(".msg");
        a.bytes = messageFileBytes(embedded);
        st->attachments.push_back(a);
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    GMimePart* part = GMIME_PART(object);
    GMimeContentType* ct = g_mime_object_get_content_type(object);
    const QString filename = fromUtf8(g_mime_part_get_filename(part));
    const bool attachment = g_mime_part_is_attachment(part) || !filename.isEmpty();
    if (!attachment && g_mime_content_type_is_type(ct, "text", "plain") && !*haveText) {
        *haveText = true;
        st->props.insert(QStringLiteral("Body"), decodeText(object, partBytes(part)));
        return;
    }
    if (!attachment && g_mime_content_type_is_type(ct, "text", "html") && !*haveHtml) {
        *haveHtml = true;
        st->props.insert(QStringLiteral("HTMLBody"), decodeText(object, partBytes(part)));
        return;
    }
    AttachmentData a;
    a.type = olByValue;
    a.fileName = filename.isEmpty() ? QStringLiteral("attachment%1.bin").arg(st->attachments.size() + 1) : filename;
    a.displayName = a.fileName;
    a.bytes = partBytes(part);
    st->attachments.push_back(a);
}

}  // namespace

bool parseRfc5322(const QByteArray& bytes, ItemState* state, QString* error)
{
    initMime();
    // A message starts with a header field ("Name: value").
    static const QRegularExpression firstHeader(QStringLiteral("^[!-9;-~]+:"));
    const QString head = QString::fromLatin1(bytes.left(1000));
    if (bytes.trimmed().isEmpty() || !firstHeader.match(head).hasMatch()) {
        *error = QStringLiteral("the file does not begin with a message header");
        return false;
    }
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), static_cast<size_t>(bytes.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* msg = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    if (!msg) {
        *error = QStringLiteral("the message cannot be parsed");
        return false;
    }
    InternetAddressList* from = g_mime_message_get_from(msg);
    bool haveFrom = false;
    if (from)
        for (int i = 0; i < internet_address_list_length(from); ++i) {
            InternetAddress* ia = internet_address_list_get_address(from, i);
            if (INTERNET_ADDRESS_IS_MAILBOX(ia)) {
                const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia));
                if (addr && std::strchr(addr, '@'))
                    haveFrom = true;
            }
        }
    if (!haveFrom) {
        g_object_unref(msg);
        *error = QStringLiteral("the message has no valid From address");
        return false;
    }
    *state = stateOfMessage(msg);
    g_object_unref(msg);
    return true;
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
