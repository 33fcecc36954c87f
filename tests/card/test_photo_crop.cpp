// The photo crop rules without a window: frame and handles, fitting into the display box, hit tests, drags,
// the crop rectangle in source pixels, drawing the crop and the reduction until the JPEG is small enough.

#include "TestSupport.h"
#include "uPhotoCrop.h"

#include "image/PictureDecoder.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <random>
#include <variant>
#include <vector>

namespace {

struct FrameBox {
    int Left, Top, Width, Height;
    bool operator==(const FrameBox&) const = default;
};

FrameBox BoxOf(const TPhotoRectLogic& f)
{
    return { f.Left, f.Top, f.Width, f.Height };
}

std::ostream& operator<<(std::ostream& os, const FrameBox& b)
{
    return os << "(" << b.Left << ", " << b.Top << ", " << b.Width << " x " << b.Height << ")";
}

// A picture that JPEG cannot compress well: coloured noise.
QImage Noise(int W, int H, unsigned Seed = 7)
{
    QImage image(W, H, QImage::Format_RGB32);
    std::mt19937 random(Seed);
    for (int y = 0; y < H; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < W; ++x)
            line[x] = qRgb(int(random() & 255), int(random() & 255), int(random() & 255));
    }
    return image;
}

bool Dark(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 60;
}
bool Light(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) > 200;
}

} // namespace

TEST(PhotoRectLogic, SettingOneDimensionDerivesTheOtherTruncated)
{
    TPhotoRectLogic f(4, 5);
    f.SetWidth(99);
    EXPECT_EQ(f.Height, 123); // 5 * 99 / 4 = 123.75
    f.SetHeight(101);
    EXPECT_EQ(f.Width, 80); // 4 * 101 / 5 = 80.8
    f.SetLeft(-7);
    f.SetTop(3);
    EXPECT_EQ(BoxOf(f), (FrameBox { -7, 3, 80, 101 }));
    EXPECT_EQ(f.GetRect(), (TCropRect { -7, 3, 73, 104 }));
    f.SetWidth(81); // height 101, both odd: halves truncate
    EXPECT_EQ(f.GetLeftHandle(), (TCropPoint { -7, 53 }));
    EXPECT_EQ(f.GetTopHandle(), (TCropPoint { 33, 3 }));
    EXPECT_EQ(f.GetRightHandle(), (TCropPoint { 74, 53 }));
    EXPECT_EQ(f.GetBottomHandle(), (TCropPoint { 33, 104 }));
}

TEST(PhotoCrop, SizeAndRatioDecideWhetherThePictureIsRefusedOrTakenWhole)
{
    struct Case {
        int W, H;
        bool Accepted, Whole;
    };
    const Case cases[] = {
        { 79, 200, false, false },
        { 200, 99, false, false },
        { 0, 0, false, false }, // unreadable
        { 80, 100, true, true }, // 1.25
        { 400, 500, true, true },
        { 100, 120, true, true }, // 1.2 included
        { 100, 130, true, true }, // 1.3 included
        { 100, 119, true, false },
        { 100, 131, true, false },
        { 600, 480, true, false },
        { 3000, 4000, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H);
        EXPECT_EQ(PictureLargeEnough(c.W, c.H), c.Accepted);
        if (c.Accepted) {
            EXPECT_EQ(TakenWhole(c.W, c.H), c.Whole);
        }
    }
}

