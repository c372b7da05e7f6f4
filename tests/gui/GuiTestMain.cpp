// The main of every GUI test program: a QApplication on the offscreen
// platform (on a screen of 1280 × 800) with the program's translations and
// font, then the tests.

#include "configurator/Program.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Wine hands no QT_ variable of Linux to a Windows program: there the
    // test's entry gives them with the prefix QV_.
    for (const char* name : {"QT_QPA_PLATFORM", "QT_SCALE_FACTOR"})
        if (const QByteArray given = qgetenv(QByteArray("QV_") + name); !given.isEmpty())
            qputenv(name, given);
    // Offscreen, on the screen of 1280 × 800 unless the test's entry chose
    // another one (tests/gui/CMakeLists.txt).
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QStringLiteral("offscreen:")))
        qputenv("QT_QPA_PLATFORM",
                "offscreen:configfile=" QV_SOURCE_DIR "/tests/gui/screens/1280x800.json");
    QApplication app(argc, argv);
    qv::InstallGermanTranslations(app);
    QApplication::setFont(qv::ProgramFont());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
