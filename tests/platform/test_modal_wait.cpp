// The dialog waits of the window tests: a waiter takes the dialog it waits for, and a dialog that nobody answers
// fails the test by its title and is closed, so the exec() that shows it returns.

#include "ModalWait.h"

#include "services/Services.h"

#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// A short wait: these dialogs stay open until the waiter gives up, so the outcome does not depend on the time.
constexpr int kShortMs = 100;

TEST(ModalWait, AWaiterForAnotherDialogFailsNamingTheOpenBoxAndClosesIt)
{
    bool ran = false;
    Services::Answer answer = Services::Answer::Ok;
    EXPECT_NONFATAL_FAILURE(
        {
            testsupport::WhenModal<QFileDialog>([&](QFileDialog*) { ran = true; }, kShortMs);
            answer = Services::MessageBox("没有人回答这个提示。", "无人回答", Services::Buttons::YesNo);
        },
        "QMessageBox \"无人回答\" saying \"没有人回答这个提示。\"");
    EXPECT_FALSE(ran);
    EXPECT_EQ(answer, Services::Answer::No) << "closed as its close box would: the safe answer";
    EXPECT_EQ(testsupport::OpenModalWidgets(), "");
}

TEST(ModalWait, ADialogTheScriptLeavesOpenFailsTheTestAndIsClosed)
{
    QDialog dialog;
    dialog.setObjectName("frmLeftOpen");
    dialog.setWindowTitle("没关的窗口");
    bool ran = false;
    int result = QDialog::Accepted;
    EXPECT_NONFATAL_FAILURE(
        {
            testsupport::WhenModal(
                "frmLeftOpen", [&](QWidget*) { ran = true; }, kShortMs);
            result = dialog.exec();
        },
        "QDialog frmLeftOpen \"没关的窗口\" is still open");
    EXPECT_TRUE(ran);
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST(ModalWait, AWaiterSetUpByAScriptTakesTheNextDialogNotTheOneOfTheScript)
{
    QDialog outer;
    outer.setObjectName("outer");
    QDialog inner(&outer);
    inner.setObjectName("inner");
    QPushButton* open = new QPushButton("打开", &outer);
    QObject::connect(open, &QPushButton::clicked, &inner, &QDialog::exec);

    QString taken;
    testsupport::WhenModal<QDialog>([&](QDialog* d) {
        testsupport::WhenModal<QDialog>([&](QDialog* next) {
            taken = next->objectName();
            next->accept();
        });
        // Events run while the script works (here: before it opens the next dialog); the new waiter keeps looking
        // meanwhile, and must not take this dialog.
        QEventLoop working;
        QTimer::singleShot(50, &working, &QEventLoop::quit);
        working.exec();
        open->click(); // runs the inner dialog
        d->accept();
    });
    EXPECT_EQ(outer.exec(), QDialog::Accepted);
    EXPECT_EQ(taken.toStdString(), "inner");
    EXPECT_EQ(inner.result(), QDialog::Accepted);
}

} // namespace
