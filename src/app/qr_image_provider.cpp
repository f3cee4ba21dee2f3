#include "app/qr_image_provider.h"

#include "services/qr/qr_codes.h"

#include <QUrl>

#include <algorithm>

QrImageProvider::QrImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage QrImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    // The engine hands over the id with only some escapes decoded ("%25"
    // among those kept), so decoding the rest is never decoding twice.
    const QString text = QUrl::fromPercentEncoding(id.toUtf8());
    int side = 0;
    if (requestedSize.width() > 0 && requestedSize.height() > 0) {
        side = std::min(requestedSize.width(), requestedSize.height());
    } else {
        side = std::max(requestedSize.width(), requestedSize.height());
    }
    const QImage image = QrCodes::drawCode(text, side);
    if (size != nullptr) {
        *size = image.size();
    }
    return image;
}
