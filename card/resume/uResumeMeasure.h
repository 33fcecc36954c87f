#pragma once

// The measuring device of the resume layout: it word-wraps a text the way the card's resume editor shows it,
// without a window. Paragraphs are separated by line breaks; each is wrapped within the client width in a given
// font and point size (Chinese text breaks between any two characters, other text at word boundaries), and the
// lines of a paragraph after its first are indented by a hanging indent given in points.
//
// Geometry is that of a screen of 96 dots per inch, whatever the real screen: a point is 4/3 of a pixel, so the
// same resume is laid out alike on every computer. Positions count bytes of the GBK text (a Chinese character
// two, a line break CR LF two), as GetSubStrPositions reports them.
//
// Needs a QGuiApplication (fonts); no window is created.

#include <string>
#include <string_view>
#include <vector>

class TResumeMeasure {
public:
    // The frame around the client area on each side, in pixels: the outer height is the client height plus
    // twice this.
    static constexpr int kFrame = 2;

    TResumeMeasure() = default;

    // Empties the text; font, indent and size stay.
    void Clear();

    // Font name as the program names it ("仿宋_GB2312", "宋体": both shown in Noto Serif CJK SC) and size.
    void SetFont(const std::string& Name, int Points);
    const std::string& FontName() const { return fontName_; }
    int FontSize() const { return fontSize_; }
    // The font's height in whole pixels: the point size at 96 dots per inch, truncated (12 points: 16).
    int FontHeight() const;
    // The width in pixels of one byte of text: an ASCII blank in the font (in the byte-column face, half a
    // Chinese character).
    double ByteWidth() const;

    // The indent, in points, of every line of a paragraph after its first.
    void SetHangingIndent(int Points);
    int HangingIndent() const { return indent_; }

    void SetClientWidth(int Pixels);
    void SetClientHeight(int Pixels);
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    // The outer height: client height and frame.
    int Height() const { return clientHeight_ + 2 * kFrame; }

    // The text (UTF-8). Every line break (CR LF, CR or LF) is kept as CR LF, as Text() reads it back.
    void SetText(std::string_view Text);
    const std::string& Text() const { return text_; }

    // The display lines. A line break at the very end of the text adds no empty line after it; an empty text
    // has no lines.
    int LineCount() const;
    // The text of one display line, without its line break (a wrapped line keeps the blank it was broken at).
    std::string Line(int Index) const;
    // The display line that holds the byte at Pos (0-based, GBK bytes of Text()); a line break belongs to the
    // last display line of its paragraph. Beyond the text: the last line; no lines: 0.
    int LineFromChar(int Pos) const;

private:
    struct TDisplayLine {
        int start = 0; // GBK byte offset in text_
        std::string text;
    };
    void Layout() const;

    std::string fontName_ = "宋体";
    int fontSize_ = 9;
    int indent_ = 0;
    int clientWidth_ = 400;
    int clientHeight_ = 400;
    std::string text_;

    mutable bool laidOut_ = true; // an empty text needs no layout
    mutable std::vector<TDisplayLine> lines_;
};
