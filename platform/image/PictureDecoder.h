#pragma once

#include "uHelper.h"

#include <QByteArrayView>
#include <QImage>

#include <string_view>

// Pictures from bytes (person photos, module images): the decoder behind TStringHelper::StringToBitmap.
//
// A picture is refused before it is decoded when its header announces more than MaxPictureSide pixels on a side
// or more than MaxPictureBytes of 32-bit pixels; damaged or unknown bytes give a null image (0 x 0). Nothing
// here throws or ends the process.

constexpr int MaxPictureSide = 8000;
constexpr qint64 MaxPictureBytes = 64LL * 1024 * 1024;

// The decoded picture at its own size, or a null image.
QImage DecodePicture(QByteArrayView Data);

// DecodePicture into a foundation bitmap (0xAARRGGBB pixels); false and 0 x 0 for a null image.
bool DecodePictureToBitmap(std::string_view Data, TBitmap& Bitmap);

// The bitmap as an image (a null image for an empty bitmap).
QImage BitmapToImage(const TBitmap& Bitmap);

// Makes DecodePictureToBitmap the foundation's picture decoder. Start-up calls it once.
void RegisterPictureDecoder();

// Keeps the last picture handed to it as an image (TStringHelper::LoadPicture into a widget or a file).
class ImagePictureSink : public TPictureSink {
public:
    void Assign(const TBitmap& Bitmap) override { Image = BitmapToImage(Bitmap); }
    QImage Image;
};
