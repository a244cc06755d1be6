/*
 * Chooses a report's writer by its format. JUnit XML, Markdown and HTML go to the overloads that
 * take the options, so that a request for all places reaches them instead of the defaults.
 */
#include "report/report_options.h"

#include "report/html_report.h"
#include "report/junit_report.h"
#include "report/markdown_report.h"

namespace zarvel::report {

std::string BuildReportWithOptions(OutputFormat format, const ResultsTable& table, const ReportOptions& options)
{
    switch (format) {
    case OutputFormat::Junit:
        return BuildJunitReport(table, options);
    case OutputFormat::Markdown:
        return BuildMarkdownReport(table, options);
    case OutputFormat::Html:
        return BuildHtmlReport(table, options);
    default:
        break;
    }
    return SpecOf(format).buildReport(table);
}

}  // namespace zarvel::report
