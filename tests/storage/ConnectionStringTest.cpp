// SQL Server connection strings of the logon dialog, their safe forms, and
// the script batches.
#include "storage/ConnectionString.h"
#include "storage/DatabaseCreation.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace storage;

// Parts come in a fixed order: Provider, Persist Security Info, then either Integrated
// Security=SSPI or Password and User ID, then Data Source and Initial Catalog.
TEST(ConnectionString, BuildsThePartsInOrder)
{
    SqlLogonFields f;
    f.server = QStringLiteral("srv");
    // A database of blanks only falls back to QuillonSQL, as the first expectation shows.
    f.database = QStringLiteral("  ");
    EXPECT_EQ(buildSqlConnection(f, false),
              QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;Integrated Security=SSPI;Data "
                             "Source=srv;Initial Catalog=QuillonSQL"));
    f.integratedSecurity = false;
    f.userName = QStringLiteral("sa");
    f.password = QStringLiteral("pw");
    // Surrounding blanks are trimmed, so " Help " is written as Initial Catalog=Help.
    f.database = QStringLiteral(" Help ");
    EXPECT_EQ(buildSqlConnection(f, false),
              QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;Password=pw;User ID=sa;Data "
                             "Source=srv;Initial Catalog=Help"));
    // With true the Initial Catalog part is left off, giving a string that names only the server.
    EXPECT_EQ(buildSqlConnection(f, true),
              QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;Password=pw;User ID=sa;Data Source=srv"));
}

TEST(ConnectionString, ValuesCannotAddKeys)
{
    SqlLogonFields f;
    f.integratedSecurity = false;
    f.server = QStringLiteral("srv");
    f.userName = QStringLiteral("sa");
    // Unquoted, the ";" in this password would end its value and start an Initial Catalog key of
    // its own.
    f.password = QStringLiteral("x;Initial Catalog=master");
    const QString built = buildSqlConnection(f, true);
    EXPECT_EQ(built, QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;Password=\"x;Initial "
                                    "Catalog=master\";User ID=sa;Data Source=srv"));
    // Refilled, the quoted password is one value and adds no database; like
    // every refilled value it is cut at "=".
    SqlLogonFields back;
    back.integratedSecurity = false;
    fillFromConnection(built, back);
    // The quoted value is read back as one value and then cut at its first "=": "x;Initial
    // Catalog=master" becomes "x;Initial Catalog", and no database is filled.
    EXPECT_EQ(back.password, QStringLiteral("x;Initial Catalog"));
    EXPECT_EQ(back.database, QString());
    // Each of these passwords comes back unchanged through build and fill, and the default catalog
    // still follows it.
    for (const char* password : {"a;b", " lead", "say \"hi\"", "it's", "a\"b'c"}) {
        f.password = QString::fromUtf8(password);
        SqlLogonFields again;
        fillFromConnection(buildSqlConnection(f, false), again);
        EXPECT_EQ(again.password, f.password) << password;
        EXPECT_EQ(again.database, QStringLiteral("QuillonSQL")) << password;
    }

    // Plain values stay as they are, even with "=". A leading blank or a single quote gets double
    // quotes. Double quotes alone get single quotes. Both kinds get double quotes with the inner
    // double quote doubled, as in "a\"b'c" becoming "\"a\"\"b'c\"".
    const struct {
        const char* value;
        const char* quoted;
    } cases[] = {
        {"plain", "plain"}, {" lead", "\" lead\""}, {"say \"hi\"", "'say \"hi\"'"}, {"it's", "\"it's\""},
        {"a\"b'c", "\"a\"\"b'c\""}, {"a=b", "a=b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quoteConnectionValue(QString::fromUtf8(c.value)), QString::fromUtf8(c.quoted)) << c.value;
}

TEST(ConnectionString, RefillsTheBoxesAndCutsAtASecondEquals)
{
    SqlLogonFields f;
    f.integratedSecurity = false;
    // "Password=p=q" fills only "p", and the backslash in the server name is kept as it is.
    fillFromConnection(QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;Password=p=q;User "
                                      "ID=me;Data Source=host\\inst;Initial Catalog=Db"),
                       f);
    EXPECT_FALSE(f.integratedSecurity);
    EXPECT_EQ(f.password, QStringLiteral("p"));
    EXPECT_EQ(f.userName, QStringLiteral("me"));
    EXPECT_EQ(f.server, QStringLiteral("host\\inst"));
    EXPECT_EQ(f.database, QStringLiteral("Db"));
    // Names compare exactly.
    SqlLogonFields g;
    g.integratedSecurity = false;
    // Lower-case "data source" matches no name, so the server stays empty, while Integrated
    // Security=SSPI turns the flag back on.
    fillFromConnection(QStringLiteral("data source=x;Integrated Security=SSPI"), g);
    EXPECT_EQ(g.server, QString());
    EXPECT_TRUE(g.integratedSecurity);
}

