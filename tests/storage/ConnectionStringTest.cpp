// SQL Server connection strings of the logon dialog, their safe forms, and
// the script batches.
#include "storage/ConnectionString.h"
#include "storage/DatabaseCreation.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace storage;

TEST(ConnectionString, BuildsThePartsInOrder)
{
    SqlLogonFields f;
    f.server = QStringLiteral("srv");
    f.database = QStringLiteral("  ");
    EXPECT_EQ(buildSqlConnection(f, false),
              QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;Integrated Security=SSPI;Data "
                             "Source=srv;Initial Catalog=QuillonSQL"));
    f.integratedSecurity = false;
    f.userName = QStringLiteral("sa");
    f.password = QStringLiteral("pw");
    f.database = QStringLiteral(" Help ");
    EXPECT_EQ(buildSqlConnection(f, false),
              QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;Password=pw;User ID=sa;Data "
                             "Source=srv;Initial Catalog=Help"));
    EXPECT_EQ(buildSqlConnection(f, true),
              QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;Password=pw;User ID=sa;Data Source=srv"));
}

TEST(ConnectionString, ValuesCannotAddKeys)
{
    SqlLogonFields f;
    f.integratedSecurity = false;
    f.server = QStringLiteral("srv");
    f.userName = QStringLiteral("sa");
    f.password = QStringLiteral("x;Initial Catalog=master");
    const QString built = buildSqlConnection(f, true);
    EXPECT_EQ(built, QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;Password=\"x;Initial "
                                    "Catalog=master\";User ID=sa;Data Source=srv"));
    // Refilled, the quoted password comes back whole and adds no database.
    SqlLogonFields back;
    back.integratedSecurity = false;
    fillFromConnection(built, back);
    EXPECT_EQ(back.password, f.password);
    EXPECT_EQ(back.database, QString());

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
    fillFromConnection(QStringLiteral("data source=x;Integrated Security=SSPI"), g);
    EXPECT_EQ(g.server, QString());
    EXPECT_TRUE(g.integratedSecurity);
}

TEST(ConnectionString, MessagesNeverShowThePassword)
{
    const QString s = QStringLiteral("Provider=SQLOLEDB.1;PASSWORD=secret;User ID=sa;pwd = other;Data Source=s");
    const QString shown = connectionWithoutPassword(s);
    EXPECT_FALSE(shown.contains(QStringLiteral("secret")));
    EXPECT_FALSE(shown.contains(QStringLiteral("other")));
    EXPECT_TRUE(shown.contains(QStringLiteral("User ID=sa")));
    const QString quoted = connectionWithoutPassword(QStringLiteral("Password=\"a;b\";Data Source=s"), false);
    EXPECT_EQ(quoted, QStringLiteral("Data Source=s"));
}

TEST(SqlScript, SplitsAtEveryCapitalGo)
{
    EXPECT_EQ(splitSqlBatches(QStringLiteral("a\nGO\nb")), (QStringList{QStringLiteral("a\n"), QStringLiteral("\nb")}));
    // Inside a word too; a small "go" does not split.
    EXPECT_EQ(splitSqlBatches(QStringLiteral("CATEGORY go x")).size(), 2);
    EXPECT_EQ(splitSqlBatches(QStringLiteral("select 1 go")).size(), 1);
}

TEST(SqlScript, AcceptsOnlyPlainDatabaseNames)
{
    for (const char* ok : {"QuillonSQL", "Help desk_2", " spaced ", "a-b"})
        EXPECT_TRUE(isAcceptableDatabaseName(QString::fromUtf8(ok))) << ok;
    for (const char* bad : {"x]; DROP DATABASE y", "GOLD", "a'b", "a;b", "a.b"})
        EXPECT_FALSE(isAcceptableDatabaseName(QString::fromUtf8(bad))) << bad;
}
