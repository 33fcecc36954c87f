#pragma once

// Page documents: the printed forms. A page document is a page template of our own XML format (UTF-8) that a
// filler has filled with values; this library reads it and draws it (PageRender.h), to the preview, a printer,
// PDF or pictures (PageShow.h). It fills nothing itself.
//
// FORMAT
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <pagedoc title="干部任免审批表">
//     <page width="210" height="297">
//       <text x="20" y="12" w="170" h="12" font="宋体" size="22" bold="1" align="center">干部任免审批表</text>
//       <box x="20" y="30" w="170" h="250" line="0.5"/>
//       <line x1="20" y1="43" x2="190" y2="43"/>
//       <text x="20" y="30" w="20" h="13">姓  名</text>
//       <field n="xing_m" x="40" y="30" w="22" h="13" fit="7"/>
//       <field n="P1_JianL" x="40" y="150" w="150" h="128" align="left" valign="top" fit="7" hang="18"/>
//       <picture n="P1_Photo" x="158" y="30" w="32" h="52" placeholder="Img/Default.bmp">照片</picture>
//     </page>
//     <page> ... </page>
//     <data muti="1">
//       <f n="xing_m"><d>张三</d></f>
//       <f n="P1_Photo"/>
//     </data>
//   </pagedoc>
//
// Units: millimetres from the top-left corner of the paper (decimals allowed); font sizes in points; line
// widths in millimetres.
//
// The root element (any name; "title" names the document in the preview window) holds the pages of one copy of
// the form, in order, and the data section.
//
// <page width="210" height="297">   one sheet of paper (A4 portrait by default). Its children are drawn in
//   document order, later ones over earlier ones. With when="slot" the page is an added page: it is drawn only
//   in the copies in which that slot has a value that is not empty (a resume's continuation page).
//   <line x1 y1 x2 y2 line="0.3"/>         a straight line
//   <box x y w h line="0.3"/>              the outline of a rectangle; line="0" draws nothing
//   <text x y w h ...>text</text>          a fixed text in the rectangle; line breaks in the element's text
//                                          (or "&#10;") start new lines
//   <field n="slot" x y w h .../>          the value of slot n (below), laid out like a text
//   <picture n="slot" x y w h placeholder="Img/Default.bmp">照片</picture>
//                                          the picture whose bytes slot n holds as Base64, scaled into the
//                                          rectangle keeping its proportions and centred. Without a readable
//                                          picture: the placeholder file (relative to the program folder) when
//                                          it can be read, else the element's text, centred in the rectangle.
//   Text attributes of <text> and <field> (defaults in brackets):
//     font="宋体"     family [宋体]; 宋体, 仿宋_GB2312, 仿宋, 楷体_GB2312 and 方正小标宋简体 are drawn in Noto
//                     Serif CJK SC, 黑体 in Noto Sans CJK SC, any other name in that font when installed
//     size="10.5"     points [10.5]
//     bold="0|1"      [0]
//     align="left|center|right|justify"  horizontal [center]; justify spreads a one-line text over the width
//     valign="top|middle|bottom"         vertical [middle]
//     wrap="0|1"      1: lines longer than the width are wrapped [1]
//     vertical="0|1"  1: the characters stand one below the other, centred in the width; with align="justify"
//                     they are spread over the height [0]
//     fit="7"         the smallest size to try: when the text does not fit the rectangle at size, smaller
//                     sizes (in half points) down to fit are tried and the first that fits is used [no fitting]
//     hang="18"       the resume layout, counted in bytes of the GBK text (a Chinese character two): a line
//                     that begins with a head (its text up to and including the first two adjacent blanks,
//                     at most hang bytes long, such as "1990.09--1994.07  ") draws the head at the left edge
//                     and the rest from the tab column (hang half-width character cells from the left edge);
//                     a line that begins with blanks is indented by that many cells (at most hang); wrapped
//                     continuation lines of a line start at the tab column [0: none]
//     spacing="1"     line height as a multiple of the font's height [1]
//     pad="1"         the blank margin inside the rectangle, in millimetres [1]
//   Everything drawn is clipped to its rectangle.
//
// <data muti="1">   the first element named "data" below the root (depth-first, letter case ignored). muti is
//   the number of copies: the pages are drawn once per copy (a missing or unreadable muti, or one below 1,
//   counts 1). Below it, at any depth, one <f n="slot"> per slot; the first <f> of a name (letter case ignored)
//   counts. Its <d> children are the slot's values in copy order: copy k (from 0) shows the k-th <d>, and a copy
//   beyond the last <d> shows the slot empty. Slot names of <field> and <picture> are matched to <f> without
//   regard to letter case; a slot without <f> shows empty. (A filler that leaves out a slot's value for one copy
//   shifts the later copies' values of that slot forward: the form printing does so only for the photo and the
//   family rows of a batch, which no window offers.)
//
// Anything else in the document is ignored.

