#include "uSingleInstance.h"

#include "TestSupport.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QString RuntimeDir(const testsupport::TempDir& dir)
{
    return QString::fromStdString(dir.Path().string());
}

} // namespace

TEST(SingleInstance, FirstStartHoldsTheLockAndALaterStartIsTurnedAway)
{
    testsupport::TempDir dir;
    TSingleInstance first("Tavrel", RuntimeDir(dir));
    ASSERT_FALSE(first.AnotherInstanceRuns());
    EXPECT_TRUE(QFileInfo::exists(first.LockPath()));

    QSignalSpy activated(&first, &TSingleInstance::activationRequested);
    TSingleInstance second("Tavrel", RuntimeDir(dir));
    EXPECT_TRUE(second.AnotherInstanceRuns());
    EXPECT_TRUE(activated.wait(3000));
    EXPECT_EQ(activated.count(), 1);
}

TEST(SingleInstance, TheLockIsFreeAgainWhenTheRunningInstanceEnds)
{
    testsupport::TempDir dir;
    {
        TSingleInstance first("Tavrel", RuntimeDir(dir));
        ASSERT_FALSE(first.AnotherInstanceRuns());
    }
    TSingleInstance again("Tavrel", RuntimeDir(dir));
    EXPECT_FALSE(again.AnotherInstanceRuns());
}

TEST(SingleInstance, ALockLeftByADeadProcessIsTakenOver)
{
    testsupport::TempDir dir;
    // A lock file in QLockFile's format whose owner process does not exist.
    testsupport::WriteFileBytes(dir.Path() / "Tavrel.lock", "999999999\ntavrel\n" + std::string() + "\n");
    TSingleInstance first("Tavrel", RuntimeDir(dir));
    EXPECT_FALSE(first.AnotherInstanceRuns());
}

TEST(SingleInstance, AMinimisedWindowIsRestoredKeepingItsMaximisedState)
{
    QWidget window;
    window.showMaximized();
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
    ASSERT_TRUE(window.isMinimized());
    BringWindowForward(&window);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(window.isVisible());
}
