#pragma once

#include <QQuickImageProvider>

// image://qr/<encodeURIComponent(text)>: the QR code of the text, black on
// white with its quiet zone, drawn at the requested source size with whole
// pixels per module (an Image showing it should not smooth it). A text that
// cannot be encoded (an empty one, or one too long) gives no image.
class QrImageProvider : public QQuickImageProvider {
public:
    QrImageProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};
