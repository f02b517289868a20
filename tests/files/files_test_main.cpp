#include <gtest/gtest.h>

#include <QCoreApplication>

// The command-line programs read and write pictures under a core application alone.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