TEST(ConnectionString, MessagesNeverShowThePassword)
{
    // Both "PASSWORD=secret" and "pwd = other" are dropped, whatever their case or the blanks
    // around "=".
    const QString s = QStringLiteral("Provider=SQLOLEDB.1;PASSWORD=secret;User ID=sa;pwd = other;Data Source=s");
    const QString shown = connectionWithoutPassword(s);
    EXPECT_FALSE(shown.contains(QStringLiteral("secret")));
    EXPECT_FALSE(shown.contains(QStringLiteral("other")));
    EXPECT_TRUE(shown.contains(QStringLiteral("User ID=sa")));
    // The quoted "a;b" goes whole with its key, so its ";" starts no part of its own and only Data
    // Source=s is left.
    const QString quoted = connectionWithoutPassword(QStringLiteral("Password=\"a;b\";Data Source=s"), false);
    EXPECT_EQ(quoted, QStringLiteral("Data Source=s"));
}

TEST(SqlScript, SplitsAtEveryCapitalGo)
{
    // Each "GO" itself is removed, and the text on both sides is kept with its newlines.
    EXPECT_EQ(splitSqlBatches(QStringLiteral("a\nGO\nb")), (QStringList{QStringLiteral("a\n"), QStringLiteral("\nb")}));
    // Inside a word too; a small "go" does not split.
    EXPECT_EQ(splitSqlBatches(QStringLiteral("CATEGORY go x")).size(), 2);
    EXPECT_EQ(splitSqlBatches(QStringLiteral("select 1 go")).size(), 1);
}

TEST(SqlScript, AcceptsOnlyPlainDatabaseNames)
{
    // Blanks, "_" and "-" pass. "GOLD" fails because its capital "GO" would split the script, and
    // quotes, ";", "]" and "." fail too.
    for (const char* ok : {"QuillonSQL", "Help desk_2", " spaced ", "a-b"})
        EXPECT_TRUE(isAcceptableDatabaseName(QString::fromUtf8(ok))) << ok;
    for (const char* bad : {"x]; DROP DATABASE y", "GOLD", "a'b", "a;b", "a.b"})
        EXPECT_FALSE(isAcceptableDatabaseName(QString::fromUtf8(bad))) << bad;
}

#include "storage/Schema.h"

#include <QFile>
#include <QRegularExpression>

TEST(SqlScript, ShippedScriptMakesTheSameTablesAndColumns)
{
    QFile file(QStringLiteral(QUILLON_TEST_SQL_SCRIPT));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The script is read as Latin-1 and cut exactly as the program cuts it before running it.
    const QString script = QString::fromLatin1(file.readAll());
    const QStringList batches = splitSqlBatches(script);
    // Every batch ends at a "GO" of its own line: no other word holds one.
    for (int i = 0; i + 1 < batches.size(); ++i)
        EXPECT_TRUE(batches[i].endsWith(QLatin1Char('\n'))) << batches[i].toStdString();
    EXPECT_TRUE(batches.first().contains(QStringLiteral("CREATE DATABASE [QuillonSQL]")));

    // The columns of each table in the order the Access file has them.
    QMap<QString, QStringList> expected;
    // A table named by more than one TableDef gathers its columns in schema order, with the key
    // field first.
    for (const TableDef& t : helpdeskSchema()) {
        QStringList& columns = expected[QString::fromLatin1(t.table)];
        if (t.keyField)
            columns << QString::fromLatin1(t.keyField);
        for (const FieldSpec& f : t.fields)
            columns << QString::fromLatin1(f.name);
    }
    ASSERT_EQ(expected.size(), 8);
    // Group 1 is the table name and group 2 the column list. The list may hold no ";", and the
    // batch must end at ")" and blanks.
    static const QRegularExpression createRe(QStringLiteral(R"(CREATE TABLE dbo\.(\w+) \(([^;]*)\)\s*$)"));
    int tables = 0;
    for (const QString& batch : batches) {
        const auto m = createRe.match(batch);
        if (!m.hasMatch())
            continue;
        ++tables;
        QStringList columns;
        // The first word of each non-blank line of the column list is taken as the column name.
        for (const QString& line : m.captured(2).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!line.trimmed().isEmpty())
                columns << line.trimmed().section(QLatin1Char(' '), 0, 0);
        EXPECT_EQ(columns, expected.value(m.captured(1))) << m.captured(1).toStdString();
        // Every created table has an IDENTITY(1,1) column.
        EXPECT_TRUE(m.captured(2).contains(QStringLiteral("IDENTITY(1,1)")));
    }
    // Exactly eight batches create tables, one for each table of the schema.
    EXPECT_EQ(tables, 8);
}
