// The main of every GUI test program: a QApplication on the offscreen
// platform with the program's translations and font, then the tests.

#include "configurator/Program.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qv::InstallGermanTranslations(app);
    QApplication::setFont(qv::ProgramFont());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
