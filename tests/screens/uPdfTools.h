#pragma once
// Reading a PDF the program wrote with the PDF tools the scripts install (poppler-utils): its
// text, its page sizes and its fonts, as any other reader of the file would see them.

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtTest/QtTest>

struct TPdfFont
{
    QString Name;
    bool Embedded = false;
    bool Unicode = false; // has a map back to the characters (text can be copied and searched)
};

// The standard output of a tool run on the file; an empty text when the tool failed.
inline QString RunPdfTool(const QString& ATool, const QStringList& AArguments)
{
    QProcess process;
    process.start(ATool, AArguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(ATool), process.readAllStandardError().constData());
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of the pages, every run of blanks made one blank, pages separated by a form feed.
inline QString PdfText(const QString& AFileName)
{
    QString text =
        RunPdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), AFileName, QStringLiteral("-")});
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    return text.replace(blanks, QStringLiteral(" "));
}

// "595 x 842" per page, in points.
inline QStringList PdfPageSizes(const QString& AFileName)
{
    const QString info =
        RunPdfTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                               QStringLiteral("-l"), QStringLiteral("9999"), AFileName});
    QStringList sizes;
    static const QRegularExpression size(QStringLiteral("^Page\\s+\\d+ size:\\s+([\\d.]+ x [\\d.]+) pts"),
                                         QRegularExpression::MultilineOption);
    for (auto match = size.globalMatch(info); match.hasNext();)
        sizes << match.next().captured(1);
    return sizes;
}

// A field of the document's information ("Title", "Author", "Creator"), as pdfinfo shows it.
inline QString PdfInfoField(const QString& AFileName, const QString& AField)
{
    const QRegularExpression field(QStringLiteral("^%1:\\s+(.*)$").arg(AField),
                                   QRegularExpression::MultilineOption);
    return field.match(RunPdfTool(QStringLiteral("pdfinfo"), {AFileName})).captured(1).trimmed();
}

inline QList<TPdfFont> PdfFonts(const QString& AFileName)
{
    const QStringList lines = RunPdfTool(QStringLiteral("pdffonts"), {AFileName}).split(QLatin1Char('\n'));
    QList<TPdfFont> fonts;
    if (lines.size() < 2)
        return fonts;
    // Columns by their place under the header: name, type, encoding, emb, sub, uni, object ID.
    const int emb = int(lines.at(0).indexOf(QStringLiteral("emb")));
    const int uni = int(lines.at(0).indexOf(QStringLiteral("uni")));
    for (int i = 2; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.trimmed().isEmpty())
            continue;
        TPdfFont font;
        font.Name = line.section(QLatin1Char(' '), 0, 0);
        font.Embedded = line.mid(emb, 3) == QStringLiteral("yes");
        font.Unicode = line.mid(uni, 3) == QStringLiteral("yes");
        fonts << font;
    }
    return fonts;
}
