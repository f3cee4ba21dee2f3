#pragma once

#include "services/hands/camera_capture.h"

#include <memory>

// Where cameras come from: the webcams of the machine, or a scripted stand-in.
class FrameSource {
public:
    virtual ~FrameSource() = default;

    // Opens camera `index` through capture API `api` (a cv::CAP_* backend, or
    // cv::CAP_ANY for the automatic choice). The result may report itself not
    // open; a failure may also be thrown. Called on worker threads, possibly
    // on several at once.
    virtual std::shared_ptr<CameraCapture> open(int index, int api) = 0;
};
