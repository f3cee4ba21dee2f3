#pragma once

#include "services/hands/frame_source.h"

#include <QString>

#include <chrono>
#include <memory>

class PictureCache;

// A stand-in webcam driven by a control file, for runs of the desktop program
// without a camera (KITEWAVE_CAMERA_SCRIPT) and for tests. On every read the
// camera shows the picture whose path is the first line of the control file,
// centred on a 640x480 grey frame; an empty or missing control file, or a
// picture that cannot be read, shows the grey frame alone (no hand). The
// control file is read again for every frame, so another process moves the
// "hand" by rewriting it; decoded pictures are kept by path and modification
// time. Frames come no faster than one per `period`, as from a webcam.
class PictureFileFrameSource : public FrameSource {
public:
    static constexpr int kFrameWidth = 640;
    static constexpr int kFrameHeight = 480;

    explicit PictureFileFrameSource(
        QString controlFile, std::chrono::milliseconds period = std::chrono::milliseconds(80));
    ~PictureFileFrameSource() override;

    // Every camera opens, whatever the index and capture API.
    std::shared_ptr<CameraCapture> open(int index, int api) override;

    const QString& controlFile() const { return _controlFile; }

    // The frame a camera would show now (BGR, 640x480).
    cv::Mat currentFrame() const;

private:
    const QString _controlFile;
    const std::chrono::milliseconds _period;
    const std::shared_ptr<PictureCache> _cache;
};
