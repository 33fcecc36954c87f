// Writing the sheet as an .xlsx workbook with libxlsxwriter: every text as a string (never a formula or a
// number, so "0123" and an 18-digit identity number stay as typed), merged ranges, column widths, row
// heights, hidden rows, fonts, alignment, backgrounds and borders.

#include "SheetModel.h"

#include <map>
#include <tuple>
#include <xlsxwriter.h>

namespace {

struct FormatKey {
    std::string family;
    double size;
    bool bold;
    int hAlign, vAlign;
    bool wrap;
    long background; // -1 none
    int style[4];
    long color[4]; // -1 default
    bool operator<(const FormatKey& o) const
    {
        return std::tie(family, size, bold, hAlign, vAlign, wrap, background, style[0], style[1], style[2], style[3],
                   color[0], color[1], color[2], color[3])
            < std::tie(o.family, o.size, o.bold, o.hAlign, o.vAlign, o.wrap, o.background, o.style[0], o.style[1],
                o.style[2], o.style[3], o.color[0], o.color[1], o.color[2], o.color[3]);
    }
};

std::uint8_t BorderOf(int style)
{
    switch (style) {
    case kBorderDotted:
        return LXW_BORDER_DOTTED;
    case kBorderPlain:
        return LXW_BORDER_THIN;
    case kBorderHighlight:
        return LXW_BORDER_MEDIUM;
    default:
        return LXW_BORDER_NONE;
    }
}

class FormatCache {
public:
    FormatCache(lxw_workbook* wb, const SheetModel& m)
        : wb_(wb)
        , m_(m)
    {
    }

    // Font and layout from the anchor (style), borders from the cell itself (edges).
    lxw_format* For(const SheetCell& style, const SheetCell& edges)
    {
        FormatKey key { style.font.family, style.font.size, style.font.bold, style.hAlign, style.vAlign, style.wrap,
            style.background >= 0 ? long(m_.GetPaletteColor(style.background)) : -1L, {}, {} };
        for (int e = 0; e < 4; ++e) {
            key.style[e] = edges.border[e].style;
            key.color[e] = edges.border[e].color >= 0 ? long(m_.GetPaletteColor(edges.border[e].color)) : -1L;
        }
        const auto it = cache_.find(key);
        if (it != cache_.end())
            return it->second;
        lxw_format* f = workbook_add_format(wb_);
        format_set_font_name(f, key.family.c_str());
        format_set_font_size(f, key.size);
        if (key.bold)
            format_set_bold(f);
        format_set_align(f,
            key.hAlign == kAlignCenter      ? LXW_ALIGN_CENTER
                : key.hAlign == kAlignRight ? LXW_ALIGN_RIGHT
                                            : LXW_ALIGN_LEFT);
        format_set_align(f,
            key.vAlign == kAlignTop          ? LXW_ALIGN_VERTICAL_TOP
                : key.vAlign == kAlignBottom ? LXW_ALIGN_VERTICAL_BOTTOM
                                             : LXW_ALIGN_VERTICAL_CENTER);
        // Line breaks in a text show as lines in the workbook only with wrapping on.
        if (key.wrap || style.text.find('\n') != std::string::npos)
            format_set_text_wrap(f);
        if (key.background >= 0) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, lxw_color_t(key.background));
        }
        format_set_left(f, BorderOf(key.style[kEdgeLeft]));
        format_set_top(f, BorderOf(key.style[kEdgeTop]));
        format_set_right(f, BorderOf(key.style[kEdgeRight]));
        format_set_bottom(f, BorderOf(key.style[kEdgeBottom]));
        if (key.color[kEdgeLeft] >= 0)
            format_set_left_color(f, lxw_color_t(key.color[kEdgeLeft]));
        if (key.color[kEdgeTop] >= 0)
            format_set_top_color(f, lxw_color_t(key.color[kEdgeTop]));
        if (key.color[kEdgeRight] >= 0)
            format_set_right_color(f, lxw_color_t(key.color[kEdgeRight]));
        if (key.color[kEdgeBottom] >= 0)
            format_set_bottom_color(f, lxw_color_t(key.color[kEdgeBottom]));
        cache_.emplace(key, f);
        return f;
    }

private:
    lxw_workbook* wb_;
    const SheetModel& m_;
    std::map<FormatKey, lxw_format*> cache_;
};

} // namespace

int SheetModel::ExportXlsFile(const std::string& file)
{
    lastError_.clear();
    EndCellEdit();
    lxw_workbook_options options {};
    options.constant_memory = LXW_FALSE;
    options.use_zip64 = LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(file.c_str(), &options);
    if (!wb) {
        lastError_ = file + ": cannot create the workbook";
        return 0;
    }
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
    if (!ws) {
        lastError_ = file + ": cannot create the worksheet";
        workbook_close(wb);
        return 0;
    }
    worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
    FormatCache formats(wb, *this);
    lxw_error err = LXW_NO_ERROR;
    auto check = [&](lxw_error e) {
        if (e != LXW_NO_ERROR && err == LXW_NO_ERROR)
            err = e;
    };

    for (int c = 1; c <= cols_; ++c)
        check(worksheet_set_column_pixels(
            ws, lxw_col_t(c - 1), lxw_col_t(c - 1), std::uint32_t(GetColWidth(c)), nullptr));
    for (int r = 1; r <= rows_; ++r) {
        lxw_row_col_options rowOptions {};
        rowOptions.hidden = IsRowHidden(r) ? 1 : 0;
        check(worksheet_set_row_pixels_opt(
            ws, lxw_row_t(r - 1), std::uint32_t(GetRowHeight(1, r)), nullptr, &rowOptions));
    }

    // Merged ranges first (they write blanks into their cells), then every cell with its own format.
    for (const SheetRange& m : merges_) {
        const SheetCell& anchor = cells_[Index(m.c1, m.r1)];
        check(worksheet_merge_range(ws, lxw_row_t(m.r1 - 1), lxw_col_t(m.c1 - 1), lxw_row_t(m.r2 - 1),
            lxw_col_t(m.c2 - 1), anchor.text.c_str(), formats.For(anchor, anchor)));
    }
    for (int r = 1; r <= rows_; ++r)
        for (int c = 1; c <= cols_; ++c) {
            const SheetCell& own = cells_[Index(c, r)];
            int ac = c, ar = r;
            Anchor(ac, ar);
            const SheetCell& anchor = cells_[Index(ac, ar)];
            const bool isAnchor = ac == c && ar == r;
            const bool styled = anchor.background >= 0 || own.border[0].style || own.border[1].style
                || own.border[2].style || own.border[3].style;
            lxw_format* f = formats.For(anchor, own);
            const bool merged = mergeOf_[Index(c, r)] >= 0;
            if (isAnchor && !own.text.empty())
                check(worksheet_write_string(ws, lxw_row_t(r - 1), lxw_col_t(c - 1), own.text.c_str(), f));
            else if (styled || merged)
                check(worksheet_write_blank(ws, lxw_row_t(r - 1), lxw_col_t(c - 1), f));
        }

    const lxw_error closed = workbook_close(wb);
    if (err == LXW_NO_ERROR)
        err = closed;
    if (err != LXW_NO_ERROR) {
        lastError_ = file + ": " + lxw_strerror(err);
        return 0;
    }
    return 1;
}
