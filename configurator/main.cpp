// qv_Inbridge_config: the desktop program in which an administrator edits
// Config.xml, tests the Indexserver login and controls the service.

#include "configurator/Program.h"

#include <QApplication>
#include <cstdio>
#include <optional>

namespace {

// The arguments as Qt would give them, before Qt has started.
QStringList RawArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// --help and --version answer on the console; nothing for the other calls.
std::optional<QString> ConsoleAnswer(const QStringList& arguments) {
    QString error;
    const auto options = qv::ParseProgramArguments(arguments, error);
    if (!options || options->action == qv::ProgramOptions::Action::Run)
        return std::nullopt;
    return options->action == qv::ProgramOptions::Action::Help
               ? qv::kProgramUsage
               : QStringLiteral("qv_Inbridge_config " QV_VERSION "\n");
}

int Print(std::FILE* stream, const QString& text, int exitCode) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    return exitCode;
}

} // namespace

int main(int argc, char** argv) {
    // Before Qt starts, so that they need no display; with Qt's own options
    // (-platform …) they are answered after it started.
    if (const auto answer = ConsoleAnswer(RawArguments(argc, argv)))
        return Print(stdout, *answer, 0);
    QApplication app(argc, argv);
    // The task bar's title; not a display name, which Qt would append to
    // every window's caption.
    QApplication::setApplicationName(QStringLiteral(">quorvane< Inbridge"));
    qv::InstallGermanTranslations(app);
    QApplication::setFont(qv::ProgramFont());
    if (const auto answer = ConsoleAnswer(QApplication::arguments()))
        return Print(stdout, *answer, 0);
    QString error;
    const auto options = qv::ParseProgramArguments(QApplication::arguments(), error);
    if (!options)
        return Print(stderr, error, 2);
    return qv::RunConfigurator(app, *options);
}
