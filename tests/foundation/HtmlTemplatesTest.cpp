// The built-in HTML templates, byte for byte in English, and their labels in
// another language.
#include "FoundationTest.h"

#include "foundation/HtmlTemplates.h"

using namespace foundation;
using foundationtest::FoundationTest;

namespace {

// Joins lines with CR LF and adds a final one unless lastBreak is false. Only the default body
// template ends without it.
QString crlf(QStringList lines, bool lastBreak = true)
{
    QString text = lines.join(QStringLiteral("\r\n"));
    return lastBreak ? text + QStringLiteral("\r\n") : text;
}

// Shared by the ticket, print-out and email templates. [CALLEREMAIL] appears twice, as the link
// target and as its text.
const QStringList kCallerTable = {
    "<table  width='75%'>",
    "<tr><td width='28%'>",
    "Caller:</td><td width='72%'>[CALLERNAME]</td>",
    "<tr><td width='28%'>",
    "E-mail:</td><td width='72%'><a href='mailto:[CALLEREMAIL]'>[CALLEREMAIL]</td>",
    "<tr><td width='28%'>",
    "Phone:</td><td width='72%'>[CALLERPHONE]</td>",
    "<tr><td width='28%'>",
    "Caller category:</td><td width='72%'>[CALLERCATEGORY]</td>",
    "</table>",
};

const QStringList kHeadTable = {
    "<table  width='75%'>",
    "<tr><td width='28%'>",
    "Responsible:</td><td width='72%'>[RESPONSIBLE]</td>",
    "<tr><td width='28%'>",
    "Problem type:</td><td width='72%'>[PROBLEMTYPE]</td>",
    "</table>",
};

// The print-out and email templates differ only in the description line. The email one wraps the
// description in a paragraph and adds an empty paragraph after it.
QStringList printOutLines(const QString& descriptionLine)
{
    QStringList l = {"<html>", "<head>", "", "<style type=\"text/css\">", "p{", "font-size: 10pt;",
                     "font-family: Tahoma;", "margin-bottom: -20;", "}", "h1 {", "font-family: Tahoma;",
                     "font-size: large;", "color: #0000FF;", "text-decoration: underline;", "font-weight: normal;", "}",
                     "tr {", "font-family: Tahoma;", "font-size: 10pt;", "}", "</style>", "", "</head>",
                     "<body topmargin='0' leftmargin='0'>", "<h1>Quillon Ticket [TICKETID]</h1>", "<h1>[SUBJECT]</h1>",
                     ""};
    l << kHeadTable << "<h1>Description</h1>" << descriptionLine << kCallerTable << "</body>" << "</html>";
    return l;
}

}  // namespace

TEST_F(FoundationTest, TemplatesAreExactInEnglish)
{
    LoadLanguages(1);
    QStringList ticket = {"<html>", "<head>", "", "<style>", "p{ margin-bottom: -20 }</style>", "", "</head>",
                          "<body topmargin='0' leftmargin='0'>", "<h3>Quillon Ticket [TICKETID]</h3>",
                          "<h3>[SUBJECT]</h3>", ""};
    ticket << kHeadTable << "<h3>Description</h3>" << "[DESCRIPTION]" << "<hr>" << kCallerTable << "</body>"
           << "</html>";
    EXPECT_EQ(fncTicketHTMLTemplate(), crlf(ticket));

    const QStringList body = {"<html>", "<head>", "<style type=\"text/css\">", "p {", "font-size: 10pt;",
                              "font-family: Tahoma;", "margin-bottom: -20;", "}", "h1 {", "font-family: Tahoma;",
                              "font-size: large;", "color: #0000FF;", "text-decoration: underline;",
                              "font-weight: normal;", "}", "</style>", "</head>", "<body topmargin='0' leftmargin='0'>",
                              "", "<h1>Problem</h1>", "<p>[BODY]</p>", "</p>&nbsp;</p>", "</p>&nbsp;</p>",
                              "<h1>Solution</h1>", "<p></p>", "</p>&nbsp;</p>", "</p>&nbsp;</p>", "</body>", "</html>"};
    EXPECT_EQ(fncDefaultBodyHTML(), crlf(body, false));

    EXPECT_EQ(fncPrintOutHTML(), crlf(printOutLines("[DESCRIPTION]")));
    EXPECT_EQ(fncEmailHTML(), crlf(printOutLines("<p>[DESCRIPTION]</p><p></p>")));
}

TEST_F(FoundationTest, TemplatesTakeTheLoadedLanguageForLabelsOnly)
{
    // Language 3 translates the labels (Responsible, Description, Solution). The ticket title, the
    // placeholders and the final line breaks stay as in English.
    LoadLanguages(3);
    const QString ticket = fncTicketHTMLTemplate();
    EXPECT_TRUE(ticket.contains(QStringLiteral("Verantwortlich:</td><td width='72%'>[RESPONSIBLE]</td>")));
    EXPECT_TRUE(ticket.contains(QStringLiteral("<h3>Beschreibung</h3>")));
    EXPECT_TRUE(ticket.contains(QStringLiteral("<h3>Quillon Ticket [TICKETID]</h3>")));
    EXPECT_EQ(ticket.count(QStringLiteral("[RESPONSIBLE]")), 1);
    EXPECT_EQ(ticket.count(QStringLiteral("[CALLEREMAIL]")), 2);
    EXPECT_TRUE(fncDefaultBodyHTML().contains(QStringLiteral("<h1>Lösung</h1>")));
    EXPECT_TRUE(fncDefaultBodyHTML().endsWith(QStringLiteral("</body>\r\n</html>")));
    for (const QString& html : {ticket, fncPrintOutHTML(), fncEmailHTML()})
        EXPECT_TRUE(html.endsWith(QStringLiteral("</html>\r\n")));
}
