#pragma once

// Drawing page documents (PageDocument.h) with QPainter: onto a printer, a PDF file or a picture. The layout
// is computed in millimetres from the fonts' own outlines (no hinting), so a page looks alike on the screen,
// in PDF and on paper. Needs a QGuiApplication (fonts).

#include "PageDocument.h"

#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QString>

#include <string>
#include <vector>

class QPainter;
class QPagedPaintDevice;

// One laid-out line of a text, in millimetres from the top-left corner of its item's rectangle.
struct PageTextLine {
    QString Text;
    double X = 0; // left edge of the text
    double Y = 0; // top of the line
    double Width = 0; // natural width of the text
    bool Spread = false; // drawn spread over SpreadWidth (align="justify" on a one-line text)
    double SpreadWidth = 0;
};

// A text laid out in its item's rectangle.
struct PageTextLayout {
    double Size = 0; // the point size used
    double LineHeight = 0; // mm
    bool Fits = false; // false: even the smallest size tried overflows (what overflows is clipped)
    std::vector<PageTextLine> Lines;
};

// The font a page item is drawn in, at a pixel size (the layout's unit is 0.01 mm, so this is points x 2540 / 72).
// 宋体 and the other serif names become Noto Serif CJK SC, 黑体 Noto Sans CJK SC.
QFont PageFontFor(const PageFontSpec& Spec, int PixelSize);

// Lays out Text (UTF-8; CR LF, CR or LF break lines) as item Item draws it: its font, alignment, wrapping,
// hanging indent, vertical writing and fitting (see the format in PageDocument.h).
PageTextLayout LayoutPageText(const PageItem& Item, const std::string& Text);

// Splits Text (lines broken by CR LF, CR or LF) into pieces for a box that continues on added pages: the
// first piece fits First and every further piece fits Next, each at its item's smallest size (the fit
// attribute). Whole lines go to a piece while they fit; a line longer than a whole box is cut between
// characters and its rest continues on the next box, indented by the item's hang. A text that fits First is the
// only piece, unchanged. No character of the text is lost.
std::vector<std::string> SplitPageText(const PageItem& First, const PageItem& Next, const std::string& Text);

// Draws page Index (0 .. PageCount() - 1) of Doc. The painter's device has DotsPerMm dots per millimetre, its
// origin at the top-left corner of the paper. The painter's state is restored afterwards.
void PaintPage(QPainter& Painter, const PageDocument& Doc, int Index, double DotsPerMm);

// The paper of a page: its size (a wide page as an upright size turned to landscape), no margins, painted from
// the paper's corner (full-page mode).
QPageLayout PageLayoutOf(const PageSheet& Sheet);

// Every page of Doc onto a printer or PDF writer (one device page per page; the device's page layout is set
// from each page, so a printer that lost its full-page mode, as a change of output format does, gets it back).
// A device that cannot be painted on throws PageError.
void PaintPages(QPagedPaintDevice& Device, const PageDocument& Doc);

// Page Index as a white picture at Dpi dots per inch.
QImage RenderPageImage(const PageDocument& Doc, int Index, double Dpi = 150);

// Writes Doc as a PDF file; throws PageError when the file cannot be written.
void SavePagePdf(const PageDocument& Doc, const QString& FileName);

// Writes every page as a PNG picture: BaseName + "-" + page number from 1 + ".png". Answers the files written;
// throws PageError when one cannot be written.
std::vector<QString> SavePagePngs(const PageDocument& Doc, const QString& BaseName, double Dpi = 150);
