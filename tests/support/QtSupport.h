#pragma once

#include <QString>

class QWidget;

namespace testsupport {

// Renders the widget into build/artifacts/<name>.png so a reviewer can see what a clerk would see.
// Answers the written path.
QString SaveWidgetPng(QWidget* widget, const QString& name);

// Lets pending events run (timers, posted events, deferred deletes) for about ms milliseconds.
void ProcessEvents(int ms = 0);

} // namespace testsupport
