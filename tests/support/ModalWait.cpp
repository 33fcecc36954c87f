#include "ModalWait.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace testsupport {

namespace {

bool IsOpenModal(const QWidget* w)
{
    return w && w->isVisible() && (w->isModal() || w->windowType() == Qt::Popup);
}

std::vector<QWidget*> OpenModals()
{
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (IsOpenModal(w))
            out.push_back(w);
    return out;
}

std::string Describe(const QWidget* w)
{
    std::string text = w->metaObject()->className();
    if (!w->objectName().isEmpty())
        text += " " + w->objectName().toStdString();
    text += " \"" + w->windowTitle().toStdString() + "\"";
    if (auto* box = qobject_cast<const QMessageBox*>(w))
        text += " saying \"" + box->text().toStdString() + "\"";
    return text;
}

std::string Wanted(const QMetaObject& Type, const QString& ObjectName)
{
    std::string text = Type.className();
    if (!ObjectName.isEmpty())
        text += " " + ObjectName.toStdString();
    return text;
}

// The dialogs whose scripts are running, innermost last: a waiter set up by a script (for the dialog that the
// script opens next) does not take the dialog of that script.
std::vector<QPointer<QWidget>>& Busy()
{
    static std::vector<QPointer<QWidget>> busy;
    return busy;
}

// One WhenModal: waits for its dialog, runs the script on it, then waits for the dialog to close.
class Waiter {
public:
    Waiter(const QMetaObject& Type, const QString& ObjectName, std::function<void(QWidget*)> Script, int TimeoutMs)
        : type_(Type)
        , name_(ObjectName)
        , script_(std::move(Script))
        , timeoutMs_(TimeoutMs)
    {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start(10);
    }

    // The test ended: a waiter that is still waiting fails it.
    void TestEnded()
    {
        if (state_ == State::Waiting)
            ADD_FAILURE() << "the test ended before a dialog " << Wanted(type_, name_) << " showed";
        else if (state_ == State::Watching && IsOpenModal(dialog_))
            ADD_FAILURE() << "the dialog " << Describe(dialog_) << " was still open when the test ended";
        Finish();
    }

private:
    enum class State { Waiting, Watching, Done };

    QWidget* Find() const
    {
        const auto fits = [this](QWidget* w) {
            return IsOpenModal(w) && type_.cast(w) && (name_.isEmpty() || w->objectName() == name_)
                && std::none_of(Busy().begin(), Busy().end(), [w](const QPointer<QWidget>& b) { return b == w; });
        };
        if (QWidget* w = QApplication::activeModalWidget(); fits(w))
            return w;
        if (QWidget* w = QApplication::activePopupWidget(); fits(w))
            return w;
        for (QWidget* w : OpenModals())
            if (fits(w))
                return w;
        return nullptr;
    }

    void Tick()
    {
        if (state_ == State::Waiting) {
            QWidget* w = Find();
            if (!w) {
                if (clock_.elapsed() < timeoutMs_)
                    return;
                const std::string open = OpenModalWidgets();
                ADD_FAILURE() << "no dialog " << Wanted(type_, name_) << " showed within " << timeoutMs_ << " ms"
                              << (open.empty() ? std::string() : "; open: " + open);
                CloseModalWidgets();
                Finish();
                return;
            }
            dialog_ = w;
            state_ = State::Watching;
            // Qt does not run this timer again while the script runs, not even in a nested exec(); other waiters
            // run meanwhile, but do not take this dialog.
            Busy().emplace_back(w);
            script_(w);
            Busy().pop_back();
            clock_.restart();
        }
        if (state_ != State::Watching)
            return;
        if (!IsOpenModal(dialog_)) {
            Finish();
            return;
        }
        if (clock_.elapsed() < timeoutMs_)
            return;
        ADD_FAILURE() << "the dialog " << Describe(dialog_) << " is still open " << timeoutMs_
                      << " ms after its script ran";
        CloseModalWidgets();
        Finish();
    }

    void Finish()
    {
        timer_.stop();
        state_ = State::Done;
    }

    const QMetaObject& type_;
    const QString name_;
    const std::function<void(QWidget*)> script_;
    const int timeoutMs_;
    QPointer<QWidget> dialog_;
    State state_ = State::Waiting;
    QElapsedTimer clock_;
    QTimer timer_;
};

// The waiters of the running test, kept until it ends (a finished one may be the one whose script is running).
std::vector<std::unique_ptr<Waiter>>& Waiters()
{
    static std::vector<std::unique_ptr<Waiter>> waiters;
    return waiters;
}

// Watches every modal dialog and popup while a test runs; one that stays open for kModalStuckMs fails the test.
class ModalGuard : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        seen_.clear();
        timer_ = std::make_unique<QTimer>();
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { Tick(); });
        timer_->start(200);
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        for (const auto& w : Waiters())
            w->TestEnded();
        Waiters().clear();
        timer_.reset();
        seen_.clear();
    }

private:
    void Tick()
    {
        std::erase_if(seen_, [](const Seen& s) { return !IsOpenModal(s.widget); });
        bool stuck = false;
        for (QWidget* w : OpenModals()) {
            auto it = std::find_if(seen_.begin(), seen_.end(), [w](const Seen& s) { return s.widget == w; });
            if (it == seen_.end()) {
                seen_.push_back({ w, {} });
                seen_.back().clock.start();
            } else if (it->clock.elapsed() >= kModalStuckMs) {
                ADD_FAILURE() << "nobody answered the dialog " << Describe(w) << " for " << kModalStuckMs << " ms";
                stuck = true;
            }
        }
        if (stuck) {
            CloseModalWidgets();
            seen_.clear();
        }
    }

    struct Seen {
        QPointer<QWidget> widget;
        QElapsedTimer clock;
    };
    std::vector<Seen> seen_;
    std::unique_ptr<QTimer> timer_;
};

} // namespace

void WhenModalWidget(
    const QMetaObject& Type, const QString& ObjectName, std::function<void(QWidget*)> Script, int TimeoutMs)
{
    Waiters().push_back(std::make_unique<Waiter>(Type, ObjectName, std::move(Script), TimeoutMs));
}

std::string OpenModalWidgets()
{
    std::string out;
    for (QWidget* w : OpenModals())
        out += (out.empty() ? "" : ", ") + Describe(w);
    return out;
}

void CloseModalWidgets()
{
    for (QWidget* w : OpenModals()) {
        QPointer<QWidget> target(w);
        QTimer::singleShot(0, [target] {
            if (!IsOpenModal(target))
                return;
            if (auto* d = qobject_cast<QDialog*>(target.data()))
                d->done(QDialog::Rejected);
            else
                target->close();
        });
    }
}

void InstallModalGuard()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new ModalGuard);
}

} // namespace testsupport
