#pragma once

#include <opencv2/core/mat.hpp>

// An opened (or failed to open) camera, as cv::VideoCapture offers it. One
// operation at a time, from any thread.
class CameraCapture {
public:
    virtual ~CameraCapture() = default;

    virtual bool isOpened() const = 0;
    // Sets a capture property (cv::CAP_PROP_*); false when the camera refuses it.
    virtual bool set(int propertyId, double value) = 0;
    // Reads the next frame into `frame`; false (or an empty matrix) when there
    // is none. May block until the camera delivers.
    virtual bool read(cv::Mat& frame) = 0;
    // Closes the camera. Safe to call more than once.
    virtual void release() = 0;
};
