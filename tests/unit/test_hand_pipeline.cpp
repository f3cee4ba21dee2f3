/*
 * Tests the hand pipeline's geometry helpers and its frame-by-frame detect and track loop, using
 * drawn frames and model functions defined here. Each drawn frame carries a red disc on the wrist
 * and a blue disc on the knuckle. MarkerPalmModel and MarkerLandmarkModel find those discs in the
 * input blob and build outputs in the layout the pipeline decodes, so every expected point can be
 * worked out from the drawing. The first tests check the pure helpers (anchors, regressor
 * decoding, suppression, letterbox, crop transforms). Later tests run the whole pipeline and count
 * model calls, which shows when the palm detector runs and when the pipeline follows the previous
 * frame's landmarks instead.
 */
#include "services/hands/hand_pipeline.h"

#include "test_env.h"

#include <QList>
#include <QPointF>
#include <QTest>

#include <opencv2/core.hpp>

#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using namespace HandGeometry;

namespace {

// Multiplies a count of degrees into radians, e.g. 90 * degrees = pi / 2, to compare against the
// radian angles the helpers return.
constexpr double degrees = std::numbers::pi / 180.0;
// BGR grey 50 fills every frame; letterboxMapsBack expects it in the blob as 50 / 255, and
// findMarker's thresholds reject it as both red and blue.
const cv::Scalar background(50, 50, 50);

// Narrows a QPointF from test data into the float point type the OpenCV-side helpers take.
cv::Point2f pt(const QPointF& p) {
    return {static_cast<float>(p.x()), static_cast<float>(p.y())};
}

// Euclidean distance test, so a tolerance is a radius around the expected point rather than a
// per-axis bound.
bool near(cv::Point2f a, cv::Point2f b, double tolerance) {
    return std::hypot(a.x - b.x, a.y - b.y) <= tolerance;
}

// Builds the failure text for COMPARE_POINT as UTF-8 bytes, because QVERIFY2 takes a const char*
// message.
QByteArray describe(cv::Point2f actual, cv::Point2f expected) {
    return u"got (%1, %2), expected (%3, %4)"_s.arg(actual.x)
        .arg(actual.y)
        .arg(expected.x)
        .arg(expected.y)
        .toUtf8();
}

// The macro text repeats `actual` and `expected`, so pass expressions without side effects; the
// QByteArray from describe lives until the end of the full expression, which keeps constData()
// valid while QVERIFY2 uses it.
#define COMPARE_POINT(actual, expected, tolerance)                                                 \
    QVERIFY2(near((actual), (expected), (tolerance)), describe((actual), (expected)).constData())

// Fills the pixels whose centres lie within `radius` of the continuous position
// `centre`, so the disc's centroid is `centre` itself.
void fillDisc(cv::Mat& image, cv::Point2f centre, float radius, const cv::Scalar& bgr) {
    // Tests every pixel of the image, which is cheap enough at the small frame sizes these tests
    // use.
    for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols; ++x) {
            // Pixel (x, y) covers [x, x + 1), so its centre is x + 0.5; with centre (10, 10),
            // pixel (9, 9) has dx = dy = -0.5 and lies inside a radius-7 disc.
            const float dx = static_cast<float>(x) + 0.5f - centre.x;
            const float dy = static_cast<float>(y) + 0.5f - centre.y;
            if (dx * dx + dy * dy <= radius * radius) {
                // Writes the Scalar's three channels in order, so callers pass BGR, and the image
                // must be CV_8UC3 for the Vec3b access.
                image.at<cv::Vec3b>(y, x) =
                    cv::Vec3b(static_cast<uchar>(bgr[0]), static_cast<uchar>(bgr[1]),
                              static_cast<uchar>(bgr[2]));
            }
        }
    }
}

// A drawn stand-in for a hand: a red disc on the wrist and a blue disc on the
// middle finger's knuckle, on grey.
cv::Mat drawHand(cv::Size size, cv::Point2f wrist, cv::Point2f knuckle) {
    // Both discs have radius 7, so their pixels never meet as long as wrist and knuckle are more
    // than 14 px apart; the knuckle disc is drawn second and would cover the wrist's pixels where
    // they overlap.
    cv::Mat image(size, CV_8UC3, background);
    fillDisc(image, wrist, 7, cv::Scalar(0, 0, 255));
    fillDisc(image, knuckle, 7, cv::Scalar(255, 0, 0));
    return image;
}

// Chooses which colour test findMarker applies.
enum class Marker { red, blue };

// The continuous centroid of a marker's pixels in a 1 x 3 x H x W RGB blob.
std::optional<cv::Point2f> findMarker(const cv::Mat& blob, Marker marker) {
    // The blob is laid out as batch, channel, height, width, and only batch 0 is read.
    const int h = blob.size[2];
    const int w = blob.size[3];
    const auto* data = blob.ptr<float>();
    // Number of floats in one channel plane, the stride between the R, G and B planes.
    const auto plane = static_cast<std::size_t>(h) * static_cast<std::size_t>(w);
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                  static_cast<std::size_t>(x);
            // Reads the planes as R, G, B, so a red marker is found only if the blob builder
            // swapped OpenCV's BGR order to RGB; letterboxMapsBack relies on this.
            const float r = data[i], g = data[plane + i], b = data[2 * plane + i];
            // Thresholds are on values scaled to 0..1; the background's 50 / 255 ≈ 0.196 falls
            // below 0.6 in every channel, so only disc pixels count, and blended edge pixels from
            // resampling are mostly left out.
            const bool hit = marker == Marker::red ? (r > 0.6f && g < 0.35f && b < 0.35f)
                                                   : (b > 0.6f && r < 0.35f && g < 0.35f);
            if (hit) {
                // Adds 0.5 so the centroid uses pixel centres, matching fillDisc, which makes a
                // disc drawn at centre c report c and not c - 0.5.
                sx += x + 0.5;
                sy += y + 0.5;
                n += 1;
            }
        }
    }
    // No matching pixel gives nullopt; the model functions treat that as no hand in the input.
    if (n == 0) {
        return std::nullopt;
    }
    // The result is in blob pixels; callers divide by the input size to get the normalised square
    // coordinates the models report.
    return cv::Point2f(static_cast<float>(sx / n), static_cast<float>(sy / n));
}

// Accepts only a float 1 x 3 x side x side blob, the shape both model functions require before
// they read any pixels.
bool isModelInput(const cv::Mat& blob, int side) {
    return blob.type() == CV_32F && blob.dims == 4 && blob.size[0] == 1 && blob.size[1] == 3 &&
           blob.size[2] == side && blob.size[3] == side;
}

