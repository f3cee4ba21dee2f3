#pragma once

#include <QCoroTask>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QrCamera;

// The camera QR scanner behind the scanner sheet: paints the live preview of
// the camera scaled to cover the item, reads QR codes from its frames off the
// event loop, and delivers one text per opening through scanned(). Where
// there is no camera, the text can be typed (submitText) or read from a
// picture (readPicture); each ends in scanned() the same way.
//
// The camera comes from AppCore's camera source (the machine's webcams unless
// a test set another). It is opened by start() and released by stop() (and
// with the item): the webcam's light goes off as soon as the read in progress
// returns.
class QrScanner : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CameraState cameraState READ cameraState NOTIFY cameraStateChanged)
    // A text was delivered since the last start().
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    // Whether the camera has a torch to toggle. The cameras reached through
    // OpenCV offer no torch control, so this is false for all of them.
    Q_PROPERTY(bool hasTorch READ hasTorch CONSTANT)
    // A picture is being read.
    Q_PROPERTY(bool isReadingPicture READ isReadingPicture NOTIFY isReadingPictureChanged)
    // The size of the latest frame; empty before the first.
    Q_PROPERTY(QSize frameSize READ frameSize NOTIFY frameSizeChanged)
    // The preview's top corners are rounded by this radius (a sheet's shape).
    Q_PROPERTY(qreal topCornerRadius READ topCornerRadius WRITE setTopCornerRadius NOTIFY
                   topCornerRadiusChanged)

public:
    enum class CameraState {
        Off,         // not started, or stopped
        Opening,     // started, no frame yet
        Live,        // frames arrive
        Unavailable, // no camera opened, or it delivers no frames
    };
    Q_ENUM(CameraState)

    explicit QrScanner(QQuickItem* parent = nullptr);
    ~QrScanner() override;

    CameraState cameraState() const { return _cameraState; }
    bool hasScanned() const { return _hasScanned; }
    bool hasTorch() const { return false; }
    bool isReadingPicture() const { return _isReadingPicture; }
    QSize frameSize() const { return _frame.size(); }
    qreal topCornerRadius() const { return _topCornerRadius; }
    void setTopCornerRadius(qreal radius);

    // A new opening: forgets any earlier scan and opens the camera.
    Q_INVOKABLE void start();
    // Closes the camera; the preview goes blank.
    Q_INVOKABLE void stop();
    // A typed text: trimmed; an empty one is ignored. Only while open.
    Q_INVOKABLE void submitText(const QString& text);
    // Reads the QR code of a picture file (a file URL or a path) off the event
    // loop: scanned() with its text, or pictureFailed() saying why not.
    Q_INVOKABLE void readPicture(const QUrl& file);
    // Switches the torch of a camera that has one; false when there is none
    // (every camera here, see hasTorch).
    Q_INVOKABLE bool toggleTorch();

    void paint(QPainter* painter) override;

Q_SIGNALS:
    // At most once per opening.
    void scanned(const QString& text);
    void pictureFailed(const QString& message);
    void cameraStateChanged();
    void hasScannedChanged();
    void isReadingPictureChanged();
    void frameSizeChanged();
    void topCornerRadiusChanged();

private:
    void _setCameraState(CameraState state);
    void _setFrame(const QImage& frame);
    void _deliver(const QString& text);
    QCoro::Task<> _readPicture(QString path);

    std::shared_ptr<QrCamera> _camera;
    // Counts start() and stop() calls: a picture read in one opening gives
    // nothing in a later one. Odd while open.
    quint64 _opening = 0;
    CameraState _cameraState = CameraState::Off;
    bool _hasScanned = false;
    bool _isReadingPicture = false;
    QImage _frame;
    qreal _topCornerRadius = 0;
};
