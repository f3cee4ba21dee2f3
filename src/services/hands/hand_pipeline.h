#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <functional>
#include <vector>

// The model-independent half of hand tracking: preparing the frames for the
// palm detector and the hand-landmark model, decoding what they return, and
// following a hand from one frame to the next.
//
// Coordinates are continuous: pixel (i, j) covers [i, i + 1) x [j, j + 1), so
// its centre is (i + 0.5, j + 0.5), and a normalised coordinate is a pixel
// coordinate divided by the image size. Image y grows downwards.
namespace HandGeometry {

constexpr int palmInputSize = 192;
constexpr int landmarkInputSize = 224;
constexpr int palmAnchorCount = 2016;
constexpr int palmValuesPerBox = 18; // box (4) + 7 keypoints x (x, y)
constexpr int palmKeypointCount = 7;
constexpr int handPointCount = 21;
constexpr int landmarkValueCount = handPointCount * 3;

// Palm keypoints used for the crop: the wrist and the middle finger's knuckle.
constexpr int palmWristKeypoint = 0;
constexpr int palmMiddleKnuckleKeypoint = 2;
// Hand points (21-point model) that set the direction of a tracked hand: the
// wrist and the middle finger's base joint.
constexpr int handWristPoint = 0;
constexpr int handMiddleBasePoint = 9;
// Hand points whose box gives the next frame's crop of a tracked hand: the palm
// and the first joints of every finger, which stay in place as fingers bend.
constexpr std::array<int, 12> trackingPoints{0, 1, 2, 3, 5, 6, 9, 10, 13, 14, 17, 18};

constexpr float palmCropScale = 2.6f;
constexpr float palmCropShift = -0.5f;
constexpr float trackingCropScale = 2.0f;
constexpr float trackingCropShift = -0.1f;

// How a frame is padded to a square and scaled to the model's input. The
// square's side is the frame's longer side; the frame sits in its middle.
struct Letterbox {
    int side = 0;    // square side in frame pixels
    int padLeft = 0; // columns of padding before the frame
    int padTop = 0;  // rows of padding above the frame

    // A point normalised to the square (0..1) in frame pixels.
    cv::Point2f toImage(cv::Point2f normalized) const;
    // A frame pixel position normalised to the square.
    cv::Point2f toNormalized(cv::Point2f image) const;
};

Letterbox letterboxFor(cv::Size imageSize);
// The frame padded with black to the letterbox square and resized (bilinear)
// to outputSide x outputSide.
cv::Mat letterboxed(const cv::Mat& image, const Letterbox& letterbox, int outputSide);
// A BGR 8-bit image as the models' input: 1 x 3 x H x W float, RGB in [0, 1].
cv::Mat inputBlob(const cv::Mat& bgr);

// The palm detector's anchors, in the order of its 2016 outputs: a 24x24 grid
// (stride 8) with 2 anchors per cell, then a 12x12 grid (strides 16, 16, 16
// share one grid) with 6 per cell; row by row, left to right, the anchors of a
// cell together. Centres are ((x + 0.5) / g, (y + 0.5) / g); every anchor has
// unit size.
std::vector<cv::Point2f> palmAnchors();

// One palm, normalised to the letterboxed square, or in frame pixels after
// palmToImage.
struct PalmDetection {
    cv::Rect2f box;
    std::array<cv::Point2f, palmKeypointCount> keypoints{};
    float score = 0;
};

// The logistic function, with the logit clipped to +-100 first.
float sigmoid(float logit);

// Decodes one row of 18 regressor values against its anchor. The values are in
// input pixels (192 per unit) relative to the anchor:
//   x_center = raw[0] / 192 + anchor.x     y_center = raw[1] / 192 + anchor.y
//   width    = raw[2] / 192                height   = raw[3] / 192
//   keypoint k = (raw[4 + 2k] / 192 + anchor.x, raw[5 + 2k] / 192 + anchor.y)
PalmDetection decodePalm(const float* raw, cv::Point2f anchor, float score);

// All palms with sigmoid(score logit) >= threshold; regressors hold 2016 x 18
// values and scores 2016, both float and in anchor order (any shape).
std::vector<PalmDetection> decodePalms(const cv::Mat& regressors, const cv::Mat& scoreLogits,
                                       const std::vector<cv::Point2f>& anchors, float threshold);

float intersectionOverUnion(const cv::Rect2f& a, const cv::Rect2f& b);

// Weighted non-max suppression. Going down by score, a detection takes every
// remaining one whose IoU with it exceeds iouThreshold (itself included); its
// box corners and keypoints become their score-weighted average and it keeps
// its own score. The result is sorted by score, highest first.
std::vector<PalmDetection> weightedNonMaxSuppression(std::vector<PalmDetection> detections,
                                                     float iouThreshold);

// A detection normalised to the letterbox square, in frame pixels.
PalmDetection palmToImage(const PalmDetection& palm, const Letterbox& letterbox);

// Radians in [-pi, pi).
float normalizeRadians(float angle);

// The turn that makes the direction from `from` to `to` point up in the crop:
// 90 degrees minus the direction's angle (y measured upwards), normalised.
// Pointing up gives 0, pointing right +pi/2, pointing left -pi/2.
float handRotation(cv::Point2f from, cv::Point2f to);

// A square, turned region of a frame that is resampled to the model's input.
// A crop pixel position (u, v) of a size x size crop lies in the frame at
//   center + R(rotation) * ((u, v) * side / size - (side / 2, side / 2)),
// R(a) = [cos a, -sin a; sin a, cos a], so "up" in the crop is the hand's
// direction in the frame.
struct HandCrop {
    cv::Point2f center; // frame pixels
    float side = 0;     // frame pixels
    float rotation = 0; // radians