// 18 regressor values that decode, against `anchor`, to the given palm
// (normalised to the input square): offsets in input pixels (192 per unit).
std::array<float, palmValuesPerBox> encodePalm(cv::Point2f anchor, cv::Point2f centre,
                                               cv::Size2f size,
                                               const std::array<cv::Point2f, 7>& keypoints) {
    // Inverts the palm decoding: centre and keypoint offsets from the anchor, and the box size,
    // all times the input side; e.g. a centre at x = 0.6 against an anchor at 0.5 gives raw[0] =
    // 0.1 * 192 = 19.2.
    constexpr float s = palmInputSize;
    // Layout is 0..1 centre offset, 2..3 width and height, then the 7 keypoints as x, y pairs in
    // 4..17.
    std::array<float, palmValuesPerBox> raw{};
    raw[0] = (centre.x - anchor.x) * s;
    raw[1] = (centre.y - anchor.y) * s;
    raw[2] = size.width * s;
    raw[3] = size.height * s;
    for (std::size_t k = 0; k < keypoints.size(); ++k) {
        // Keypoint k lands at 4 + 2k and 5 + 2k, so keypoint 6 uses entries 16 and 17, as in
        // decodesRegressorRow's data.
        raw[4 + 2 * k] = (keypoints[k].x - anchor.x) * s;
        raw[5 + 2 * k] = (keypoints[k].y - anchor.y) * s;
    }
    return raw;
}

// Palm detector outputs (score logits first, then the 1 x 2016 x 18 boxes) in
// which every anchor scores the logit -20 except the six anchors of the 12x12
// cell nearest to `centre`, which all report the same palm (logits 3 down to
// -2, so four of them pass).
std::vector<cv::Mat> palmOutputs(cv::Point2f centre, cv::Size2f size,
                                 const std::array<cv::Point2f, 7>& keypoints) {
    // Both outputs are 3-D with batch 1, matching the palm model's 2016 x 18 boxes and 2016 x 1
    // scores.
    const int boxesShape[] = {1, palmAnchorCount, palmValuesPerBox};
    const int scoresShape[] = {1, palmAnchorCount, 1};
    cv::Mat boxes(3, boxesShape, CV_32F, cv::Scalar(0));
    // A logit of -20 is a probability of about 2e-9, far under any threshold, so no other anchor
    // yields a palm.
    cv::Mat scores(3, scoresShape, CV_32F, cv::Scalar(-20));
    // Picks the 12x12 cell that holds the centre; the clamp keeps a centre at exactly 1.0 in cell
    // 11, e.g. centre.x = 0.5 gives gx = 6.
    const int gx = std::clamp(static_cast<int>(centre.x * 12), 0, 11);
    const int gy = std::clamp(static_cast<int>(centre.y * 12), 0, 11);
    const std::vector<cv::Point2f> anchors = palmAnchors();
    for (int k = 0; k < 6; ++k) {
        // The first 24 * 24 * 2 = 1152 anchors belong to the fine grid, then each coarse cell
        // holds 6; cell (6, 6) uses indices 1152 + 6 * 78 = 1620 to 1625.
        const int index = 24 * 24 * 2 + 6 * (12 * gy + gx) + k;
        // Each of the six rows is encoded against its own anchor, yet they all share one cell
        // centre, so all six decode to the same palm.
        const auto raw =
            encodePalm(anchors[static_cast<std::size_t>(index)], centre, size, keypoints);
        std::copy(raw.begin(), raw.end(), boxes.ptr<float>() + index * palmValuesPerBox);
        // Logits 3, 2, 1, 0, -1, -2; logit 0 is exactly 0.5, which decodeKeepsScoresFromOneHalf
        // shows is kept, so four rows pass and suppression must merge them into one palm.
        scores.ptr<float>()[index] = 3.0f - static_cast<float>(k);
    }
    // Scores come first in the list, then boxes, the order the pipeline reads them.
    return {scores, boxes};
}

// Palm detector stand-in that finds the drawn hand: keypoint 0 on the red
// disc, keypoint 2 on the blue one, a square box around both.
struct MarkerPalmModel {
    int calls = 0;

    std::vector<cv::Mat> operator()(const cv::Mat& blob) {
        ++calls;
        // Throwing on a wrongly shaped blob makes detect fail loudly instead of the marker search
        // reading the wrong memory.
        if (!isModelInput(blob, palmInputSize)) {
            throw std::runtime_error("palm input of the wrong shape");
        }
        const auto red = findMarker(blob, Marker::red);
        const auto blue = findMarker(blob, Marker::blue);
        if (!red || !blue) {
            // palmOutputs always writes six scoring anchors, so their logits are overwritten
            // afterwards to leave no palm at all.
            std::vector<cv::Mat> outputs = palmOutputs({0.5f, 0.5f}, {0.1f, 0.1f}, {});
            outputs[0].setTo(cv::Scalar(-20)); // nothing scores
            return outputs;
        }
        // Blob pixels divided by the input side give the normalised square coordinates the decoder
        // expects.
        const cv::Point2f wrist = *red / palmInputSize;
        const cv::Point2f knuckle = *blue / palmInputSize;
        const cv::Point2f centre = (wrist + knuckle) / 2;
        // The box is a square whose side is the wrist-to-knuckle distance, centred halfway between
        // them.
        const auto length = static_cast<float>(cv::norm(knuckle - wrist));
        std::array<cv::Point2f, 7> keypoints;
        // Keypoints other than 0 and 2 sit on the centre; the crop tests rely only on keypoints 0
        // and 2, the wrist and knuckle.
        keypoints.fill(centre);
        keypoints[0] = wrist;
        keypoints[2] = knuckle;
        return palmOutputs(centre, {length, length}, keypoints);
    }
};

// The landmark outputs in the model's order: 63 landmark values, presence,
// handedness, 63 world landmark values.
std::vector<cv::Mat> landmarkOutputs(const std::array<cv::Point3f, 21>& points, float presence) {
    // 21 points times x, y, z make the 63 values, stored point by point.
    cv::Mat landmarks(1, landmarkValueCount, CV_32F);
    for (std::size_t k = 0; k < points.size(); ++k) {
        landmarks.at<float>(0, static_cast<int>(3 * k)) = points[k].x;
        landmarks.at<float>(0, static_cast<int>(3 * k + 1)) = points[k].y;
        landmarks.at<float>(0, static_cast<int>(3 * k + 2)) = points[k].z;
    }
    // Presence is 1 x 1, handedness a fixed 0.25 in another 1 x 1, and world landmarks 63 zeros;
    // the landmark and world outputs share one shape, and presence and handedness share another,
    // which landmarkOutputOrder uses to check that the pipeline picks them by index.
    return {landmarks, cv::Mat(1, 1, CV_32F, cv::Scalar(presence)),
            cv::Mat(1, 1, CV_32F, cv::Scalar(0.25)),
            cv::Mat(1, landmarkValueCount, CV_32F, cv::Scalar(0))};
}

