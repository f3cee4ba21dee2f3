#pragma once

#include "services/hands/frame_source.h"

// The machine's webcams through cv::VideoCapture.
class VideoCaptureFrameSource : public FrameSource {
public:
    std::shared_ptr<CameraCapture> open(int index, int api) override;
};
