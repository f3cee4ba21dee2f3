/*
 * Opens a webcam by device index and capture API as a cv::VideoCapture, hidden behind the
 * CameraCapture interface; every call of the wrapper is passed straight to the capture.
 */
#include "services/hands/video_capture_frame_source.h"

#include <opencv2/videoio.hpp>

namespace {

class VideoCaptureCamera : public CameraCapture {
public:
    VideoCaptureCamera(int index, int api)
        : _capture(index, api) {}

    bool isOpened() const override { return _capture.isOpened(); }
    bool set(int propertyId, double value) override { return _capture.set(propertyId, value); }
    bool read(cv::Mat& frame) override { return _capture.read(frame); }
    void release() override { _capture.release(); }

private:
    cv::VideoCapture _capture;
};

} // namespace

// Returns a camera even when the device could not be opened, so callers must check isOpened()
// before reading.
std::shared_ptr<CameraCapture> VideoCaptureFrameSource::open(int index, int api) {
    return std::make_shared<VideoCaptureCamera>(index, api);
}
