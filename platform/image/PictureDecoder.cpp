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

} // namespace

QImage DecodePicture(QByteArrayView Data)
{
    if (Data.isEmpty())
        return {};
    SetReaderLimit();
    QByteArray bytes = QByteArray::fromRawData(Data.data(), Data.size());
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    const QSize announced = reader.size();
    if (announced.isValid() && !WithinLimits(announced.width(), announced.height()))
        return {};
    QImage image;
    if (!reader.read(&image) || image.isNull() || !WithinLimits(image.width(), image.height()))
        return {};
    return image;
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
