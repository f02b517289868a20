#include <gtest/gtest.h>

#include <QApplication>

#include "common_font.h"

// The editor draws into real views: widgets and fonts need the application object.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(CommonFont());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
