#pragma once

#include <QCoroTask>
#include <QList>

#include <opencv2/core/mat.hpp>

#include <functional>
#include <memory>

// One point of a detected hand, in pixels of the image that was analysed.
struct DetectedLandmark {
    // Which of the 21 points of the hand model this is: 0 wrist, 1-4 thumb,
    // 5-8 index, 9-12 middle, 13-16 ring and 17-20 little finger, each from
    // the knuckle (or the thumb's carpometacarpal joint) to the tip.
    int type = 0;
    double x = 0;
    double y = 0;
};

struct DetectedHand {
    // Usually one landmark of each type; a later landmark of a type counts
    // over an earlier one.
    QList<DetectedLandmark> landmarks;
};

struct HandDetection {
    // The hands found, most confident first; empty when there is none.
    QList<DetectedHand> hands;
    // The size of the analysed image in pixels. A value below 1 means "the
    // size of the matrix that was passed in".
    int imageWidth = 0;
    int imageHeight = 0;
};

// Finds hands and their 21 landmarks in camera frames.
//
// What an implementation guarantees:
// - All three operations are called, and complete, on the thread that owns the
//   event loop; heavy work (inference) runs on a worker of the detector's own
//   and resumes the caller through the event loop, never blocking it.
// - Calls never overlap: the caller awaits each one before the next.
// - `detect` reads the matrix only until the returned task completes; the
//   caller keeps it alive that long. The frame is a BGR image (CV_8UC3) as a
//   camera delivers it, of any size. Landmark coordinates are pixels of that
//   image (or of the size given in the result) and may lie outside it when a
//   hand leaves the picture. A failure is thrown as an exception.
// - `resetTracking` forgets any hand followed across earlier frames, so the
//   next `detect` starts from scratch.
// - `dispose` frees the worker and the models; afterwards only the destructor
//   is called. It should not throw, and its failures are ignored.
class HandLandmarkDetector {
public:
    virtual ~HandLandmarkDetector() = default;

    virtual QCoro::Task<> resetTracking() = 0;
    virtual QCoro::Task<HandDetection> detect(const cv::Mat& bgr) = 0;
    virtual QCoro::Task<> dispose() = 0;
};

// Creates a ready detector with its default settings and its own model files,
// or throws. The returned task must not depend on the function object that
// produced it staying alive (call a member or free coroutine from it rather
// than making a capturing lambda the coroutine).
using HandLandmarkDetectorFactory =
    std::function<QCoro::Task<std::shared_ptr<HandLandmarkDetector>>()>;
