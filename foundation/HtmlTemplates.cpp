// The built-in HTML templates.
#include "foundation/HtmlTemplates.h"

#include "foundation/Phrases.h"

#include <QStringList>

namespace foundation {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Each line is followed by CRLF, so a non-empty result always ends with a line break; an empty
// list gives an empty string.
QString lines(const QStringList& list)
{
    QString text;
    for (const QString& line : list)
        text += line + kCrLf;
    return text;
}

// A label row: the label cell and the value cell (the row is not closed).
QStringList labelRow(const QString& phrase, const QString& value)
{
    // Gives two list entries, hence two output lines. For a phrase P and value V they are "<tr><td
    // width='28%'>" and "P:</td><td width='72%'>V</td>".
    return {QStringLiteral("<tr><td width='28%'>"),
            phrase + QStringLiteral(":</td><td width='72%'>") + value + QStringLiteral("</td>")};
}

// The responsible person and the problem type, both as bracketed placeholders.
QStringList headTable()
{
    QStringList rows{QStringLiteral("<table  width='75%'>")};
    rows << labelRow(LNGRESPONSIBLE, QStringLiteral("[RESPONSIBLE]"));
    rows << labelRow(LNGPROBLEMTYPE, QStringLiteral("[PROBLEMTYPE]"));
    rows << QStringLiteral("</table>");
    return rows;
}

QStringList callerTable()
{
    QStringList rows{QStringLiteral("<table  width='75%'>")};
    rows << labelRow(LNGCALLER, QStringLiteral("[CALLERNAME]"));
    // [CALLEREMAIL] appears twice, as the link target and as the link text, so both places must be
    // filled for the link to work.
    rows << labelRow(LNGEMAIL, QStringLiteral("<a href='mailto:[CALLEREMAIL]'>[CALLEREMAIL]"));
    rows << labelRow(LNGPHONE, QStringLiteral("[CALLERPHONE]"));
    rows << labelRow(LNGCALLERCATEGORY, QStringLiteral("[CALLERCATEGORY]"));
    rows << QStringLiteral("</table>");
    return rows;
}

// The h1 rule shared by the print-out, e-mail and default-body templates; the ticket template uses
// h3 without it.
QStringList headingStyles()
{
    return {QStringLiteral("h1 {"),          QStringLiteral("font-family: Tahoma;"),
            QStringLiteral("font-size: large;"), QStringLiteral("color: #0000FF;"),
            QStringLiteral("text-decoration: underline;"), QStringLiteral("font-weight: normal;"),
            QStringLiteral("}")};
}

// The print-out and e-mail templates differ only in the line that holds the description, which is
// passed in as descriptionLine.
QString printOutLike(const QString& descriptionLine)
{
    // Each QString() entry becomes an empty line in the output.
    QStringList l{QStringLiteral("<html>"), QStringLiteral("<head>"), QString(),
                  QStringLiteral("<style type=\"text/css\">"), QStringLiteral("p{"), QStringLiteral("font-size: 10pt;"),
                  QStringLiteral("font-family: Tahoma;"), QStringLiteral("margin-bottom: -20;"), QStringLiteral("}")};
    l << headingStyles();
    l << QStringLiteral("tr {") << QStringLiteral("font-family: Tahoma;") << QStringLiteral("font-size: 10pt;")
      << QStringLiteral("}");
    l << QStringLiteral("</style>") << QString() << QStringLiteral("</head>")
      << QStringLiteral("<body topmargin='0' leftmargin='0'>");
    l << QStringLiteral("<h1>Quillon Ticket [TICKETID]</h1>") << QStringLiteral("<h1>[SUBJECT]</h1>") << QString();
    l << headTable();
    // The heading is built from the phrase loaded at call time, so templates made before and after
    // a language change differ.
    l << QStringLiteral("<h1>") + LNGDESCRIPTION + QStringLiteral("</h1>") << descriptionLine;
    l << callerTable();
    l << QStringLiteral("</body>") << QStringLiteral("</html>");
    return lines(l);
}

}  // namespace

QString fncTicketHTMLTemplate()
{
    // Unlike the other three, this template has no font rules, uses h3 headings and puts a
    // horizontal rule between the description and the caller table.
    QStringList l{QStringLiteral("<html>"),
                  QStringLiteral("<head>"),
                  QString(),
                  QStringLiteral("<style>"),
                  QStringLiteral("p{ margin-bottom: -20 }</style>"),
                  QString(),
                  QStringLiteral("</head>"),
                  QStringLiteral("<body topmargin='0' leftmargin='0'>"),
                  QStringLiteral("<h3>Quillon Ticket [TICKETID]</h3>"),
                  QStringLiteral("<h3>[SUBJECT]</h3>"),
                  QString()};
    l << headTable();
    l << QStringLiteral("<h3>") + LNGDESCRIPTION + QStringLiteral("</h3>") << QStringLiteral("[DESCRIPTION]")
      << QStringLiteral("<hr>");
    l << callerTable();
    l << QStringLiteral("</body>") << QStringLiteral("</html>");
    return lines(l);
}

QString fncDefaultBodyHTML()
{
    QStringList l{QStringLiteral("<html>"), QStringLiteral("<head>"), QStringLiteral("<style type=\"text/css\">"),
                  QStringLiteral("p {"), QStringLiteral("font-size: 10pt;"), QStringLiteral("font-family: Tahoma;"),
                  QStringLiteral("margin-bottom: -20;"), QStringLiteral("}")};
    l << headingStyles();
    l << QStringLiteral("</style>") << QStringLiteral("</head>") << QStringLiteral("<body topmargin='0' leftmargin='0'>")
      << QString();
    // Each section is a heading followed by its paragraph and two spacer lines; the solution
    // paragraph is left empty.
    l << QStringLiteral("<h1>") + LNGPROBLEM + QStringLiteral("</h1>") << QStringLiteral("<p>[BODY]</p>")
      << QStringLiteral("</p>&nbsp;</p>") << QStringLiteral("</p>&nbsp;</p>");
    l << QStringLiteral("<h1>") + LNGSOLUTION + QStringLiteral("</h1>") << QStringLiteral("<p></p>")
      << QStringLiteral("</p>&nbsp;</p>") << QStringLiteral("</p>&nbsp;</p>");
    l << QStringLiteral("</body>");
    // The last line has no line break after it.
    return lines(l) + QStringLiteral("</html>");
}

// The description placeholder stands on its own line, outside any paragraph.
QString fncPrintOutHTML() { return printOutLike(QStringLiteral("[DESCRIPTION]")); }

// Here the description sits in a paragraph followed by an empty one.
QString fncEmailHTML() { return printOutLike(QStringLiteral("<p>[DESCRIPTION]</p><p></p>")); }

}  // namespace foundation
