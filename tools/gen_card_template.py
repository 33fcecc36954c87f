#!/usr/bin/env python3
"""Writes the person card template data/Table/pelk.cll (the sheet template format of platform/sheet).

Run by hand after a change of the layout; the build never runs it. The output is committed.

    tools/gen_card_template.py                 # writes data/Table/pelk.cll beside this script's repository
    tools/gen_card_template.py OUT.cll         # writes elsewhere

The card is one sheet of 26 columns (A..Z): A:B hold the captions of the first field of a line, C..Z (630
pixels) the rest; the photo is the range V1:Z4 and the resume cell "JL" spans C..Z over one row of 520 pixels.

Naming and row rules the card's code relies on (the lint test tests/card/test_card_template.cpp holds the
template to them):
- a cell of a single-record set is named after its field, a cell of record n of a multi-record set after its
  field, "_" and n; "btn_" cells are buttons, "photo" the photo, "JL" the resume;
- every multi-record block shows its record 0 and hides the others; the line right after the record lines holds
  the block's add button, and the button reveals the hidden lines above it one by one, selecting column C of the
  line it shows, so column C of every record line is a named cell;
- a post (A02) takes five lines with its post category "A0222_n" in column C of the middle line; the button
  reveals the five lines around it and selects column H of the first line. Every hidden line that holds a
  name beginning with "A02" also hides the line above it at each load, so the first line of a post holds only
  plain text fields, each named with a leading "@" (their text goes to the field as typed; no code is kept);
- a merged range never spans lines of different hidden state;
- the derived fields A0163, A0148, A0149 and A0195 of A01 have no cell: reading the card back would overwrite
  them with the old text.
"""

import os
import sys
from xml.sax.saxutils import quoteattr

COLS = 26
# Column widths in pixels: A:B captions, C..H 27, I..Z 26 (C..Z = 630, V..Z = 130 for the photo).
WIDTHS = [40, 60] + [27] * 6 + [26] * 18
assert len(WIDTHS) == COLS and sum(WIDTHS[2:]) == 630 and sum(WIDTHS[21:]) == 130

CAPTION_BG = "#F2F2F2"
BAND_BG = "#E1E1E1"
LOCKED_BG = "#EEEEEE"


def width_of(c1, c2):
    return sum(WIDTHS[c1 - 1:c2])


def ems_of(text):
    return sum(0.5 if ord(ch) < 128 else 1.0 for ch in max(text.split("\n"), key=len))


def fits(text, width, size):
    return ems_of(text) * size * 4 / 3 <= width - 6


def caption_size(text, width, height):
    """The caption's font size: 9 points when it fits on one line (or wraps into a line tall enough for two),
    else the largest of 8.5 and 8 that fits on one line; the view leaves 2 pixels on either side."""
    for size in (9, 8.5, 8):
        if fits(text, width, size):
            return size
    return 9 if height >= 36 else 8


def col_letter(c):
    return chr(ord("A") + c - 1)


def ref(c1, r1, c2=None, r2=None):
    c2 = c1 if c2 is None else c2
    r2 = r1 if r2 is None else r2
    if (c1, r1) == (c2, r2):
        return "%s%d" % (col_letter(c1), r1)
    return "%s%d:%s%d" % (col_letter(c1), r1, col_letter(c2), r2)


class Writer:
    def __init__(self):
        self.lines = []
        self.indent = 1
        self.row = 1  # the next free row
        self.heights = {}  # row -> height, as written

    def emit(self, text):
        self.lines.append("  " * self.indent + text)

    def comment(self, text):
        self.lines.append("")
        self.emit("<!-- %s -->" % text)

    def element(self, tag, **attrs):
        parts = ["<" + tag]
        for key, value in attrs.items():
            parts.append("%s=%s" % (key.replace("_", "-"), quoteattr(str(value))))
        self.emit(" ".join(parts) + "/>")

    def cell(self, c1, r1, c2, r2, **attrs):
        self.element("cell", ref=ref(c1, r1, c2, r2), **attrs)

    def caption(self, c1, r1, c2, r2, text, style, **attrs):
        size = caption_size(text, width_of(c1, c2), self.heights.get(r1, 24))
        if size != 9:
            attrs["size"] = "%g" % size
        self.cell(c1, r1, c2, r2, text=text, style=style, **attrs)

    def row_height(self, r1, r2, height, hidden=False):
        for r in range(r1, r2 + 1):
            self.heights[r] = height
        attrs = {"r": str(r1) if r1 == r2 else "%d:%d" % (r1, r2), "height": height}
        if hidden:
            attrs["hidden"] = "1"
        self.element("row", **attrs)


