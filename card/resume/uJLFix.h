#pragma once

// resume/: the resume's clean-up and layout in GBK byte columns, how its lines are measured, and the editor
// over the resume cell.

// The resume layout. The resume (field JL of A01) is free text in which each entry of a career begins with a
// date range such as 1990.09--1994.07. TJLCut turns a typed or pasted resume into the fixed layout of the
// national forms: one entry per line, each line beginning with an 18-byte date head, the text after it without
// blanks, bracketed sub-entries that open with a date range on lines of their own indented by 18 spaces.
// TJLEdit then chooses the largest font size at which the laid-out text fits the card's resume cell and gives
// the display lines that go into the cell, each wrapped continuation line indented by 18 spaces.
//
// Text is UTF-8; every length and position counts bytes of the GBK text (a Chinese character two, see
// GbkLength). Line breaks in results are CR LF.
//
// How the card uses them (one TJLCut and one TJLEdit per card window, both reused for every resume):
//
//     TJLEdit edit;                       // the card's settings:
//     edit.SetClientWidth(630);
//     edit.SetClientHeight(520);
//     edit.GetFont().Name = "仿宋_GB2312";
//     edit.GetFont().Size = 12;
//     edit.SetMaxSize(12);
//     edit.SetMinSize(6);
//
//     if (cut.Execute(text)) {            // laid out: store the layout, fit it with the hanging indent
//         stored = cut.GetText();
//         edit.FitText(stored, true);
//     } else {                            // kept as typed, fitted without indent
//         stored = text;
//         edit.FitText(text, false);
//     }
//     fontSize = edit.GetFont().Size; indent = edit.GetLeftIndent(); cellText = edit.GetLines();
//
// TResumeLayout below does exactly this with the card's settings.

#include "uResumeMeasure.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TRegExpr;

// The placeholder of one bracketed piece of text while the layout works on the rest.
struct TStringBox {
    std::string Key; // a new GUID with braces (38 characters)
    std::string Text; // the bracketed piece, brackets included
};

class TJLCut {
public:
    TJLCut();
    ~TJLCut();
    TJLCut(const TJLCut&) = delete;
    TJLCut& operator=(const TJLCut&) = delete;

    // Lays out a resume. False, with nothing done, when Text does not begin with a closed date head
    // (four-digit year, ".", two-digit month, "--", four-digit year, ".", two-digit month), or is no valid UTF-8.
    // Throws std::runtime_error when the regular-expression library fails.
    bool Execute(const std::string& Text);
    // The laid-out lines of the last successful Execute, each followed by CR LF.
    std::string GetText() const;
    // The same lines, one by one.
    const std::vector<std::string>& Lines() const { return FLines; }

private:
    void NormalizeDates();
    void NormalizeParens();
    void ExtractBrackets();
    void SplitLines();
    void BreakInnerRanges();
    void RestoreBrackets();
    void RestoreParens();
    void SqueezeLines();

    // Patterns in the UTF-8 form of the library (byte counts of GBK text written as whole characters).
    std::string FParenPattern; // one parenthesis, ASCII or full-width
    std::string FBracketPattern; // an innermost bracketed piece
    std::string FRangePattern; // a normalised date head
    std::string FInnerRangePattern; // "(" directly followed by a closed date range and one more character, not ")"

    std::unique_ptr<TRegExpr> FRegExpr;
    std::string FText;
    std::vector<std::pair<std::string, TStringBox*>> FBoxes; // owns the boxes; in the order of extraction
    std::vector<std::string> FParens; // the parentheses as they stood in the text, in text order
    int FParenIndex = -1;
    std::vector<std::string> FLines;
};

// The font of the measuring device: the card reads the size that FitText chose and sets the name.
struct TJLFont {
    std::string Name = "宋体";
    int Size = 9;
};

class TJLEdit {
public:
    // The size table: point size and the width in pixels of one byte of text at that size in the fonts the
    // table was made for, smallest first. The sizes are those tried; the hanging indent is measured in the
    // device's own font (one byte column of the byte-column face is half a Chinese character).
    static const std::vector<std::pair<int, int>>& Sizes();

    TJLEdit();

    // Chooses font size and hanging indent and leaves Text in the device: the sizes of the table from
    // MaxSize() down to MinSize() are tried, and the first at which the text's display lines fit the device's
    // height is kept; a text that fits at none stays at the smallest size tried. With Indent, lines after the
    // first of each paragraph hang below the first line's text (after its date head and the blanks behind it,
    // n byte columns of the font); else there is no indent.
    void FitText(const std::string& Text, bool Indent);
    // The font; after FitText its size is the size chosen.
    TJLFont& GetFont() { return FFont; }
    const TJLFont& GetFont() const { return FFont; }
    // The hanging indent in points chosen by the last FitText.
    int GetLeftIndent() const { return FEditor.HangingIndent(); }
    // The display lines joined by CR LF, each wrapped continuation line behind 18 spaces in place of the
    // hanging indent: the text for the card's resume cell.
    std::string GetLines() const;

    void SetClientWidth(int Pixels) { FEditor.SetClientWidth(Pixels); }
    void SetClientHeight(int Pixels) { FEditor.SetClientHeight(Pixels); }
    void SetMaxSize(int Points) { FMaxSize = Points; }
    void SetMinSize(int Points) { FMinSize = Points; }
    int MaxSize() const { return FMaxSize; }
    int MinSize() const { return FMinSize; }

    // The device as the last FitText left it (display lines, size).
    const TResumeMeasure& Editor() const { return FEditor; }

private:
    TResumeMeasure FEditor; // client 400 x 400 until the owner sets its size
    TJLFont FFont;
    int FMaxSize = 14;
    int FMinSize = 7;
};

// The card's resume layout: one TJLCut and one TJLEdit with the settings of the card's resume cell (630 x 520
// pixels, 仿宋_GB2312 from 12 down to 6 points), reused for every resume.
class TResumeLayout {
public:
    TResumeLayout();

    // Lays out Text: Stored is what goes into the field JL (the layout when it applied, else Text as typed),
    // LaidOut the display lines for the cell, FontSize the size chosen and Indent the hanging indent in points.
    void Apply(const std::string& Text, std::string& Stored, std::string& LaidOut, int& FontSize, int& Indent);

    TJLCut& Cut() { return cut_; }
    TJLEdit& Edit() { return edit_; }

private:
    TJLCut cut_;
    TJLEdit edit_;
};
