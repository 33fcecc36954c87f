#include "ModalWait.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

// Window tests run on Qt's offscreen platform unless the caller chose another; a dialog that nobody answers
// fails the running test instead of stalling it.
int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::InstallModalGuard();
    return RUN_ALL_TESTS();
}
