#include "PictureDecoder.h"

#include <QBuffer>
#include <QImageReader>

#include <cstring>
#include <mutex>

namespace {

bool WithinLimits(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= MaxPictureSide && height <= MaxPictureSide
        && width * height * 4 <= MaxPictureBytes;
}

void SetReaderLimit()
{
    static std::once_flag once;
    // Qt's own guard for formats whose header tells no size: it refuses larger allocations while decoding.
    std::call_once(once, [] { QImageReader::setAllocationLimit(static_cast<int>(MaxPictureBytes / (1024 * 1024))); });
}

// A reader over bytes that stay owned by the caller; pictures come out turned upright.
class PictureReader {
public:
    explicit PictureReader(QByteArrayView Data)
        : bytes_(QByteArray::fromRawData(Data.data(), Data.size()))
        , buffer_(&bytes_)
    {
        SetReaderLimit();
        if (buffer_.open(QIODevice::ReadOnly))
            reader_.setDevice(&buffer_);
        reader_.setAutoTransform(true);
    }
    bool Open() const { return buffer_.isOpen(); }
    QImageReader& Reader() { return reader_; }
    // The picture, or a null image when it cannot be read or comes out beyond the limits.
    QImage Read()
    {
        QImage image;
        if (!reader_.read(&image) || image.isNull() || !WithinLimits(image.width(), image.height()))
            return {};
        return image;
    }

private:
    QByteArray bytes_;
    QBuffer buffer_;
    QImageReader reader_;
};

} // namespace

QImage DecodePicture(QByteArrayView Data)
{
    if (Data.isEmpty())
        return {};
    PictureReader reader(Data);
    if (!reader.Open())
        return {};
    const QSize announced = reader.Reader().size();
    if (announced.isValid() && !WithinLimits(announced.width(), announced.height()))
        return {};
    return reader.Read();
}

ChosenPicture DecodeChosenPicture(QByteArrayView Data)
{
    ChosenPicture result;
    if (Data.isEmpty())
        return result;
    PictureReader reader(Data);
    if (!reader.Open() || !reader.Reader().canRead())
        return result;
    const QSize own = reader.Reader().size();
    result.OwnSize = own;
    if (own.isValid()) {
        const qint64 w = own.width(), h = own.height();
        if (w <= 0 || h <= 0)
            return result;
        if (w > MaxChosenPictureSide || h > MaxChosenPictureSide || w * h > MaxChosenPicturePixels) {
            result.Verdict = PictureVerdict::TooLarge;
            return result;
        }
        // The least reduction that libjpeg can make while decoding (its DCT scaling by 1/2, 1/4, 1/8) and that
        // brings the picture within the limits; the reduced size is what the decoder gives for it.
        int reduction = 1;
        while (reduction <= 8 && !WithinLimits(w / reduction, h / reduction))
            reduction *= 2;
        const bool reducible = reader.Reader().format() == "jpeg";
        if (reduction > 8 || (reduction > 1 && !reducible)) {
            result.Verdict = PictureVerdict::TooLarge;
            return result;
        }
        if (reduction > 1)
            reader.Reader().setScaledSize(QSize(int(w / reduction), int(h / reduction)));
        result.Reduction = reduction;
    }
    result.Image = reader.Read();
    result.Verdict = result.Image.isNull() ? PictureVerdict::NotAPicture : PictureVerdict::Ok;
    return result;
}

bool DecodePictureToBitmap(std::string_view Data, TBitmap& Bitmap)
{
    Bitmap.Clear();
    const QImage decoded = DecodePicture(QByteArrayView(Data.data(), static_cast<qsizetype>(Data.size())));
    if (decoded.isNull())
        return false;
    const QImage argb = decoded.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull())
        return false;
    const int w = argb.width(), h = argb.height();
    Bitmap.Pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        std::memcpy(Bitmap.Pixels.data() + static_cast<std::size_t>(y) * w, argb.constScanLine(y),
            static_cast<std::size_t>(w) * sizeof(std::uint32_t));
    Bitmap.Width = w;
    Bitmap.Height = h;
    return true;
}

QImage BitmapToImage(const TBitmap& Bitmap)
{
    if (Bitmap.Empty()
        || Bitmap.Pixels.size() != static_cast<std::size_t>(Bitmap.Width) * static_cast<std::size_t>(Bitmap.Height))
        return {};
    QImage image(Bitmap.Width, Bitmap.Height, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    for (int y = 0; y < Bitmap.Height; ++y)
        std::memcpy(image.scanLine(y), Bitmap.Pixels.data() + static_cast<std::size_t>(y) * Bitmap.Width,
            static_cast<std::size_t>(Bitmap.Width) * sizeof(std::uint32_t));
    return image;
}

void RegisterPictureDecoder()
{
    SetReaderLimit();
    SetPictureDecoder(&DecodePictureToBitmap);
}
