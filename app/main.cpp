#include <cstdio>

#include <QCoreApplication>
#include <QLocale>

#include "app/qt_translations.h"
#include "app/start_options.h"
#include "app/zarvel_app.h"

namespace {

int Print(const std::string& text, std::FILE* stream, int exitCode)
{
    std::fputs(text.c_str(), stream);
    return exitCode;
}

}  // namespace

int main(int argc, char* argv[])
{
    using zarvel::StartOptions;
    // --help and --version need no display: they are answered before the window system starts.
    const StartOptions early = zarvel::ParseStartOptions(zarvel::ArgumentList(argc, argv));
    if (early.action == StartOptions::Action::ShowHelp || early.action == StartOptions::Action::ShowVersion) {
        return Print(early.text, stdout, 0);
    }

    zarvel::CZarvelApp app(argc, argv);
    (void)zarvel::InstallQtTranslations(QLocale::system());
    // Qt has taken its own options (-platform, -style, ...) out of the list by now.
    const StartOptions options = zarvel::ParseStartOptions(QCoreApplication::arguments());
    if (options.action == StartOptions::Action::Refuse) {
        return Print(options.text, stderr, 2);
    }
    return app.InitInstance(options.file);
}
