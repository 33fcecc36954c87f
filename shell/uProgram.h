#pragma once

#include <QFont>
#include <QString>

class QWidget;
class TSingleInstance;

// The program's start-up and shutdown, as one explicit sequence (nothing depends on the order of static
// initialisation). ProgramMain runs it all:
//   1. InitModules: pinyin tables, SQLite, the picture decoder, the code-table registry (Db/encode.db), the two
//      record-model instances (Db/lumo.xml), the handler registry and the field-handler registrations;
//   2. CheckSingleInstance: a second start tells the running program to come forward and ends here;
//   3. the application title "Tavrel" and the program's font;
//   4. OpenDatabase: the database module dtmSQL with Db/tavrel.db (an error is shown and start-up goes on);
//   5. the main window, whose creation runs the login (a refused login ends the program quietly);
//   6. the event loop until the main window closes;
//   7. shutdown in reverse: main window, database module, FinalModules.
// Every path is the program folder (AppDir) plus a relative name; the current directory plays no part.

// Step 1 and its reverse. InitModules throws when Db/lumo.xml exists but cannot be read. Calling InitModules
// again before FinalModules does nothing; FinalModules without InitModules does nothing.
void InitModules();
void FinalModules();
bool ModulesInitialised();

// True when another instance already runs: it has been asked to come forward and "程序已经运行!" ("提示") was
// shown. False when this process is now the running instance.
bool CheckSingleInstance(TSingleInstance& Mutex);

// Makes dtmSQL and opens the database. A database that cannot be opened is shown with its error and dtmSQL stays
// without a connection, so every later database operation fails (and every login is refused).
void OpenDatabase();

// Brings the program forward: the main window when it is shown, else the open modal dialog (the login).
void BringProgramForward(QWidget* mainWindow);

// The program's Song typeface ("宋体") at a pixel size: the CJK serif face of the system.
QFont SongFont(int pixelSize);

// The process entry: runs the whole sequence and answers the exit code.
int ProgramMain(int argc, char** argv);
