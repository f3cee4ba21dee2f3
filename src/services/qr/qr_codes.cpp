/*
 * Draws a text as a QR code picture with ZXing and reads the QR codes in a picture back to their
 * texts. drawCode scales whole modules to the requested side. readCodes hands a grayscale copy of
 * the picture to the reader, and firstScannedText picks from its list the text that a scan yields.
 */
#include "services/qr/qr_codes.h"

#include "config/constants.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <exception>

namespace QrCodes {

QImage drawCode(const QString& text, int side) {
    ZXing::BitMatrix code;
    try {
        // A margin of 0 and a size of 0 x 0 ask the writer for one cell per module, so
        // code.width() counts modules and the quiet zone is added here.
        code = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                   .setEncoding(ZXing::CharacterSet::UTF8)
                   .setMargin(0)
                   .encode(text.toStdString(), 0, 0);
    } catch (const std::exception&) {
        // An encoding failure thrown as a std::exception gives a null image.
        return {};
    }
    const int modules = code.width() + 2 * kQuietZoneModules;
    // Example: a code 21 modules wide, where modules comes to 29, with side 100 gives 3 pixels a
    // module, size 100 and offset (100 - 63) / 2 = 18; with side 20 it gives 1 pixel, size 29 and
    // offset 4.
    const int modulePixels = side > 0 ? std::max(1, side / modules) : kDefaultModulePixels;
    const int size = std::max(side, modules * modulePixels);
    const int offset = (size - code.width() * modulePixels) / 2;

    constexpr uchar kLight = 0xFF;
    constexpr uchar kDark = 0x00;
    QImage image(size, size, QImage::Format_Grayscale8);
    image.fill(kLight);
    for (int y = 0; y < code.height(); ++y) {
        uchar* const row = image.scanLine(offset + y * modulePixels);
        for (int x = 0; x < code.width(); ++x) {
            if (code.get(x, y)) {
                std::fill_n(row + offset + x * modulePixels, modulePixels, kDark);
            }
        }
        // The other pixel rows of this module row are copies of the first.
        for (int repeat = 1; repeat < modulePixels; ++repeat) {
            std::copy_n(row, size, image.scanLine(offset + y * modulePixels + repeat));
        }
    }
    return image;
}

QStringList readCodes(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    // Qt image rows may be padded, so the row stride goes to the reader with the luminance bytes;
    // the gray copy must outlive the view.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
                                ZXing::ImageFormat::Lum, int(gray.bytesPerLine()));
    const ZXing::Results results =
        ZXing::ReadBarcodes(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    QStringList texts;
    for (const ZXing::Result& result : results) {
        if (result.isValid()) {
            texts.append(QString::fromStdString(result.text()));
        }
    }
    return texts;
}

std::optional<QString> firstScannedText(const QStringList& texts) {
    const auto found = std::find_if(texts.cbegin(), texts.cend(),
                                    [](const QString& text) { return !text.isEmpty(); });
    if (found == texts.cend()) {
        return std::nullopt;
    }
    return *found;
}

} // namespace QrCodes
