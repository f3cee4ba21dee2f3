/*
 * Scripts the camera seen by the QML screens by swapping AppCore's camera source for a
 * ScriptedFrameSource. Each call sets either one 640x480 frame with a 30 ms period or, through
 * unplug, a source that does not open. The frame is a gradient desk with an optional dark rounded
 * phone holding a QR code at its centre, blurred when out of focus.
 */
#include "camera_stage.h"

#include "providers/qml/app_core.h"
#include "scripted_camera.h"
#include "services/qr/qr_codes.h"

#include <QLinearGradient>
#include <QPainter>

#include <opencv2/imgproc.hpp>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds kFramePeriod{30};
constexpr QSize kFrameSize(640, 480);

// A desk in soft light, the code (if any) held in the middle of the picture.
cv::Mat deskFrame(const QImage& code, bool inFocus) {
    QImage desk(kFrameSize, QImage::Format_BGR888);
    QPainter painter(&desk);
    QLinearGradient light(0, 0, kFrameSize.width(), kFrameSize.height());
    light.setColorAt(0, QColor(0x8a, 0x7f, 0x70));
    light.setColorAt(1, QColor(0x3b, 0x35, 0x2e));
    painter.fillRect(desk.rect(), light);
    if (!code.isNull()) {
        // The phone around the code.
        const QRect phone(QPoint(0, 0), code.size() + QSize(36, 90));
        const QRect placed = phone.translated(desk.rect().center() - phone.center());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0x16, 0x16, 0x18));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(placed, 26, 26);
        painter.drawImage(placed.topLeft() + QPoint(18, 45), code);
    }
    painter.end();
    cv::Mat frame = cameraFrameShowing({desk}, kFrameSize);
    if (!inFocus) {
        // With a zero kernel size, OpenCV derives the kernel from sigma 3.
        cv::GaussianBlur(frame, frame, cv::Size(0, 0), 3.0);
    }
    return frame;
}

void useCamera(bool opens, std::vector<cv::Mat> frames) {
    AppCore::current().setCameraSource(
        std::make_shared<ScriptedFrameSource>(opens, std::move(frames), kFramePeriod));
}

} // namespace

void CameraStage::showCode(const QString& text, bool inFocus) {
    useCamera(true, {deskFrame(QrCodes::drawCode(text, 200), inFocus)});
}

void CameraStage::showNothing() {
    useCamera(true, {deskFrame(QImage(), true)});
}

void CameraStage::unplug() {
    useCamera(false, {});
}
