/*
 * Serves frames for a camera driven by a control file: each read takes a picture path from the
 * file's first line, gets the decoded picture from a cache shared by every camera of the source,
 * and centres it on a fixed-size grey frame. PictureCache keeps one picture, keyed by path and
 * modification time, under a mutex. PictureFileCamera paces its reads to one per period and
 * reports itself closed after release. currentFrame builds the same frame without any camera or
 * pacing.
 */
#include "services/hands/picture_file_frame_source.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

// The decoded pictures, shared by the cameras of one source (cameras read on
// worker threads, possibly several at once).
class PictureCache {
public:
    // The picture at `path` (BGR), empty when it cannot be read.
    cv::Mat picture(const QString& path) {
        const QFileInfo info(path);
        // A missing file gives -1, which keys the cache to an empty picture without calling
        // imread.
        const qint64 modified =
            info.exists() ? info.lastModified().toMSecsSinceEpoch() : qint64(-1);
        const std::lock_guard lock(_mutex);
        // Only the last path is kept, so a different path or a rewritten file is decoded again.
        if (path != _path || modified != _modified) {
            _path = path;
            _modified = modified;
            _picture = modified < 0
                           ? cv::Mat()
                           : cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_COLOR);
        }
        // The returned Mat shares its pixels with the cached one, since cv::Mat copies are
        // shallow.
        return _picture;
    }

private:
    std::mutex _mutex;
    QString _path;
    qint64 _modified = -1;
    cv::Mat _picture;
};

namespace {

// The first line of `controlFile`, trimmed; empty when it cannot be read.
QString pictureNamedIn(const QString& controlFile) {
    QFile file(controlFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readLine(4096)).trimmed();
}

cv::Mat frameShowing(const cv::Mat& picture) {
    cv::Mat frame(PictureFileFrameSource::kFrameHeight, PictureFileFrameSource::kFrameWidth,
                  CV_8UC3, cv::Scalar(0x63, 0x5e, 0x5a));
    if (picture.empty()) {
        return frame;
    }
    // Centred; a picture larger than the frame is cut to its middle.
    const int width = std::min(picture.cols, frame.cols);
    const int height = std::min(picture.rows, frame.rows);
    const cv::Rect from((picture.cols - width) / 2, (picture.rows - height) / 2, width, height);
    const cv::Rect to((frame.cols - width) / 2, (frame.rows - height) / 2, width, height);
    picture(from).copyTo(frame(to));
    return frame;
}

// What a camera of the source shows now.
cv::Mat frameNamedIn(const QString& controlFile, PictureCache& cache) {
    const QString path = pictureNamedIn(controlFile);
    return frameShowing(path.isEmpty() ? cv::Mat() : cache.picture(path));
}

class PictureFileCamera : public CameraCapture {
public:
    PictureFileCamera(QString controlFile, std::shared_ptr<PictureCache> cache,
                      std::chrono::milliseconds period)
        : _controlFile(std::move(controlFile))
        , _cache(std::move(cache))
        , _period(period) {}

    bool isOpened() const override { return !_released; }
    bool set(int, double) override { return true; }
    bool read(cv::Mat& frame) override {
        // Checked before the lock, so a read already waiting on the lock still delivers a frame
        // after release.
        if (_released) {
            return false;
        }
        const std::lock_guard lock(_readMutex);
        const auto now = std::chrono::steady_clock::now();
        // The first read has no previous time and returns at once; with an 80 ms period, a read 30
        // ms after the last one sleeps 50 ms.
        if (_lastRead && now < *_lastRead + _period) {
            std::this_thread::sleep_until(*_lastRead + _period);
        }
        // Stamped after any sleep, so the spacing runs from the start of each frame's fetch.
        _lastRead = std::chrono::steady_clock::now();
        frame = frameNamedIn(_controlFile, *_cache);
        return true;
    }
    void release() override { _released = true; }

private:
    const QString _controlFile;
    const std::shared_ptr<PictureCache> _cache;
    const std::chrono::milliseconds _period;
    std::atomic<bool> _released = false;
    std::mutex _readMutex;
    std::optional<std::chrono::steady_clock::time_point> _lastRead;
};

} // namespace

PictureFileFrameSource::PictureFileFrameSource(QString controlFile,
                                               std::chrono::milliseconds period)
    : _controlFile(std::move(controlFile))
    , _period(period)
    , _cache(std::make_shared<PictureCache>()) {}

PictureFileFrameSource::~PictureFileFrameSource() = default;

std::shared_ptr<CameraCapture> PictureFileFrameSource::open(int, int) {
    // Each camera paces itself but shares the source's cache.
    return std::make_shared<PictureFileCamera>(_controlFile, _cache, _period);
}

cv::Mat PictureFileFrameSource::currentFrame() const {
    return frameNamedIn(_controlFile, *_cache);
}