#include <pugixml.hpp>

#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The most copies a document asks for that count (more count as this many), and the most pages that all copies
// together may draw: a document that asks for more is refused.
constexpr int MaxPageCopies = 100000;
constexpr int MaxPageCount = 100000;

// A document that cannot be read: what() says why, in Chinese (UTF-8).
class PageError : public std::runtime_error {
public:
    explicit PageError(const std::string& Message)
        : std::runtime_error(Message)
    {
    }
};

enum class PageAlign { Left, Center, Right, Justify };
enum class PageVAlign { Top, Middle, Bottom };

struct PageFontSpec {
    std::string Family = "宋体";
    double Size = 10.5; // points
    bool Bold = false;
};

// One thing drawn on a page.
struct PageItem {
    enum class Kind { Line, Box, Text, Field, Picture };
    Kind Type = Kind::Text;
    double X = 0, Y = 0, W = 0, H = 0; // the rectangle (Line: from X, Y to X2, Y2)
    double X2 = 0, Y2 = 0;
    double LineWidth = 0.3;
    std::string Text; // Text: the text; Picture: what stands in for a missing picture
    std::string Slot; // Field and Picture: the slot name
    std::string Placeholder; // Picture: the placeholder file, relative to the program folder
    PageFontSpec Font;
    PageAlign Align = PageAlign::Center;
    PageVAlign VAlign = PageVAlign::Middle;
    bool Wrap = true;
    bool Vertical = false;
    double FitMin = 0; // 0: no fitting
    int Hang = 0; // GBK bytes; 0: none
    double Spacing = 1.0;
    double Pad = 1.0;
};

struct PageSheet {
    double Width = 210;
    double Height = 297;
    std::string When; // not empty: drawn only in the copies where this slot has a value
    std::vector<PageItem> Items;
};

class PageDocument {
public:
    // Reads a page document from its text, or from a file. Throws PageError for text that is no well-formed
    // XML, a document without pages, a page or an item with a missing or unreadable number, or an unknown
    // alignment, or more pages in all copies than MaxPageCount; an unreadable file throws too.
    static PageDocument FromXml(std::string_view Text);
    static PageDocument FromFile(const std::string& FileName);

    const std::string& Title() const { return title_; }
    // The pages of one copy.
    const std::vector<PageSheet>& Sheets() const { return sheets_; }
    // The number of copies to draw (at least 1).
    int Copies() const { return copies_; }
    // All pages drawn: per copy, in order, every sheet of Sheets() except the added pages (when=) whose slot
    // is empty in that copy.
    int PageCount() const { return static_cast<int>(pages_.size()); }
    const PageSheet& SheetOfPage(int Index) const;
    int CopyOfPage(int Index) const;

    // The value of a slot in one copy; empty when the slot or the value is missing.
    std::string Value(std::string_view Slot, int Copy) const;
    // Whether the slot has a value for that copy.
    bool HasValue(std::string_view Slot, int Copy) const;

private:
    void read(const pugi::xml_document& Xml);

    std::string title_;
    std::vector<PageSheet> sheets_;
    int copies_ = 1;
    struct DrawnPage {
        int Copy;
        int Sheet;
    };
    std::vector<DrawnPage> pages_;
    std::unordered_map<std::string, std::vector<std::string>> values_; // by lower-case slot name
};

// The first element named "data" below Root in depth-first order (Root itself not included), letter case
// ignored; an empty node when there is none.
pugi::xml_node FindPageData(pugi::xml_node Root);
// The first element named "f" below Data whose attribute n equals Slot, both without regard to letter case, in
// depth-first order; an empty node when there is none.
pugi::xml_node FindPageSlot(pugi::xml_node Data, std::string_view Slot);
