#pragma once

#include <QString>
#include <QStringList>

namespace cli {

// Light modules around the code, on each side.
constexpr int kQrQuietZone = 2;

// The QR code of `text` for a terminal: two rows of modules per line, drawn
// with the half blocks ▀ ▄ █ and spaces, light modules as ink (the block
// characters) and dark ones as background, inside a quiet zone of light
// modules. Empty when the text cannot be encoded.
QStringList qrLines(const QString& text);

} // namespace cli
