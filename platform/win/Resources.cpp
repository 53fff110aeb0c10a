/*
 * Finds resources embedded in the Qt resource tree under ":/quillon-res/<bundle>/<type>/<id>",
 * matching the name at each level without regard to case. effectiveBundle picks the bundle and
 * idText turns the id into a name; locate joins the levels. LoadResData reads the bytes,
 * LoadResPicture decodes them, and resourceExists only checks. The test list of missing entries
 * hides matching type/id pairs in every bundle.
 */
#include "platform/win/Resources.h"

#include "platform/vb/Runtime.h"
#include "platform/vb/Variant.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace win {

namespace {
const QString kRoot = QStringLiteral(":/quillon-res");

QString& bundleName()
{
    static QString name;
    return name;
}

QStringList& missingEntries()
{
    static QStringList entries;
    return entries;
}

// The bundle is chosen in this order: the argument, setResourceBundle, the program's exeName, then
// the only folder under the root. With no folders, or several, the result is empty and nothing is
// found.
QString effectiveBundle(const QString& bundle)
{
    if (!bundle.isEmpty())
        return bundle;
    if (!bundleName().isEmpty())
        return bundleName();
    if (!vb::App().exeName.isEmpty())
        return vb::App().exeName;
    const QStringList all = QDir(kRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return all.size() == 1 ? all.first() : QString();
}

// Numbers become decimal text, so 101 gives "101", and "#101" gives "101" too. "#abc" fails the
// number parse and stays "#abc".
QString idText(const vb::Variant& id)
{
    if (id.isNumber())
        return QString::number(id.toLong());
    QString text = id.toString().trimmed();
    if (text.startsWith(QLatin1Char('#'))) {  // "#101" names the number 101
        bool ok = false;
        const int n = text.mid(1).toInt(&ok);
        if (ok)
            return QString::number(n);
    }
    return text;
}

// The entry of `folder` named `name` without regard to case.
QString match(const QString& folder, const QString& name)
{
    if (name.isEmpty())
        return {};
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return folder + QLatin1Char('/') + e;
    return {};
}

QString locate(const vb::Variant& id, const QString& type, const QString& bundle)
{
    const QString b = match(kRoot, effectiveBundle(bundle));
    if (b.isEmpty())
        return {};
    const QString t = match(b, type.trimmed());
    if (t.isEmpty() || missingEntries().contains(type.trimmed() + QLatin1Char('/') + idText(id), Qt::CaseInsensitive))
        return {};
    return match(t, idText(id));
}

[[noreturn]] void notFound(const vb::Variant& id)
{
    vb::raiseError(ResourceNotFound, QStringLiteral("Resource with identifier '%1' not found").arg(idText(id)));
}
}  // namespace

void setResourceBundle(const QString& bundle) { bundleName() = bundle; }
void setMissingResourcesForTests(const QStringList& entries) { missingEntries() = entries; }
QString resourceBundle() { return effectiveBundle({}); }

QByteArray LoadResData(const vb::Variant& id, const QString& type, const QString& bundle)
{
    const QString path = locate(id, type, bundle);
    QFile file(path);
    // An empty path and a failed open both raise ResourceNotFound.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        notFound(id);
    return file.readAll();
}

bool resourceExists(const vb::Variant& id, const QString& type, const QString& bundle)
{
    return !locate(id, type, bundle).isEmpty();
}

QImage LoadResPicture(const vb::Variant& id, const QString& type, const QString& bundle)
{
    const QImage image = QImage::fromData(LoadResData(id, type, bundle));
    // Bytes that do not decode as an image raise the same error as a missing resource.
    if (image.isNull())
        notFound(id);
    return image;
}

}  // namespace win