TEST(PhotoCrop, FittingGivesScaleDisplayInitialFrameAndCropRectangle)
{
    struct Case {
        int W, H;
        float Scale;
        int Dw, Dh;
        FrameBox Frame;
        TCropRect Crop;
    };
    const float s3000 = float(4000.0 / 560.0);
    const Case cases[] = {
        // fits the box: own size, the largest 4 : 5 frame centred
        { 600, 480, 1.0f, 600, 480, { 108, 0, 384, 480 }, { 108, 0, 492, 480 } },
        { 760, 560, 1.0f, 760, 560, { 156, 0, 448, 560 }, { 156, 0, 604, 560 } },
        { 200, 400, 1.0f, 200, 400, { 0, 75, 200, 250 }, { 0, 75, 200, 325 } },
        // too tall: scale by height; the single-precision scale makes the crop one pixel short of the source
        { 3000, 4000, s3000, 420, 560, { 0, 17, 420, 525 }, { 0, 121, 2999, 121 + 3749 } },
        // too wide: scale by width
        { 1520, 600, 2.0f, 760, 300, { 260, 0, 240, 300 }, { 520, 0, 1000, 600 } },
        { 1800, 1000, float(1800.0 / 760.0), 759, 422, { 211, 0, 337, 422 }, { 499, 0, 499 + 798, 999 } },
        // narrow and tall: the frame is smaller than the shrink limits
        { 80, 1000, float(1000.0 / 560.0), 44, 560, { 0, 252, 44, 55 }, { 0, 449, 78, 449 + 98 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H);
        const TPhotoFit fit = FitPicture(c.W, c.H);
        EXPECT_EQ(fit.Scale, c.Scale);
        EXPECT_EQ(fit.DisplayWidth, c.Dw);
        EXPECT_EQ(fit.DisplayHeight, c.Dh);
        const TPhotoDrag drag(fit.DisplayWidth, fit.DisplayHeight);
        EXPECT_EQ(BoxOf(drag.Frame), c.Frame);
        EXPECT_EQ(drag.Frame.AspectX, 4);
        EXPECT_EQ(drag.Frame.AspectY, 5);
        const TCropRect crop = CropRectangle(drag.Frame, fit.Scale);
        EXPECT_EQ(crop, c.Crop) << crop.Left << "," << crop.Top << "," << crop.Right << "," << crop.Bottom;
    }
}

TEST(PhotoCrop, HitTestFindsHandlesInOrderThenTheFrame)
{
    TPhotoRectLogic f(4, 5);
    f.Left = 100;
    f.Top = 50;
    f.Width = 200;
    f.Height = 250; // handles: left (100,175) top (200,50) right (300,175) bottom (200,300)
    struct Case {
        int X, Y;
        THitHandle Hover, Press;
    };
    const Case cases[] = {
        { 94, 169, THitHandle::LeftEdge, THitHandle::LeftEdge }, // top-left corner of the square
        { 105, 180, THitHandle::LeftEdge, THitHandle::LeftEdge }, // last pixel inside
        { 93, 175, THitHandle::None, THitHandle::None },
        { 106, 175, THitHandle::None, THitHandle::Move }, // just past the square, inside the frame
        { 100, 181, THitHandle::None, THitHandle::Move }, { 200, 44, THitHandle::TopEdge, THitHandle::TopEdge },
        { 200, 43, THitHandle::None, THitHandle::None }, { 305, 180, THitHandle::RightEdge, THitHandle::RightEdge },
        { 306, 175, THitHandle::None, THitHandle::None }, { 194, 294, THitHandle::BottomEdge, THitHandle::BottomEdge },
        { 205, 305, THitHandle::BottomEdge, THitHandle::BottomEdge }, { 200, 306, THitHandle::None, THitHandle::None },
        { 100, 50, THitHandle::None, THitHandle::Move }, // the frame's own corner
        { 299, 299, THitHandle::None, THitHandle::Move },
        { 300, 299, THitHandle::None, THitHandle::None }, // right edge is exclusive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.X << ", " << c.Y << ")");
        EXPECT_EQ(HandleAt(f, c.X, c.Y), c.Hover);
        EXPECT_EQ(DragAt(f, c.X, c.Y), c.Press);
    }
}

namespace {

struct Down {
    int X, Y;
};
struct Move {
    int X, Y;
};
struct Up { };
using Action = std::variant<Down, Move, Up>;

} // namespace

TEST(PhotoCrop, DragsFollowTheirRules)
{
    // Display 600 x 480 (a 600 x 480 picture), initial frame (108, 0, 384 x 480):
    // handles left (108,240), top (300,0), right (492,240), bottom (300,480).
    struct Case {
        const char* Name;
        std::vector<Action> Actions;
        FrameBox Expected;
    };
    const Case cases[] = {
        { "left edge shrinks about the right handle", { Down { 108, 240 }, Move { 118, 240 } }, { 118, 7, 374, 467 } },
        { "left edge refused 79 from the right edge, accepted again at 80",
            { Down { 108, 240 }, Move { 400, 240 }, Move { 413, 240 }, Move { 412, 240 } }, { 412, 190, 80, 100 } },
        { "left edge refused step changes nothing", { Down { 108, 240 }, Move { 413, 240 } }, { 108, 0, 384, 480 } },
        { "left edge grows beyond the picture", { Down { 108, 240 }, Move { 50, 240 } }, { 50, -36, 442, 552 } },
        { "steps outside the display are ignored, its edges count as inside",
            { Down { 108, 240 }, Move { -1, 240 }, Move { 30, 481 }, Move { 0, 240 } }, { 0, -67, 492, 615 } },
        { "top edge shrinks about the bottom handle", { Down { 300, 0 }, Move { 300, 20 } }, { 116, 20, 368, 460 } },
        { "top edge refused 99 from the bottom edge", { Down { 300, 0 }, Move { 300, 381 }, Move { 300, 380 } },
            { 260, 380, 80, 100 } },
        { "right edge shrinks about the left handle", { Down { 492, 240 }, Move { 452, 240 } }, { 108, 25, 344, 430 } },
        { "right edge refused 79 from the left edge", { Down { 492, 240 }, Move { 187, 240 } }, { 108, 0, 384, 480 } },
        { "bottom edge shrinks about the top handle", { Down { 300, 480 }, Move { 300, 400 } }, { 140, 0, 320, 400 } },
        { "bottom edge grows beyond the picture", { Down { 300, 475 }, Move { 300, 480 } }, { 106, 0, 388, 485 } },
        { "bottom edge refused 99 from the top edge", { Down { 300, 480 }, Move { 300, 99 } }, { 108, 0, 384, 480 } },
        { "move stops at the left edge", { Down { 200, 200 }, Move { 50, 200 } }, { 0, 0, 384, 480 } },
        { "move stops at the right edge", { Down { 200, 200 }, Move { 400, 200 } }, { 216, 0, 384, 480 } },
        { "move within the display, stopped at top and bottom",
            { Down { 300, 480 }, Move { 300, 400 }, Up {}, Down { 200, 200 }, Move { 210, 150 }, Move { 210, 300 } },
            { 150, 80, 320, 400 } },
        { "a press outside the frame starts nothing", { Down { 50, 50 }, Move { 80, 80 } }, { 108, 0, 384, 480 } },
        { "release ends the drag", { Down { 108, 240 }, Up {}, Move { 150, 240 } }, { 108, 0, 384, 480 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TPhotoDrag drag(600, 480);
        ASSERT_EQ(BoxOf(drag.Frame), (FrameBox { 108, 0, 384, 480 }));
        for (const Action& a : c.Actions) {
            Qt::CursorShape cursor = Qt::ArrowCursor;
            if (const auto* d = std::get_if<Down>(&a))
                drag.MouseDown(d->X, d->Y);
            else if (const auto* m = std::get_if<Move>(&a))
                drag.MouseMove(m->X, m->Y, cursor);
            else
                drag.MouseUp();
        }
        EXPECT_EQ(BoxOf(drag.Frame), c.Expected);
    }
}

TEST(PhotoCrop, RefusedAndIgnoredStepsKeepTheLastAcceptedMousePosition)
{
    TPhotoDrag drag(600, 480);
    Qt::CursorShape cursor;
    drag.MouseDown(200, 200);
    EXPECT_TRUE(drag.MouseMove(190, 200, cursor)); // accepted: Left 98
    EXPECT_FALSE(drag.MouseMove(700, 200, cursor)); // outside: ignored
    EXPECT_EQ(drag.DownX, 190);
    EXPECT_TRUE(drag.MouseMove(195, 200, cursor)); // dx counts from 190
    EXPECT_EQ(drag.Frame.Left, 103);
}

TEST(PhotoCrop, PointerShapeFollowsHoverAndDrag)
{
    struct Case {
        std::vector<Action> Before;
        int X, Y;
        Qt::CursorShape Cursor;
    };
    const Case cases[] = {
        { {}, 108, 240, Qt::SplitHCursor },
        { {}, 497, 245, Qt::SplitHCursor },
        { {}, 300, 5, Qt::SplitVCursor },
        { {}, 300, 475, Qt::SplitVCursor },
        { {}, 200, 200, Qt::ArrowCursor }, // inside the frame
        { {}, 10, 10, Qt::ArrowCursor },
        { { Down { 108, 240 } }, 150, 240, Qt::SizeHorCursor },
        { { Down { 108, 240 } }, -5, 240, Qt::SizeHorCursor }, // outside: shape set, step ignored
        { { Down { 492, 240 } }, 450, 240, Qt::SizeHorCursor },
        { { Down { 300, 0 } }, 300, 30, Qt::SizeVerCursor },
        { { Down { 300, 480 } }, 300, 430, Qt::SizeVerCursor },
        { { Down { 200, 200 } }, 210, 210, Qt::SizeAllCursor },
        { { Down { 200, 200 }, Up {} }, 210, 210, Qt::ArrowCursor },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.X << ", " << c.Y << ")");
        TPhotoDrag drag(600, 480);
        for (const Action& a : c.Before) {
            if (const auto* d = std::get_if<Down>(&a))
                drag.MouseDown(d->X, d->Y);
            else
                drag.MouseUp();
        }
        Qt::CursorShape cursor = Qt::BlankCursor;
        drag.MouseMove(c.X, c.Y, cursor);
        EXPECT_EQ(cursor, c.Cursor);
    }
}

TEST(PhotoCrop, FrameIsDrawnInRedWithDottedOutline)
{
    QImage source(600, 480, QImage::Format_RGB32);
    source.fill(QColor(128, 128, 128));
    const QImage picture = DrawScaledPicture(source, 600, 480);
    ASSERT_EQ(picture.size(), QSize(600, 480));
    TPhotoDrag drag(600, 480);
    const QImage display = DrawFrame(picture, drag.Frame);
    display.save(QString::fromStdString((testsupport::ArtifactsDir() / "photo-crop-frame.png").string()));

    const auto red = [&](int x, int y) { return display.pixel(x, y) == qRgb(255, 0, 0); };
    // the left handle square (102..114, 234..246): its outline is red, its inside untouched
    EXPECT_TRUE(red(102, 240) || red(103, 240));
    EXPECT_FALSE(red(104, 243));
    EXPECT_EQ(picture.pixel(104, 243), display.pixel(104, 243));
    // the frame's left edge between the handles is dotted: some red, some not
    int redCount = 0, plain = 0;
    for (int y = 20; y < 220; ++y)
        (red(108, y) || red(107, y)) ? ++redCount : ++plain;
    EXPECT_GT(redCount, 40);
    EXPECT_GT(plain, 40);
    // the picture itself is not changed
    EXPECT_EQ(picture.pixel(108, 100), qRgb(128, 128, 128));
}

TEST(PhotoCrop, CropPlacesTheRectangleAtFullSizeAndScaled)
{
    QImage source(400, 300, QImage::Format_RGB32);
    source.fill(Qt::white);
    QPainter(&source).fillRect(QRect(250, 100, 20, 20), Qt::black);

    const QImage full = DrawCrop(source, { 200, 50, 360, 250 }, 1.0f);
    ASSERT_EQ(full.size(), QSize(160, 200));
    EXPECT_TRUE(Dark(full, 50, 50));
    EXPECT_TRUE(Dark(full, 69, 69));
    EXPECT_TRUE(Light(full, 49, 49));
    EXPECT_TRUE(Light(full, 70, 70));

    const QImage half = DrawCrop(source, { 200, 50, 360, 250 }, 0.5f);
    ASSERT_EQ(half.size(), QSize(80, 100));
    EXPECT_TRUE(Dark(half, 27, 27));
    EXPECT_TRUE(Light(half, 22, 22));
    EXPECT_TRUE(Light(half, 37, 37));

    // A frame reaching beyond the picture: those parts stay white.
    QImage grey(200, 200, QImage::Format_RGB32);
    grey.fill(QColor(90, 90, 90));
    const QImage beyond = DrawCrop(grey, { -20, -30, 140, 170 }, 1.0f);
    ASSERT_EQ(beyond.size(), QSize(160, 200));
    EXPECT_EQ(beyond.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(beyond.pixel(40, 40), qRgb(90, 90, 90));
}

namespace {

// Start of frame and quantisation table markers of a JPEG: baseline, components, first luminance entry.
struct JpegHeader {
    bool Baseline = false, Progressive = false;
    int Components = 0;
    int FirstQuant = -1;
};

JpegHeader ReadHeader(const QByteArray& j)
{
    JpegHeader h;
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(j[i]); };
    qsizetype i = 2;
    while (i + 4 <= j.size() && byte(i) == 0xFF) {
        const int marker = byte(i + 1);
        const int length = (byte(i + 2) << 8) | byte(i + 3);
        if (marker == 0xDB && h.FirstQuant < 0)
            h.FirstQuant = byte(i + 5);
        if (marker == 0xC0 || marker == 0xC2) {
            h.Baseline = marker == 0xC0;
            h.Progressive = marker == 0xC2;
            h.Components = byte(i + 9);
        }
        if (marker == 0xDA)
            break;
        i += 2 + length;
    }
    return h;
}

} // namespace

TEST(PhotoCrop, JpegIsBaselineColourAtQuality90)
{
    QImage gradient(400, 500, QImage::Format_RGB32);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 400; ++x)
            gradient.setPixel(x, y, qRgb(x * 255 / 400, y * 255 / 500, 128));
    const TCropResult r = ReduceToLimit(gradient, { 0, 0, 400, 500 });
    EXPECT_EQ(r.Factor, 1.0f); // small enough at once: full resolution
    ASSERT_LT(r.Jpeg.size(), PhotoCrop::JpegLimit);
    const JpegHeader h = ReadHeader(r.Jpeg);
    EXPECT_TRUE(h.Baseline);
    EXPECT_FALSE(h.Progressive);
    EXPECT_EQ(h.Components, 3);
    EXPECT_EQ(h.FirstQuant, 3); // libjpeg's luminance table (16) at quality 90
    EXPECT_EQ(DecodePicture(r.Jpeg).size(), QSize(400, 500));

    // A grey picture is still written with three colour components.
    QImage grey(100, 125, QImage::Format_Grayscale8);
    grey.fill(100);
    EXPECT_EQ(ReadHeader(EncodeJpeg(grey)).Components, 3);
}

TEST(PhotoCrop, LargeCropIsReducedInStepsOfEightTenthsUntilTheEncodingIsSmallEnough)
{
    const QImage source = Noise(1000, 1300);
    const TCropRect crop { 50, 40, 50 + 900, 40 + 1125 };
    const TCropResult r = ReduceToLimit(source, crop);

    ASSERT_LT(r.Jpeg.size(), PhotoCrop::JpegLimit);
    ASSERT_LT(r.Factor, 1.0f);
    // the factor is 0.8 multiplied n times in single precision
    float f = 1.0f, previous = 1.0f;
    int steps = 0;
    while (f > r.Factor && steps < 40) {
        previous = f;
        f = float(double(f) * 0.8);
        ++steps;
    }
    ASSERT_EQ(f, r.Factor);
    const QSize expected(int(900 * double(f)), int(1125 * double(f)));
    EXPECT_EQ(r.Bitmap.size(), expected);
    EXPECT_EQ(DecodePicture(r.Jpeg).size(), expected);
    // the step before was still too large, so the result is the largest one that fits
    EXPECT_GE(EncodeJpeg(DrawCrop(source, crop, previous)).size(), PhotoCrop::JpegLimit);
}
