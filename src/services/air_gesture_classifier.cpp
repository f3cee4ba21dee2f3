/*
 * Classifies one camera frame's hand from its 21 landmarks and turns successive frames into
 * confirmed postures and actions. classify measures the palm as the wrist-to-middle-knuckle
 * distance, then sorts four fingers as extended or curled against it to measure open, fist or
 * transition. A measured posture must repeat for stableFrames frames before it replaces the stable
 * one. A confirmed open-to-fist or fist-to-open change yields grab or release unless the cooldown
 * since the last action is still running. Frames without a hand clear the pending run, and drop
 * the stable posture once the hand has been gone past the timeout.
 */
#include "services/air_gesture_classifier.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Landmark indexes; both the palm size and the frame's center come from these two points.
constexpr int kWrist = 0;
constexpr int kMiddleKnuckle = 9;
// Below this wrist-to-knuckle distance the hand is too small to measure.
constexpr double kMinPalmSize = 0.001;

// A finger is extended when its tip is clearly beyond its middle joint and far
// from the wrist relative to the palm...
constexpr double kExtendedJointFactor = 1.12;
// Example: with a palm of 0.1, an extended tip must lie more than 0.145 from the wrist.
constexpr double kExtendedPalmRatio = 1.45;
// ...and curled when the tip is hardly beyond the joint or close to the wrist.
constexpr double kCurledJointFactor = 1.05;
constexpr double kCurledPalmRatio = 1.15;
// Tip-to-wrist over palm size maps linearly to openness: 0.95 → 0, 1.9 → 1.
constexpr double kOpennessOffset = 0.95;
// Example: a ratio of 1.425 gives (1.425 - 0.95) / 0.95 = 0.5.
constexpr double kOpennessRange = 0.95;

struct Finger {
    int tip;
    int joint;
};
// Index, middle, ring and little finger: (tip, middle joint). The thumb is not used.
constexpr std::array<Finger, 4> kFingers{{{8, 6}, {12, 10}, {16, 14}, {20, 18}}};

