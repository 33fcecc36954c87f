// make_images <folder>
//
// Draws the program's own pictures into <folder> (data/Img):
//   xxgl1.jpg xxgl2.jpg jggl1.jpg jggl2.jpg xtgl1.jpg xtgl2.jpg  module images, 1 normal, 2 chosen
//   btn_<name>1.png btn_<name>2.png                            module buttons with their captions, normal and hot
//   background.jpg                                             background of the system module
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

QFont Song(int pixels, bool bold = false)
{
    QFont f;
    f.setFamilies({ QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC") });
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

enum class Glyph { Person, Tree, Gear };

void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const QPointF c = box.center();
    const qreal s = box.height();
    switch (glyph) {
    case Glyph::Person: {
        p.drawEllipse(QPointF(c.x(), c.y() - s * 0.22), s * 0.18, s * 0.18);
        QPainterPath body;
        body.addRoundedRect(QRectF(c.x() - s * 0.32, c.y() + 0.02 * s, s * 0.64, s * 0.42), s * 0.2, s * 0.2);
        p.drawPath(body);
        break;
    }
    case Glyph::Tree: {
        const qreal w = s * 0.26, h = s * 0.2;
        p.drawRoundedRect(QRectF(c.x() - w / 2, c.y() - s * 0.45, w, h), 3, 3);
        p.drawRoundedRect(QRectF(c.x() - s * 0.45, c.y() + s * 0.22, w, h), 3, 3);
        p.drawRoundedRect(QRectF(c.x() + s * 0.45 - w, c.y() + s * 0.22, w, h), 3, 3);
        p.setPen(QPen(color, s * 0.05));
        p.drawLine(QPointF(c.x(), c.y() - s * 0.25), QPointF(c.x(), c.y()));
        p.drawLine(QPointF(c.x() - s * 0.32, c.y()), QPointF(c.x() + s * 0.32, c.y()));
        p.drawLine(QPointF(c.x() - s * 0.32, c.y()), QPointF(c.x() - s * 0.32, c.y() + s * 0.22));
        p.drawLine(QPointF(c.x() + s * 0.32, c.y()), QPointF(c.x() + s * 0.32, c.y() + s * 0.22));
        break;
    }
    case Glyph::Gear: {
        QPainterPath gear;
        const int teeth = 8;
        for (int i = 0; i < teeth * 2; ++i) {
            const qreal a = i * M_PI / teeth;
            const qreal r = (i % 2 == 0) ? s * 0.45 : s * 0.34;
            const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
            if (i == 0)
                gear.moveTo(pt);
            else
                gear.lineTo(pt);
        }
        gear.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(c, s * 0.14, s * 0.14);
        p.drawPath(gear.subtracted(hole));
        break;
    }
    }
    p.restore();
}

bool SaveModuleImage(const QString& dir, const QString& name, const QString& caption, Glyph glyph, bool chosen)
{
    QImage img(104, 78, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The top panel's blue behind the tile (its colour at the right), so the picture sits in it without a seam.
    p.fillRect(img.rect(), QColor(0x2a, 0x6d, 0xb8));
    QLinearGradient tile(0, 0, 0, img.height());
    if (chosen) {
        tile.setColorAt(0, QColor(0xff, 0xe7, 0xa6));
        tile.setColorAt(1, QColor(0xf0, 0xa8, 0x2c));
    } else {
        tile.setColorAt(0, QColor(0x5d, 0x9b, 0xde));
        tile.setColorAt(1, QColor(0x2f, 0x6c, 0xb5));
    }
    p.setBrush(tile);
    p.setPen(QPen(chosen ? QColor(0xff, 0xf6, 0xd8) : QColor(0x9c, 0xc6, 0xf0), 1.5));
    p.drawRoundedRect(QRectF(4, 4, 96, 70), 10, 10);
    const QColor ink = chosen ? QColor(0x5a, 0x33, 0x00) : Qt::white;
    DrawGlyph(p, glyph, QRectF(32, 8, 40, 36), ink);
    p.setPen(ink);
    p.setFont(Song(15, true));
    p.drawText(QRect(4, 46, 96, 24), Qt::AlignCenter, caption);
    p.end();
    return img.save(QDir(dir).filePath(name), "JPG", 92);
}

bool SaveButton(const QString& dir, const QString& name, const QString& caption, bool hot)
{
    QImage img(104, 34, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient face(0, 0, 0, img.height());
    if (hot) {
        face.setColorAt(0, QColor(0xff, 0xf6, 0xdc));
        face.setColorAt(1, QColor(0xf5, 0xc8, 0x62));
    } else {
        face.setColorAt(0, QColor(0xfd, 0xfe, 0xff));
        face.setColorAt(1, QColor(0xc8, 0xdc, 0xf3));
    }
    p.setBrush(face);
    p.setPen(QPen(hot ? QColor(0xc3, 0x8b, 0x1c) : QColor(0x6a, 0x90, 0xc2), 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, img.width() - 1, img.height() - 1), 6, 6);
    p.setPen(QColor(0x15, 0x2c, 0x4e));
    p.setFont(Song(14));
    p.drawText(img.rect(), Qt::AlignCenter, caption);
    p.end();
    return img.save(QDir(dir).filePath(name), "PNG");
}

bool SaveBackground(const QString& dir)
{
    QImage img(1280, 800, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, img.width(), img.height());
    g.setColorAt(0, QColor(0xf2, 0xf7, 0xfd));
    g.setColorAt(1, QColor(0xbf, 0xd8, 0xf2));
    p.fillRect(img.rect(), g);
    for (int i = 0; i < 4; ++i) {
        QRadialGradient r(QPointF(200 + 300 * i, 650 - 90 * i), 260);
        r.setColorAt(0, QColor(255, 255, 255, 120));
        r.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(img.rect(), r);
    }
    for (int i = 0; i < 3; ++i) {
        QPainterPath band;
        const qreal y = 560 + 60 * i;
        band.moveTo(0, y);
        band.cubicTo(400, y - 120, 850, y + 90, 1280, y - 60);
        band.lineTo(1280, 800);
        band.lineTo(0, 800);
        band.closeSubpath();
        p.fillPath(band, QColor(0x3a, 0x7c, 0xc6, 22 + 10 * i));
    }
    p.setPen(QColor(0x2f, 0x6c, 0xb5, 70));
    p.setFont(Song(96, true));
    p.drawText(QRect(0, 220, img.width(), 160), Qt::AlignCenter, QStringLiteral("Tavrel软件"));
    p.end();
    return img.save(QDir(dir).filePath(QStringLiteral("background.jpg")), "JPG", 90);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_images <folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    bool ok = true;

    struct Module {
        const char* name;
        const char* caption;
        Glyph glyph;
    };
    const Module modules[] = { { "xxgl", "信息管理", Glyph::Person }, { "jggl", "机构管理", Glyph::Tree },
        { "xtgl", "系统管理", Glyph::Gear } };
    for (const Module& m : modules) {
        ok &= SaveModuleImage(dir, QString::fromLatin1(m.name) + "1.jpg", QString::fromUtf8(m.caption), m.glyph, false);
        ok &= SaveModuleImage(dir, QString::fromLatin1(m.name) + "2.jpg", QString::fromUtf8(m.caption), m.glyph, true);
    }

    struct Button {
        const char* name;
        const char* caption;
    };
    const Button buttons[] = { { "new", "新增人员" }, { "modify", "修改人员" }, { "delete", "删除人员" },
        { "excel", "导出Excel" }, { "orgadd", "新增机构" }, { "orgdel", "删除机构" }, { "orgimport", "导入机构" },
        { "orgexport", "导出机构" }, { "report", "数据上报" }, { "receive", "数据接收" }, { "backup", "数据备份" },
        { "restore", "数据恢复" }, { "init", "数据初始化" }, { "password", "修改密码" } };
    for (const Button& b : buttons) {
        const QString base = QStringLiteral("btn_") + QString::fromLatin1(b.name);
        ok &= SaveButton(dir, base + "1.png", QString::fromUtf8(b.caption), false);
        ok &= SaveButton(dir, base + "2.png", QString::fromUtf8(b.caption), true);
    }
    ok &= SaveBackground(dir);
    if (!ok) {
        std::fprintf(stderr, "make_images: a picture could not be written into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
