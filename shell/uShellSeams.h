#pragma once

// Where the main window meets windows and commands that are built elsewhere and may not be there yet: the person
// card, the Excel export and the two printed forms of the card layer, the organisation window, and the system
// operations (report, receive, backup, restore, initialise). Each is a function (or a factory) that start-up
// or a test sets; the main window asks for it at the moment of the command. A command whose function is not set
// is shown disabled and does nothing.
//
// When a window or command lands, start-up (InitModules in uProgram.cpp) sets its entry here, or the main
// window's handler calls it directly and the entry goes away.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class TfrmSysMain;

// What the person card is asked to do: a new person, or the person Key of the list (PersonKeys in list order for
// previous and next, PersonIndex the position of Key in it). The card is shown modally and freed afterwards.
struct TPersonCardRequest {
    bool NewPerson = false;
    std::vector<std::string> PersonKeys;
    int PersonIndex = -1;
    std::string Key;
};
using TShowPersonCard = std::function<void(QWidget* Owner, const TPersonCardRequest& Request)>;

// Writes one workbook per person into Folder.
using TExportPersonsToExcel
    = std::function<void(QWidget* Owner, const std::string& Folder, const std::vector<std::string>& Keys)>;

// Prints a form of the person already loaded into the active record model.
enum class TPersonForm { Appointment, Registration };
using TPrintPersonForm = std::function<void(QWidget* Owner, TPersonForm Form)>;

// The organisation window docked in the main window's organisation module.
class IOrgWindow {
public:
    virtual ~IOrgWindow() = default;
    // The window's widget; the main window docks it into pnlOrg (and owns it from then on through Qt).
    virtual QWidget* Widget() = 0;
    // Loads the organisation tree and shows the window.
    virtual void Execute() = 0;
    // Selects an organisation by its code.
    virtual void LocateOrg(const std::string& Code) = 0;
    // The tree click: offers to save a modified organisation, then shows the selected one again. Runs whenever
    // the organisation module is left.
    virtual void TreeClick() = 0;
    // The window's own buttons, clicked by the main window's organisation buttons and shortcuts.
    virtual void ClickOrgAdd() = 0;
    virtual void ClickOrgDel() = 0;
    virtual void ClickImport() = 0;
    virtual void ClickExport() = 0;
    // False for a stand-in without a real window: the main window then disables the organisation buttons.
    virtual bool Available() const { return true; }
};
// Makes the organisation window as a child of Parent.
using TOrgWindowFactory = std::function<std::unique_ptr<IOrgWindow>(TfrmSysMain& Main, QWidget* Parent)>;

// One system operation of the main window.
using TSystemOperation = std::function<void(TfrmSysMain& Main)>;

struct TShellSeams {
    TShowPersonCard ShowPersonCard;
    TExportPersonsToExcel ExportPersonsToExcel;
    TPrintPersonForm PrintPersonForm;
    TOrgWindowFactory CreateOrgWindow;
    TSystemOperation DataExport; // report
    TSystemOperation DataImport; // receive
    TSystemOperation DataBackup; // backup
    TSystemOperation DataRestore; // restore
    TSystemOperation DataInit; // initialise
};

// The program's seams; empty entries until start-up or a test sets them.
TShellSeams& ShellSeams();

// The organisation window of the program: the factory's, or a stand-in (an empty widget) without one.
std::unique_ptr<IOrgWindow> CreateOrgWindow(TfrmSysMain& Main, QWidget* Parent);
