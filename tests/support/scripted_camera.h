#pragma once

// A camera for tests: frames made from pictures (QR codes on a plain
// background), served one per read at a camera's pace, with a record of what
// was done to it. Links with kitewave_hands (OpenCV).

#include "services/hands/camera_capture.h"
#include "services/hands/frame_source.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A camera frame (BGR, as a webcam gives it) showing `pictures` side by side,
// centred on a grey background.
inline cv::Mat cameraFrameShowing(const QList<QImage>& pictures, QSize size = QSize(640, 480)) {
    QImage canvas(size, QImage::Format_BGR888);
    canvas.fill(QColor(0x5a, 0x5e, 0x63));
    int total = 0;
    for (const QImage& picture : pictures) {
        total += picture.width();
    }
    QPainter painter(&canvas);
    int x = (size.width() - total) / 2;
    for (const QImage& picture : pictures) {
        painter.drawImage(x, (size.height() - picture.height()) / 2, picture);
        x += picture.width();
    }
    painter.end();
    return cv::Mat(canvas.height(), canvas.width(), CV_8UC3, canvas.bits(),
                   size_t(canvas.bytesPerLine()))
        .clone();
}

// Serves `frames` in order, one per read after `period`, the last one again
// and again; without frames every read fails. Thread-safe like a capture.
class ScriptedCamera : public CameraCapture {
public:
    ScriptedCamera(bool opened, std::vector<cv::Mat> frames, std::chrono::milliseconds period)
        : _opened(opened)
        , _frames(std::move(frames))
        , _period(period) {}

    bool isOpened() const override { return _opened && _releases == 0; }
    bool set(int, double) override { return true; }
    bool read(cv::Mat& frame) override {
        if (_releases > 0) {
            ++_readsAfterRelease;
            return false;
        }
        std::this_thread::sleep_for(_period);
        const int index = _reads++;
        if (_frames.empty()) {
            return false;
        }
        _frames[std::min<size_t>(size_t(index), _frames.size() - 1)].copyTo(frame);
        return true;
    }
    void release() override { ++_releases; }

    int reads() const { return _reads; }
    int releases() const { return _releases; }
    int readsAfterRelease() const { return _readsAfterRelease; }

private:
    const bool _opened;
    const std::vector<cv::Mat> _frames;
    const std::chrono::milliseconds _period;
    std::atomic<int> _reads = 0;
    std::atomic<int> _releases = 0;
    std::atomic<int> _readsAfterRelease = 0;
};

// Cameras that open (or not) and serve the given frames; keeps every camera
// it made. While opens are held, each open waits on its worker thread until
// they are let go, like a webcam that takes its time to come up.
class ScriptedFrameSource : public FrameSource {
public:
    ScriptedFrameSource(bool opens, std::vector<cv::Mat> frames,
                        std::chrono::milliseconds period = std::chrono::milliseconds(20))
        : _opens(opens)
        , _frames(std::move(frames))
        , _period(period) {}

    std::shared_ptr<CameraCapture> open(int, int) override {
        std::unique_lock lock(_mutex);
        ++_opensWaiting;
        _openAllowed.wait(lock, [this] { return !_holdOpens; });
        --_opensWaiting;
        auto camera = std::make_shared<ScriptedCamera>(_opens, _frames, _period);
        _cameras.push_back(camera);
        return camera;
    }

    // Opens from now on wait until letGoOfOpens(), which a test must call
    // however it ends (a waiting open blocks a worker thread).
    void holdOpens() {
        const std::lock_guard lock(_mutex);
        _holdOpens = true;
    }
    void letGoOfOpens() {
        {
            const std::lock_guard lock(_mutex);
            _holdOpens = false;
        }
        _openAllowed.notify_all();
    }
    // Opens waiting to be let go now.
    int opensWaiting() const {
        const std::lock_guard lock(_mutex);
        return _opensWaiting;
    }

    std::vector<std::shared_ptr<ScriptedCamera>> cameras() const {
        const std::lock_guard lock(_mutex);
        return _cameras;
    }

private:
    const bool _opens;
    const std::vector<cv::Mat> _frames;
    const std::chrono::milliseconds _period;
    mutable std::mutex _mutex;
    std::condition_variable _openAllowed;
    bool _holdOpens = false;
    int _opensWaiting = 0;
    std::vector<std::shared_ptr<ScriptedCamera>> _cameras;
};
