#include <gtest/gtest.h>

#include "app_errors.h"
#include "common_font.h"

// The shell's tests drive real windows, offscreen, inside the program's own
// application object.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    QApplication::setApplicationName("Lintrope");
    QApplication::setFont(CommonFont());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