    // Crop position (0..size) -> frame position, and back; as 2x3 matrices.
    cv::Matx23d cropToImage(int size) const;
    cv::Matx23d imageToCrop(int size) const;
    cv::Point2f toImage(cv::Point2f cropPoint, int size) const;
    cv::Point2f toCrop(cv::Point2f imagePoint, int size) const;
    // The axis-aligned frame rectangle around the turned square.
    cv::Rect2f bounds() const;
};

// A box of size w x h around `center`, turned by `rotation`, shifted by
// shift * h along the box's own y axis (negative: towards the fingers), and
// made square with side scale * max(w, h).
HandCrop transformedCrop(cv::Point2f center, cv::Size2f size, float rotation, float shift,
                         float scale);
// The landmark crop for a palm in frame pixels: rotation from keypoint 0 to
// keypoint 2, centre shifted by -0.5 h, side 2.6 x max(w, h).
HandCrop cropFromPalm(const PalmDetection& palmInImage);
// The next frame's crop from a hand's 21 points in frame pixels: the box of the
// tracking points, measured along the hand's axes (rotation from point 0 to
// point 9), centre shifted by -0.1 h, side 2.0 x max(w, h).
HandCrop cropFromLandmarks(const std::array<cv::Point3f, handPointCount>& points);

// The frame resampled (bilinear, edges repeated) into a size x size BGR crop.
cv::Mat warpCrop(const cv::Mat& image, const HandCrop& crop, int size);

// 63 values (x, y, z per point, in crop pixels of a size x size crop) as 21
// frame points; z is scaled like x and y.
std::array<cv::Point3f, handPointCount> landmarksToImage(const float* values, const HandCrop& crop,
                                                         int size);

} // namespace HandGeometry

// Finds hands in frames with two model runners: the palm detector on the
// letterboxed frame, then the hand-landmark model on a turned crop around each
// palm. A hand found in one frame is followed in the next from its own points,
// without the palm detector, until the landmark model stops seeing it; then the
// palm detector runs again on that same frame. Synchronous and not thread-safe.
class HandPipeline {
public:
    // Gets a 1 x 3 x H x W float blob (RGB, 0..1), returns the model's outputs.
    using ModelRunner = std::function<std::vector<cv::Mat>(const cv::Mat& inputBlob)>;

    struct Options {
        float palmScoreThreshold = 0.5f;
        float nmsIouThreshold = 0.3f;
        float presenceThreshold = 0.5f;
        // The palm detector runs while fewer hands than this are followed.
        int maxHands = 1;
        // Landmark model outputs: the index of the 63 landmark values and of the
        // presence score; -1 takes the first output of that many values.
        int landmarkOutput = -1;
        int presenceOutput = -1;
        // The presence output is a logit rather than a probability.
        bool presenceIsLogit = false;
    };

    struct Point {
        int type = 0; // 0..20 in the 21-point hand model, 0 = wrist
        float x = 0;  // pixels of the analysed image
        float y = 0;
        float z = 0; // depth relative to the wrist, in the same pixel scale
    };

    struct Hand {
        std::vector<Point> points;
        float presence = 0;
        HandGeometry::HandCrop crop; // the crop the points were found in
    };

    struct Result {
        std::vector<Hand> hands;
        int imageWidth = 0;
        int imageHeight = 0;
    };

    // The palm runner returns the 2016 x 18 regressors and the 2016 score
    // logits (told apart by size); the landmark runner returns at least the 63
    // landmark values and the presence score.
    HandPipeline(ModelRunner palmRunner, ModelRunner landmarkRunner);
    HandPipeline(ModelRunner palmRunner, ModelRunner landmarkRunner, Options options);

    // Hands in a BGR (or grey, or BGRA) 8-bit frame: followed hands first,
    // then new ones by palm score.
    // Runner failures and malformed model outputs are thrown as exceptions,
    // and the hands followed so far are forgotten.
    Result detect(const cv::Mat& frame);
    // Forgets the hands followed so far; the next frame starts with the palm
    // detector.
    void resetTracking();
    bool isTracking() const { return !_tracked.empty(); }
    // How many hands a frame may report (Options::maxHands), from the next
    // frame on; hands followed beyond it are forgotten then.
    void setMaxHands(int maxHands) { _options.maxHands = maxHands; }
    int maxHands() const { return _options.maxHands; }

private:
    std::vector<HandGeometry::PalmDetection> findPalms(const cv::Mat& bgr);
    // The hand inside a crop, or nothing when the model sees none there.
    bool findHand(const cv::Mat& bgr, const HandGeometry::HandCrop& crop, Hand& hand);

    ModelRunner _palmRunner;
    ModelRunner _landmarkRunner;
    Options _options;
    std::vector<cv::Point2f> _anchors;
    // Crops for the next frame, one per followed hand.
    std::vector<HandGeometry::HandCrop> _tracked;
};
