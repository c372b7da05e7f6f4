// qv_Inbridge_config: the desktop program in which an administrator edits
// Config.xml, tests the Indexserver login and controls the service.

#include "configurator/Program.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The task bar's title; not a display name, which Qt would append to
    // every window's caption.
    QApplication::setApplicationName(QStringLiteral(">quorvane< Inbridge"));
    qv::InstallGermanTranslations(app);
    QApplication::setFont(qv::ProgramFont());
    QString error;
    const auto options = qv::ParseProgramArguments(QApplication::arguments(), error);
    if (!options) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 2;
    }
    return qv::RunConfigurator(app, *options);
}
