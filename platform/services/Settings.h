#pragma once

#include <QString>

#include <memory>

class QHeaderView;
class QSettings;
class QWidget;

// What the program remembers between runs, per user, with QSettings (~/.config/tavrel/tavrel.conf): window
// geometry, column widths and the last folder of each kind of file dialog. Nothing here is the clerk's data; a
// setting that is missing or unreadable leaves the program's defaults.
namespace Settings {

// The program's settings.
std::unique_ptr<QSettings> Open();

// Window's size, place and maximised state under Key ("main", "card").
void SaveGeometry(const QWidget& Window, const QString& Key);
// Gives Window the geometry saved under Key; false (Window unchanged) when none was saved.
bool RestoreGeometry(QWidget& Window, const QString& Key);

// The widths of Header's sections under Key.
void SaveColumnWidths(const QHeaderView& Header, const QString& Key);
// Sets Header's sections to the widths saved under Key, as far as they go; false when none were saved.
bool RestoreColumnWidths(QHeaderView& Header, const QString& Key);

// The folder in which the last file dialog of Kind chose a file ("backup", "report", "orgpackage", "photo",
// "export"); empty when none did yet or Kind is empty.
QString LastFolder(const QString& Kind);
// Remembers the folder of Path (a file, or a folder when IsFolder) for the dialogs of Kind.
void RememberFolder(const QString& Kind, const QString& Path, bool IsFolder = false);

} // namespace Settings
