// The program's start-up and shutdown sequence, and the single-instance behaviour of the real executable.

#include "ShellFixture.h"
#include "uFactory.h"
#include "uOpenCode.h"
#include "uPsnStru.h"

#include "QtSupport.h"
#include "services/Services.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLocalSocket>
#include <QLockFile>
#include <QMainWindow>
#include <QPrintDialog>
#include <QPrinter>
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

TEST(Startup, QtsOwnPrintDialogSpeaksChinese)
{
    ASSERT_TRUE(InstallQtTranslations()) << "Qt's Chinese translations are not installed";
    EXPECT_TRUE(InstallQtTranslations()); // a second call changes nothing
    QPrinter printer;
    QPrintDialog dialog(&printer);
    dialog.show();
    QCoreApplication::processEvents();
    QStringList texts;
    for (const QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
        if (b->isVisible())
            texts << b->text();
    for (const QLabel* l : dialog.findChildren<QLabel*>())
        if (l->isVisible())
            texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("打印(&P)")) || texts.contains(QStringLiteral("打印")))
        << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("取消"))) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("&Print")) || texts.contains(QStringLiteral("Cancel")))
        << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(dialog.grab().save(
        QString::fromStdString((testsupport::ArtifactsDir() / "print-dialog-chinese.png").string())));
    dialog.reject();
}

// --- two real processes

// A program folder of its own with a copy of the built executable, and a runtime folder for the lock.
class TwoProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path built = testsupport::BinDir() / "tavrel";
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

    // Waits until p is the running instance: the lock names its process and its socket takes connections. The
    // files alone prove nothing, as a killed instance leaves them behind.
    bool WaitForRunningInstance(QProcess* p)
    {
        const QString lock = QString::fromStdString((runtime_.Path() / "Tavrel.lock").string());
        const QString socket = QString::fromStdString((runtime_.Path() / "Tavrel.socket").string());
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000) {
            qint64 owner = 0;
            QString host, application;
            if (QLockFile(lock).getLockInfo(&owner, &host, &application) && owner == p->processId()) {
                QLocalSocket probe;
                probe.connectToServer(socket);
                if (probe.waitForConnected(1000))
                    return true;
            }
            if (p->state() == QProcess::NotRunning)
                return false;
            p->waitForFinished(50);
        }
        return false;
    }

    testsupport::TempProgramFolder folder_;
    testsupport::TempDir runtime_;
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
    ASSERT_TRUE(WaitForRunningInstance(third)) << third->readAllStandardError().toStdString();
    // It is the instance now: a further start is turned away by it, as the second was by the first.
    QProcess* fourth = Start(true);
    ASSERT_TRUE(fourth->waitForFinished(20000)) << "the fourth instance did not end";
    EXPECT_EQ(QString::fromUtf8(fourth->readAllStandardError()).count(QStringLiteral("box: 提示: 程序已经运行!")), 1);
    EXPECT_EQ(third->state(), QProcess::Running) << third->readAllStandardError().toStdString();
}

TEST_F(TwoProcesses, ADamagedDatabaseEndsTheProgramWithItsMessageBeforeTheLogin)
{
    const fs::path db = folder_.Path() / "Db" / "tavrel.db";
    std::string bytes(16384, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 31 + 7) % 253);
    testsupport::WriteFileBytes(db, bytes);

    QProcess* p = Start(true);
    // Nobody answers a login here: the process ends by itself only when it never got there.
    ASSERT_TRUE(p->waitForFinished(20000)) << "the program went on to the login";
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 1);
    const QString said = QString::fromUtf8(p->readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("box: 错误提示: ") + QString::fromStdString(db.string())
        + QStringLiteral("\n数据库文件已损坏或不是本程序的数据库，程序无法运行。\n")))
        << said.toStdString();
    EXPECT_EQ(said.count(QStringLiteral("box: ")), 1) << said.toStdString();
    EXPECT_EQ(testsupport::ReadFileBytes(db), bytes);
}

} // namespace
