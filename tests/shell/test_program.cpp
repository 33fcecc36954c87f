// The program's start-up and shutdown sequence, and the single-instance behaviour of the real executable.

#include "ShellFixture.h"
#include "uFactory.h"
#include "uOpenCode.h"
#include "uPsnStru.h"

#include "QtSupport.h"
#include "services/Services.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(Startup, InitModulesMakesEveryGlobalAndFinalModulesFreesThemAgain)
{
    testsupport::TempProgramFolder folder;
    InitModules();
    ASSERT_TRUE(ModulesInitialised());
    ASSERT_NE(OpenCodeStru, nullptr);
    EXPECT_NE(OpenCodeStru->GetCodeTable("GB2261A"), nullptr);
    ASSERT_NE(WorkingPackage, nullptr);
    ASSERT_NE(TransferPackage, nullptr);
    EXPECT_FALSE(UseTransferPackage);
    EXPECT_NE(WorkingPackage->FindStru("A01"), nullptr);
    EXPECT_NE(TransferPackage->FindStru("A01"), nullptr);
    ASSERT_NE(Factory, nullptr);
    // The handlers are registered before any window exists.
    EXPECT_NE(Factory->FindHand("TCodeTree"), nullptr);

    // A second start-up call changes nothing (no handler registered twice).
    const std::size_t registrations = Factory->Methods().size();
    InitModules();
    EXPECT_EQ(Factory->Methods().size(), registrations);

    OpenDatabase();
    ASSERT_NE(dtmSQL, nullptr);
    FinalModules();
    EXPECT_FALSE(ModulesInitialised());
    EXPECT_EQ(dtmSQL, nullptr);
    EXPECT_EQ(Factory, nullptr);
    EXPECT_EQ(WorkingPackage, nullptr);
    EXPECT_EQ(TransferPackage, nullptr);
    EXPECT_EQ(OpenCodeStru, nullptr);
}

TEST(Startup, WithoutTheRecordModelDocumentBothInstancesStayEmptyAndNothingIsShown)
{
    testsupport::TempProgramFolder folder;
    fs::remove(folder.Path() / "Db" / "lumo.xml");
    Services::ScriptedAnswers answers;
    InitModules();
    ASSERT_NE(WorkingPackage, nullptr);
    EXPECT_EQ(WorkingPackage->StruCount(), 0);
    EXPECT_EQ(TransferPackage->StruCount(), 0);
    EXPECT_TRUE(answers.ShownList().empty());
    FinalModules();
}

TEST(Startup, ADamagedRecordModelDocumentFailsTheStartUpAndLeavesNothingBehind)
{
    testsupport::TempProgramFolder folder;
    testsupport::WriteFileBytes(folder.Path() / "Db" / "lumo.xml", "<xml><s:Schema><s:Table id=\"A01\">");
    EXPECT_THROW(InitModules(), std::exception);
    EXPECT_FALSE(ModulesInitialised());
    EXPECT_EQ(Factory, nullptr);
    EXPECT_EQ(WorkingPackage, nullptr);
    EXPECT_EQ(OpenCodeStru, nullptr);
}

TEST(Startup, BringingTheProgramForwardRestoresAMinimisedMainWindow)
{
    QMainWindow main;
    main.showMaximized();
    main.setWindowState(main.windowState() | Qt::WindowMinimized);
    ASSERT_TRUE(main.isMinimized());
    BringProgramForward(&main);
    EXPECT_FALSE(main.isMinimized());
    EXPECT_TRUE(main.isVisible());
}

// --- two real processes

// A program folder of its own with a copy of the program as the tests build it (boxes answered from the
// environment), a data folder, and a runtime folder for the lock.
class TwoProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path built = TAVREL_SCRIPTED_PROGRAM;
        ASSERT_TRUE(fs::exists(built)) << "build the program first: " << built;
        exe_ = folder_.Path() / "tavrel";
        std::error_code ec;
        fs::create_hard_link(built, exe_, ec);
        if (ec)
            fs::copy_file(built, exe_);
        fs::permissions(runtime_.Path(), fs::perms::owner_all, fs::perm_options::replace);
    }

    void TearDown() override
    {
        for (QProcess* p : processes_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
    }

    QProcess* Start(bool answerBoxes)
    {
        auto* p = new QProcess;
        processes_.push_back(p);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime_.Path().string()));
        env.insert("TAVREL_DATA_DIR", QString::fromStdString(data_.Path().string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("TAVREL_SCRIPTED_ANSWERS");
        if (answerBoxes)
            env.insert("TAVREL_SCRIPTED_ANSWERS", "ok");
        p->setProcessEnvironment(env);
        // Started from somewhere else: the program finds its files beside itself.
        p->setWorkingDirectory(QString::fromStdString(elsewhere_.Path().string()));
        p->start(QString::fromStdString(exe_.string()), {});
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    // Waits until the running instance holds its lock and listens on its socket.
    bool WaitForRunningInstance(QProcess* p)
    {
        const QString lock = QString::fromStdString((runtime_.Path() / "Tavrel.lock").string());
        const QString socket = QString::fromStdString((runtime_.Path() / "Tavrel.socket").string());
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000) {
            if (QFileInfo::exists(lock) && QFileInfo::exists(socket))
                return true;
            if (p->state() == QProcess::NotRunning)
                return false;
            p->waitForFinished(50);
        }
        return false;
    }

    testsupport::TempProgramFolder folder_;
    testsupport::TempDir runtime_;
    testsupport::TempDir data_;
    testsupport::TempDir elsewhere_;
    fs::path exe_;
    std::vector<QProcess*> processes_;
};

TEST_F(TwoProcesses, ASecondStartSaysSoAndEndsWhileTheFirstRunsOn)
{
    QProcess* first = Start(false);
    ASSERT_TRUE(WaitForRunningInstance(first)) << first->readAllStandardError().toStdString();

    QProcess* second = Start(true);
    ASSERT_TRUE(second->waitForFinished(20000)) << "the second instance did not end";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    const QString said = QString::fromUtf8(second->readAllStandardError());
    EXPECT_EQ(said.count(QStringLiteral("box: 提示: 程序已经运行!")), 1) << said.toStdString();
    // It showed that box and nothing else: no login, no database error.
    EXPECT_EQ(said.count(QStringLiteral("box: ")), 1) << said.toStdString();

    // The first one is still there, waiting at its login.
    EXPECT_EQ(first->state(), QProcess::Running);

    // Once the first one is gone (even killed), the next start runs as the instance.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(5000));
    QProcess* third = Start(true);
    EXPECT_TRUE(WaitForRunningInstance(third));
    EXPECT_FALSE(third->waitForFinished(1500)) << third->readAllStandardError().toStdString();
}

} // namespace