# A line is a list of segments (first column, last column, what) that covers A..Z (A..U beside the photo).
# What is one of
#   ("cap", text)                   a caption
#   ("f", name, style)              a named cell of that style
#   ("f", name, style, {attrs})     the same with extra attributes
#   ("blank",)                      an empty locked cell
def write_line(w, r, segments):
    expected = 1
    for c1, c2, _ in segments:
        assert c1 == expected and c2 >= c1, (c1, expected, segments)
        expected = c2 + 1
    assert expected in (COLS + 1, 22), segments
    for c1, c2, what in segments:
        kind = what[0]
        extra = what[3] if kind == "f" and len(what) > 3 else {}
        if kind == "cap":
            w.caption(c1, r, c2, r, what[1], "cap")
        elif kind == "f":
            w.cell(c1, r, c2, r, name=what[1], style=what[2], **extra)
        elif kind == "blank":
            w.cell(c1, r, c2, r, style="blank")
        else:
            raise ValueError(kind)


def band(w, title):
    r = w.row
    w.row_height(r, r, 26)
    w.cell(1, r, COLS, r, text=title, style="band")
    w.row += 1


def header(w, segments):
    # Two lines high when a caption has to wrap.
    single = all(fits(text, width_of(c1, c2), 8) for c1, c2, text in segments)
    r = w.row
    w.row_height(r, r, 28 if single else 36)
    for c1, c2, text in segments:
        w.caption(c1, r, c2, r, text, "head")
    w.row += 1


def record_block(w, comment, count, fields, height=24):
    """count record lines from w.row, written once in a repeat; lines 1.. hidden.

    fields: (first column, last column, field name, style[, {attrs}]); the cell of record n is named field_n.
    """
    first = w.row
    w.comment(comment)
    w.emit('<repeat from="%d" rows="1" count="%d" first="0">' % (first, count))
    w.indent += 1
    w.row_height(first, first, height)
    for c1, c2, name, style, *extra in fields:
        w.cell(c1, first, c2, first, name=name + "_{n}", style=style, **(extra[0] if extra else {}))
    w.indent -= 1
    w.emit("</repeat>")
    # The line numbers in A:B, counted from 1.
    w.emit('<repeat from="%d" rows="1" count="%d" first="1">' % (first, count))
    w.indent += 1
    w.cell(1, first, 2, first, text="{n}", style="num")
    w.indent -= 1
    w.emit("</repeat>")
    if count > 1:
        w.row_height(first + 1, first + count - 1, height, hidden=True)
    w.row += count
    return first


