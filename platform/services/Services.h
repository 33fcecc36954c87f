#pragma once

#include <QString>

#include <deque>
#include <exception>
#include <functional>
#include <vector>

class QWidget;

// Message boxes and file/folder dialogs. Every box and dialog of the program goes through here, so that a
// test can answer them in advance (ScriptedAnswers) and read what was shown. The boxes and dialogs are Qt's
// own (never the desktop's native ones), with Chinese button texts 确定, 取消, 是, 否.
namespace Services {

enum class Buttons { Ok, YesNo, OkCancel, YesNoCancel };
enum class Icon { None, Information, Question, Warning };
enum class Answer { Ok, Cancel, Yes, No };

// The application's box, for results and confirmations: caption, text, buttons, optional icon. The default
// button is the first one unless defaultAnswer names another of the box's buttons. Answers the pressed
// button; closing the box answers Cancel for OK/Cancel, No for Yes/No and Ok for an OK box.
Answer MessageBox(const QString& text, const QString& caption, Buttons buttons = Buttons::Ok, Icon icon = Icon::None,
    Answer defaultAnswer = Answer::Ok);

// The one guard of every event handler of the program, so that no exception crosses the event loop: runs Handler
// and shows what it throws with ShowError.
void RunGuarded(const std::function<void()>& Handler);

// An error that an operation let through, in the application's box with the one caption "错误提示" and the
// warning icon; the text is ErrorText's.
void ShowError(const std::exception& Error);
// The same box for a text already made (by ErrorText or by an operation of its own).
void ShowError(const QString& Text);

// What the clerk reads of an error. The program's own messages are Chinese and are shown as they are. A text that
// comes from a library (SQLite, the workbook writer, the template reader; English) follows a Chinese line that
// says what failed: "数据库操作失败。" for a database error, "操作未能完成。" for any other, then "详细信息：" and
// the library's text. An exception of no known kind: UnknownErrorText.
QString ErrorText(const std::exception& Error);
// "操作未能完成：发生了未知错误。"
QString UnknownErrorText();

// A box owned by a window: information icon and an OK button, kept above other windows.
void InfoBox(QWidget* owner, const QString& text, const QString& caption = QStringLiteral("提示"));

// A box owned by a window: warning icon, Yes and No. True when Yes was pressed. The default button is Yes, or
// the one defaultAnswer names.
bool WarnYesNo(QWidget* owner, const QString& text, const QString& caption);
bool WarnYesNo(QWidget* owner, const QString& text, const QString& caption, Answer defaultAnswer);

// What a file dialog shows. filter is a list of description|pattern pairs separated by "|", patterns of one
// pair by ";" ("图片文件(jpg,bmp)|*.jpg;*.bmp"); defaultSuffix is added to a typed name without an
// extension (".vesr"). fileName is the name the dialog starts with, in folder dir. kind names the kind of file
// ("backup", "report", "orgpackage", "photo", "export"): a dialog without a dir starts in the folder where the
// last dialog of its kind chose a file, and a chosen file becomes that folder.
struct FileDialog {
    QString caption;
    QString filter;
    QString defaultSuffix;
    QString dir;
    QString fileName;
    QString kind;
};

// The chosen existing file, or empty when the dialog was cancelled.
QString OpenFileName(QWidget* owner, const FileDialog& dialog);

// The chosen file to write, or empty when cancelled. Choosing an existing file asks before overwriting it.
QString SaveFileName(QWidget* owner, const FileDialog& dialog);

// The chosen folder, or empty when cancelled. kind as for files: without a dir the dialog starts in the last
// folder chosen for that kind.
QString FolderName(
    QWidget* owner, const QString& caption, const QString& dir = QString(), const QString& kind = QString());

// One box or dialog as it was shown while a ScriptedAnswers was active.
struct Shown {
    enum class Kind { AppBox, InfoBox, WarnBox, OpenFile, SaveFile, Folder };
    Kind kind;
    QString caption;
    QString text; // boxes: the message; file dialogs: the filter
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    bool topmost = false;
    const QWidget* owner = nullptr; // for comparison only
    QString dir; // dialogs: the starting folder
    QString fileName; // file dialogs: the name suggested
    bool answered = false; // false when nothing (or the wrong kind of answer) was queued for it
    Answer defaultAnswer = Answer::Ok; // boxes: the default button
};

// Test hook. While an object exists, no box or dialog is shown: each takes the next queued answer in
// order. A box or dialog that finds no answer for it (none queued, or a path queued for a box or the other
// way round) is recorded as unanswered, answers No, Cancel (or Ok for an OK box) or an empty path, and is
// reported on stderr, so a forgotten answer fails the test's checks instead of hanging it.
// On the GUI thread; a nested object takes over until it ends.
class ScriptedAnswers {
public:
    ScriptedAnswers();
    ~ScriptedAnswers();
    ScriptedAnswers(const ScriptedAnswers&) = delete;
    ScriptedAnswers& operator=(const ScriptedAnswers&) = delete;

    // Queues the answer of the next box.
    ScriptedAnswers& Box(Answer answer);
    // Queues the answer of the next file or folder dialog; an empty path cancels it.
    ScriptedAnswers& Path(const QString& path);

    const std::vector<Shown>& ShownList() const { return shown_; }
    // Boxes and dialogs that found no answer for them.
    int Unanswered() const;
    // Answers queued but not yet taken.
    int Pending() const { return int(queue_.size()); }

private:
    struct Scripted {
        bool isPath;
        Answer answer;
        QString path;
    };
    friend struct ScriptAccess;

    std::deque<Scripted> queue_;
    std::vector<Shown> shown_;
    ScriptedAnswers* previous_ = nullptr;
};

} // namespace Services