// Point k of a drawn hand: k/20 of the way from the wrist to the knuckle.
cv::Point2f pointAlong(cv::Point2f wrist, cv::Point2f knuckle, int k) {
    // k = 0 is the wrist, k = 20 the knuckle, k = 10 the midpoint; both the landmark model and
    // verifyDrawnHand use it, so expected and reported points match exactly.
    return wrist + (knuckle - wrist) * (static_cast<float>(k) / 20.0f);
}

// Landmark model stand-in that finds the drawn hand in the crop and puts its
// 21 points on the line from the red to the blue disc (z = point index).
struct MarkerLandmarkModel {
    int calls = 0;
    // Default presence of 0.9 is above the 0.5 threshold presenceThreshold checks; tests lower it
    // to make the model lose the hand.
    float presence = 0.9f;

    std::vector<cv::Mat> operator()(const cv::Mat& blob) {
        ++calls;
        if (!isModelInput(blob, landmarkInputSize)) {
            throw std::runtime_error("landmark input of the wrong shape");
        }
        const auto red = findMarker(blob, Marker::red);
        const auto blue = findMarker(blob, Marker::blue);
        // Zero-filled so a miss still returns a full 63-value output, with presence 0 marking the
        // hand as absent.
        std::array<cv::Point3f, 21> points{};
        if (!red || !blue) {
            return landmarkOutputs(points, 0.0f);
        }
        for (int k = 0; k < 21; ++k) {
            // Points are in crop pixels because the markers were found in the landmark blob; the
            // pipeline maps them back through the crop.
            const cv::Point2f p = pointAlong(*red, *blue, k);
            // z carries the point index, which lets landmark tests check that z goes through the
            // crop's scale.
            points[static_cast<std::size_t>(k)] = cv::Point3f(p.x, p.y, static_cast<float>(k));
        }
        return landmarkOutputs(points, presence);
    }
};

// The lambdas hold references, so `palm` and `landmarks` must outlive the pipeline; the tests read
// their call counts afterwards.
HandPipeline markerPipeline(MarkerPalmModel& palm, MarkerLandmarkModel& landmarks) {
    return HandPipeline([&palm](const cv::Mat& blob) { return palm(blob); },
                        [&landmarks](const cv::Mat& blob) { return landmarks(blob); });
}

// Checks one found hand against the drawn one: 21 typed points on the line.
void verifyDrawnHand(const HandPipeline::Hand& hand, cv::Point2f wrist, cv::Point2f knuckle,
                     double tolerance) {
    // The pipeline must return all 21 points, each tagged with its index as its type.
    QCOMPARE(hand.points.size(), std::size_t(21));
    for (int k = 0; k < 21; ++k) {
        const HandPipeline::Point& p = hand.points[static_cast<std::size_t>(k)];
        QCOMPARE(p.type, k);
        // Each found point must lie k/20 along the drawn wrist-to-knuckle line in frame pixels,
        // which holds only if the crop and its inverse mapping agree.
        COMPARE_POINT(cv::Point2f(p.x, p.y), pointAlong(wrist, knuckle, k), tolerance);
    }
}

} // namespace

