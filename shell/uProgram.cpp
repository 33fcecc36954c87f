#include "uProgram.h"

#include "PinYin.h"
#include "USysMain.h"
#include "uCodeTree.h"
#include "uDialogs.h"
#include "uDtm.h"
#include "uFactory.h"
#include "uOpenCode.h"
#include "uPsnStru.h"
#include "uSingleInstance.h"

#include "image/PictureDecoder.h"
#include "services/Services.h"

#include <QApplication>
#include <QWidget>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <sstream>
#include <string>

namespace {

bool g_modules = false;

const QString kAppTitle = QStringLiteral("Tavrel");

void ShowStartupError(const std::exception& e)
{
    Services::MessageBox(QString::fromStdString(e.what()), kAppTitle, Services::Buttons::Ok, Services::Icon::Warning);
}

// The application object. An exception that a handler let through is shown here and the loop goes on; every
// handler of the program catches its own, so this is the last line only.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv)
        : QApplication(argc, argv)
    {
    }

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            ShowStartupError(e);
        } catch (...) {
            Services::MessageBox(QStringLiteral("未知错误"), kAppTitle, Services::Buttons::Ok, Services::Icon::Warning);
        }
        return false;
    }
};

// Test hook of the program as a whole: with TAVREL_SCRIPTED_ANSWERS set ("ok,yes,no,cancel" in any order and
// number), the program's message boxes take those answers instead of waiting for a user, and every box shown is
// written to standard error as "box: <caption>: <text>" when the program ends. Tests that start the real program
// (the single-instance check) use it; a user never has it set.
class TEnvironmentAnswers {
public:
    TEnvironmentAnswers()
    {
        const char* answersText = std::getenv("TAVREL_SCRIPTED_ANSWERS");
        if (!answersText)
            return;
        answers_ = std::make_unique<Services::ScriptedAnswers>();
        std::stringstream list(answersText);
        std::string word;
        while (std::getline(list, word, ',')) {
            if (word == "ok")
                answers_->Box(Services::Answer::Ok);
            else if (word == "yes")
                answers_->Box(Services::Answer::Yes);
            else if (word == "no")
                answers_->Box(Services::Answer::No);
            else if (word == "cancel")
                answers_->Box(Services::Answer::Cancel);
        }
    }
    ~TEnvironmentAnswers()
    {
        if (!answers_)
            return;
        for (const Services::Shown& shown : answers_->ShownList())
            std::fprintf(stderr, "box: %s: %s\n", shown.caption.toUtf8().constData(), shown.text.toUtf8().constData());
        std::fflush(stderr);
    }

private:
    std::unique_ptr<Services::ScriptedAnswers> answers_;
};

} // namespace

QFont SongFont(int pixelSize)
{
    QFont font;
    font.setFamilies({ QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC") });
    font.setPixelSize(pixelSize);
    return font;
}

bool ModulesInitialised()
{
    return g_modules;
}

void InitModules()
{
    if (g_modules)
        return;
    // 1. pinyin tables
    BuildTraditionalMap();
    // 2. SQLite
    sqlite3_initialize();
    // 3. pictures: the JPEG (and every other) decoder behind the foundation's picture calls
    RegisterPictureDecoder();
    try {
        // 4. code tables: every table of Db/encode.db
        CreateOpenCodeStru();
        // 5. record model: both instances, with Db/lumo.xml when it exists
        LoadPackageSchemas();
        // 6. handler registry
        TFactory& registry = CreateFactory();
        // 7. field handlers, each module in its turn (in the order of kFieldHandlers); the dialogs of the card
        //    layer: the code picker, then the information-set dialogs
        RegisterCodeTree(registry);
        RegisterInfoSetDialogs(registry);
    } catch (...) {
        g_modules = true;
        FinalModules();
        throw;
    }
    g_modules = true;
}

void FinalModules()
{
    if (!g_modules)
        return;
    // The database module is gone before SQLite shuts down (the program entry frees it first).
    FreeDtmSQL();
    if (Factory) {
        FinalizeInfoSetDialogs(*Factory);
        FinalizeCodeTree(*Factory);
    }
    FreeFactory();
    FreePackageSchemas();
    FreeOpenCodeStru();
    SetPictureDecoder(nullptr);
    sqlite3_shutdown();
    g_modules = false;
}

bool CheckSingleInstance(TSingleInstance& Mutex)
{
    if (!Mutex.AnotherInstanceRuns())
        return false;
    Services::MessageBox(QStringLiteral("程序已经运行!"), QStringLiteral("提示"));
    return true;
}

void OpenDatabase()
{
    try {
        CreateDtmSQL();
    } catch (const std::exception& e) {
        ShowStartupError(e);
    }
}

void BringProgramForward(QWidget* mainWindow)
{
    if (mainWindow && mainWindow->isVisible()) {
        BringWindowForward(mainWindow);
        if (QWidget* modal = QApplication::activeModalWidget())
            BringWindowForward(modal);
        return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        BringWindowForward(modal);
        return;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow()) {
            BringWindowForward(w);
            return;
        }
}

int ProgramMain(int argc, char** argv)
{
    // The runtime and the window system come first: every box below needs the application object.
    TApplication app(argc, argv);
    TEnvironmentAnswers scripted;

    try {
        InitModules();
    } catch (const std::exception& e) {
        ShowStartupError(e);
        return 1;
    }

    int exitCode = 0;
    {
        TSingleInstance mutex(kAppTitle);
        if (CheckSingleInstance(mutex)) {
            FinalModules();
            return 0;
        }

        QApplication::setApplicationName(kAppTitle);
        QApplication::setFont(SongFont(13));

        OpenDatabase();
        {
            // The program's object graph: the main window with the program's own parts.
            TProgramParts parts;
            TfrmSysMain main(parts);
            QObject::connect(
                &mutex, &TSingleInstance::activationRequested, &main, [&main] { BringProgramForward(&main); });
            if (main.FormCreate()) {
                main.showMaximized();
                exitCode = app.exec();
            }
        }
        FreeDtmSQL();
    }
    FinalModules();
    return exitCode;
}
