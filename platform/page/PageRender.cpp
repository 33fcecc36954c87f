#include "PageRender.h"

#include "image/PictureDecoder.h"
#include "uAppPath.h"
#include "uHelper.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

// The layout works in hundredths of a millimetre.
constexpr double kUnits = 100.0;

int PixelsFor(double Points)
{
    return std::max(1, static_cast<int>(std::lround(Points * 2540.0 / 72.0)));
}

// Bytes of the GBK text of one UTF-16 unit: 1 for ASCII, 2 for anything else (a surrogate pair counts once).
int GbkBytes(QChar C)
{
    if (C.isLowSurrogate())
        return 0;
    return C.unicode() < 0x80 ? 1 : 2;
}

bool IsBlank(QChar C)
{
    return C == u' ' || C == u'\t' || C == QChar(0x3000);
}

QStringList SplitLines(const QString& Text)
{
    QString t = Text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    QStringList lines = t.split(u'\n');
    // A break at the very end ends the last line; it starts no empty one.
    if (lines.size() > 1 && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// The grapheme clusters of a text.
QStringList Graphemes(const QString& Text)
{
    QStringList out;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, Text);
    int start = 0;
    while (f.toNextBoundary() != -1) {
        const int end = f.position();
        if (end > start)
            out << Text.mid(start, end - start);
        start = end;
    }
    return out;
}

struct Measured {
    std::vector<PageTextLine> Lines; // in units, relative to the inner rectangle
    double LineHeight = 0; // units
    bool WidthOverflow = false;
};

// Wraps Text into lines: the first line starts at FirstX with FirstWidth room, the others at ContX.
void WrapInto(const QString& Text, const QFont& Font, bool Wrap, double FirstX, double ContX, double InnerW, double& Y,
    double LineH, Measured& M)
{
    if (Text.isEmpty()) {
        M.Lines.push_back(PageTextLine { QString(), FirstX, Y, 0, false, 0 });
        Y += LineH;
        return;
    }
    QTextLayout layout(Text, Font);
    QTextOption option;
    option.setWrapMode(Wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    bool first = true;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        const double x = first ? FirstX : ContX;
        line.setLineWidth(std::max(1.0, InnerW - x));
        QString piece = Text.mid(line.textStart(), line.textLength());
        // A wrapped line keeps no trailing blanks.
        while (!piece.isEmpty() && piece.back() == u' ')
            piece.chop(1);
        const double w = line.naturalTextWidth();
        if (x + w > InnerW + 0.5)
            M.WidthOverflow = true;
        M.Lines.push_back(PageTextLine { piece, x, Y, w, false, 0 });
        Y += LineH;
        first = false;
    }
    layout.endLayout();
}

Measured Measure(const PageItem& Item, const QString& Text, double Points, double InnerW, double InnerH)
{
    Measured m;
    const QFont font = PageFontFor(Item.Font, PixelsFor(Points));
    const QFontMetricsF fm(font);
    m.LineHeight = fm.height() * Item.Spacing;
    double y = 0;

    if (Item.Vertical) {
        QString flat = Text;
        flat.remove(u'\r');
        flat.remove(u'\n');
        const QStringList chars = Graphemes(flat);
        const int n = static_cast<int>(chars.size());
        double step = m.LineHeight;
        if (Item.Align == PageAlign::Justify && n > 1)
            step = std::max(m.LineHeight, (InnerH - m.LineHeight) / (n - 1));
        for (int i = 0; i < n; ++i) {
            const double w = fm.horizontalAdvance(chars[i]);
            m.Lines.push_back(PageTextLine { chars[i], (InnerW - w) / 2, i * step, w, false, 0 });
            if (w > InnerW + 0.5)
                m.WidthOverflow = true;
        }
        return m;
    }

    const double cell = PixelsFor(Points) / 2.0; // one half-width character cell
    const double tab = std::min(Item.Hang * cell, InnerW / 2);
    for (const QString& source : SplitLines(Text)) {
        if (Item.Hang <= 0) {
            WrapInto(source, font, Item.Wrap, 0, 0, InnerW, y, m.LineHeight, m);
            continue;
        }
        // Leading blanks indent the line.
        int lead = 0, pos = 0;
        while (pos < source.size() && IsBlank(source[pos])) {
            lead += GbkBytes(source[pos]);
            ++pos;
        }
        if (lead > 0) {
            const double indent = std::min(std::min(lead, Item.Hang) * cell, tab);
            WrapInto(source.mid(pos), font, Item.Wrap, indent, tab, InnerW, y, m.LineHeight, m);
            continue;
        }
        // A head: the text before the first two adjacent blanks, when it and they fit in the hang bytes.
        const int pair = source.indexOf(QStringLiteral("  "));
        int headBytes = 0;
        for (int i = 0; i < pair; ++i)
            headBytes += GbkBytes(source[i]);
        if (pair > 0 && headBytes + 2 <= Item.Hang) {
            const QString head = source.left(pair);
            int rest = pair;
            while (rest < source.size() && IsBlank(source[rest]))
                ++rest;
            const double headW = fm.horizontalAdvance(head);
            const double bodyX = std::max(tab, headW + cell);
            const std::size_t firstLine = m.Lines.size();
            const double top = y;
            WrapInto(source.mid(rest), font, Item.Wrap, bodyX, tab, InnerW, y, m.LineHeight, m);
            // The head stands on the first line of its entry, before the text.
            m.Lines.insert(m.Lines.begin() + static_cast<std::ptrdiff_t>(firstLine),
                PageTextLine { head, 0, top, headW, false, 0 });
            continue;
        }
        WrapInto(source, font, Item.Wrap, 0, tab, InnerW, y, m.LineHeight, m);
    }
    return m;
}

double TotalHeight(const Measured& M)
{
    double bottom = 0;
    for (const PageTextLine& l : M.Lines)
        bottom = std::max(bottom, l.Y + M.LineHeight);
    return bottom;
}

void DrawTextItem(QPainter& P, const PageItem& Item, const std::string& Text)
{
    const QRectF box(Item.X * kUnits, Item.Y * kUnits, Item.W * kUnits, Item.H * kUnits);
    const PageTextLayout layout = LayoutPageText(Item, Text);
    if (layout.Lines.empty())
        return;
    const QFont font = PageFontFor(Item.Font, PixelsFor(layout.Size));
    const QFontMetricsF fm(font);
    P.save();
    P.setClipRect(box);
    P.setFont(font);
    P.setPen(Qt::black);
    // The line's box is LineHeight tall; the glyphs' own height sits in its middle.
    const double lineH = layout.LineHeight * kUnits;
    const double baseOffset = (lineH - fm.height()) / 2 + fm.ascent();
    for (const PageTextLine& line : layout.Lines) {
        const double x = box.left() + line.X * kUnits;
        const double y = box.top() + line.Y * kUnits + baseOffset;
        if (!line.Spread) {
            P.drawText(QPointF(x, y), line.Text);
            continue;
        }
        const QStringList chars = Graphemes(line.Text);
        double sum = 0;
        for (const QString& c : chars)
            sum += fm.horizontalAdvance(c);
        const double room = line.SpreadWidth * kUnits;
        const double gap = chars.size() > 1 ? std::max(0.0, (room - sum) / (chars.size() - 1)) : 0;
        double cx = chars.size() > 1 ? x : x + (room - sum) / 2;
        for (const QString& c : chars) {
            P.drawText(QPointF(cx, y), c);
            cx += fm.horizontalAdvance(c) + gap;
        }
    }
    P.restore();
}

void DrawPictureItem(QPainter& P, const PageItem& Item, const PageDocument& Doc, int Copy)
{
    const QRectF box(Item.X * kUnits, Item.Y * kUnits, Item.W * kUnits, Item.H * kUnits);
    QImage image;
    if (Doc.HasValue(Item.Slot, Copy)) {
        const std::string bytes = TStringHelper::DecodeBase64(Doc.Value(Item.Slot, Copy));
        if (!bytes.empty())
            image = DecodePicture(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    if (image.isNull() && !Item.Placeholder.empty()) {
        const std::string file = AppFile(Item.Placeholder);
        image = QImage(QString::fromStdString(file));
    }
    if (image.isNull()) {
        if (!Item.Text.empty())
            DrawTextItem(P, Item, Item.Text);
        return;
    }
    const double pad = Item.Pad * kUnits;
    const QRectF inner = box.adjusted(pad, pad, -pad, -pad);
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    const double scale = std::min(inner.width() / image.width(), inner.height() / image.height());
    const QSizeF size(image.width() * scale, image.height() * scale);
    const QRectF target(inner.left() + (inner.width() - size.width()) / 2,
        inner.top() + (inner.height() - size.height()) / 2, size.width(), size.height());
    P.save();
    P.setClipRect(box);
    P.setRenderHint(QPainter::SmoothPixmapTransform, true);
    P.drawImage(target, image);
    P.restore();
}

QPen PagePen(double LineWidth)
{
    QPen pen(Qt::black);
    pen.setWidthF(LineWidth * kUnits);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

} // namespace

QFont PageFontFor(const PageFontSpec& Spec, int PixelSize)
{
    static const QString serif = QStringLiteral("Noto Serif CJK SC");
    static const QString sans = QStringLiteral("Noto Sans CJK SC");
    const QString family = QString::fromStdString(Spec.Family);
    QFont font;
    if (family.isEmpty() || family == QStringLiteral("宋体") || family == QStringLiteral("仿宋_GB2312")
        || family == QStringLiteral("仿宋") || family == QStringLiteral("楷体_GB2312")
        || family == QStringLiteral("方正小标宋简体"))
        font.setFamilies({ serif, family });
    else if (family == QStringLiteral("黑体"))
        font.setFamilies({ sans, family });
    else
        font.setFamilies({ family, serif });
    font.setPixelSize(std::max(1, PixelSize));
    font.setBold(Spec.Bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

PageTextLayout LayoutPageText(const PageItem& Item, const std::string& Text)
{
    PageTextLayout result;
    const QString text = QString::fromStdString(Text);
    const double innerW = std::max(0.0, (Item.W - 2 * Item.Pad) * kUnits);
    const double innerH = std::max(0.0, (Item.H - 2 * Item.Pad) * kUnits);

    // The sizes to try: the item's size, then in half points down to the smallest allowed.
    std::vector<double> sizes { Item.Font.Size };
    if (Item.FitMin > 0)
        for (double s = std::floor(Item.Font.Size * 2 - 1) / 2; s >= Item.FitMin - 1e-9; s -= 0.5)
            sizes.push_back(s);

    Measured m;
    double size = sizes.front();
    bool fits = false;
    for (double s : sizes) {
        m = Measure(Item, text, s, innerW, innerH);
        size = s;
        fits = TotalHeight(m) <= innerH + 0.5 && !m.WidthOverflow;
        if (fits)
            break;
    }

    // One line of text fills the width when asked.
    if (Item.Align == PageAlign::Justify && !Item.Vertical && Item.Hang <= 0 && m.Lines.size() == 1
        && !m.Lines[0].Text.isEmpty()) {
        m.Lines[0].Spread = true;
        m.Lines[0].X = 0;
        m.Lines[0].SpreadWidth = innerW;
    } else if (!Item.Vertical && Item.Hang <= 0) {
        for (PageTextLine& l : m.Lines) {
            if (Item.Align == PageAlign::Center || Item.Align == PageAlign::Justify)
                l.X = (innerW - l.Width) / 2;
            else if (Item.Align == PageAlign::Right)
                l.X = innerW - l.Width;
        }
    }

    // Vertical place of the block (spread vertical text fills the height already).
    const double total = TotalHeight(m);
    double top = 0;
    const bool spread = Item.Vertical && Item.Align == PageAlign::Justify && m.Lines.size() > 1;
    if (!spread && total < innerH) {
        if (Item.VAlign == PageVAlign::Middle)
            top = (innerH - total) / 2;
        else if (Item.VAlign == PageVAlign::Bottom)
            top = innerH - total;
    }

    const double pad = Item.Pad * kUnits;
    result.Size = size;
    result.Fits = fits;
    result.LineHeight = m.LineHeight / kUnits;
    for (PageTextLine& l : m.Lines) {
        l.X = (l.X + pad) / kUnits;
        l.Y = (l.Y + top + pad) / kUnits;
        l.Width /= kUnits;
        l.SpreadWidth /= kUnits;
        result.Lines.push_back(std::move(l));
    }
    return result;
}

std::vector<std::string> SplitPageText(const PageItem& First, const PageItem& Next, const std::string& Text)
{
    if (LayoutPageText(First, Text).Fits)
        return { Text };
    // Each box is tried at its smallest size only.
    const auto smallest = [](PageItem Item) {
        if (Item.FitMin > 0)
            Item.Font.Size = Item.FitMin;
        Item.FitMin = 0;
        return Item;
    };
    const PageItem first = smallest(First), next = smallest(Next);
    QStringList lines = SplitLines(QString::fromStdString(Text));
    const auto join
        = [&lines](int From, int Count) { return lines.mid(From, Count).join(QStringLiteral("\r\n")).toStdString(); };
    std::vector<std::string> pieces;
    int start = 0;
    while (start < lines.size()) {
        const PageItem& item = pieces.empty() ? first : next;
        const auto fits = [&item](const std::string& Piece) { return LayoutPageText(item, Piece).Fits; };
        // The most whole lines that fit (fitting only gets harder with more lines).
        int lo = 0, hi = static_cast<int>(lines.size()) - start;
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (fits(join(start, mid)))
                lo = mid;
            else
                hi = mid - 1;
        }
        if (lo == 0) {
            // One line longer than a whole box: as many characters as fit, the rest on the next box.
            const QString line = lines[start];
            const QStringList chars = Graphemes(line);
            int a = 0, b = static_cast<int>(chars.size());
            while (a < b) {
                const int mid = (a + b + 1) / 2;
                if (fits(chars.mid(0, mid).join(QString()).toStdString()))
                    a = mid;
                else
                    b = mid - 1;
            }
            if (a == 0 || a >= static_cast<int>(chars.size())) {
                pieces.push_back(line.toStdString()); // a box too small for one character: drawn as it can be
                ++start;
                continue;
            }
            pieces.push_back(chars.mid(0, a).join(QString()).toStdString());
            QString rest = chars.mid(a).join(QString());
            while (!rest.isEmpty() && IsBlank(rest.front()))
                rest.remove(0, 1);
            lines[start] = QString(std::max(0, item.Hang), u' ') + rest;
            continue;
        }
        pieces.push_back(join(start, lo));
        start += lo;
    }
    return pieces;
}

void PaintPage(QPainter& Painter, const PageDocument& Doc, int Index, double DotsPerMm)
{
    const PageSheet& sheet = Doc.SheetOfPage(Index);
    const int copy = Doc.CopyOfPage(Index);
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing, true);
    Painter.setRenderHint(QPainter::TextAntialiasing, true);
    Painter.scale(DotsPerMm / kUnits, DotsPerMm / kUnits);
    for (const PageItem& item : sheet.Items) {
        switch (item.Type) {
        case PageItem::Kind::Line:
            if (item.LineWidth > 0) {
                Painter.setPen(PagePen(item.LineWidth));
                Painter.drawLine(
                    QPointF(item.X * kUnits, item.Y * kUnits), QPointF(item.X2 * kUnits, item.Y2 * kUnits));
            }
            break;
        case PageItem::Kind::Box:
            if (item.LineWidth > 0) {
                Painter.setPen(PagePen(item.LineWidth));
                Painter.setBrush(Qt::NoBrush);
                Painter.drawRect(QRectF(item.X * kUnits, item.Y * kUnits, item.W * kUnits, item.H * kUnits));
            }
            break;
        case PageItem::Kind::Text:
            DrawTextItem(Painter, item, item.Text);
            break;
        case PageItem::Kind::Field:
            DrawTextItem(Painter, item, Doc.Value(item.Slot, copy));
            break;
        case PageItem::Kind::Picture:
            DrawPictureItem(Painter, item, Doc, copy);
            break;
        }
    }
    Painter.restore();
}

QPageLayout PageLayoutOf(const PageSheet& Sheet)
{
    // QPageSize keeps sizes upright; a wide page is an upright size turned to landscape.
    const bool landscape = Sheet.Width > Sheet.Height;
    const QSizeF upright = landscape ? QSizeF(Sheet.Height, Sheet.Width) : QSizeF(Sheet.Width, Sheet.Height);
    QPageLayout layout(QPageSize(upright, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
        landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    layout.setMode(QPageLayout::FullPageMode); // painting starts at the paper's corner
    return layout;
}

void PaintPages(QPagedPaintDevice& Device, const PageDocument& Doc)
{
    Device.setPageLayout(PageLayoutOf(Doc.SheetOfPage(0)));
    QPainter painter;
    if (!painter.begin(&Device))
        throw PageError("打印设备无法使用");
    for (int i = 0; i < Doc.PageCount(); ++i) {
        if (i > 0) {
            // A page of another size (a PDF writer can change it between pages, an active printer cannot).
            const QPageLayout layout = PageLayoutOf(Doc.SheetOfPage(i));
            if (!layout.isEquivalentTo(Device.pageLayout()))
                Device.setPageLayout(layout);
            Device.newPage();
        }
        // The device's own resolution: dots per millimetre across the paper.
        const double dotsPerMm = Device.logicalDpiX() / 25.4;
        PaintPage(painter, Doc, i, dotsPerMm);
    }
    painter.end();
}

QImage RenderPageImage(const PageDocument& Doc, int Index, double Dpi)
{
    const PageSheet& sheet = Doc.SheetOfPage(Index);
    const double dotsPerMm = Dpi / 25.4;
    QImage image(static_cast<int>(std::lround(sheet.Width * dotsPerMm)),
        static_cast<int>(std::lround(sheet.Height * dotsPerMm)), QImage::Format_RGB32);
    image.setDotsPerMeterX(static_cast<int>(std::lround(dotsPerMm * 1000)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(dotsPerMm * 1000)));
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintPage(painter, Doc, Index, dotsPerMm);
    painter.end();
    return image;
}

void SavePagePdf(const PageDocument& Doc, const QString& FileName)
{
    QPdfWriter writer(FileName);
    writer.setResolution(600);
    writer.setTitle(QString::fromStdString(Doc.Title()));
    writer.setCreator(QStringLiteral("Tavrel"));
    try {
        PaintPages(writer, Doc);
    } catch (const PageError&) {
        throw PageError("无法写入文件：" + FileName.toStdString());
    }
}

std::vector<QString> SavePagePngs(const PageDocument& Doc, const QString& BaseName, double Dpi)
{
    std::vector<QString> files;
    for (int i = 0; i < Doc.PageCount(); ++i) {
        const QString file = BaseName + QStringLiteral("-%1.png").arg(i + 1);
        if (!RenderPageImage(Doc, i, Dpi).save(file, "PNG"))
            throw PageError("无法写入文件：" + file.toStdString());
        files.push_back(file);
    }
    return files;
}
