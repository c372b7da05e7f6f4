// help-pdf: builds the program's help, qv_Inbridge.pdf, from the Markdown
// pages of docs/ during the build.
//
//   help-pdf OUTPUT.pdf TITLE PAGE.md...

#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

namespace {

// ok is false when the file cannot be opened; otherwise the bytes are decoded as UTF-8.
QString ReadPage(const QString& fileName, bool& ok) {
    QFile file(fileName);
    ok = file.open(QIODevice::ReadOnly);
    return ok ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

int main(int argc, char** argv) {
    // Set before QGuiApplication is created, so the tool runs during the build without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "Aufruf: help-pdf AUSGABE.pdf TITEL SEITE.md...\n");
        return 2;
    }
    // The title becomes a top-level heading; the blank lines keep it and each page apart as
    // Markdown blocks.
    QString markdown = QStringLiteral("# ") + args[2] + QStringLiteral("\n\n");
    for (int i = 3; i < args.size(); ++i) {
        bool ok = false;
        const QString page = ReadPage(args[i], ok);
        // An unreadable page ends the tool with 1 before any PDF is written.
        if (!ok) {
            std::fprintf(stderr, "help-pdf: %s kann nicht gelesen werden\n",
                         args[i].toLocal8Bit().constData());
            return 1;
        }
        markdown += page + QStringLiteral("\n\n");
    }
    QTextDocument document;
    document.setMarkdown(markdown);
    QPdfWriter pdf(args[1]);
    pdf.setTitle(args[2]);
    pdf.setCreator(QStringLiteral("qv_Inbridge"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    // Printing lays the document out over as many A4 pages as it needs, with 20 mm margins.
    document.print(&pdf);
    return 0;
}
