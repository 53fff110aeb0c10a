// The internet functions of the web-form exchange: download into the cache,
// connected state, the requests' time-out, and the ProgID registration.
#include "platform/web/Web.h"

#include "platform/com/Com.h"
#include "platform/web/XmlDom.h"
#include "platform/web/XmlHttp.h"
#include "platform/web/detail/Transport.h"

#include <QDir>
#include <QFile>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>

namespace web {

namespace {
constexpr int32_t kInsufficientBuffer = static_cast<int32_t>(0x8007007A);
constexpr qsizetype kMaxNameBytes = 255;
int g_timeout = 60000;
std::optional<bool> g_connectedForTests;
std::function<int32_t(const QString&)> g_fault;

// The address's last segment as a plain file name.
QString cacheName(const detail::Address& address)
{
    QString path = address.local ? address.localPath : address.url.path(QUrl::FullyDecoded);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    name.remove(QChar(0));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("download");
    return name;
}

// The name cut to at most maxChars characters and maxBytes bytes (as the
// file system stores it): the end of the stem goes, a short extension
// stays. Empty when not even one character of the stem fits.
QString fittingName(const QString& name, qsizetype maxChars, qsizetype maxBytes)
{
    const auto fits = [&](const QString& candidate) {
        return candidate.size() <= maxChars && QFile::encodeName(candidate).size() <= maxBytes;
    };
    if (fits(name))
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    QString stem = name.left(std::max<qsizetype>(0, std::min(name.size() - extension.size(), maxChars - extension.size())));
    if (!stem.isEmpty() && stem.back().isHighSurrogate())
        stem.chop(1);
    while (!stem.isEmpty() && !fits(stem + extension)) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem.isEmpty() ? QString() : stem + extension;
}
}  // namespace

void registerComponents()
{
    com::registerFactory(QStringLiteral("MSXML2.DOMDocument.3.0"), [] { return std::make_shared<DOMDocument>(); });
    com::registerFactory(QStringLiteral("Microsoft.XMLHTTP"), [] { return std::make_shared<XMLHTTPRequest>(); });
}

int requestTimeout() { return g_timeout; }
void setRequestTimeout(int milliseconds) { g_timeout = milliseconds > 0 ? milliseconds : 60000; }

QString internetCacheFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString folder = base + QStringLiteral("/Quillon/INetCache");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

int32_t URLDownloadToCacheFileA(const QString& address, QString& fileName, int bufferLength)
{
    const std::optional<detail::Address> parsed = detail::parseAddress(address);
    if (!parsed)
        return detail::kMalformedAddress;
    const QString token = QString::number(QRandomGenerator::global()->generate64(), 16);
    const QString folder = internetCacheFolder() + QLatin1Char('/') + token + QLatin1Char('_');
    const QString end = QStringLiteral("[1].tmp");
    // A long name is cut to what the buffer and the file system take (the
    // path less its NUL, a file name of 255 bytes).
    const QString name = fittingName(cacheName(*parsed), bufferLength - 1 - folder.size() - end.size(),
                                     kMaxNameBytes - QFile::encodeName(token + QLatin1Char('_') + end).size());
    if (name.isEmpty())
        return kInsufficientBuffer;
    const QString path = folder + name + end;
    QFile copy(path);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return detail::kUnspecified;
    copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The body streams into the copy, so memory stays small whatever the
    // file's size.
    detail::Exchange exchange(*parsed, "GET", requestTimeout());
    exchange.setBodySink(&copy);
    exchange.setBodyLimit(kMaxDownloadBytes);
    const detail::Reply reply = exchange.runWaiting();
    int32_t result = reply.error;
    if (result == 0 && (reply.status < 200 || reply.status > 299))
        result = detail::kUnspecified;
    if (result == 0 && !copy.flush())
        result = detail::kUnspecified;
    copy.close();
    if (result != 0) {
        copy.remove();
        return result;
    }
    fileName = path;
    return 0;
}

bool InternetGetConnectedState(uint32_t* flags)
{
    bool connected = false;
    if (g_connectedForTests) {
        connected = *g_connectedForTests;
    } else {
        for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
            const auto state = face.flags();
            if (state.testFlag(QNetworkInterface::IsUp) && state.testFlag(QNetworkInterface::IsRunning) &&
                !state.testFlag(QNetworkInterface::IsLoopBack) && !face.addressEntries().isEmpty()) {
                connected = true;
                break;
            }
        }
    }
    if (flags)
        *flags = connected ? 0x02 : 0;
    return connected;
}

void setConnectedStateForTests(std::optional<bool> connected) { g_connectedForTests = connected; }

}  // namespace web

namespace web {
void setFaultForTests(std::function<int32_t(const QString& address)> fault) { g_fault = std::move(fault); }
int32_t detail::faultFor(const QString& address) { return g_fault ? g_fault(address) : 0; }
}  // namespace web
