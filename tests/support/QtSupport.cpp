#include "QtSupport.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QWidget>

namespace testsupport {

QString SaveWidgetPng(QWidget* widget, const QString& name)
{
    const QString path = QString::fromStdString((ArtifactsDir() / (name.toStdString() + ".png")).string());
    widget->grab().save(path, "PNG");
    return path;
}

void ProcessEvents(int ms)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (timer.elapsed() < ms);
}

} // namespace testsupport
