#include "services/hands/still_hands.h"

#include "services/hands/tflite_hand_detector.h"
#include "services/windows_air_gesture_backend.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

// The camera's pacing between analysed frames.
constexpr qint64 kFrameSpacingMs = 80;

// The detector reports every hand while a still picture is analysed, and as
// many as before afterwards (the camera follows one).
class EveryHand {
public:
    explicit EveryHand(TfliteHandDetector& detector)
        : _detector(detector)
        , _before(detector.maxHandsNow()) {
        _detector.setMaxHandsNow(std::numeric_limits<int>::max());
    }
    ~EveryHand() { _detector.setMaxHandsNow(_before); }
    EveryHand(const EveryHand&) = delete;
    EveryHand& operator=(const EveryHand&) = delete;

private:
    TfliteHandDetector& _detector;
    const int _before;
};

QPointF centreOf(const DetectedHand& hand) {
    QPointF sum;
    for (const DetectedLandmark& point : hand.landmarks) {
        sum += QPointF(point.x, point.y);
    }
    return hand.landmarks.isEmpty() ? sum : sum / double(hand.landmarks.size());
}

// Half the diagonal of the box around the hand's points.
double reachOf(const QList<QPointF>& points) {
    double left = points.first().x(), right = left;
    double top = points.first().y(), bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return std::hypot(right - left, bottom - top) / 2;
}

// A hand found on the first frame, as it is looked for on the next ones.
struct Followed {
    StillHand still;
    QPointF centre;
    double reach = 0;
};

// The hand of `detection` nearest to `hand`'s first place, when it is within
// the hand's reach: the same hand held still.
const DetectedHand* sameHand(const HandDetection& detection, const Followed& hand) {
    const DetectedHand* nearest = nullptr;
    double best = hand.reach;
    for (const DetectedHand& candidate : detection.hands) {
        const QPointF offset = centreOf(candidate) - hand.centre;
        const double distance = std::hypot(offset.x(), offset.y());
        if (distance <= best) {
            best = distance;
            nearest = &candidate;
        }
    }
    return nearest;
}

} // namespace

QList<StillHand> findStillHands(TfliteHandDetector& detector, const cv::Mat& image, int frames) {
    const EveryHand everyHand(detector);
    std::vector<Followed> followed;
    std::vector<AirGestureClassifier> classifiers;
    std::vector<std::optional<AirGestureFrame>> last;
    detector.resetTrackingNow();
    for (int f = 0; f < frames; ++f) {
        const HandDetection detection = toHandDetection(detector.detectNow(image));
        if (f == 0) {
            // As on the camera path, a hand lacking one of the 21 point types
            // is no hand.
            for (const DetectedHand& hand : detection.hands) {
                Followed one;
                one.still.landmarks.resize(AirGestureClassifier::kLandmarkCount);
                QList<bool> seen(AirGestureClassifier::kLandmarkCount, false);
                for (const DetectedLandmark& point : hand.landmarks) {
                    if (point.type >= 0 && point.type < AirGestureClassifier::kLandmarkCount) {
                        one.still.landmarks[point.type] = QPointF(point.x, point.y);
                        seen[point.type] = true;
                    }
                }
                if (!seen.contains(false)) {
                    one.centre = centreOf(hand);
                    one.reach = reachOf(one.still.landmarks);
                    followed.push_back(std::move(one));
                }
            }
            std::stable_sort(
                followed.begin(), followed.end(),
                [](const Followed& a, const Followed& b) { return a.centre.x() < b.centre.x(); });
            classifiers.resize(followed.size());
            last.resize(followed.size());
        }
        for (size_t k = 0; k < followed.size(); ++k) {
            const DetectedHand* hand = sameHand(detection, followed[k]);
            const QList<HandLandmark> landmarks =
                WindowsAirGestureBackend::_extractNormalizedLandmarks(
                    hand, detection.imageWidth, detection.imageHeight, image.rows, image.cols);
            last[k] =
                classifiers[k].classify(landmarks.size() >= AirGestureClassifier::kLandmarkCount,
                                        landmarks, f * kFrameSpacingMs);
        }
    }
    QList<StillHand> found;
    for (size_t k = 0; k < followed.size(); ++k) {
        followed[k].still.openness = last[k]->openness();
        followed[k].still.posture = last[k]->posture();
        found.append(std::move(followed[k].still));
    }
    return found;
}