def generate():
    w = Writer()

    # ---- styles ----
    styles = [
        ("cap", dict(size="9", align="center", valign="middle", wrap="1", bg=CAPTION_BG, border="plain")),
        ("head", dict(style="cap")),
        ("num", dict(style="cap")),
        ("band", dict(size="10.5", bold="1", align="left", valign="middle", bg=BAND_BG, border="plain")),
        ("blank", dict(border="plain")),
        ("fld", dict(size="10.5", align="left", valign="middle", border="plain")),
        ("code", dict(style="fld", button="1")),
        ("memo", dict(style="fld", wrap="1")),
        ("sum", dict(style="memo", bg=LOCKED_BG, input="5")),
        ("tfld", dict(size="9", align="left", valign="middle", border="plain")),
        ("tdate", dict(style="tfld", align="center")),
        ("tcode", dict(style="tfld", button="1")),
        ("tyesno", dict(style="tfld", align="center", items="是|否")),
        ("add", dict(size="9", align="center", valign="middle", bg=CAPTION_BG, border="plain", input="5",
                     button="+")),
        ("redo", dict(style="add", button="..")),
    ]

    # ---- basic data: four lines beside the photo, then full lines ----
    def line4(a, b, c):
        # A:B caption, C:G value, H:J caption, K:N value, O:Q caption, R:U value (the photo takes V:Z).
        return [(1, 2, ("cap", a[0])), (3, 7, a[1]), (8, 10, ("cap", b[0])), (11, 14, b[1]),
                (15, 17, ("cap", c[0])), (18, 21, c[1])]

    def line3(a, b, c):
        # A:B caption, C:G value, H:L caption, M:P value, Q:T caption, U:Z value.
        return [(1, 2, ("cap", a[0])), (3, 7, a[1]), (8, 12, ("cap", b[0])), (13, 16, b[1]),
                (17, 20, ("cap", c[0])), (21, 26, c[1])]

    w.comment("Basic data (A01) beside the photo")
    w.row_height(1, 4, 40)
    basic = [
        (("姓名", ("f", "A0101", "fld")), ("性别", ("f", "A0104", "fld", {"items": "男|女", "align": "center"})),
         ("出生年月", ("f", "A0107", "fld"))),
        (("民族", ("f", "A0117", "code")), ("籍贯", ("f", "A0111A", "fld")), ("出生地", ("f", "A0114A", "fld"))),
        (("第一党派", ("f", "A0141A", "code")), ("入党时间", ("f", "A0144", "fld", {"input": "5", "bg": LOCKED_BG})),
         ("参加工作时间", ("f", "A0134", "fld"))),
        (("第二党派", ("f", "A0141B", "code")), ("第三党派", ("f", "A0141C", "code")),
         ("健康状况", ("f", "A0127A", "fld"))),
    ]
    for i, (a, b, c) in enumerate(basic):
        write_line(w, 1 + i, line4(a, b, c))
    w.cell(22, 1, 26, 4, name="photo", text="照片", style="fld", align="center", input="5")
    w.row = 5

    w.row_height(5, 5, 30)
    # The identity number (18 characters) and the person category need wider cells than line3 gives.
    write_line(w, 5, [(1, 2, ("cap", "身份证号")), (3, 8, ("f", "A0184", "fld")), (9, 11, ("cap", "人员类别")),
                      (12, 17, ("f", "A0160", "code")), (18, 21, ("cap", "基层工作经历年限")),
                      (22, 26, ("f", "A01K03", "fld"))])
    w.row_height(6, 6, 40)
    write_line(w, 6, [(1, 2, ("cap", "熟悉专业有何专长")), (3, 26, ("f", "A0197", "memo"))])
    w.row = 7

    w.comment("Entry dates (A29), retirement (A31) and contact data (A37)")
    w.row_height(7, 10, 30)
    write_line(w, 7, line3(("进入本单位日期", ("f", "A2904", "fld")), ("进入公务员队伍时间", ("f", "A2950", "fld")),
                           ("公务员登记时间", ("f", "A2951", "fld"))))
    write_line(w, 8, line3(("离退类别", ("f", "A3101", "code")), ("离退批准日期", ("f", "A3104", "fld")),
                           ("邮政编码", ("f", "A3714", "fld"))))
    write_line(w, 9, line3(("办公电话", ("f", "A3707A", "fld")), ("住宅电话", ("f", "A3707B", "fld")),
                           ("秘书电话", ("f", "A3707E", "fld"))))
    write_line(w, 10, [(1, 2, ("cap", "电子邮箱")), (3, 26, ("f", "A3708", "fld"))])
    w.row = 11

    # ---- education (A08): 6 records ----
    w.comment("Education and degrees (A08)")
    band(w, "学历学位")
    header(w, [(1, 2, "序号"), (3, 5, "教育类别"), (6, 8, "学历"), (9, 11, "学位"), (12, 15, "学校（单位）及院系"),
               (16, 18, "所学专业"), (19, 20, "入学时间"), (21, 22, "毕业时间"), (23, 24, "学位授予时间"),
               (25, 26, "学制年限")])
    record_block(w, "six education records; lines 1 to 5 are revealed by btn_A08", 6, [
        (3, 5, "A0837", "tfld", {"items": "全日制|在职", "align": "center"}),
        (6, 8, "A0801B", "tcode"), (9, 11, "A0802B", "tcode"), (12, 15, "A0814", "tfld"), (16, 18, "A0827", "tcode"),
        (19, 20, "A0804", "tdate"), (21, 22, "A0807", "tdate"), (23, 24, "A0808", "tdate"), (25, 26, "A0881", "tdate"),
    ])
    r = w.row
    w.row_height(r, r + 3, 24)
    summaries = [("全日制学历", "QRZXL", "QRZXLXX"), ("全日制学位", "QRZXW", "QRZXWXX"), ("在职学历", "ZZXL", "ZZXLXX"),
                 ("在职学位", "ZZXW", "ZZXWXX")]
    for i, (caption, name, detail) in enumerate(summaries):
        segs = [(1, 2, ("cap", caption)), (3, 7, ("f", name, "sum")), (8, 10, ("cap", "院校及专业"))]
        if i == 0:
            segs += [(11, 22, ("f", detail, "sum")), (23, 26, ("f", "btn_A08", "add", {"text": "增加学历"}))]
        else:
            segs += [(11, 26, ("f", detail, "sum"))]
        write_line(w, r + i, segs)
    w.row += 4

    # ---- professional qualifications (A06): 4 records ----
    w.comment("Professional qualifications (A06)")
    band(w, "专业技术资格")
    header(w, [(1, 2, "序号"), (3, 9, "专业技术资格"), (10, 12, "获得资格日期"), (13, 17, "获得资格途径"),
               (18, 26, "评委会或考试名称")])
    record_block(w, "four qualifications; lines 1 to 3 are revealed by btn_A0196", 4, [
        (3, 9, "A0601", "tcode"), (10, 12, "A0604", "tdate"), (13, 17, "A0607", "tcode"), (18, 26, "A0611", "tfld"),
    ])
    r = w.row
    w.row_height(r, r, 24)
    write_line(w, r, [(1, 2, ("cap", "专业技术职务")), (3, 22, ("f", "A0196", "sum")),
                      (23, 26, ("f", "btn_A0196", "add", {"text": "增加资格"}))])
    w.row += 1

    # ---- posts (A02): 20 blocks of five lines ----
    w.comment("Posts (A02): twenty blocks of five lines; post 0 is shown, btn_A0192 reveals the next one. "
              "The first line of a block holds plain text fields only, each named with a leading @.")
    band(w, "职务信息")
    first = w.row
    w.emit('<repeat from="%d" rows="5" count="20" first="0">' % first)
    w.indent += 1
    w.row_height(first, first + 4, 24)
    post = [
        [(1, 2, ("cap", "任职时间")), (3, 5, ("f", "@A0243_{n}", "tdate")), (6, 7, ("cap", "任职文号")),
         (8, 14, ("f", "@A0245_{n}", "tfld")), (15, 18, ("cap", "任职务层次时间")), (19, 21, ("f", "@A0288_{n}", "tdate")),
         (22, 23, ("cap", "排序号")), (24, 26, ("f", "@A02SORTID_{n}", "tdate"))],
        [(1, 2, ("cap", "任职机构")), (3, 11, ("f", "A0201_{n}", "tcode")), (12, 13, ("cap", "职务名称")),
         (14, 20, ("f", "A0215B_{n}", "tfld")), (21, 22, ("cap", "分管工作")), (23, 26, ("f", "A0229_{n}", "tfld"))],
        [(1, 2, ("cap", "岗位类别")), (3, 8, ("f", "A0222_{n}", "tcode")), (9, 10, ("cap", "职务层次")),
         (11, 14, ("f", "A0221_{n}", "tcode")), (15, 16, ("cap", "职务类别")), (17, 19, ("f", "A0219_{n}", "tcode")),
         (20, 21, ("cap", "成员类别")), (22, 26, ("f", "A0201DA_{n}", "tcode"))],
        [(1, 2, ("cap", "选拔任用方式")), (3, 6, ("f", "A0248_{n}", "tcode")), (7, 8, ("cap", "变动类别")),
         (9, 11, ("f", "A0251_{n}", "tcode")), (12, 13, ("cap", "班子成员")), (14, 15, ("f", "A0201D_{n}", "tyesno")),
         (16, 17, ("cap", "破格提拔")), (18, 19, ("f", "A0251D_{n}", "tyesno")), (20, 21, ("cap", "交流去向")),
         (22, 26, ("f", "A0293_{n}", "tfld"))],
        [(1, 2, ("cap", "免职类别")), (3, 6, ("f", "A0271_{n}", "tcode")), (7, 8, ("cap", "免职时间")),
         (9, 11, ("f", "A0265_{n}", "tdate")), (12, 13, ("cap", "免职文号")), (14, 17, ("f", "A0267_{n}", "tfld")),
         (18, 19, ("cap", "交流原因")), (20, 22, ("f", "A0291_{n}", "tcode")), (23, 24, ("cap", "交流方式")),
         (25, 26, ("f", "A0292_{n}", "tcode"))],
    ]
    for i, segs in enumerate(post):
        write_line(w, first + i, segs)
    w.indent -= 1
    w.emit("</repeat>")
    w.row_height(first + 5, first + 99, 24, hidden=True)
    w.row = first + 100
    r = w.row
    w.row_height(r, r + 1, 40)
    write_line(w, r, [(1, 2, ("cap", "工作单位及职务")), (3, 20, ("f", "A0192", "memo")),
                      (21, 23, ("f", "btn_ZW", "redo", {"text": "重新生成"})),
                      (24, 26, ("f", "btn_A0192", "add", {"text": "增加职务"}))])
    write_line(w, r + 1, [(1, 2, ("cap", "工作单位及职务全称")), (3, 26, ("f", "A0192A", "memo"))])
    w.row += 2

    # ---- resume ----
    w.comment("Resume: one cell of 630 x 520 pixels, laid out by the program")
    r = w.row
    w.row_height(r, r, 520)
    w.cell(1, r, 2, r, text="简\n\n\n\n历", style="cap", size="12")
    w.cell(3, r, 26, r, name="JL", style="fld", font="仿宋_GB2312", size="12", wrap="0", valign="top")
    w.row += 1

    # ---- rewards and punishments (A14Z3): 10 records ----
    w.comment("Rewards and punishments (A14Z3)")
    band(w, "奖惩情况")
    header(w, [(1, 2, "序号"), (3, 7, "奖惩名称"), (8, 12, "批准机关"), (13, 15, "批准机关级别"), (16, 18, "批准机关性质"),
               (19, 22, "受奖惩时职务层次"), (23, 24, "批准日期"), (25, 26, "撤销日期")])
    record_block(w, "ten records; lines 1 to 9 are revealed by btn_JCQK", 10, [
        (3, 7, "A14Z304B", "tcode"), (8, 12, "A14Z311A", "tfld"), (13, 15, "A14Z314", "tcode"),
        (16, 18, "A14Z328", "tcode"), (19, 22, "A14Z315", "tcode"), (23, 24, "A14Z307", "tdate"),
        (25, 26, "A14Z324", "tdate"),
    ])
    r = w.row
    w.row_height(r, r, 44)
    write_line(w, r, [(1, 2, ("cap", "奖惩情况")), (3, 20, ("f", "JCQK", "memo")),
                      (21, 23, ("f", "btn_UJC", "redo", {"text": "重新生成"})),
                      (24, 26, ("f", "btn_JCQK", "add", {"text": "增加奖惩"}))])
    w.row += 1

    # ---- annual assessments (A61): 15 records, three to a line ----
    w.comment("Annual assessments (A61): fifteen records, three to a line; lines 1 to 4 are revealed by btn_NDKHJG")
    band(w, "年度考核")
    header(w, [(1, 2, "序号"), (3, 4, "年度"), (5, 10, "考核结果"), (11, 12, "年度"), (13, 18, "考核结果"),
               (19, 20, "年度"), (21, 26, "考核结果")])
    first = w.row
    w.row_height(first, first + 4, 24)
    for line in range(5):
        r = first + line
        w.cell(1, r, 2, r, text=str(line + 1), style="num")
        for k, (cy, cr) in enumerate([((3, 4), (5, 10)), ((11, 12), (13, 18)), ((19, 20), (21, 26))]):
            n = line * 3 + k
            w.cell(cy[0], r, cy[1], r, name="A6101_%d" % n, style="tdate")
            w.cell(cr[0], r, cr[1], r, name="A6103_%d" % n, style="tcode")
    w.row_height(first + 1, first + 4, 24, hidden=True)
    w.row = first + 5
    r = w.row
    w.row_height(r, r, 40)
    write_line(w, r, [(1, 2, ("cap", "年度考核结果")), (3, 20, ("f", "NDKHJG", "memo")),
                      (21, 23, ("f", "btn_UNDKH", "redo", {"text": "重新生成"})),
                      (24, 26, ("f", "btn_NDKHJG", "add", {"text": "增加一行"}))])
    w.row += 1

    # ---- training (A11): 10 records ----
    w.comment("Training (A11)")
    band(w, "培训情况")
    header(w, [(1, 2, "序号"), (3, 7, "培训班名称"), (8, 10, "培训类别"), (11, 12, "开始时间"), (13, 14, "结束时间"),
               (15, 17, "主办单位"), (18, 20, "培训机构"), (21, 22, "培训地点"), (23, 24, "学时"), (25, 26, "成绩")])
    record_block(w, "ten courses; lines 1 to 9 are revealed by btn_PXQK", 10, [
        (3, 7, "A1131", "tfld"), (8, 10, "A1101", "tcode"), (11, 12, "A1109", "tdate"), (13, 14, "A1111", "tdate"),
        (15, 17, "A1114", "tfld"), (18, 20, "A1121", "tfld"), (21, 22, "A1127", "tfld"), (23, 24, "A1104", "tdate"),
        (25, 26, "A1151", "tfld"),
    ])
    r = w.row
    w.row_height(r, r, 24)
    write_line(w, r, [(1, 22, ("blank",)), (23, 26, ("f", "btn_PXQK", "add", {"text": "增加培训"}))])
    w.row += 1

    # ---- family (A60): 7 records ----
    w.comment("Family members and social relations (A60)")
    band(w, "家庭主要成员及重要社会关系")
    header(w, [(1, 2, "序号"), (3, 8, "称谓"), (9, 16, "姓名"), (17, 26, "出生日期")])
    record_block(w, "seven members; lines 1 to 6 are revealed by btn_JTCY", 7, [
        (3, 8, "A6001", "tcode"), (9, 16, "A6003", "tfld"), (17, 26, "A6005", "tdate"),
    ])
    r = w.row
    w.row_height(r, r, 24)
    write_line(w, r, [(1, 22, ("blank",)), (23, 26, ("f", "btn_JTCY", "add", {"text": "增加成员"}))])
    w.row += 1

    rows = w.row - 1
    head = ['<?xml version="1.0" encoding="UTF-8"?>',
            "<!-- The person card. Written by tools/gen_card_template.py; change the generator, not this file. -->",
            '<sheet cols="%d" rows="%d" colwidth="26" rowheight="24" font="宋体" size="10.5">' % (COLS, rows)]
    style_lines = []
    for sid, attrs in styles:
        parts = ['<style id="%s"' % sid]
        for key, value in attrs.items():
            parts.append("%s=%s" % (key.replace("_", "-"), quoteattr(value)))
        style_lines.append("  " + " ".join(parts) + "/>")
    col_lines = ["  " + '<col c="A" width="40"/>', "  " + '<col c="B" width="60"/>',
                 "  " + '<col c="C:H" width="27"/>', "  " + '<col c="I:Z" width="26"/>']
    return "\n".join(head + style_lines + col_lines + w.lines + ["</sheet>", ""])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "Table", "pelk.cll")
    text = generate()
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
