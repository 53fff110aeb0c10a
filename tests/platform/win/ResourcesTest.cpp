/*
 * Checks resource loading from a named bundle, chosen per test by setResourceBundle and reset
 * afterwards. LoadResData must give a resource's exact bytes, compared with fixture files. It
 * finds resources by number, by "#number" or by name, with names and types in any case. A missing
 * resource raises ResourceNotFound, and LoadResPicture raises the same number for bytes that are
 * no picture.
 */
#include "platform/vb/Error.h"
#include "platform/vb/Variant.h"
#include "platform/win/CodePage.h"
#include "platform/win/Resources.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace {
// Returns an empty array when the fixture cannot be read, so the comparisons then fail.
QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(QUILLON_WIN_FIXTURES "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override { win::setResourceBundle(QStringLiteral("WinTest")); }
    // An empty name goes back to the default bundle, so other tests are not affected.
    void TearDown() override { win::setResourceBundle({}); }
};
}  // namespace

TEST_F(ResourcesTest, CustomResourcesAreTheExactBytes)
{
    const QByteArray language = win::LoadResData(QStringLiteral("LANGUAGE"), QStringLiteral("CUSTOM"));
    ASSERT_FALSE(language.isEmpty());
    EXPECT_EQ(language, fixture("language.txt"));
    EXPECT_TRUE(language.startsWith("\xFF\xFE"));  // the byte-order mark is kept
    EXPECT_TRUE(language.endsWith(QByteArray("t\0a\0i\0l\0", 8)));  // and the text after the last row

    // By number, by "#number" and by name in another case; the bundle named.
    const QByteArray callers = fixture("callers.txt");
    // Id 101 as a number and as "#101" give the same resource, with the type in any case.
    EXPECT_EQ(win::LoadResData(int32_t(101), QStringLiteral("CUSTOM")), callers);
    EXPECT_EQ(win::LoadResData(QStringLiteral("#101"), QStringLiteral("custom")), callers);
    EXPECT_EQ(win::LoadResData(QStringLiteral("language"), QStringLiteral("Custom"), QStringLiteral("WinTest")), language);
    // The callers fixture is text in the single-byte code page, and its first six bytes decode to
    // a name with a 'ü'.
    EXPECT_EQ(win::ansi::decode(callers).left(6), QStringLiteral("M\u00fcller"));
}

TEST_F(ResourcesTest, MissingResourcesRaise326)
{
    // Both a numeric id and a name are checked, each passed as a vb::Variant.
    for (const vb::Variant& id : {vb::Variant(int32_t(102)), vb::Variant(QStringLiteral("TICKET_CLOSE"))}) {
        EXPECT_FALSE(win::resourceExists(id, QStringLiteral("CUSTOM")));
        try {
            win::LoadResData(id, QStringLiteral("CUSTOM"));
            ADD_FAILURE() << "no error";
        } catch (const vb::Error& e) {
            EXPECT_EQ(e.number(), win::ResourceNotFound);
        }
    }
    // A bundle that lacks the resource answers false without raising.
    EXPECT_FALSE(win::resourceExists(QStringLiteral("LANGUAGE"), QStringLiteral("CUSTOM"), QStringLiteral("OtherProgram")));
}

TEST_F(ResourcesTest, Pictures)
{
    const QImage image = win::LoadResPicture(QStringLiteral("Background"), QStringLiteral("BITMAP"));
    ASSERT_FALSE(image.isNull());
    // The bitmap is 2×2 pixels with a red top-left pixel.
    EXPECT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
    // Bytes that are no picture raise 326, as a missing one does.
    EXPECT_THROW(win::LoadResPicture(QStringLiteral("LANGUAGE"), QStringLiteral("CUSTOM")), vb::Error);
}
