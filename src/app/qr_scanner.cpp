/*
 * A painted QML item that runs a QrCamera, draws its frames cropped to cover the item, and
 * delivers at most one text per scanning session, whether from the camera, typed text or a picture
 * file. `_opening` counts sessions: it is odd while one is open and even once stopped. Camera
 * callbacks and finished picture reads act only if the session they belong to is still open.
 */
#include "app/qr_scanner.h"

#include "config/constants.h"
#include "providers/qml/app_core.h"
#include "services/qr/qr_camera.h"
#include "services/qr/qr_codes.h"
#include "services/tied_task.h"

#include <QCoroFuture>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// What reading a picture gave: its text, or why there is none.
struct PictureReading {
    // Set on success; otherwise failure holds the message emitted with pictureFailed.
    std::optional<QString> text;
    QString failure;
};

// On a worker: the first text among the QR codes of the picture at `path`.
PictureReading readPictureFile(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    const int longest = std::max(size.width(), size.height());
    // A picture whose longest side exceeds the limit is decoded already scaled down, aspect kept;
    // an unknown size gives a negative side and no scaling.
    if (longest > QrCodes::kMaxPictureSide) {
        reader.setScaledSize(
            size.scaled(QrCodes::kMaxPictureSide, QrCodes::kMaxPictureSide, Qt::KeepAspectRatio));
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        return {std::nullopt, u"This picture could not be opened."_s};
    }
    const std::optional<QString> text = QrCodes::firstScannedText(QrCodes::readCodes(image));
    if (!text) {
        return {std::nullopt, u"No QR code was found in this picture."_s};
    }
    return {text, {}};
}

// Reads the picture on a worker; resumes on the event loop.
QCoro::Task<PictureReading> readPictureOffLoop(QString path) {
    co_return co_await QtConcurrent::run(readPictureFile, path);
}

} // namespace

QrScanner::QrScanner(QQuickItem* parent)
    : QQuickPaintedItem(parent) {}

// The callbacks capture this, and the shared camera may outlive the item, so they are cleared
// after stopping.
QrScanner::~QrScanner() {
    if (_camera) {
        _camera->stop();
        _camera->onLive = nullptr;
        _camera->onFrame = nullptr;
        _camera->onText = nullptr;
        _camera->onUnavailable = nullptr;
    }
}

void QrScanner::start() {
    // Starting while open closes the session first, so a new odd count begins, e.g. 1, then 2,
    // then 3.
    if (_opening % 2 == 1) {
        stop();
    }
    ++_opening;
    if (_hasScanned) {
        _hasScanned = false;
        Q_EMIT hasScannedChanged();
    }
    // The camera is made on the first start only and reused by later ones.
    if (!_camera) {
        _camera = std::make_shared<QrCamera>(AppCore::current().cameraSource());
        _camera->onLive = [this] {
            _setCameraState(CameraState::Live);
        };
        _camera->onFrame = [this](const QImage& frame) {
            _setFrame(frame);
        };
        _camera->onText = [this](const QString& text) {
            _deliver(text);
        };
        _camera->onUnavailable = [this] {
            _setFrame({});
            _setCameraState(CameraState::Unavailable);
        };
    }
    _setCameraState(CameraState::Opening);
    _camera->start();
}

void QrScanner::stop() {
    // Only an open session is closed, so a second stop leaves the count as it is.
    if (_opening % 2 == 1) {
        ++_opening;
    }
    if (_camera) {
        _camera->stop();
    }
    _setFrame({});
    _setCameraState(CameraState::Off);
}

void QrScanner::submitText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) {
        _deliver(trimmed);
    }
}

void QrScanner::readPicture(const QUrl& file) {
    // Pictures are read only while a session is open, and one at a time.
    if (_opening % 2 == 0 || _isReadingPicture) {
        return;
    }
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    _isReadingPicture = true;
    Q_EMIT isReadingPictureChanged();
    startTied(this, _readPicture(path));
}

QCoro::Task<> QrScanner::_readPicture(QString path) {
    // If the session was stopped or restarted meanwhile, the count differs and the result is
    // dropped.
    const quint64 opening = _opening;
    // The scanner may go with its sheet while the picture is read.
    const PictureReading reading = co_await whileAlive(this, readPictureOffLoop(path));
    // Cleared before the session check, so a later session can read a picture again.
    _isReadingPicture = false;
    Q_EMIT isReadingPictureChanged();
    if (opening != _opening) {
        co_return;
    }
    if (reading.text) {
        _deliver(*reading.text);
    } else {
        Q_EMIT pictureFailed(reading.failure);
    }
}

bool QrScanner::toggleTorch() {
    return false;
}

void QrScanner::paint(QPainter* painter) {
    if (_frame.isNull() || width() <= 0 || height() <= 0) {
        return;
    }
    // Cover: the frame fills the item, the excess of one side cut off evenly.
    const QSizeF frame = _frame.size();
    // For example, a 200 x 100 item and a 320 x 240 frame give scale 0.625, shown 320 x 160, and
    // source starting 40 pixels down.
    const qreal scale = std::max(width() / frame.width(), height() / frame.height());
    const QSizeF shown(width() / scale, height() / scale);
    const QRectF source(
        QPointF((frame.width() - shown.width()) / 2, (frame.height() - shown.height()) / 2), shown);
    painter->setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    if (_topCornerRadius > 0) {
        // Reaches past the bottom edge, so only the top corners are round.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, width(), height() + _topCornerRadius), _topCornerRadius,
                             _topCornerRadius);
        painter->setClipPath(shape);
    }
    painter->drawImage(QRectF(0, 0, width(), height()), _frame, source);
}

void QrScanner::setTopCornerRadius(qreal radius) {
    if (radius != _topCornerRadius) {
        _topCornerRadius = radius;
        update();
        Q_EMIT topCornerRadiusChanged();
    }
}

void QrScanner::_setCameraState(CameraState state) {
    if (_cameraState != state) {
        _cameraState = state;
        Q_EMIT cameraStateChanged();
    }
}

void QrScanner::_setFrame(const QImage& frame) {
    // frameSizeChanged fires only on a change of size, e.g. when stop clears the frame.
    const bool resized = frame.size() != _frame.size();
    _frame = frame;
    update();
    if (resized) {
        Q_EMIT frameSizeChanged();
    }
}

void QrScanner::_deliver(const QString& text) {
    // start resets _hasScanned, so each session delivers at most one text.
    if (_opening % 2 == 0 || _hasScanned) {
        return;
    }
    _hasScanned = true;
    Q_EMIT hasScannedChanged();
    Q_EMIT scanned(text);
}
