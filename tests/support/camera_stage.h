#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// Test-only (import KitewaveCameraStage): scripts the camera that the QR
// scanner opens next, through AppCore's camera source. Cameras deliver a
// frame every 30 ms, as a webcam does.
class CameraStage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static CameraStage* create(QQmlEngine*, QJSEngine*) { return new CameraStage(); }

    // A camera showing the QR code of `text` on a desk. In focus, it is read
    // at once; out of focus, it is only shown (a scanner still aiming).
    Q_INVOKABLE void showCode(const QString& text, bool inFocus = true);
    // A camera showing the desk without any code.
    Q_INVOKABLE void showNothing();
    // No camera at all: none opens.
    Q_INVOKABLE void unplug();
};
