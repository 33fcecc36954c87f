#include "services/Settings.h"

#include <QByteArray>
#include <QFileInfo>
#include <QHeaderView>
#include <QSettings>
#include <QStringList>
#include <QWidget>

namespace Settings {

std::unique_ptr<QSettings> Open()
{
    return std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tavrel"), QStringLiteral("tavrel"));
}

void SaveGeometry(const QWidget& Window, const QString& Key)
{
    Open()->setValue(QStringLiteral("geometry/") + Key, Window.saveGeometry());
}

bool RestoreGeometry(QWidget& Window, const QString& Key)
{
    const QByteArray saved = Open()->value(QStringLiteral("geometry/") + Key).toByteArray();
    return !saved.isEmpty() && Window.restoreGeometry(saved);
}

void SaveColumnWidths(const QHeaderView& Header, const QString& Key)
{
    QStringList widths;
    for (int i = 0; i < Header.count(); ++i)
        widths << QString::number(Header.sectionSize(i));
    Open()->setValue(QStringLiteral("columns/") + Key, widths.join(QLatin1Char(',')));
}

bool RestoreColumnWidths(QHeaderView& Header, const QString& Key)
{
    const QString saved = Open()->value(QStringLiteral("columns/") + Key).toString();
    if (saved.isEmpty())
        return false;
    const QStringList widths = saved.split(QLatin1Char(','));
    for (int i = 0; i < Header.count() && i < widths.size(); ++i) {
        bool ok = false;
        const int width = widths[i].toInt(&ok);
        if (ok && width > 0 && width < 10000)
            Header.resizeSection(i, width);
    }
    return true;
}

QString LastFolder(const QString& Kind)
{
    if (Kind.isEmpty())
        return QString();
    const QString folder = Open()->value(QStringLiteral("folders/") + Kind).toString();
    return QFileInfo(folder).isDir() ? folder : QString();
}

void RememberFolder(const QString& Kind, const QString& Path, bool IsFolder)
{
    if (Kind.isEmpty() || Path.isEmpty())
        return;
    const QFileInfo info(Path);
    Open()->setValue(QStringLiteral("folders/") + Kind, IsFolder ? info.absoluteFilePath() : info.absolutePath());
}

} // namespace Settings
