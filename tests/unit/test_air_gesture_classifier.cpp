/*
 * Checks AirGestureClassifier, which turns per-frame hand landmarks into a posture, an openness, a
 * center and occasional grab or release actions. The tests build synthetic 21-point hands from
 * four-letter finger codes with makeHand, feed them frame by frame with timestamps through feed,
 * and compare each returned frame against the expected posture, action, center and openness.
 * Table-driven cases cover posture confirmation, action cooldown, the hand-gone timeout and reset.
 * Smaller cases test the finger rules, the openness formula, center clamping, default settings and
 * the text names.
 */
#include "services/air_gesture_classifier.h"

#include "test_env.h"

#include <QTest>

#include <array>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

using P = HandPosture;
// Optional-typed copies so a Step's action field can be written as plain grab or release in the
// tables below.
const std::optional<AirGestureAction> grab = AirGestureAction::grab;
const std::optional<AirGestureAction> release = AirGestureAction::release;

// A finger as the distances of its middle joint and tip from the wrist.
struct FingerShape {
    // Both distances run along the finger's own direction from the wrist, so a tip smaller than
    // the joint means the finger folds back.
    double jointDist;
    double tipDist;
};

// The synthetic hands stand upright: wrist at (0.5, 0.9), middle-finger
// knuckle 0.2 above it, so the palm size is 0.2 and the center (0.5, 0.8).
constexpr double kWristX = 0.5;
constexpr double kWristY = 0.9;
// Ratios in the tests are tip distance over this value, e.g. a tip at 0.36 gives 0.36 / 0.2 = 1.8.
constexpr double kPalm = 0.2;

// Finger shapes by letter, with their tip-to-wrist over palm ratio:
// E extended (joint 0.3, tip 0.36: tip 1.2 × joint, ratio 1.8)
// L long extended (tip 0.5, ratio 2.5), C curled (tip below the joint, ratio 1.0),
// S short curled (ratio 0.8), N neither (tip 1.083 × joint, ratio 1.3).
FingerShape shapeOf(QChar letter) {
    switch (letter.unicode()) {
    case u'E':
        return {0.3, 0.36};
    case u'L':
        return {0.3, 0.5};
    case u'C':
        return {0.25, 0.2};
    case u'S':
        return {0.2, 0.16};
    case u'N':
        return {0.24, 0.26};
    }
    // qFatal does not return, so an unknown letter aborts the test run instead of falling off the
    // end without a value.
    qFatal("unknown finger letter");
}

// 21 landmarks; the fingers (index, middle, ring, little) spread from the
// wrist along directions of unit length so distances come out as given.
QList<HandLandmark> makeHand(const std::array<FingerShape, 4>& fingers, double dx = 0.0,
                             double dy = 0.0) {
    // Each direction has unit length (0.6² + 0.8² = 1 and 0.28² + 0.96² = 1), so a landmark placed
    // at length d lies exactly d from the wrist.
    static constexpr std::array<std::array<double, 2>, 4> directions{
        {{-0.6, -0.8}, {0.0, -1.0}, {0.28, -0.96}, {0.6, -0.8}}};
    const auto along = [&](std::array<double, 2> direction, double length) {
        return HandLandmark{kWristX + dx + direction[0] * length,
                            kWristY + dy + direction[1] * length};
    };
    QList<HandLandmark> points;
    // Landmark order: 0 is the wrist, 1 to 4 the thumb, then four points per finger for index,
    // middle, ring and little: knuckle, joint, a point halfway to the tip, and tip. That makes 1 +
    // 4 + 16 = 21, and the middle knuckle is index 9.
    points << HandLandmark{kWristX + dx, kWristY + dy};
    for (const double length : {0.06, 0.12, 0.17, 0.22}) {
        // The thumb is the same for every hand, so only the four other fingers change the
        // classification in these tests.
        points << along({-0.8, -0.6}, length); // thumb
    }
    for (int finger = 0; finger < 4; ++finger) {
        const FingerShape& shape = fingers.at(finger);
        const auto direction = directions.at(finger);
        // Every knuckle sits at palm distance 0.2, so the middle knuckle is at (0.5, 0.7), and
        // with the wrist at (0.5, 0.9) the expected center is (0.5, 0.8).
        points << along(direction, kPalm) << along(direction, shape.jointDist)
               << along(direction, (shape.jointDist + shape.tipDist) / 2.0)
               << along(direction, shape.tipDist);
    }
    return points;
}

