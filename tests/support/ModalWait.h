#pragma once

// Waiting for the dialogs that a test opens: a test sets up what to do with a dialog before the code under test
// runs the dialog's exec(), and the waiter does it as soon as the dialog shows. A test can fail this way but never
// hang: a dialog that does not show, or that stays open, fails the test with its title and every open modal
// dialog is closed.

#include <QString>

#include <functional>
#include <string>
#include <type_traits>

class QMetaObject;
class QWidget;

namespace testsupport {

// How long a waiter waits for its dialog, and then for the dialog to close after the script ran.
inline constexpr int kModalWaitMs = 30000;
// How long any modal dialog or popup may stay open, answered or not, before the running test fails.
inline constexpr int kModalStuckMs = 60000;

// Runs Script on the first visible modal dialog (or popup menu) of class Type, and with ObjectName when it is not
// empty, that shows among the top-level widgets. A dialog whose script is running (the one whose script sets up
// this waiter) is not taken until that script has returned. Fails the test, naming what is open, and closes every modal
// dialog when no such dialog shows within TimeoutMs, when it is still open TimeoutMs after Script ran, or when the
// test ends before it showed.
void WhenModalWidget(const QMetaObject& Type, const QString& ObjectName, std::function<void(QWidget*)> Script,
    int TimeoutMs = kModalWaitMs);

template <class T = QWidget>
void WhenModal(std::type_identity_t<std::function<void(T*)>> Script, int TimeoutMs = kModalWaitMs)
{
    WhenModalWidget(
        T::staticMetaObject, QString(), [Script](QWidget* w) { Script(static_cast<T*>(w)); }, TimeoutMs);
}

template <class T = QWidget>
void WhenModal(
    const QString& ObjectName, std::type_identity_t<std::function<void(T*)>> Script, int TimeoutMs = kModalWaitMs)
{
    WhenModalWidget(
        T::staticMetaObject, ObjectName, [Script](QWidget* w) { Script(static_cast<T*>(w)); }, TimeoutMs);
}

// The visible modal dialogs and popups, as class, object name, title (and a message box's text).
std::string OpenModalWidgets();

// Closes every visible modal dialog and popup, each from an event of its own so that one which asks something on
// closing cannot block the others.
void CloseModalWidgets();

// Installs the watch of the running test: a modal dialog or popup open for kModalStuckMs fails the test with its
// title and is closed; waiters that are still pending when a test ends fail it. The Qt test main calls this.
void InstallModalGuard();

} // namespace testsupport
