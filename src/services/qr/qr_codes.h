#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

// QR codes as pictures: drawing the code of a text, and reading the codes in
// a picture (a camera frame or an image file).
namespace QrCodes {

// The QR code of `text` (UTF-8), black modules on white inside the quiet zone,
// as a `side` x `side` picture whose modules are whole pixels, so it stays
// sharp: the code is centred and what its modules leave over widens the
// quiet zone. A side too small for one pixel per module gives the smallest
// such picture instead; 0 or less picks kDefaultModulePixels per module.
// Null when the text cannot be encoded (empty, or too long for a QR code).
QImage drawCode(const QString& text, int side = 0);

// The texts of every QR code found in `image`, in the order the reader
// reports them (left to right for codes side by side). A code may hold an
// empty text. Safe to call on any thread.
QStringList readCodes(const QImage& image);

// The first text that is not empty: what a scan of those codes yields.
std::optional<QString> firstScannedText(const QStringList& texts);

} // namespace QrCodes