QList<HandLandmark> makeHand(const QString& code) {
    // Letters map to index, middle, ring and little finger in that order; "ECCC" extends only the
    // index finger.
    Q_ASSERT(code.size() == 4);
    return makeHand(
        {shapeOf(code.at(0)), shapeOf(code.at(1)), shapeOf(code.at(2)), shapeOf(code.at(3))});
}

// One frame fed to the classifier: a hand kind at a time, with the expected
// posture and action. Hand kinds: "open" (EEEE), "fist" (CCCC), "between"
// (NNNN), a four-letter finger code, "nohand" (not detected, no landmarks),
// "undetected" (an open hand's landmarks but not detected), "20 points" (an
// open hand missing its last landmark), "tiny" (knuckle on the wrist), and
// "reset", which calls reset() instead.
struct Step {
    QString hand;
    qint64 atMs = 0;
    HandPosture posture = HandPosture::none;
    std::optional<AirGestureAction> action = std::nullopt;
};

bool isHandless(const QString& hand) {
    return hand == u"nohand" || hand == u"undetected" || hand == u"20 points";
}

// Translates a Step's hand kind into a classify call; "reset" must be handled by the caller, since
// it would otherwise reach the finger-code branch.
AirGestureFrame feed(AirGestureClassifier& classifier, const Step& step) {
    const QString& hand = step.hand;
    if (hand == u"nohand") {
        return classifier.classify(false, {}, step.atMs);
    }
    if (hand == u"undetected") {
        // Full open-hand landmarks with the detected flag false, to show that the flag alone
        // decides the no-hand case.
        return classifier.classify(false, makeHand(u"EEEE"_s), step.atMs);
    }
    if (hand == u"20 points") {
        QList<HandLandmark> points = makeHand(u"EEEE"_s);
        // Leaves 20 landmarks, which the tests expect to be treated like no hand.
        points.removeLast();
        return classifier.classify(true, points, step.atMs);
    }
    if (hand == u"tiny") {
        QList<HandLandmark> points = makeHand(u"EEEE"_s);
        // Moving landmark 9, the middle knuckle, onto the wrist makes the palm size zero; the
        // tests then expect the wrist as center and openness 0.
        points[9] = points.at(0);
        return classifier.classify(true, points, step.atMs);
    }
    const QString code = hand == u"open"      ? u"EEEE"_s
                         : hand == u"fist"    ? u"CCCC"_s
                         : hand == u"between" ? u"NNNN"_s
                                              : hand;
    return classifier.classify(true, makeHand(code), step.atMs);
}

// Joins every compared field into one string, so a failing QCOMPARE prints the whole actual and
// expected frame. Numbers are fixed to four decimals, so tiny float drift in the center does not
// fail the test.
QString describe(bool handDetected, HandPosture posture, std::optional<AirGestureAction> action,
                 QPointF center) {
    return u"%1 %2 %3 center (%4, %5)"_s.arg(
        handDetected ? u"hand"_s : u"no hand"_s, toString(posture),
        action ? toString(*action) : u"no action"_s, QString::number(center.x(), 'f', 4),
        QString::number(center.y(), 'f', 4));
}

} // namespace

// Needed so QList<Step> can be a QTest data column.
Q_DECLARE_METATYPE(Step)

class TestAirGestureClassifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sequences_data() {
        QTest::addColumn<QList<Step>>("steps");

