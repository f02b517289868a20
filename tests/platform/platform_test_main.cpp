#include <gtest/gtest.h>

#include <QApplication>

// Fonts and widgets need an application object, as the program always has one.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
