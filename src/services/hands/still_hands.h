#pragma once

#include "services/air_gesture_classifier.h"

#include <QList>
#include <QPointF>

#include <opencv2/core/mat.hpp>

class TfliteHandDetector;

// A hand in a still picture: its 21 points in the order of the hand model
// (pixels of the picture) and the posture the classifier confirms for it.
struct StillHand {
    QList<QPointF> landmarks;
    double openness = 0;
    HandPosture posture = HandPosture::none;
};

// The classifier confirms a posture over two equal frames, so a still picture
// is analysed as this many frames in a row, the later ones by tracking, as the
// camera would see a hand held still.
constexpr int kStillFrames = 3;

// Every hand of `image` (BGR), left to right (by the middle of its points),
// found on the first frame, with the posture and openness of the last one. The
// detector reports every hand meanwhile, whatever it was set to follow, and is
// set back afterwards. Detection failures are thrown.
QList<StillHand> findStillHands(TfliteHandDetector& detector, const cv::Mat& image,
                                int frames = kStillFrames);
