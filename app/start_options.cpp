/*
 * Turns the command line into a StartOptions value and leaves printing and exiting to the caller.
 * ArgumentList decodes the raw arguments, and ParseStartOptions tests them in a fixed order: help,
 * version, a parse error, too many files, then the file itself. The first test that applies
 * decides the action.
 */
#include "app/start_options.h"

#include <QCommandLineParser>
#include <QFile>
#include <QUrl>

namespace zarvel {

namespace {

std::string ToUtf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// A file manager may hand over a "file:" URL instead of a path.
std::string LocalPath(const QString& argument)
{
    if (argument.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        const QUrl url(argument);
        if (url.isLocalFile()) {
            return QFile::encodeName(url.toLocalFile()).toStdString();
        }
    }
    return QFile::encodeName(argument).toStdString();
}

// Written out rather than Qt's: Qt's names the program only once the window system runs.
const char* const kHelpText =
    "Usage: zarvel [FILE]\n"
    "Checks whether web links are still alive.\n"
    "\n"
    "  FILE           a file to import once the window is up, as the import menu does it:\n"
    "                 an HTML file (.html, .htm, .shtml, .xhtml) replaces the table with its\n"
    "                 links and checks them (the list's menu has Undo Import); any other file\n"
    "                 is read as a text file with one link per line, whose new links are\n"
    "                 added to the table (and checked when there are two or more). A file\n"
    "                 without links leaves the table as it is\n"
    "  -h, --help     shows this text\n"
    "  -v, --version  shows the version\n";

}  // namespace

StartOptions ParseStartOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();

    StartOptions options;
    const QString program = QStringLiteral("zarvel");
    // parse() only reports failure, whereas process() would print a message and exit. The result
    // is looked at after help and version, so "zarvel --help --bogus" still shows the help.
    const bool understood = parser.parse(arguments);
    if (parser.isSet(help)) {
        options.action = StartOptions::Action::ShowHelp;
        options.text = kHelpText;
        return options;
    }
    if (parser.isSet(version)) {
        options.action = StartOptions::Action::ShowVersion;
        // The literals are joined at compile time, so ZARVEL_VERSION must itself be a string
        // literal.
        options.text = ToUtf8(program + QStringLiteral(" " ZARVEL_VERSION "\n"));
        return options;
    }
    if (!understood) {
        options.action = StartOptions::Action::Refuse;
        options.text = ToUtf8(program + QStringLiteral(": ") + parser.errorText() + QStringLiteral("\nTry '") +
                              program + QStringLiteral(" --help'.\n"));
        return options;
    }
    const QStringList files = parser.positionalArguments();
    // Two files are refused with "one file at a time, not 2" rather than the second being dropped
    // silently.
    if (files.size() > 1) {
        options.action = StartOptions::Action::Refuse;
        options.text = ToUtf8(program + QStringLiteral(": one file at a time, not ") + QString::number(files.size()) +
                              QStringLiteral("\nTry '") + program + QStringLiteral(" --help'.\n"));
        return options;
    }
    // An empty argument counts as no file: the window opens with nothing to import.
    if (files.size() == 1 && !files.front().isEmpty()) {
        options.file = LocalPath(files.front());
    }
    return options;
}

QStringList ArgumentList(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // This is the counterpart of encodeName in LocalPath, so file names are decoded and
        // encoded by the same rules.
        arguments << QFile::decodeName(argv[i]);
    }
    return arguments;
}

}  // namespace zarvel
