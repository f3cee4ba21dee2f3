#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QtGlobal>

#include <optional>

// One point of the 21-point hand model, as fractions of the analysed image's
// width (x, 0 at the left) and height (y, 0 at the top). The axes are scaled
// separately, so distances between points are not aspect-corrected.
struct HandLandmark {
    double x = 0.0;
    double y = 0.0;
};

enum class HandPosture { none, open, fist, transition };
enum class AirGestureAction { grab, release };

// "HandPosture.open", "AirGestureAction.grab", ...
QString toString(HandPosture posture);
QString toString(AirGestureAction action);

// What one analysed camera frame says about the hand.
class AirGestureFrame {
public:
    AirGestureFrame(bool handDetected, HandPosture posture, double openness, QPointF center,
                    std::optional<AirGestureAction> action = std::nullopt);

    // A usable hand (21 landmarks) was seen in this frame.
    bool handDetected() const { return _handDetected; }
    // The confirmed posture; while nothing is confirmed and a hand is seen,
    // the posture measured in this frame.
    HandPosture posture() const { return _posture; }
    // 0 (fingers folded, or no measurable hand) to 1 (fingers stretched out).
    double openness() const { return _openness; }
    // Midpoint between wrist and middle-finger knuckle; (0.5, 0.5) without a hand.
    QPointF center() const { return _center; }
    // The action this frame completes, if any.
    std::optional<AirGestureAction> action() const { return _action; }

private:
    bool _handDetected;
    HandPosture _posture;
    double _openness;
    QPointF _center;
    std::optional<AirGestureAction> _action;
};

// Turns the landmarks of successive frames into hand postures, and a confirmed
// change from open to fist (grab) or from fist to open (release) into an
// action. Pure logic: time comes only from the timestamps passed in.
class AirGestureClassifier {
public:
    static constexpr qsizetype kLandmarkCount = 21;
    // A confirmed posture survives this long without a hand (inclusive).
    static constexpr qint64 kHandLostTimeoutMs = 500;

    explicit AirGestureClassifier(int stableFrames = 2, int actionCooldownMs = 900);

    // Classifies one frame analysed at `timestampMs` (ms since the Unix epoch)
    // and updates the posture state. `landmarks` holds 21 points when the
    // tracker found a hand; fewer count as no hand.
    AirGestureFrame classify(bool detected, const QList<HandLandmark>& landmarks,
                             qint64 timestampMs);
    // Back to the initial state; stableFrames and actionCooldownMs are kept.
    void reset();

    int stableFrames() const { return _stableFrames; }
    int actionCooldownMs() const { return _actionCooldownMs; }
    HandPosture stablePosture() const { return _stablePosture; }

private:
    int _stableFrames;
    int _actionCooldownMs;
    HandPosture _stablePosture = HandPosture::none;
    std::optional<HandPosture> _candidatePosture;
    int _candidateCount = 0;
    std::optional<qint64> _lastActionAtMs;
    std::optional<qint64> _handLostSinceMs;
};
