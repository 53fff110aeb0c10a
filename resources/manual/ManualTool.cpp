// quillon_manual_tool: turns the manual's text (Markdown) into "Manual.pdf",
// the document the settings window's Help opens. Run at build time:
//   quillon_manual_tool Manual.md Manual.pdf
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

// Exits with 2 on a wrong argument count and with 1 when the source cannot be opened or no output
// file exists afterwards. QTextDocument::print reports no result, so the file's existence is the
// only check made.
int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: quillon_manual_tool MANUAL.md MANUAL.pdf\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "quillon_manual_tool: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("Sans Serif"), 10));
    // The Markdown is decoded as UTF-8 whatever the locale. The default font applies where the
    // Markdown sets none.
    document.setMarkdown(QString::fromUtf8(source.readAll()));

    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setTitle(QStringLiteral("Quillon manual"));
    writer.setCreator(QStringLiteral("Quillon"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    // A4 pages with 20 mm margins on all four sides.
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    document.print(&writer);
    if (!QFile::exists(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "quillon_manual_tool: %s was not written\n", argv[2]);
        return 1;
    }
    return 0;
}
