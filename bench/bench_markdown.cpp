// The Markdown renderer of the service channel's messages on long lines that a message may hold:
// marks left unclosed (which once took seconds on the main thread) and closed ones. The baseline
// is the HTML escape of the same text, which every line goes through anyway.
#include "uBenchSupport.h"

#include "servicedata/uAppMessageText.h"

#include <QCoreApplication>
#include <QString>

namespace {

void Measure(const char* AName, const QString& AText)
{
    volatile qsizetype sink = 0;
    const std::vector<double> medians =
        bench::MedianMsInTurn(15, {{[&] { sink = sink + MarkdownToHtml(AText).size(); }},
                                   {[&] { sink = sink + HtmlEscape(AText).size(); }}});
    bench::Report(AName, medians[0], "ms", medians[1]);
}

QString Line(const QString& AUnit)
{
    return AUnit.repeated(160 * 1024 / int(AUnit.size()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Measure("markdown_160kB_unclosed_bold", Line(QStringLiteral("**a ")));
    Measure("markdown_160kB_unclosed_italic", Line(QStringLiteral("*a ")));
    Measure("markdown_160kB_unclosed_links", Line(QStringLiteral("[a](b ")));
    Measure("markdown_160kB_closed_marks", Line(QStringLiteral("**a** *b* [c](https://d) ")));
    return 0;
}
