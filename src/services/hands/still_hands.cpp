#include "services/hands/still_hands.h"

#include "services/hands/tflite_hand_detector.h"
#include "services/windows_air_gesture_backend.h"

#include <optional>
#include <vector>

namespace {

// The camera's pacing between analysed frames.
constexpr qint64 kFrameSpacingMs = 80;

} // namespace

QList<StillHand> findStillHands(TfliteHandDetector& detector, const cv::Mat& image, int frames) {
    QList<StillHand> found;
    std::vector<AirGestureClassifier> classifiers;
    std::vector<std::optional<AirGestureFrame>> last;
    // Where each hand found stands in every frame's list of hands.
    std::vector<qsizetype> order;
    detector.resetTrackingNow();
    for (int f = 0; f < frames; ++f) {
        const HandDetection detection = toHandDetection(detector.detectNow(image));
        if (f == 0) {
            // As on the camera path, a hand lacking one of the 21 point types
            // is no hand.
            for (qsizetype h = 0; h < detection.hands.size(); ++h) {
                const DetectedHand& hand = detection.hands.at(h);
                StillHand still;
                still.landmarks.resize(AirGestureClassifier::kLandmarkCount);
                QList<bool> seen(AirGestureClassifier::kLandmarkCount, false);
                for (const DetectedLandmark& point : hand.landmarks) {
                    if (point.type >= 0 && point.type < AirGestureClassifier::kLandmarkCount) {
                        still.landmarks[point.type] = QPointF(point.x, point.y);
                        seen[point.type] = true;
                    }
                }
                if (!seen.contains(false)) {
                    found.append(still);
                    order.push_back(h);
                }
            }
            classifiers.resize(size_t(found.size()));
            last.resize(size_t(found.size()));
        }
        for (size_t k = 0; k < classifiers.size(); ++k) {
            const DetectedHand* hand =
                order[k] < detection.hands.size() ? &detection.hands.at(order[k]) : nullptr;
            const QList<HandLandmark> landmarks =
                WindowsAirGestureBackend::_extractNormalizedLandmarks(
                    hand, detection.imageWidth, detection.imageHeight, image.rows, image.cols);
            last[k] =
                classifiers[k].classify(landmarks.size() >= AirGestureClassifier::kLandmarkCount,
                                        landmarks, f * kFrameSpacingMs);
        }
    }
    for (size_t k = 0; k < last.size(); ++k) {
        found[qsizetype(k)].openness = last[k]->openness();
        found[qsizetype(k)].posture = last[k]->posture();
    }
    return found;
}