        // With the default of two stable frames, two opens confirm open. Because the previous
        // posture was none, that confirmation gives no action. Before any confirmation the frame
        // shows the measured posture.
        QTest::newRow("first confirmation gives no action") << QList<Step>{
            {u"open"_s, 0, P::open}, {u"open"_s, 100, P::open}, {u"open"_s, 200, P::open}};
        // The fist at 200 still shows open because one fist frame is not enough. The second fist
        // at 300 confirms fist, and the change from open gives grab. A further fist gives nothing
        // new.
        QTest::newRow("open, open, fist, fist grabs on the fourth frame")
            << QList<Step>{{u"open"_s, 0, P::open},
                           {u"open"_s, 100, P::open},
                           {u"fist"_s, 200, P::open},
                           {u"fist"_s, 300, P::fist, grab},
                           {u"fist"_s, 400, P::fist}};
        QTest::newRow("fist, fist, open, open releases on the fourth frame")
            << QList<Step>{{u"fist"_s, 0, P::fist},
                           {u"fist"_s, 100, P::fist},
                           {u"open"_s, 200, P::fist},
                           {u"open"_s, 300, P::open, release}};
        QTest::newRow("single fist between opens does nothing")
            << QList<Step>{{u"open"_s, 0, P::open},
                           {u"open"_s, 100, P::open},
                           {u"fist"_s, 200, P::open},
                           {u"open"_s, 300, P::open},
                           {u"open"_s, 400, P::open}};
        // The between frame at 300 resets the fist count, so the fist at 400 starts over and grab
        // waits until 500.
        QTest::newRow("transition breaks the run")
            << QList<Step>{{u"open"_s, 0, P::open},   {u"open"_s, 100, P::open},
                           {u"fist"_s, 200, P::open}, {u"between"_s, 300, P::open},
                           {u"fist"_s, 400, P::open}, {u"fist"_s, 500, P::fist, grab}};
        QTest::newRow("transition before any confirmation")
            << QList<Step>{{u"between"_s, 0, P::transition}, {u"between"_s, 100, P::transition},
                           {u"open"_s, 200, P::open},        {u"between"_s, 300, P::transition},
                           {u"open"_s, 400, P::open},        {u"open"_s, 500, P::open}};
        // The open confirmed at 700 is only 400 ms after the grab at 300, so no release is given,
        // yet the stable posture still becomes open. The grab at 1300 is 1000 ms after the last
        // action and passes.
        QTest::newRow("posture confirmed during cooldown without action")
            << QList<Step>{{u"open"_s, 0, P::open},    {u"open"_s, 100, P::open},
                           {u"fist"_s, 200, P::open},  {u"fist"_s, 300, P::fist, grab},
                           {u"open"_s, 600, P::fist},  {u"open"_s, 700, P::open},
                           {u"fist"_s, 1200, P::open}, {u"fist"_s, 1300, P::fist, grab}};
        // A release at 1199 would be 899 ms after the grab at 300, under the 900 ms cooldown. The
        // grab at 1400 comes 1100 ms after 300 because the suppressed release was not counted as
        // an action.
        QTest::newRow("action 899 ms after the last is suppressed")
            << QList<Step>{{u"open"_s, 0, P::open},    {u"open"_s, 100, P::open},
                           {u"fist"_s, 200, P::open},  {u"fist"_s, 300, P::fist, grab},
                           {u"open"_s, 1100, P::fist}, {u"open"_s, 1199, P::open},
                           {u"fist"_s, 1300, P::open}, {u"fist"_s, 1400, P::fist, grab}};
        // 1200 − 300 = 900 ms exactly, so the cooldown boundary is inclusive.
        QTest::newRow("action 900 ms after the last is allowed")
            << QList<Step>{{u"open"_s, 0, P::open},    {u"open"_s, 100, P::open},
                           {u"fist"_s, 200, P::open},  {u"fist"_s, 300, P::fist, grab},
                           {u"open"_s, 1100, P::fist}, {u"open"_s, 1200, P::open, release}};
        // No hand from 200 to 700 is 500 ms, which still keeps open. The later fists therefore
        // count as a change from open and grab.
        QTest::newRow("hand gone 500 ms keeps the posture")
            << QList<Step>{{u"open"_s, 0, P::open},     {u"open"_s, 100, P::open},
                           {u"nohand"_s, 200, P::open}, {u"nohand"_s, 700, P::open},
                           {u"fist"_s, 800, P::open},   {u"fist"_s, 900, P::fist, grab}};
        // 701 − 200 = 501 ms drops the stable posture to none. The fists that follow then confirm
        // fist without a grab.
        QTest::newRow("hand gone 501 ms drops the posture") << QList<Step>{
            {u"open"_s, 0, P::open},     {u"open"_s, 100, P::open},   {u"nohand"_s, 200, P::open},
            {u"nohand"_s, 701, P::none}, {u"nohand"_s, 800, P::none}, {u"fist"_s, 900, P::fist},
            {u"fist"_s, 1000, P::fist}};
        // The timeout runs from 200, the first frame without a hand, not from the latest one at
        // 600.
        QTest::newRow("hand gone counts from the first frame without hand")
            << QList<Step>{{u"open"_s, 0, P::open},
                           {u"open"_s, 100, P::open},
                           {u"nohand"_s, 200, P::open},
                           {u"nohand"_s, 600, P::open},
                           {u"nohand"_s, 701, P::none}};
        // The between frame at 600 ends the first stretch. The new stretch starts at 700, and 1201
        // − 700 = 501 ms drops to none.
        QTest::newRow("a seen hand ends the stretch without hand") << QList<Step>{
            {u"open"_s, 0, P::open},      {u"open"_s, 100, P::open},   {u"nohand"_s, 200, P::open},
            {u"between"_s, 600, P::open}, {u"nohand"_s, 700, P::open}, {u"nohand"_s, 1100, P::open},
            {u"nohand"_s, 1201, P::none}};
        // A no-hand frame between the two fists resets the count, like a transition frame does.
        QTest::newRow("no hand breaks the run")
            << QList<Step>{{u"open"_s, 0, P::open},   {u"open"_s, 100, P::open},
                           {u"fist"_s, 200, P::open}, {u"nohand"_s, 300, P::open},
                           {u"fist"_s, 400, P::open}, {u"fist"_s, 500, P::fist, grab}};
        // The 20-point frame at 300 breaks the fist run. The later stretch starts at 500, so 1001
        // − 500 = 501 ms drops the posture.
        QTest::newRow("20 landmarks count as no hand")
            << QList<Step>{{u"open"_s, 0, P::open},        {u"open"_s, 100, P::open},
                           {u"fist"_s, 200, P::open},      {u"20 points"_s, 300, P::open},
                           {u"fist"_s, 400, P::open},      {u"20 points"_s, 500, P::open},
                           {u"20 points"_s, 1001, P::none}};
        QTest::newRow("landmarks without detection count as no hand")
            << QList<Step>{{u"open"_s, 0, P::open},
                           {u"open"_s, 100, P::open},
                           {u"undetected"_s, 200, P::open},
                           {u"undetected"_s, 701, P::none}};
        // Unlike a missing hand, a zero-size palm leaves the fist run intact: fists at 200 and 400
        // still grab.
        QTest::newRow("tiny palm keeps the run") << QList<Step>{{u"open"_s, 0, P::open},
                                                                {u"open"_s, 100, P::open},
                                                                {u"fist"_s, 200, P::open},
                                                                {u"tiny"_s, 300, P::open},
                                                                {u"fist"_s, 400, P::fist, grab}};
        // A tiny palm shows transition while nothing is confirmed. By 400, opens at 100 and 300
        // (the tiny frame between does not break the run) have confirmed open, so that frame shows
        // open.
        QTest::newRow("tiny palm before any confirmation shows transition")
            << QList<Step>{{u"tiny"_s, 0, P::transition},
                           {u"open"_s, 100, P::open},
                           {u"tiny"_s, 200, P::transition},
                           {u"open"_s, 300, P::open},
                           {u"tiny"_s, 400, P::open}};
        // The tiny frame at 600 ends the stretch, so the no-hand frames at 700 to 1100 span only
        // 400 ms and keep open.
        QTest::newRow("tiny palm ends the stretch without hand") << QList<Step>{
            {u"open"_s, 0, P::open},   {u"open"_s, 100, P::open},   {u"nohand"_s, 200, P::open},
            {u"tiny"_s, 600, P::open}, {u"nohand"_s, 700, P::open}, {u"nohand"_s, 1100, P::open}};
        QTest::newRow("one extended, three neither is open")
            << QList<Step>{{u"ENNN"_s, 0, P::open},
                           {u"NNEN"_s, 100, P::open},
                           {u"fist"_s, 200, P::open},
                           {u"fist"_s, 300, P::fist, grab}};
        // After open is confirmed, a lone ECCC frame between two fists breaks the fist run, so no
        // grab happens.
        QTest::newRow("one extended, three curled is transition")
            << QList<Step>{{u"ECCC"_s, 0, P::transition}, {u"CCCE"_s, 100, P::transition},
                           {u"open"_s, 200, P::open},     {u"open"_s, 300, P::open},
                           {u"fist"_s, 400, P::open},     {u"ECCC"_s, 500, P::open},
                           {u"fist"_s, 600, P::open}};
        QTest::newRow("no extended, two curled is transition")
            << QList<Step>{{u"CCNN"_s, 0, P::transition}, {u"NCNC"_s, 100, P::transition}};
        QTest::newRow("two extended, two curled is open")
            << QList<Step>{{u"EECC"_s, 0, P::open}, {u"CECE"_s, 100, P::open}};
        QTest::newRow("no extended, three curled is fist")
            << QList<Step>{{u"NCCC"_s, 0, P::fist}, {u"CCCN"_s, 100, P::fist}};
        // After reset the stable posture is none again. The first fist shows the measured fist,
        // and confirming it gives no grab.
        QTest::newRow("reset forgets the confirmed posture")
            << QList<Step>{{u"open"_s, 0, P::open},
                           {u"open"_s, 100, P::open},
                           {u"reset"_s},
                           {u"fist"_s, 200, P::fist},
                           {u"fist"_s, 300, P::fist}};
        // The fist at 200 before the reset does not count towards the fist at 300 after it.
        QTest::newRow("reset forgets the run")
            << QList<Step>{{u"open"_s, 0, P::open},   {u"open"_s, 100, P::open},
                           {u"fist"_s, 200, P::open}, {u"reset"_s},
                           {u"fist"_s, 300, P::fist}, {u"open"_s, 400, P::open},
                           {u"open"_s, 500, P::open}};
        // The release at 700 is only 400 ms after the grab at 300, yet it passes because the reset
        // cleared the last action time along with the posture.
        QTest::newRow("reset forgets the last action")
            << QList<Step>{{u"open"_s, 0, P::open},
                           {u"open"_s, 100, P::open},
                           {u"fist"_s, 200, P::open},
                           {u"fist"_s, 300, P::fist, grab},
                           {u"reset"_s},
                           {u"fist"_s, 400, P::fist},
                           {u"fist"_s, 500, P::fist},
                           {u"open"_s, 600, P::fist},
                           {u"open"_s, 700, P::open, release}};
    }

    void sequences() {
        QFETCH(QList<Step>, steps);

        AirGestureClassifier classifier;
        // i counts every step, reset steps included, so frame numbers in messages follow the table
        // position starting at 1.
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const Step& step = steps.at(i);
            if (step.hand == u"reset") {
                classifier.reset();
                continue;
            }
            const AirGestureFrame frame = feed(classifier, step);
            const bool handless = isHandless(step.hand);
            // Handless frames are expected to report the middle of the image. A tiny palm reports
            // the wrist, since the knuckle sits on it.
            const QPointF expectedCenter = handless               ? QPointF(0.5, 0.5)
                                           : step.hand == u"tiny" ? QPointF(kWristX, kWristY)
                                                                  : QPointF(0.5, 0.8);
            const QString label =
                u"frame %1: %2 at %3 ms"_s.arg(i + 1).arg(step.hand).arg(step.atMs);
            QCOMPARE(
                label + u": "_s +
                    describe(frame.handDetected(), frame.posture(), frame.action(), frame.center()),
                label + u": "_s + describe(!handless, step.posture, step.action, expectedCenter));
            // Openness is exactly 0 without a usable hand, and above 0 for every hand shape used
            // in these tables, even a fist.
            if (handless || step.hand == u"tiny") {
                QVERIFY2(frame.openness() == 0.0, qPrintable(label));
            } else {
                QVERIFY2(frame.openness() > 0.0, qPrintable(label));
            }
        }
    }

    // Each finger rule on its own: all four fingers get the same shape, the
    // palm is 0.2, and the first frame shows the measured posture.
    void fingerRules_data() {
        QTest::addColumn<double>("jointDist");
        QTest::addColumn<double>("tipDist");
        QTest::addColumn<HandPosture>("posture");

        // Each row gives tip/joint and tip/palm for the same shape. The pairs bracket where
        // extended turns into neither: 1.15 × with ratio 1.5 is extended, but 1.17 × with ratio
        // 1.4 and 1.1 × with ratio 1.65 are not.
        QTest::newRow("tip 1.2 x joint, ratio 1.8: extended") << 0.3 << 0.36 << P::open;
        QTest::newRow("tip 1.1 x joint, ratio 1.65: neither") << 0.3 << 0.33 << P::transition;
        QTest::newRow("tip 1.15 x joint, ratio 1.5: extended") << 0.26 << 0.30 << P::open;
        QTest::newRow("tip 1.17 x joint, ratio 1.4: neither") << 0.24 << 0.28 << P::transition;
        // The curled side is bracketed the same way: 1.03 × with ratio 1.55 and 2.2 × with ratio
        // 1.1 are curled, while 1.07 × with ratio 1.6 and 2.4 × with ratio 1.2 are neither.
        QTest::newRow("tip 1.07 x joint, ratio 1.6: neither") << 0.3 << 0.32 << P::transition;
        QTest::newRow("tip 1.03 x joint, ratio 1.55: curled") << 0.3 << 0.31 << P::fist;
        QTest::newRow("tip 2.4 x joint, ratio 1.2: neither") << 0.1 << 0.24 << P::transition;
        QTest::newRow("tip 2.2 x joint, ratio 1.1: curled") << 0.1 << 0.22 << P::fist;
        // 0.25 < 0.3, so the tip is nearer the wrist than the joint is.
        QTest::newRow("tip inside joint: curled") << 0.3 << 0.25 << P::fist;
    }

    void fingerRules() {
        QFETCH(double, jointDist);
        QFETCH(double, tipDist);
        QFETCH(HandPosture, posture);

        const FingerShape shape{jointDist, tipDist};
        AirGestureClassifier classifier;
        const AirGestureFrame frame =
            classifier.classify(true, makeHand({shape, shape, shape, shape}), 0);
        QCOMPARE(toString(frame.posture()), toString(posture));
    }

    // share = clamp((tip-to-wrist / palm - 0.95) / 0.95), openness = mean of the four shares.
    void openness_data() {
        QTest::addColumn<QString>("fingers");
        QTest::addColumn<double>("openness");

        // Ratio 1.8 gives (1.8 − 0.95) / 0.95 ≈ 0.895.
        QTest::newRow("open hand") << u"EEEE"_s << (1.8 - 0.95) / 0.95;
        QTest::newRow("fist") << u"CCCC"_s << (1.0 - 0.95) / 0.95;
        // Ratio 2.5 gives 1.63 before the clamp.
        QTest::newRow("fully open, shares clamped to 1") << u"LLLL"_s << 1.0;
        // Ratio 0.8 gives about −0.158 before the clamp.
        QTest::newRow("fully closed, shares clamped to 0") << u"SSSS"_s << 0.0;
        QTest::newRow("halfway") << u"NNNN"_s << (1.3 - 0.95) / 0.95;
        // Shares 1, about 0.368, about 0.053 and 0, with a mean of about 0.355.
        QTest::newRow("mixed") << u"LNCS"_s
                               << (1.0 + (1.3 - 0.95) / 0.95 + (1.0 - 0.95) / 0.95 + 0.0) / 4.0;
    }

    void openness() {
        QFETCH(QString, fingers);
        QFETCH(double, openness);

        AirGestureClassifier classifier;
        const AirGestureFrame frame = classifier.classify(true, makeHand(fingers), 0);
        QVERIFY(frame.handDetected());
        // Tolerance instead of exact equality because the expected value and the classifier's
        // result come from separate floating-point arithmetic.
        QVERIFY2(qAbs(frame.openness() - openness) < 1e-9,
                 qPrintable(u"openness %1, expected %2"_s.arg(frame.openness()).arg(openness)));
    }

    // center = midpoint of wrist and middle-finger knuckle, each axis clamped to 0..1.
    void center_data() {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<QPointF>("center");

        QTest::newRow("in place") << 0.0 << 0.0 << QPointF(0.5, 0.8);
        // A shift moves wrist and knuckle alike: (0.5 + 0.3, 0.8 − 0.25) = (0.8, 0.55).
        QTest::newRow("moved up and right") << 0.3 << -0.25 << QPointF(0.8, 0.55);
        // The x midpoint 0.5 − 0.7 = −0.2 is clamped to 0.
        QTest::newRow("past the left edge") << -0.7 << 0.0 << QPointF(0.0, 0.8);
        // The y midpoint 0.8 + 0.3 = 1.1 is clamped to 1, though the wrist itself lies at 1.2.
        QTest::newRow("past the bottom edge") << 0.0 << 0.3 << QPointF(0.5, 1.0);
    }

    void center() {
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(QPointF, center);

        AirGestureClassifier classifier;
        const AirGestureFrame frame = classifier.classify(
            true, makeHand({shapeOf(u'E'), shapeOf(u'E'), shapeOf(u'E'), shapeOf(u'E')}, dx, dy),
            0);
        QVERIFY(frame.handDetected());
        QVERIFY2(qAbs(frame.center().x() - center.x()) < 1e-9 &&
                     qAbs(frame.center().y() - center.y()) < 1e-9,
                 qPrintable(u"center (%1, %2)"_s.arg(frame.center().x()).arg(frame.center().y())));
    }

    void settingsSurviveReset() {
        AirGestureClassifier standard;
        // The defaults, 2 stable frames and a 900 ms cooldown, are what every sequence row above
        // assumes.
        QCOMPARE(standard.stableFrames(), 2);
        QCOMPARE(standard.actionCooldownMs(), 900);

        // The constructor's arguments are stable frames then cooldown, and reset must keep both
        // while clearing the stable posture.
        AirGestureClassifier classifier(3, 1500);
        classifier.classify(true, makeHand(u"EEEE"_s), 0);
        classifier.reset();
        QCOMPARE(classifier.stableFrames(), 3);
        QCOMPARE(classifier.actionCooldownMs(), 1500);
        QCOMPARE(toString(classifier.stablePosture()), toString(HandPosture::none));
    }

    void texts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // The names have the form Type.value, checked against the toString overloads directly.
        QTest::newRow("none") << toString(HandPosture::none) << u"HandPosture.none"_s;
        QTest::newRow("open") << toString(HandPosture::open) << u"HandPosture.open"_s;
        QTest::newRow("fist") << toString(HandPosture::fist) << u"HandPosture.fist"_s;
        QTest::newRow("transition")
            << toString(HandPosture::transition) << u"HandPosture.transition"_s;
        QTest::newRow("grab") << toString(AirGestureAction::grab) << u"AirGestureAction.grab"_s;
        QTest::newRow("release") << toString(AirGestureAction::release)
                                 << u"AirGestureAction.release"_s;
    }

    void texts() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }
};

KITEWAVE_TEST_MAIN(TestAirGestureClassifier)

#include "test_air_gesture_classifier.moc"