// Plain Euclidean distance in image fractions, so x and y distances are weighted by their own
// image dimension.
double distance(const HandLandmark& a, const HandLandmark& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

double clampUnit(double value) {
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

// The initial name covers a value that matches no case.
QString toString(HandPosture posture) {
    QLatin1StringView name("none");
    switch (posture) {
    case HandPosture::none:
        name = QLatin1StringView("none");
        break;
    case HandPosture::open:
        name = QLatin1StringView("open");
        break;
    case HandPosture::fist:
        name = QLatin1StringView("fist");
        break;
    case HandPosture::transition:
        name = QLatin1StringView("transition");
        break;
    }
    return u"HandPosture." + name;
}

QString toString(AirGestureAction action) {
    QLatin1StringView name("grab");
    switch (action) {
    case AirGestureAction::grab:
        name = QLatin1StringView("grab");
        break;
    case AirGestureAction::release:
        name = QLatin1StringView("release");
        break;
    }
    return u"AirGestureAction." + name;
}

AirGestureFrame::AirGestureFrame(bool handDetected, HandPosture posture, double openness,
                                 QPointF center, std::optional<AirGestureAction> action)
    : _handDetected(handDetected)
    , _posture(posture)
    , _openness(openness)
    , _center(center)
    , _action(action) {}

AirGestureClassifier::AirGestureClassifier(int stableFrames, int actionCooldownMs)
    : _stableFrames(stableFrames)
    , _actionCooldownMs(actionCooldownMs) {}

void AirGestureClassifier::reset() {
    _stablePosture = HandPosture::none;
    _candidatePosture.reset();
    _candidateCount = 0;
    _lastActionAtMs.reset();
    _handLostSinceMs.reset();
}

AirGestureFrame AirGestureClassifier::classify(bool detected, const QList<HandLandmark>& landmarks,
                                               qint64 timestampMs) {
    // The pending run is cleared, so confirmation starts over when the hand returns. The loss time
    // is the first handless frame. Example: lost at 1000, the stable posture holds at 1500 and is
    // dropped at 1501.
    if (!detected || landmarks.size() < kLandmarkCount) {
        _candidatePosture.reset();
        _candidateCount = 0;
        if (!_handLostSinceMs) {
            _handLostSinceMs = timestampMs;
        }
        if (timestampMs - *_handLostSinceMs > kHandLostTimeoutMs) {
            _stablePosture = HandPosture::none;
        }
        return AirGestureFrame(false, _stablePosture, 0.0, QPointF(0.5, 0.5));
    }

    _handLostSinceMs.reset();
    const HandLandmark& wrist = landmarks.at(kWrist);
    const HandLandmark& knuckle = landmarks.at(kMiddleKnuckle);
    const double palm = distance(wrist, knuckle);
    const QPointF center(clampUnit((wrist.x + knuckle.x) / 2.0),
                         clampUnit((wrist.y + knuckle.y) / 2.0));

    // A palm this small gives no usable ratios, so the candidate run is left untouched.
    if (palm < kMinPalmSize) {
        const HandPosture shown =
            _stablePosture == HandPosture::none ? HandPosture::transition : _stablePosture;
        return AirGestureFrame(true, shown, 0.0, center);
    }

    int extended = 0;
    int curled = 0;
    double shares = 0.0;
    for (const Finger& finger : kFingers) {
        const double tipDist = distance(landmarks.at(finger.tip), wrist);
        const double jointDist = distance(landmarks.at(finger.joint), wrist);
        const double ratio = tipDist / palm;
        // A finger can be neither extended nor curled, but never both: being extended implies tip
        // > joint * 1.05 and a ratio above 1.15.
        if (tipDist > jointDist * kExtendedJointFactor && ratio > kExtendedPalmRatio) {
            ++extended;
        }
        if (tipDist < jointDist * kCurledJointFactor || ratio < kCurledPalmRatio) {
            ++curled;
        }
        shares += clampUnit((ratio - kOpennessOffset) / kOpennessRange);
    }
    // Each share is in [0, 1], so their mean is too; the clamp only guards rounding.
    const double openness = clampUnit(shares / 4.0);

    HandPosture measured = HandPosture::transition;
    // Examples: 2 extended with 1 curled is open; 0 extended with 3 curled is fist; 1 extended
    // with 3 curled is transition.
    if (extended >= 1 && curled <= 2) {
        measured = HandPosture::open;
    } else if (curled >= 3 && extended == 0) {
        measured = HandPosture::fist;
    }

    std::optional<AirGestureAction> action;
    if (measured == HandPosture::transition) {
        _candidatePosture.reset();
        _candidateCount = 0;
    } else {
        if (_candidatePosture == measured) {
            ++_candidateCount;
        } else {
            _candidatePosture = measured;
            _candidateCount = 1;
        }
        // With stableFrames 2, the second fist frame in a row confirms. A confirmation during the
        // cooldown still changes the posture but yields no action. A change from none yields no
        // action either.
        if (_candidateCount >= _stableFrames && measured != _stablePosture) {
            const HandPosture previous = _stablePosture;
            _stablePosture = measured;
            const bool coolingDown =
                _lastActionAtMs && timestampMs - *_lastActionAtMs < _actionCooldownMs;
            if (!coolingDown) {
                if (previous == HandPosture::open && measured == HandPosture::fist) {
                    action = AirGestureAction::grab;
                } else if (previous == HandPosture::fist && measured == HandPosture::open) {
                    action = AirGestureAction::release;
                }
                if (action) {
                    // Only an emitted action restarts the cooldown.
                    _lastActionAtMs = timestampMs;
                }
            }
        }
    }

    const HandPosture shown = _stablePosture == HandPosture::none ? measured : _stablePosture;
    return AirGestureFrame(true, shown, openness, center, action);
}
