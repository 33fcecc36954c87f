#include "uResumeMeasure.h"

#include "sheet/SheetView.h"
#include "uGbk.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace {

constexpr int kDpi = 96;

// A paint device of 96 dots per inch, so that point sizes and indents turn into the same pixels everywhere.
QPaintDevice* Device96()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(3780); // 96 dpi
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return &device;
}

} // namespace

void TResumeMeasure::Clear()
{
    SetText({});
}

void TResumeMeasure::SetFont(const std::string& Name, int Points)
{
    fontName_ = Name;
    fontSize_ = Points;
    laidOut_ = false;
}

int TResumeMeasure::FontHeight() const
{
    return fontSize_ * kDpi / 72;
}

double TResumeMeasure::ByteWidth() const
{
    const QFont font = SheetView::FontFor(SheetFont { fontName_, double(fontSize_ > 0 ? fontSize_ : 1), false });
    return QFontMetricsF(font, Device96()).horizontalAdvance(QLatin1Char(' '));
}

void TResumeMeasure::SetHangingIndent(int Points)
{
    indent_ = std::max(0, Points);
    laidOut_ = false;
}

void TResumeMeasure::SetClientWidth(int Pixels)
{
    clientWidth_ = std::max(0, Pixels);
    laidOut_ = false;
}

void TResumeMeasure::SetClientHeight(int Pixels)
{
    clientHeight_ = std::max(0, Pixels);
}

void TResumeMeasure::SetText(std::string_view Text)
{
    text_.clear();
    text_.reserve(Text.size() + 8);
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '\r' || c == '\n') {
            text_ += "\r\n";
            if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')
                ++i;
        } else {
            text_ += c;
        }
    }
    laidOut_ = false;
}

int TResumeMeasure::LineCount() const
{
    Layout();
    return int(lines_.size());
}

std::string TResumeMeasure::Line(int Index) const
{
    Layout();
    return Index >= 0 && Index < int(lines_.size()) ? lines_[Index].text : std::string();
}

int TResumeMeasure::LineFromChar(int Pos) const
{
    Layout();
    int line = 0;
    for (int i = 0; i < int(lines_.size()) && lines_[i].start <= Pos; ++i)
        line = i;
    return line;
}

void TResumeMeasure::Layout() const
{
    if (laidOut_)
        return;
    laidOut_ = true;
    lines_.clear();
    if (text_.empty())
        return;

    QFont font = SheetView::FontFor(SheetFont { fontName_, double(fontSize_ > 0 ? fontSize_ : 1), false });
    const qreal width = std::max(1, clientWidth_);
    const qreal indentPixels = qreal(indent_) * kDpi / 72;
    const qreal nextWidth = std::max<qreal>(1, width - indentPixels);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    std::size_t pos = 0; // byte offset in text_
    int gbkPos = 0; // the same position in GBK bytes
    while (pos < text_.size()) {
        std::size_t end = text_.find("\r\n", pos);
        if (end == std::string::npos)
            end = text_.size();
        const std::string_view paragraph = std::string_view(text_).substr(pos, end - pos);
        if (paragraph.empty()) {
            lines_.push_back({ gbkPos, {} });
        } else {
            const QString text = QString::fromUtf8(paragraph.data(), qsizetype(paragraph.size()));
            QTextLayout layout(text, font, Device96());
            layout.setTextOption(option);
            layout.setCacheEnabled(false);
            layout.beginLayout();
            std::vector<std::pair<int, int>> pieces; // start and length in UTF-16 units
            for (bool first = true;; first = false) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(first ? width : nextWidth);
                if (line.textLength() == 0 && !first)
                    break; // nothing left to place
                pieces.emplace_back(line.textStart(), line.textLength());
            }
            layout.endLayout();
            int lineStart = gbkPos;
            int counted = 0; // UTF-16 units of text already counted into lineStart
            for (const auto& [start, length] : pieces) {
                lineStart += int(GbkLength(text.mid(counted, start - counted).toStdString()));
                counted = start;
                lines_.push_back({ lineStart, text.mid(start, length).toStdString() });
            }
        }
        gbkPos += int(GbkLength(paragraph));
        if (end == text_.size())
            break;
        gbkPos += 2; // CR LF
        pos = end + 2;
    }
}
