#include "image/PictureDecoder.h"
#include "uHelper.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace {

std::string Encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, 90));
    return bytes.toStdString();
}

std::string SmallJpeg()
{
    QImage image(37, 23, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    return Encode(image, "JPG");
}

// The same JPEG with the size in its frame header replaced.
std::string WithAnnouncedSize(std::string jpeg, int width, int height)
{
    const std::size_t sof = jpeg.find("\xFF\xC0");
    EXPECT_NE(sof, std::string::npos);
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height & 0xFF);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
}

QImage Decode(const std::string& bytes)
{
    return DecodePicture(QByteArrayView(bytes.data(), bytes.size()));
}

} // namespace

TEST(PictureDecoder, RealJpegAtItsOwnSize)
{
    const QImage image = Decode(SmallJpeg());
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(37, 23));
    const QColor centre = image.pixelColor(18, 11);
    EXPECT_NEAR(centre.red(), 200, 12);
    EXPECT_NEAR(centre.green(), 30, 12);
    EXPECT_NEAR(centre.blue(), 40, 12);

    QImage png(5, 4, QImage::Format_ARGB32);
    png.fill(QColor(0, 0, 255, 128));
    const QImage back = Decode(Encode(png, "PNG"));
    EXPECT_EQ(back.size(), QSize(5, 4));
}

TEST(PictureDecoder, DamagedBytesGiveNothing)
{
    const std::string jpeg = SmallJpeg();
    std::string noHeader = jpeg;
    noHeader[0] = 'X';
    std::string garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>(i * 131 % 251);
    const std::string cases[]
        = { "", "not a picture", garbage, noHeader, jpeg.substr(0, 10), std::string(2000, '\xFF') };
    for (const auto& bytes : cases)
        EXPECT_TRUE(Decode(bytes).isNull()) << bytes.size() << " bytes";

    // A photo cut short may still show what arrived, but only ever at its own size.
    for (std::size_t keep : { jpeg.size() / 2, jpeg.size() - 3 }) {
        const QImage partial = Decode(jpeg.substr(0, keep));
        if (!partial.isNull()) {
            EXPECT_EQ(partial.size(), QSize(37, 23));
        }
    }
    // A frame header that claims more than the data hold.
    const QImage lying = Decode(WithAnnouncedSize(jpeg, 300, 200));
    if (!lying.isNull()) {
        EXPECT_EQ(lying.size(), QSize(300, 200));
    }
}

TEST(PictureDecoder, OversizeHeadersAreRefused)
{
    const std::string jpeg = SmallJpeg();
    struct Case {
        int width, height;
    } cases[] = {
        { 9000, 10 }, // too wide
        { 10, 8001 }, // too high
        { 5000, 5000 }, // sides allowed, but about 100 MB of pixels
        { 65535, 65535 },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Decode(WithAnnouncedSize(jpeg, c.width, c.height)).isNull()) << c.width << "x" << c.height;
}

TEST(PictureDecoder, FoundationPicturesThroughTheRegisteredDecoder)
{
    RegisterPictureDecoder();
    TBitmap bitmap;
    TStringHelper::StringToBitmap(SmallJpeg(), bitmap);
    ASSERT_EQ(bitmap.Width, 37);
    ASSERT_EQ(bitmap.Height, 23);
    ASSERT_EQ(bitmap.Pixels.size(), 37u * 23u);
    const std::uint32_t p = bitmap.Pixels[11 * 37 + 18];
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 200, 12);

    TStringHelper::StringToBitmap("damaged", bitmap);
    EXPECT_EQ(bitmap.Width, 0);
    EXPECT_EQ(bitmap.Height, 0);
    TStringHelper::StringToBitmap(WithAnnouncedSize(SmallJpeg(), 9000, 9000), bitmap);
    EXPECT_TRUE(bitmap.Empty());

    ImagePictureSink sink;
    TStringHelper::LoadPicture(SmallJpeg(), sink);
    EXPECT_EQ(sink.Image.size(), QSize(37, 23));
    TStringHelper::LoadPicture("", sink);
    EXPECT_TRUE(sink.Image.isNull());
    SetPictureDecoder(nullptr);
}