// Each `_data` slot supplies rows for the test slot of the same name, which reads them with
// QFETCH.
class TestHandPipeline : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void anchorsFollowTheTwoGrids() {
        const std::vector<cv::Point2f> anchors = palmAnchors();
        // 2016 = 24 * 24 * 2 + 12 * 12 * 6 = 1152 + 864 anchors.
        QCOMPARE(anchors.size(), std::size_t(2016));
        // 24x24 cells with 2 anchors each, row by row.
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                const cv::Point2f centre((x + 0.5f) / 24, (y + 0.5f) / 24);
                for (int k = 0; k < 2; ++k) {
                    // Both anchors of a cell sit on the cell's centre, (x + 0.5) / 24.
                    COMPARE_POINT(anchors[static_cast<std::size_t>(2 * (24 * y + x) + k)], centre,
                                  1e-6);
                }
            }
        }
        // Then 12x12 cells with 6 anchors each.
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x) {
                const cv::Point2f centre((x + 0.5f) / 12, (y + 0.5f) / 12);
                for (int k = 0; k < 6; ++k) {
                    // Coarse anchors start at index 1152, right after the fine grid.
                    COMPARE_POINT(anchors[static_cast<std::size_t>(1152 + 6 * (12 * y + x) + k)],
                                  centre, 1e-6);
                }
            }
        }
        // Spot checks at the grid seams: the fine grid runs from 1/48 to 47/48, and the coarse
        // grid starts at 1/24 at index 1152.
        COMPARE_POINT(anchors.front(), cv::Point2f(1.0f / 48, 1.0f / 48), 1e-6);
        COMPARE_POINT(anchors[1151], cv::Point2f(47.0f / 48, 47.0f / 48), 1e-6);
        COMPARE_POINT(anchors[1152], cv::Point2f(1.0f / 24, 1.0f / 24), 1e-6);
        COMPARE_POINT(anchors.back(), cv::Point2f(23.0f / 24, 23.0f / 24), 1e-6);
    }

    void decodesRegressorRow_data() {
        QTest::addColumn<QPointF>("anchor");
        QTest::addColumn<QList<double>>("raw");
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<QPointF>("keypoint0");
        QTest::addColumn<QPointF>("keypoint6");

        // Raw values are in input pixels: 48 / 192 = 0.25 wide and 96 / 192 = 0.5 high, centred on
        // the anchor (0.25, 0.75), so the top left is (0.125, 0.5) and zero keypoint offsets put
        // keypoints on the anchor.
        QList<double> centred(18, 0.0);
        centred[2] = 48;
        centred[3] = 96;
        QTest::newRow("on the anchor")
            << QPointF(0.25, 0.75) << centred << QRectF(0.125, 0.5, 0.25, 0.5)
            << QPointF(0.25, 0.75) << QPointF(0.25, 0.75);
        QList<double> offset(18, 0.0);
        offset[0] = 19.2;   // +0.1
        offset[1] = -9.6;   // -0.05
        offset[2] = 38.4;   // 0.2 wide
        offset[3] = 57.6;   // 0.3 high
        offset[4] = -96;    // keypoint 0 at -0.5
        offset[5] = 192;    // +1
        offset[16] = 9.6;   // keypoint 6 at +0.05
        offset[17] = -3.84; // -0.02
        // Centre (0.6, 0.45) with size 0.2 x 0.3 gives the top left (0.5, 0.3); keypoint 0 lands
        // at (0.0, 1.5), outside the unit square, which shows decoding does not clamp.
        QTest::newRow("offset") << QPointF(0.5, 0.5) << offset << QRectF(0.5, 0.3, 0.2, 0.3)
                                << QPointF(0.0, 1.5) << QPointF(0.55, 0.48);
    }

    void decodesRegressorRow() {
        QFETCH(QPointF, anchor);
        QFETCH(QList<double>, raw);
        QFETCH(QRectF, box);
        QFETCH(QPointF, keypoint0);
        QFETCH(QPointF, keypoint6);

        // decodePalm reads 18 consecutive floats, so the test data is copied into a contiguous
        // float array.
        std::array<float, 18> values{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = static_cast<float>(raw[static_cast<qsizetype>(i)]);
        }
        // The score is passed in by the caller and must come back unchanged.
        const PalmDetection palm = decodePalm(values.data(), pt(anchor), 0.7f);
        COMPARE_POINT(palm.box.tl(), pt(box.topLeft()), 1e-5);
        COMPARE_POINT(palm.box.br(), pt(box.bottomRight()), 1e-5);
        COMPARE_POINT(palm.keypoints[0], pt(keypoint0), 1e-5);
        COMPARE_POINT(palm.keypoints[6], pt(keypoint6), 1e-5);
        QCOMPARE(palm.score, 0.7f);
    }

    void decodeKeepsScoresFromOneHalf() {
        const std::vector<cv::Point2f> anchors = palmAnchors();
        // Boxes are given as 2016 x 18 and logits as 1 x 2016, 2-D shapes and not the model's 3-D
        // ones, and decodePalms accepts them.
        cv::Mat boxes(palmAnchorCount, palmValuesPerBox, CV_32F, cv::Scalar(0));
        // Logit -5 is about 0.0067, under the 0.5 threshold, so every other anchor is dropped.
        cv::Mat logits(1, palmAnchorCount, CV_32F, cv::Scalar(-5));
        logits.at<float>(0, 10) = 0.0f;     // exactly 0.5: kept
        logits.at<float>(0, 11) = -0.01f;   // just below: dropped
        // A huge logit must not overflow; it is clipped to 100, whose sigmoid rounds to exactly
        // 1.0f.
        logits.at<float>(0, 2000) = 500.0f; // clipped to 100: kept with score 1
        logits.at<float>(0, 12) = NAN;      // dropped
        // 19.2 / 192 = 0.1 wide and high around the anchor, so the top left is the anchor minus
        // 0.05.
        boxes.at<float>(2000, 2) = 19.2f;
        boxes.at<float>(2000, 3) = 19.2f;
        const std::vector<PalmDetection> palms = decodePalms(boxes, logits, anchors, 0.5f);
        // Survivors come out in anchor order, index 10 before 2000, even though 2000 scores
        // higher.
        QCOMPARE(palms.size(), std::size_t(2));
        QCOMPARE(palms[0].score, 0.5f);
        // Anchor 10 has a zero-size box, so its top left is the anchor itself.
        COMPARE_POINT(palms[0].box.tl(), anchors[10], 1e-6);
        QCOMPARE(palms[1].score, 1.0f);
        COMPARE_POINT(palms[1].box.tl(), anchors[2000] - cv::Point2f(0.05f, 0.05f), 1e-6);

        // A boxes table one row short of the anchor count must throw, not read past its end.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 decodePalms(boxes.rowRange(0, 2015), logits, anchors, 0.5f));
    }

    void weightedSuppression_data() {
        QTest::addColumn<double>("shift");
        QTest::addColumn<bool>("merged");

        // Two unit-high boxes shifted by d overlap with IoU (1 - d) / (1 + d).
        QTest::newRow("IoU 1/3 merges") << 0.5 << true;
        // For d = 0.5 the IoU is 0.5 / 1.5 = 1/3, above 0.3; for d = 0.6 it is 0.4 / 1.6 = 0.25,
        // below it.
        QTest::newRow("IoU 1/4 stays apart") << 0.6 << false;
    }

    void weightedSuppression() {
        QFETCH(double, shift);
        QFETCH(bool, merged);

        const auto d = static_cast<float>(shift);
        PalmDetection strong;
        strong.box = cv::Rect2f(0, 0, 1, 1);
        strong.keypoints[0] = {0, 0};
        strong.score = 0.9f;
        // Copying strong keeps the other keypoints equal, so only keypoint 0 and the box x differ
        // and show the averaging.
        PalmDetection weak = strong;
        weak.box.x = d;
        weak.keypoints[0] = {d, 3};
        weak.score = 0.6f;
        PalmDetection separate = strong;
        separate.box = cv::Rect2f(5, 5, 1, 1);
        separate.keypoints[0] = {5, 5};
        separate.score = 0.8f;

        // Input order is weak, separate, strong, and the expected output is in descending score,
        // so suppression must sort.
        const std::vector<PalmDetection> kept =
            weightedNonMaxSuppression({weak, separate, strong}, 0.3f);
        if (merged) {
            QCOMPARE(kept.size(), std::size_t(2));
            // Merged boxes are score-weighted means; for d = 0.5, left = 0.6 * 0.5 / 1.5 = 0.2,
            // and keypoint 0's y = 0.6 * 3 / 1.5 = 1.2.
            const float left = 0.6f * d / 1.5f; // (0.9 * 0 + 0.6 * d) / 1.5
            COMPARE_POINT(kept[0].box.tl(), cv::Point2f(left, 0), 1e-5);
            COMPARE_POINT(kept[0].box.br(), cv::Point2f(1 + left, 1), 1e-5);
            COMPARE_POINT(kept[0].keypoints[0], cv::Point2f(left, 0.6f * 3 / 1.5f), 1e-5);
            // The merged palm keeps the strongest member's score and does not average it.
            QCOMPARE(kept[0].score, 0.9f);
            QCOMPARE(kept[1].box, separate.box);
            QCOMPARE(kept[1].score, 0.8f);
        } else {
            QCOMPARE(kept.size(), std::size_t(3));
            QCOMPARE(kept[0].box, strong.box);
            QCOMPARE(kept[1].box, separate.box);
            QCOMPARE(kept[2].box, weak.box);
            QCOMPARE(kept[2].score, 0.6f);
        }
    }

    void letterboxMapsBack_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPointF>("dot");
        QTest::addColumn<int>("padLeft");
        QTest::addColumn<int>("padTop");

        // Side is the longer edge and the shorter one is padded on both sides: 320 x 240 gives
        // side 320 and 40 rows above.
        QTest::newRow("landscape") << QSize(320, 240) << QPointF(250.5, 30.5) << 0 << 40;
        QTest::newRow("portrait") << QSize(240, 320) << QPointF(30.5, 250.5) << 40 << 0;
        // An odd difference is rounded down: (301 - 200) / 2 = 50.5 gives padTop 50.
        QTest::newRow("odd padding") << QSize(301, 200) << QPointF(100.5, 150.5) << 0 << 50;
        QTest::newRow("square") << QSize(200, 200) << QPointF(20.5, 180.5) << 0 << 0;
    }

    void letterboxMapsBack() {
        QFETCH(QSize, size);
        QFETCH(QPointF, dot);
        QFETCH(int, padLeft);
        QFETCH(int, padTop);

        cv::Mat image(size.height(), size.width(), CV_8UC3, background);
        fillDisc(image, pt(dot), 6, cv::Scalar(0, 0, 255));
        const Letterbox letterbox = letterboxFor(image.size());
        QCOMPARE(letterbox.side, std::max(size.width(), size.height()));
        QCOMPARE(letterbox.padLeft, padLeft);
        QCOMPARE(letterbox.padTop, padTop);

        // The frame is padded to a square and resized to the 192 palm input, then turned into the
        // float blob.
        const cv::Mat blob = inputBlob(letterboxed(image, letterbox, palmInputSize));
        QVERIFY(isModelInput(blob, palmInputSize));
        const auto found = findMarker(blob, Marker::red); // red in the first (R) plane
        QVERIFY(found);
        // toImage maps normalised square coordinates back to frame pixels; the 1 px tolerance
        // absorbs resampling of the disc, e.g. 320 to 192 shrinks it by 0.6.
        const cv::Point2f back = letterbox.toImage(*found / palmInputSize);
        COMPARE_POINT(back, pt(dot), 1.0);
        // toNormalized must exactly invert toImage, hence the tight tolerance.
        COMPARE_POINT(letterbox.toNormalized(back), *found / palmInputSize, 1e-5);
        // The padding is black, the picture keeps its grey.
        const auto* values = blob.ptr<float>();
        // values[0] is the R value of the blob's top-left pixel: 0 when padding is present, and
        // the picture's grey when the frame is already square.
        QCOMPARE(values[0] == 0.0f, padLeft > 0 || padTop > 0);
        // Index 96 * 192 + 96 is the middle pixel of the R plane, inside the picture in every row;
        // the check shows values are plain bytes / 255, with no mean shift.
        QVERIFY(std::abs(values[96 * 192 + 96] - 50.0f / 255) < 1e-3);
    }

    void handRotation_data() {
        QTest::addColumn<QPointF>("direction");
        QTest::addColumn<double>("rotation");

        // Angles are clockwise from straight up in image coordinates, where y grows downward.
        QTest::newRow("up") << QPointF(0, -10) << 0.0;
        QTest::newRow("right") << QPointF(10, 0) << 90.0;
        QTest::newRow("left") << QPointF(-10, 0) << -90.0;
        // A hand pointing straight down reports -180 degrees, not +180.
        QTest::newRow("down") << QPointF(0, 10) << -180.0;
        QTest::newRow("up and right") << QPointF(10, -10) << 45.0;
        QTest::newRow("down and left") << QPointF(-10, 10) << -135.0;
    }

    void handRotation() {
        QFETCH(QPointF, direction);
        QFETCH(double, rotation);

        const cv::Point2f wrist(100, 100);
        // The second argument is the point the hand points to, here the wrist plus the row's
        // direction.
        const float angle = HandGeometry::handRotation(wrist, wrist + pt(direction));
        QVERIFY2(std::abs(angle - rotation * degrees) < 1e-5,
                 QByteArray::number(angle).constData());
    }

    void cropTransformRoundTrip_data() {
        QTest::addColumn<double>("rotation");

        QTest::newRow("upright") << 0.0;
        QTest::newRow("quarter turn") << 90.0;
        QTest::newRow("tilted") << -30.0;
        QTest::newRow("upside down") << -180.0;
    }

    void cropTransformRoundTrip() {
        QFETCH(double, rotation);

        HandCrop crop;
        crop.center = {150, 110};
        crop.side = 120;
        crop.rotation = static_cast<float>(rotation * degrees);
        // toImage and toCrop must invert each other for corners, interior points and the crop's
        // middle, scaled by side / 224.
        for (const cv::Point2f p : {cv::Point2f(0, 0), cv::Point2f(224, 0), cv::Point2f(17, 201),
                                    cv::Point2f(112, 112)}) {
            COMPARE_POINT(crop.toCrop(crop.toImage(p, 224), 224), p, 1e-3);
        }
        // The crop's middle is its centre, its top edge lies towards the hand's
        // direction, at half a side.
        COMPARE_POINT(crop.toImage({112, 112}, 224), crop.center, 1e-3);
        // The crop's up direction in the frame is (sin r, -cos r): r = 90 degrees points it right,
        // along +x.
        const cv::Point2f up(static_cast<float>(std::sin(rotation * degrees)),
                             static_cast<float>(-std::cos(rotation * degrees)));
        COMPARE_POINT(crop.toImage({112, 0}, 224), crop.center + up * 60.0f, 1e-3);

        // The warped pixels agree with the transform: a dot drawn in the frame
        // shows up in the crop where toCrop puts it.
        const cv::Point2f dot(170.5f, 90.5f);
        cv::Mat image(240, 320, CV_8UC3, background);
        fillDisc(image, dot, 5, cv::Scalar(255, 0, 0));
        const auto found =
            findMarker(inputBlob(warpCrop(image, crop, landmarkInputSize)), Marker::blue);
        QVERIFY(found);
        // The centroid of the warped dot must lie within half a crop pixel of where toCrop places
        // the dot.
        COMPARE_POINT(*found, crop.toCrop(dot, 224), 0.5);
        // bounds() must enclose the rotated crop corners, within a small float margin.
        const cv::Rect2f bounds = crop.bounds();
        for (const cv::Point2f corner : {cv::Point2f(0, 0), cv::Point2f(224, 224)}) {
            const cv::Point2f p = crop.toImage(corner, 224);
            QVERIFY(p.x >= bounds.x - 1e-3f && p.x <= bounds.x + bounds.width + 1e-3f);
            QVERIFY(p.y >= bounds.y - 1e-3f && p.y <= bounds.y + bounds.height + 1e-3f);
        }
    }

    void palmCrop_data() {
        QTest::addColumn<QPointF>("wrist");
        QTest::addColumn<QPointF>("knuckle");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QPointF>("centre");

        // Palm box 80 x 60 around (160, 120): shift 0.5 x 60 towards the
        // fingers, side 2.6 x 80.
        QTest::newRow("pointing up")
            << QPointF(160, 150) << QPointF(160, 90) << 0.0 << QPointF(160, 90);
        // Pointing right: the box centre (160, 120) moves 30 px to the right, to (190, 120), and
        // the turn is +90 degrees.
        QTest::newRow("pointing right")
            << QPointF(130, 120) << QPointF(190, 120) << 90.0 << QPointF(190, 120);
        QTest::newRow("pointing left")
            << QPointF(190, 120) << QPointF(130, 120) << -90.0 << QPointF(130, 120);
    }

    void palmCrop() {
        QFETCH(QPointF, wrist);
        QFETCH(QPointF, knuckle);
        QFETCH(double, rotation);
        QFETCH(QPointF, centre);

        PalmDetection palm;
        palm.box = cv::Rect2f(120, 90, 80, 60);
        palm.keypoints[0] = pt(wrist);
        palm.keypoints[2] = pt(knuckle);
        // The crop turn comes from keypoint 0 towards keypoint 2, the wrist to the knuckle.
        const HandCrop crop = cropFromPalm(palm);
        QVERIFY(std::abs(crop.rotation - rotation * degrees) < 1e-5);
        COMPARE_POINT(crop.center, pt(centre), 1e-3);
        // 2.6 * 80 = 208 in every row, independent of the turn.
        QCOMPARE(crop.side, 208.0f);

        // In the crop the hand points up: the knuckle straight above the wrist.
        const cv::Mat image = drawHand({320, 240}, pt(wrist), pt(knuckle));
        const cv::Mat blob = inputBlob(warpCrop(image, crop, landmarkInputSize));
        const auto red = findMarker(blob, Marker::red);
        const auto blue = findMarker(blob, Marker::blue);
        QVERIFY(red && blue);
        QVERIFY(std::abs(red->x - blue->x) < 0.5f);
        // The 60 px wrist-to-knuckle gap scales to about 60 * 224 / 208 ≈ 64.6 crop pixels, so the
        // blue disc sits more than 50 px above the red one.
        QVERIFY(blue->y < red->y - 50);
    }

    void trackingCropFollowsHandAxis() {
        // An upright hand: wrist at the bottom, finger joints above it.
        std::array<cv::Point3f, 21> points{};
        for (std::size_t k = 0; k < points.size(); ++k) {
            // Unused points sit on the wrist so they stay inside the expected box.
            points[k] = cv::Point3f(200, 200, 0);
        }
        points[0] = {200, 200, 0};
        points[1] = {180, 180, 0}; // thumb side, 20 left
        points[17] = {215, 160, 0};
        points[18] = {220, 130, 0}; // little finger side, 20 right
        points[9] = {200, 150, 0};
        points[10] = {200, 120, 0}; // highest tracked point
        points[12] = {200, 60, 0};  // a fingertip: not part of the box
        HandCrop crop = cropFromLandmarks(points);
        QVERIFY(std::abs(crop.rotation) < 1e-6);
        // Box x 180..220, y 120..200: 40 x 80; shifted up by 8; side 160.
        COMPARE_POINT(crop.center, cv::Point2f(200, 152), 1e-3);
        QCOMPARE(crop.side, 160.0f);

        // The same hand turned to point right (90 degrees clockwise about the
        // wrist) gives the same crop, turned.
        for (cv::Point3f& p : points) {
            const cv::Point3f d = p - cv::Point3f(200, 200, 0);
            // (dx, dy) becomes (-dy, dx), a clockwise quarter turn in image coordinates: up (0,
            // -50) becomes right (50, 0), and the old centre offset (0, -48) moves to (48, 0),
            // giving (248, 200).
            p = cv::Point3f(200 - d.y, 200 + d.x, 0);
        }
        crop = cropFromLandmarks(points);
        // Pointing right gives +pi / 2, consistent with handRotation's clockwise convention.
        QVERIFY(std::abs(crop.rotation - std::numbers::pi_v<float> / 2) < 1e-5);
        COMPARE_POINT(crop.center, cv::Point2f(248, 200), 1e-3);
        QCOMPARE(crop.side, 160.0f);
    }

    void landmarksMapBack_data() {
        QTest::addColumn<QList<double>>("palm"); // box centre, kp0, kp2 (normalised)
        QTest::addColumn<QList<QPointF>>("cropPoints");
        QTest::addColumn<QList<QPointF>>("imagePoints");

        // A 320x240 frame sits at rows 40..280 of the 320 square. The palm box
        // is 0.25 (80 px) around the frame's middle (160, 120).
        QTest::newRow("pointing up") // crop centre (160, 80), side 208, no turn
            << QList<double>{0.5, 0.5, 0.5, 0.6, 0.5, 0.4}
            << QList<QPointF>{{112, 112}, {0, 0}, {224, 224}, {56, 168}}
            << QList<QPointF>{{160, 80}, {56, -24}, {264, 184}, {108, 132}};
        QTest::newRow("pointing right") // crop centre (200, 120), side 208, +90 degrees
            << QList<double>{0.5, 0.5, 0.4, 0.5, 0.6, 0.5}
            << QList<QPointF>{{112, 112}, {112, 0}, {0, 0}, {224, 112}}
            << QList<QPointF>{{200, 120}, {304, 120}, {304, 16}, {200, 224}};
    }

    void landmarksMapBack() {
        QFETCH(QList<double>, palm);
        QFETCH(QList<QPointF>, cropPoints);
        QFETCH(QList<QPointF>, imagePoints);

        // Reads entry i of the row's palm list as a float.
        const auto f = [&palm](int i) {
            return static_cast<float>(palm[i]);
        };
        std::array<cv::Point2f, 7> keypoints;
        // Keypoints other than 0 and 2 default to the box centre; only the wrist and knuckle
        // keypoints steer the crop.
        keypoints.fill({f(0), f(1)});
        keypoints[0] = {f(2), f(3)};
        keypoints[2] = {f(4), f(5)};
        // The palm outputs are built once and do not depend on the frame, so any frame yields this
        // palm.
        const std::vector<cv::Mat> palmOut = palmOutputs({f(0), f(1)}, {0.25f, 0.25f}, keypoints);

        std::array<cv::Point3f, 21> points{};
        // Only the listed points get crop positions and z = 22.4; the rest of the 21 stay at zero
        // and are not checked.
        for (qsizetype i = 0; i < cropPoints.size(); ++i) {
            points[static_cast<std::size_t>(i)] =
                cv::Point3f(pt(cropPoints[i]).x, pt(cropPoints[i]).y, 22.4f);
        }
        int palmCalls = 0;
        int landmarkCalls = 0;
        // Both lambdas count calls and return empty output lists for a wrongly shaped blob instead
        // of the prepared outputs.
        HandPipeline pipeline(
            [&](const cv::Mat& blob) {
                ++palmCalls;
                return isModelInput(blob, palmInputSize) ? palmOut : std::vector<cv::Mat>{};
            },
            [&](const cv::Mat& blob) {
                ++landmarkCalls;
                return isModelInput(blob, landmarkInputSize) ? landmarkOutputs(points, 0.8f)
                                                             : std::vector<cv::Mat>{};
            });
        // A plain grey frame is enough, since neither output depends on the pixels.
        const HandPipeline::Result result = pipeline.detect(cv::Mat(240, 320, CV_8UC3, background));
        QCOMPARE(result.imageWidth, 320);
        QCOMPARE(result.imageHeight, 240);
        // One call to each model shows the palm found on the first frame goes straight to the
        // landmark model.
        QCOMPARE(palmCalls, 1);
        QCOMPARE(landmarkCalls, 1);
        QCOMPARE(result.hands.size(), std::size_t(1));
        const HandPipeline::Hand& hand = result.hands[0];
        QCOMPARE(hand.presence, 0.8f);
        QCOMPARE(hand.points.size(), std::size_t(21));
        for (qsizetype i = 0; i < imagePoints.size(); ++i) {
            const HandPipeline::Point& p = hand.points[static_cast<std::size_t>(i)];
            QCOMPARE(p.type, static_cast<int>(i));
            COMPARE_POINT(cv::Point2f(p.x, p.y), pt(imagePoints[i]), 1e-2);
            // z is scaled like x and y: 22.4 * 208 / 224 = 20.8 frame pixels.
            QVERIFY(std::abs(p.z - 20.8f) < 1e-3); // 22.4 crop pixels x 208 / 224
        }
    }

    void findsDrawnHand_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPointF>("wrist");
        QTest::addColumn<QPointF>("knuckle");

        QTest::newRow("upright") << QSize(320, 240) << QPointF(150, 170) << QPointF(150, 110);
        QTest::newRow("pointing right")
            << QSize(320, 240) << QPointF(120, 120) << QPointF(180, 120);
        QTest::newRow("tilted left") << QSize(320, 240) << QPointF(200, 200) << QPointF(160, 150);
        QTest::newRow("upside down") << QSize(320, 240) << QPointF(100, 60) << QPointF(100, 120);
        QTest::newRow("portrait frame") << QSize(240, 320) << QPointF(60, 250) << QPointF(90, 200);
    }

    void findsDrawnHand() {
        QFETCH(QSize, size);
        QFETCH(QPointF, wrist);
        QFETCH(QPointF, knuckle);

        MarkerPalmModel palm;
        MarkerLandmarkModel landmarks;
        // Each row uses a new pipeline, so the first detect has no tracked hand and must start
        // from the palm detector.
        HandPipeline pipeline = markerPipeline(palm, landmarks);
        const cv::Mat image = drawHand({size.width(), size.height()}, pt(wrist), pt(knuckle));
        const HandPipeline::Result result = pipeline.detect(image);
        QCOMPARE(result.imageWidth, size.width());
        QCOMPARE(result.imageHeight, size.height());
        QCOMPARE(result.hands.size(), std::size_t(1));
        verifyDrawnHand(result.hands[0], pt(wrist), pt(knuckle), 1.0);
        // One palm call and one landmark call for a hand found on the first frame.
        QCOMPARE(palm.calls, 1);
        QCOMPARE(landmarks.calls, 1);

        // Nothing drawn: the palm detector finds nothing, no landmark run.
        pipeline.resetTracking();
        QVERIFY(pipeline.detect(cv::Mat(image.size(), CV_8UC3, background)).hands.empty());
        QCOMPARE(palm.calls, 2);
        // With no markers the palm detector reports nothing and the landmark model is not called.
        QCOMPARE(landmarks.calls, 1);
    }

    void mirroredFrameGivesMirroredPoints() {
        const cv::Point2f wrist(130, 180);
        const cv::Point2f knuckle(175, 130);
        const cv::Mat image = drawHand({320, 240}, wrist, knuckle);
        cv::Mat mirrored;
        // Flip code 1 mirrors left to right: pixel x goes to 319 - x, which for continuous centres
        // is 320 - x.
        cv::flip(image, mirrored, 1);

        MarkerPalmModel palm;
        MarkerLandmarkModel landmarks;
        HandPipeline pipeline = markerPipeline(palm, landmarks);
        const HandPipeline::Result straight = pipeline.detect(image);
        // Resetting makes the mirrored frame start from the palm detector, not from the unmirrored
        // hand's crop.
        pipeline.resetTracking();
        const HandPipeline::Result flipped = pipeline.detect(mirrored);
        QCOMPARE(straight.hands.size(), std::size_t(1));
        QCOMPARE(flipped.hands.size(), std::size_t(1));
        for (std::size_t k = 0; k < 21; ++k) {
            const HandPipeline::Point& a = straight.hands[0].points[k];
            const HandPipeline::Point& b = flipped.hands[0].points[k];
            COMPARE_POINT(cv::Point2f(b.x, b.y), cv::Point2f(320 - a.x, a.y), 1.0);
        }
        // The crops mirror too: opposite turn, mirrored centre.
        const HandCrop& a = straight.hands[0].crop;
        const HandCrop& b = flipped.hands[0].crop;
        // Mirroring negates the turn; 0.02 rad allows for the resampled marker centroids.
        QVERIFY(std::abs(a.rotation + b.rotation) < 0.02f);
        // Wrist to knuckle is (45, -50), about 42 degrees or 0.73 rad clockwise from up.
        QVERIFY(a.rotation > 0.5f); // up and to the right
        COMPARE_POINT(b.center, cv::Point2f(320 - a.center.x, a.center.y), 1.0);
    }

    void presenceThreshold_data() {
        QTest::addColumn<float>("presence");
        QTest::addColumn<bool>("found");

        QTest::newRow("just below") << 0.49f << false;
        // A presence of exactly 0.5 counts as found, and NaN never does.
        QTest::newRow("at the threshold") << 0.5f << true;
        QTest::newRow("not a number") << float(NAN) << false;
    }

    void presenceThreshold() {
        QFETCH(float, presence);
        QFETCH(bool, found);

        MarkerPalmModel palm;
        MarkerLandmarkModel landmarks;
        landmarks.presence = presence;
        HandPipeline pipeline = markerPipeline(palm, landmarks);
        const cv::Mat image = drawHand({320, 240}, {150, 170}, {150, 110});
        QCOMPARE(pipeline.detect(image).hands.size(), std::size_t(found ? 1 : 0));
        QCOMPARE(pipeline.isTracking(), found);
        // A hand is followed without the palm detector; without one, the next
        // frame starts from the palm detector again.
        QCOMPARE(pipeline.detect(image).hands.size(), std::size_t(found ? 1 : 0));
        // When the hand is found, the second frame is followed from its landmarks without the palm
        // detector; when it is not, every frame runs the palm detector, and the landmark model
        // runs once per frame either way.
        QCOMPARE(palm.calls, found ? 1 : 2);
        QCOMPARE(landmarks.calls, 2);
    }

    void tracksWithLandmarkModelOnly() {
        MarkerPalmModel palm;
        MarkerLandmarkModel landmarks;
        HandPipeline pipeline = markerPipeline(palm, landmarks);

        // A hand moving 6 px right and turning 8 degrees per frame.
        cv::Point2f wrist(120, 190);
        const float length = 60;
        for (int frame = 0; frame < 6; ++frame) {
            // Frames turn from 0 to 40 degrees in steps of 8 while the wrist moves 6 px right each
            // frame, small enough for the previous frame's crop to still hold the hand.
            const float angle = static_cast<float>(frame * 8 * degrees);
            const cv::Point2f knuckle =
                wrist + cv::Point2f(std::sin(angle), -std::cos(angle)) * length;
            const HandPipeline::Result result =
                pipeline.detect(drawHand({320, 240}, wrist, knuckle));
            QCOMPARE(result.hands.size(), std::size_t(1));
            verifyDrawnHand(result.hands[0], wrist, knuckle, 1.0);
            // The palm detector runs only on the first frame; every later frame is followed by the
            // landmark model alone.
            QCOMPARE(palm.calls, 1);
            QCOMPARE(landmarks.calls, frame + 1);
            wrist.x += 6;
        }
    }

    void lostHandFallsBackToPalmDetector() {
        MarkerPalmModel palm;
        MarkerLandmarkModel landmarks;
        HandPipeline pipeline = markerPipeline(palm, landmarks);
        const cv::Mat image = drawHand({320, 240}, {150, 170}, {150, 110});

        QCOMPARE(pipeline.detect(image).hands.size(), std::size_t(1));
        QCOMPARE(pipeline.detect(image).hands.size(), std::size_t(1));
        QCOMPARE(palm.calls, 1);
        QCOMPARE(landmarks.calls, 2);

        // The landmark model loses the hand: the palm detector runs on the same
        // frame, and its palm goes to the landmark model again.
        landmarks.presence = 0.2f;
        QVERIFY(pipeline.detect(image).hands.empty());
        QCOMPARE(palm.calls, 2);
        // A low presence on a followed frame reruns the palm detector on the same frame: landmark
        // call 3 on the tracked crop, palm call 2, then landmark call 4 on the palm's crop, which
        // also fails.
        QCOMPARE(landmarks.calls, 4);
        QVERIFY(!pipeline.isTracking());
        QVERIFY(pipeline.detect(image).hands.empty());
        // With no hand followed, the next frame starts from the palm detector: palm 3, landmark 5.
        QCOMPARE(palm.calls, 3);
        QCOMPARE(landmarks.calls, 5);

        // Found again through the palm detector, then followed.
        landmarks.presence = 0.9f;
        QCOMPARE(pipeline.detect(image).hands.size(), std::size_t(1));
        QCOMPARE(pipeline.detect(image).hands.size(), std::size_t(1));
        QCOMPARE(palm.calls, 4);
        // Found through palm 4 and landmark 6, then followed with landmark 7 alone.
        QCOMPARE(landmarks.calls, 7);

        // The hand leaves the picture while followed.
        QVERIFY(pipeline.detect(cv::Mat(240, 320, CV_8UC3, background)).hands.empty());
        QCOMPARE(palm.calls, 5);
        // Landmark call 8 on the tracked crop finds no markers, then palm call 5 finds nothing, so
        // the landmark model is not called again.
        QCOMPARE(landmarks.calls, 8);

        // resetTracking forgets a followed hand.
        QCOMPARE(pipeline.detect(image).hands.size(), std::size_t(1));
        pipeline.resetTracking();
        QVERIFY(!pipeline.isTracking());
        QCOMPARE(pipeline.detect(image).hands.size(), std::size_t(1));
        // Palm 6 with landmark 9 finds the hand; after the reset, palm 7 with landmark 10 must
        // find it again instead of following it.
        QCOMPARE(palm.calls, 7);
        QCOMPARE(landmarks.calls, 10);
    }

    void landmarkOutputOrder_data() {
        QTest::addColumn<QList<int>>("order"); // landmark model outputs by their model index
        QTest::addColumn<int>("landmarkOutput");
        QTest::addColumn<int>("presenceOutput");

        // 0 landmarks, 1 presence, 2 handedness (0.25), 3 world landmarks (zeros)
        QTest::newRow("model order, by size") << QList<int>{0, 1, 2, 3} << -1 << -1;
        // Order {3, 0, 2, 1} puts the landmarks at position 1 and presence at position 3; -1
        // leaves the choice to the pipeline.
        QTest::newRow("world first, presence last") << QList<int>{3, 0, 2, 1} << 1 << 3;
        QTest::newRow("handedness first") << QList<int>{2, 1, 0, 3} << 2 << 1;
    }

    void landmarkOutputOrder() {
        QFETCH(QList<int>, order);
        QFETCH(int, landmarkOutput);
        QFETCH(int, presenceOutput);

        MarkerPalmModel palm;
        MarkerLandmarkModel landmarks;
        HandPipeline::Options options;
        options.landmarkOutput = landmarkOutput;
        options.presenceOutput = presenceOutput;
        // The second lambda permutes the landmark model's outputs, so only the options' indices
        // tell the pipeline where each one is: taking the zero world landmarks would move the
        // points off the line, and taking handedness (0.25) as presence would drop the hand.
        HandPipeline pipeline([&palm](const cv::Mat& blob) { return palm(blob); },
                              [&](const cv::Mat& blob) {
                                  const std::vector<cv::Mat> outputs = landmarks(blob);
                                  std::vector<cv::Mat> reordered;
                                  for (const int index : order) {
                                      reordered.push_back(outputs[static_cast<std::size_t>(index)]);
                                  }
                                  return reordered;
                              },
                              options);
        const cv::Point2f wrist(150, 170), knuckle(150, 110);
        const HandPipeline::Result result = pipeline.detect(drawHand({320, 240}, wrist, knuckle));
        QCOMPARE(result.hands.size(), std::size_t(1));
        // Presence 0.9 shows the presence output was read, not handedness.
        QCOMPARE(result.hands[0].presence, 0.9f);
        verifyDrawnHand(result.hands[0], wrist, knuckle, 1.0);
    }

    void malformedOutputsThrow_data() {
        QTest::addColumn<bool>("palmBroken");
        QTest::addColumn<bool>("landmarkBroken");

        QTest::newRow("palm scores missing") << true << false;
        QTest::newRow("landmarks missing") << false << true;
    }

    void malformedOutputsThrow() {
        QFETCH(bool, palmBroken);
        QFETCH(bool, landmarkBroken);

        MarkerPalmModel palm;
        MarkerLandmarkModel landmarks;
        HandPipeline pipeline(
            [&](const cv::Mat& blob) {
                std::vector<cv::Mat> outputs = palm(blob);
                if (palmBroken) {
                    // Dropping the first output removes the palm scores and leaves only the boxes.
                    outputs.erase(outputs.begin());
                }
                return outputs;
            },
            [&](const cv::Mat& blob) {
                std::vector<cv::Mat> outputs = landmarks(blob);
                if (landmarkBroken) {
                    // Dropping the first and last outputs removes both 63-value outputs and leaves
                    // only presence and handedness.
                    outputs.erase(outputs.begin());
                    outputs.pop_back();
                }
                return outputs;
            });
        // Either broken output list must make detect throw std::runtime_error.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 pipeline.detect(drawHand({320, 240}, {150, 170}, {150, 110})));
    }
};

// The class declares Q_OBJECT inside this .cpp, so the moc output included on the next line
// supplies its meta-object code.
KITEWAVE_TEST_MAIN(TestHandPipeline)
#include "test_hand_pipeline.moc"
