/*
 * Encodes text as a QR matrix with no margin of its own, then draws it for a terminal inside an
 * added quiet zone, pairing module rows into lines of half-block characters. Encoding failures are
 * caught and give an empty list.
 */
#include "cli/cli_qr.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace cli {

QStringList qrLines(const QString& text) {
    ZXing::BitMatrix code;
    try {
        code = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                   .setMargin(0)
                   .encode(text.toStdString(), 0, 0);
    } catch (const std::exception&) {
        return {};
    }
    const int size = code.width() + 2 * kQrQuietZone;
    // Outside the code, everything is the light quiet zone.
    const auto light = [&code](int x, int y) {
        x -= kQrQuietZone;
        y -= kQrQuietZone;
        const bool inside = x >= 0 && y >= 0 && x < code.width() && y < code.height();
        return !inside || !code.get(x, y);
    };
    QStringList lines;
    const int rows = code.height() + 2 * kQrQuietZone;
    // There are two module rows per line. A 21-module code plus the zone is 25 rows, so 13 lines;
    // the last line pairs row 24 with a row past the edge, which counts as light.
    for (int y = 0; y < rows; y += 2) {
        QString line;
        line.reserve(size);
        for (int x = 0; x < size; ++x) {
            const bool top = light(x, y);
            const bool bottom = light(x, y + 1);
            line += top ? (bottom ? u'█' : u'▀') : (bottom ? u'▄' : u' ');
        }
        lines.append(line);
    }
    return lines;
}

} // namespace cli
