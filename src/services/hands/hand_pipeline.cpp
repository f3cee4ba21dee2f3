/*
 * Turns camera frames into hand landmarks in two model stages: a palm detector run on a
 * letterboxed square copy of the frame, then a landmark model run on a rotated square crop around
 * each hand. HandGeometry holds the mappings between image, letterbox and crop coordinates, along
 * with anchor generation, box decoding and weighted non-max suppression. detect first re-runs the
 * landmark model on the crops kept from the previous frame, then fills any free slots from fresh
 * palm detections, skipping crops that overlap a hand already found. The crops of this frame's
 * hands go into _tracked for the next call; resetTracking, an empty frame or a thrown failure
 * leaves _tracked empty.
 */
#include "services/hands/hand_pipeline.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

namespace HandGeometry {

namespace {

// The values of a model output as a contiguous float matrix.
cv::Mat contiguousFloats(const cv::Mat& values) {
    // Callers index the result flat through ptr<float>(), so it must be float and continuous. An
    // input that already is both is returned as a header sharing its data.
    cv::Mat floats;
    if (values.depth() == CV_32F) {
        floats = values;
    } else {
        values.convertTo(floats, CV_32F);
    }
    return floats.isContinuous() ? floats : floats.clone();
}

// Applies the matrix [c −s; s c]. In image coordinates, where y grows downward, this turns (1,0)
// by π/2 into (0,1), which points down the picture.
cv::Point2f rotated(cv::Point2f v, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {c * v.x - s * v.y, s * v.x + c * v.y};
}

} // namespace

// Normalized letterbox coordinates (0 to 1 across the padded square) to image pixels. For a
// 640×480 frame, side is 640 and padTop is 80, so (0.5, 0.5) maps to (320, 240).
cv::Point2f Letterbox::toImage(cv::Point2f normalized) const {
    return {normalized.x * static_cast<float>(side) - static_cast<float>(padLeft),
            normalized.y * static_cast<float>(side) - static_cast<float>(padTop)};
}

// Inverse of toImage. A zero side returns the origin instead of dividing by zero.
cv::Point2f Letterbox::toNormalized(cv::Point2f image) const {
    if (side <= 0) {
        return {};
    }
    return {(image.x + static_cast<float>(padLeft)) / static_cast<float>(side),
            (image.y + static_cast<float>(padTop)) / static_cast<float>(side)};
}

// The square is as large as the longer edge, with the image centred in it. For 640×480 this gives
// side 640, padLeft 0 and padTop 80. With an odd difference, integer division puts the extra pixel
// on the bottom or right.
Letterbox letterboxFor(cv::Size imageSize) {
    Letterbox letterbox;
    letterbox.side = std::max(imageSize.width, imageSize.height);
    letterbox.padLeft = (letterbox.side - imageSize.width) / 2;
    letterbox.padTop = (letterbox.side - imageSize.height) / 2;
    return letterbox;
}

// The bottom and right borders are computed as remainders, so the padded image is exactly
// side×side before it is scaled to outputSide. Padding is black.
cv::Mat letterboxed(const cv::Mat& image, const Letterbox& letterbox, int outputSide) {
    cv::Mat square;
    cv::copyMakeBorder(image, square, letterbox.padTop,
                       letterbox.side - image.rows - letterbox.padTop, letterbox.padLeft,
                       letterbox.side - image.cols - letterbox.padLeft, cv::BORDER_CONSTANT,
                       cv::Scalar::all(0));
    cv::Mat resized;
    cv::resize(square, resized, cv::Size(outputSide, outputSide), 0, 0, cv::INTER_LINEAR);
    return resized;
}

// Produces a 1×3×H×W blob in R, G, B plane order, so BGR pixels are swapped. Values are scaled to
// [0,1]. The three plane pointers advance one float per pixel, in step with the row scan.
cv::Mat inputBlob(const cv::Mat& bgr) {
    // Written out rather than cv::dnn::blobFromImage, which takes about 50
    // times longer for the same values.
    CV_Assert(bgr.type() == CV_8UC3);
    const int shape[] = {1, 3, bgr.rows, bgr.cols};
    cv::Mat blob(4, shape, CV_32F);
    const std::size_t plane = bgr.total();
    float* red = blob.ptr<float>();
    float* green = red + plane;
    float* blue = green + plane;
    constexpr float scale = 1.0f / 255.0f;
    for (int y = 0; y < bgr.rows; ++y) {
        const auto* pixel = bgr.ptr<uchar>(y);
        for (int x = 0; x < bgr.cols; ++x, pixel += 3) {
            *blue++ = static_cast<float>(pixel[0]) * scale;
            *green++ = static_cast<float>(pixel[1]) * scale;
            *red++ = static_cast<float>(pixel[2]) * scale;
        }
    }
    return blob;
}

// Yields only anchor centres in normalized coordinates; box sizes are decoded relative to the
// input size instead. The order (group by group, rows then columns, perCell copies of each centre)
// must match the model's output order, because decodePalms pairs output i with anchor i. A
// 192-pixel input would give 24×24×2 + 12×12×6 = 2016 anchors.
std::vector<cv::Point2f> palmAnchors() {
    // Layers of equal stride share one grid; each layer adds two anchors per
    // cell (aspect ratio 1 and the scale between it and the next layer's).
    const std::array<int, 4> strides{8, 16, 16, 16};
    std::vector<cv::Point2f> anchors;
    anchors.reserve(palmAnchorCount);
    std::size_t layer = 0;
    while (layer < strides.size()) {
        std::size_t last = layer;
        while (last < strides.size() && strides[last] == strides[layer]) {
            ++last;
        }
        // Two anchors for each layer in the group: the stride-8 group gets 2 per cell, and the
        // three stride-16 layers together get 6.
        const int perCell = 2 * static_cast<int>(last - layer);
        // Ceiling division, so a partial cell at the edge still gets anchors.
        const int grid = (palmInputSize + strides[layer] - 1) / strides[layer];
        for (int y = 0; y < grid; ++y) {
            for (int x = 0; x < grid; ++x) {
                const cv::Point2f centre((static_cast<float>(x) + 0.5f) / static_cast<float>(grid),
                                         (static_cast<float>(y) + 0.5f) / static_cast<float>(grid));
                anchors.insert(anchors.end(), static_cast<std::size_t>(perCell), centre);
            }
        }
        layer = last;
    }
    return anchors;
}

// Maps a logit to a probability between 0 and 1; a logit of 0 gives 0.5. The clamp bounds the
// exponent's argument.
float sigmoid(float logit) {
    const float clipped = std::clamp(logit, -100.0f, 100.0f);
    return 1.0f / (1.0f + std::exp(-clipped));
}

// The layout of raw is cx, cy, w, h, then an x,y pair for each keypoint, all in input pixels.
// Dividing by the input size turns them into normalized units, and the centre and keypoints are
// offsets from the anchor. The box comes out in normalized letterbox coordinates.
PalmDetection decodePalm(const float* raw, cv::Point2f anchor, float score) {
    constexpr float scale = static_cast<float>(palmInputSize);
    PalmDetection palm;
    const float cx = raw[0] / scale + anchor.x;
    const float cy = raw[1] / scale + anchor.y;
    const float w = raw[2] / scale;
    const float h = raw[3] / scale;
    palm.box = cv::Rect2f(cx - w / 2, cy - h / 2, w, h);
    for (int k = 0; k < palmKeypointCount; ++k) {
        palm.keypoints[static_cast<std::size_t>(k)] =
            cv::Point2f(raw[4 + 2 * k] / scale + anchor.x, raw[5 + 2 * k] / scale + anchor.y);
    }
    palm.score = score;
    return palm;
}

// Throws when the output sizes do not match the anchor count. Only anchors scoring at or above
// threshold are decoded, and they stay in anchor order.
std::vector<PalmDetection> decodePalms(const cv::Mat& regressors, const cv::Mat& scoreLogits,
                                       const std::vector<cv::Point2f>& anchors, float threshold) {
    const std::size_t count = anchors.size();
    if (regressors.total() != count * palmValuesPerBox || scoreLogits.total() != count) {
        throw std::runtime_error("palm detector outputs do not match its " + std::to_string(count) +
                                 " anchors");
    }
    const cv::Mat boxes = contiguousFloats(regressors);
    const cv::Mat scores = contiguousFloats(scoreLogits);
    const auto* boxValues = boxes.ptr<float>();
    const auto* scoreValues = scores.ptr<float>();
    std::vector<PalmDetection> palms;
    for (std::size_t i = 0; i < count; ++i) {
        const float score = sigmoid(scoreValues[i]);
        if (score >= threshold) {
            palms.push_back(decodePalm(boxValues + i * palmValuesPerBox, anchors[i], score));
        }
    }
    return palms;
}

// Two empty boxes give 0 instead of 0/0. For example, two 2×2 boxes sharing a 1×2 strip have an
// overlap of 2 and a union of 6, so the IoU is 1/3.
float intersectionOverUnion(const cv::Rect2f& a, const cv::Rect2f& b) {
    const float overlap = (a & b).area();
    const float joined = a.area() + b.area() - overlap;
    return joined > 0 ? overlap / joined : 0.0f;
}

// The stable sort keeps anchor order among equal scores. Each round takes the best remaining
// detection and averages its box edges and keypoints with every candidate whose IoU with it
// exceeds iouThreshold, weighted by score; the rest carry over to the next round. Each round
// removes at least the top detection, so the loop ends. For example, a top box at x=10 with score
// 0.9 merged with a box at x=20 with score 0.6 gives x=(9+12)/1.5=14.
std::vector<PalmDetection> weightedNonMaxSuppression(std::vector<PalmDetection> detections,
                                                     float iouThreshold) {
    std::stable_sort(
        detections.begin(), detections.end(),
        [](const PalmDetection& a, const PalmDetection& b) { return a.score > b.score; });
    std::vector<PalmDetection> kept;
    std::vector<PalmDetection> remaining = std::move(detections);
    while (!remaining.empty()) {
        const PalmDetection top = remaining.front();
        std::vector<PalmDetection> rest;
        float weight = 0;
        float left = 0, topEdge = 0, right = 0, bottom = 0;
        std::array<cv::Point2f, palmKeypointCount> keypoints{};
        for (const PalmDetection& candidate : remaining) {
            if (intersectionOverUnion(top.box, candidate.box) <= iouThreshold &&
                &candidate != &remaining.front()) {
                rest.push_back(candidate);
                continue;
            }
            const float s = candidate.score;
            weight += s;
            left += s * candidate.box.x;
            topEdge += s * candidate.box.y;
            right += s * (candidate.box.x + candidate.box.width);
            bottom += s * (candidate.box.y + candidate.box.height);
            for (std::size_t k = 0; k < keypoints.size(); ++k) {
                keypoints[k] += s * candidate.keypoints[k];
            }
        }
        // The score and any other fields of the merged result come from the top detection; only
        // the box and keypoints are averaged.
        PalmDetection merged = top;
        // With a zero total weight, which is possible when the threshold lets zero scores through,
        // the top detection is kept unaveraged.
        if (weight > 0) {
            merged.box = cv::Rect2f(cv::Point2f(left / weight, topEdge / weight),
                                    cv::Point2f(right / weight, bottom / weight));
            for (std::size_t k = 0; k < keypoints.size(); ++k) {
                merged.keypoints[k] = keypoints[k] / weight;
            }
        }
        kept.push_back(merged);
        remaining = std::move(rest);
    }
    return kept;
}

// Maps the box corners and keypoints from normalized letterbox coordinates to image pixels.
PalmDetection palmToImage(const PalmDetection& palm, const Letterbox& letterbox) {
    PalmDetection mapped = palm;
    mapped.box = cv::Rect2f(letterbox.toImage(palm.box.tl()), letterbox.toImage(palm.box.br()));
    for (std::size_t k = 0; k < palm.keypoints.size(); ++k) {
        mapped.keypoints[k] = letterbox.toImage(palm.keypoints[k]);
    }
    return mapped;
}

// Wraps any angle into [−π, π); for example, 3π/2 becomes −π/2.
float normalizeRadians(float angle) {
    constexpr float pi = std::numbers::pi_v<float>;
    return angle - 2 * pi * std::floor((angle + pi) / (2 * pi));
}

// Gives the angle that turns the wrist-to-knuckle direction upright. The y difference is negated
// because image y grows downward. A knuckle straight above the wrist gives atan2 = π/2 and a
// rotation of 0; a knuckle to its right gives a rotation of π/2.
float handRotation(cv::Point2f from, cv::Point2f to) {
    constexpr float target = std::numbers::pi_v<float> / 2;
    return normalizeRadians(target - std::atan2(-(to.y - from.y), to.x - from.x));
}

// Maps crop pixels (0 to size) to image pixels. It scales by side/size, rotates by rotation, and
// translates so that the crop centre (size/2, size/2) lands on center; substituting that point
// leaves exactly center.x and center.y.
cv::Matx23d HandCrop::cropToImage(int size) const {
    const double c = std::cos(static_cast<double>(rotation));
    const double s = std::sin(static_cast<double>(rotation));
    const double scale = static_cast<double>(side) / size;
    const double half = static_cast<double>(side) / 2;
    return {scale * c, -scale * s, center.x - (c * half - s * half),
            scale * s, scale * c,  center.y - (s * half + c * half)};
}

cv::Matx23d HandCrop::imageToCrop(int size) const {
    cv::Matx23d inverse;
    cv::invertAffineTransform(cropToImage(size), inverse);
    return inverse;
}

namespace {

cv::Point2f applyAffine(const cv::Matx23d& m, cv::Point2f p) {
    return {static_cast<float>(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2)),
            static_cast<float>(m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2))};
}

} // namespace

cv::Point2f HandCrop::toImage(cv::Point2f cropPoint, int size) const {
    return applyAffine(cropToImage(size), cropPoint);
}

cv::Point2f HandCrop::toCrop(cv::Point2f imagePoint, int size) const {
    return applyAffine(imageToCrop(size), imagePoint);
}

// The axis-aligned box around the rotated square. A square with side 2 rotated by π/4 spans ±√2
// around its centre.
cv::Rect2f HandCrop::bounds() const {
    const cv::Point2f corners[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    float left = center.x, right = center.x, top = center.y, bottom = center.y;
    for (const cv::Point2f& corner : corners) {
        const cv::Point2f p = center + rotated(corner * (side / 2), rotation);
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return {cv::Point2f(left, top), cv::Point2f(right, bottom)};
}

// Moves the centre by shift × height along the crop's rotated y axis. With rotation 0 (fingers
// up), a negative shift moves it toward the fingers. The side is scale times the longer dimension,
// which makes the crop square.
HandCrop transformedCrop(cv::Point2f center, cv::Size2f size, float rotation, float shift,
                         float scale) {
    HandCrop crop;
    crop.center = center + rotated(cv::Point2f(0, shift * size.height), rotation);
    crop.side = scale * std::max(size.width, size.height);
    crop.rotation = rotation;
    return crop;
}

// The palm must already be in image pixels (see palmToImage), since the rotation is measured from
// its keypoints in that space.
HandCrop cropFromPalm(const PalmDetection& palmInImage) {
    const float rotation = handRotation(palmInImage.keypoints[palmWristKeypoint],
                                        palmInImage.keypoints[palmMiddleKnuckleKeypoint]);
    const cv::Rect2f& box = palmInImage.box;
    return transformedCrop(cv::Point2f(box.x + box.width / 2, box.y + box.height / 2), box.size(),
                           rotation, palmCropShift, palmCropScale);
}

// Projects trackingPoints onto the hand's own orthonormal axes and takes their extent there.
// Because those axes are orthonormal, summing the axis vectors weighted by the mid-extents gives
// the box centre back in image coordinates.
HandCrop cropFromLandmarks(const std::array<cv::Point3f, handPointCount>& points) {
    const auto flat = [&](int index) {
        const cv::Point3f& p = points[static_cast<std::size_t>(index)];
        return cv::Point2f(p.x, p.y);
    };
    const float rotation = handRotation(flat(handWristPoint), flat(handMiddleBasePoint));
    // Measure the box along the hand's own axes: x across the palm, y along it.
    const cv::Point2f across = rotated(cv::Point2f(1, 0), rotation);
    const cv::Point2f along = rotated(cv::Point2f(0, 1), rotation);
    float minA = INFINITY, maxA = -INFINITY, minB = INFINITY, maxB = -INFINITY;
    for (const int index : trackingPoints) {
        const cv::Point2f p = flat(index);
        const float a = p.dot(across);
        const float b = p.dot(along);
        minA = std::min(minA, a);
        maxA = std::max(maxA, a);
        minB = std::min(minB, b);
        maxB = std::max(maxB, b);
    }
    const cv::Point2f center = across * ((minA + maxA) / 2) + along * ((minB + maxB) / 2);
    return transformedCrop(center, cv::Size2f(maxA - minA, maxB - minB), rotation,
                           trackingCropShift, trackingCropScale);
}

// WARP_INVERSE_MAP is needed because m maps output pixels to the source. BORDER_REPLICATE fills
// the parts of the crop outside the frame with edge pixels.
cv::Mat warpCrop(const cv::Mat& image, const HandCrop& crop, int size) {
    // warpAffine works on pixel indices, whose centres sit at integers; the
    // crop transform works on continuous positions (centres at +0.5).
    cv::Matx23d m = crop.cropToImage(size);
    // Output index u sits at continuous position u+0.5, and the source index is the continuous
    // position minus 0.5. Substituting gives an extra translation of 0.5·(m00+m01) − 0.5, and
    // likewise for the second row.
    m(0, 2) += 0.5 * (m(0, 0) + m(0, 1)) - 0.5;
    m(1, 2) += 0.5 * (m(1, 0) + m(1, 1)) - 0.5;
    cv::Mat out;
    cv::warpAffine(image, out, cv::Mat(m), cv::Size(size, size),
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    return out;
}

// values holds an x, y, z triple in crop pixels for each point. x and y go through cropToImage,
// and z is scaled by the same side/size factor so depth is in image-pixel units.
std::array<cv::Point3f, handPointCount> landmarksToImage(const float* values, const HandCrop& crop,
                                                         int size) {
    const cv::Matx23d m = crop.cropToImage(size);
    const float depthScale = crop.side / static_cast<float>(size);
    std::array<cv::Point3f, handPointCount> points{};
    for (std::size_t k = 0; k < points.size(); ++k) {
        const cv::Point2f p = applyAffine(m, cv::Point2f(values[3 * k], values[3 * k + 1]));
        points[k] = cv::Point3f(p.x, p.y, values[3 * k + 2] * depthScale);
    }
    return points;
}

} // namespace HandGeometry

using namespace HandGeometry;

namespace {

// The output at `index`, or with -1 the first one holding exactly `count`
// values; an error when there is none of that size.
cv::Mat pickOutput(const std::vector<cv::Mat>& outputs, int index, std::size_t count,
                   const char* what) {
    // With an explicit index, a size mismatch throws rather than falling back to a search. With
    // −1, the first output of the right size wins, so an earlier output of equal size would shadow
    // a later one.
    if (index >= 0) {
        const auto position = static_cast<std::size_t>(index);
        if (position < outputs.size() && outputs[position].total() == count) {
            return contiguousFloats(outputs[position]);
        }
    } else {
        for (const cv::Mat& output : outputs) {
            if (output.total() == count) {
                return contiguousFloats(output);
            }
        }
    }
    throw std::runtime_error(std::string("model gave no ") + what + " output of " +
                             std::to_string(count) + " values");
}

// A three-channel 8-bit frame is returned as is. Grey and BGRA frames are converted; any other
// depth or channel count throws invalid_argument.
cv::Mat asBgr(const cv::Mat& frame) {
    if (frame.depth() != CV_8U) {
        throw std::invalid_argument("hand detection needs an 8-bit image");
    }
    cv::Mat bgr;
    switch (frame.channels()) {
    case 3:
        return frame;
    case 1:
        cv::cvtColor(frame, bgr, cv::COLOR_GRAY2BGR);
        return bgr;
    case 4:
        cv::cvtColor(frame, bgr, cv::COLOR_BGRA2BGR);
        return bgr;
    default:
        throw std::invalid_argument("hand detection needs a grey, BGR or BGRA image");
    }
}

// Places each point at the slot of its type; a later point of the same type overwrites an earlier
// one, and types that never appear stay at zero.
std::array<cv::Point3f, handPointCount> pointArray(const HandPipeline::Hand& hand) {
    std::array<cv::Point3f, handPointCount> points{};
    for (const HandPipeline::Point& p : hand.points) {
        points[static_cast<std::size_t>(p.type)] = cv::Point3f(p.x, p.y, p.z);
    }
    return points;
}

// Two crops of the same hand overlap by more than this.
constexpr float sameHandIou = 0.5f;

} // namespace

// Delegates with default Options.
HandPipeline::HandPipeline(ModelRunner palmRunner, ModelRunner landmarkRunner)
    : HandPipeline(std::move(palmRunner), std::move(landmarkRunner), Options()) {}

// The anchors are built once here and reused for every frame.
HandPipeline::HandPipeline(ModelRunner palmRunner, ModelRunner landmarkRunner, Options options)
    : _palmRunner(std::move(palmRunner))
    , _landmarkRunner(std::move(landmarkRunner))
    , _options(options)
    , _anchors(palmAnchors()) {}

void HandPipeline::resetTracking() {
    _tracked.clear();
}

// The result reports the frame's own size. An empty frame also drops any tracking.
HandPipeline::Result HandPipeline::detect(const cv::Mat& frame) {
    Result result;
    result.imageWidth = frame.cols;
    result.imageHeight = frame.rows;
    if (frame.empty()) {
        _tracked.clear();
        return result;
    }
    const cv::Mat bgr = asBgr(frame);
    // A negative maxHands counts as 0. Then both stages are skipped and tracking ends up empty.
    const auto wanted = static_cast<std::size_t>(std::max(_options.maxHands, 0));
    // The crops that follow the hands found so far in this frame.
    std::vector<HandCrop> found;

    // Compares the axis-aligned bounds of the rotated crops, with an IoU above sameHandIou meaning
    // the same hand.
    const auto overlapsFound = [&found](const HandCrop& crop) {
        return std::any_of(found.begin(), found.end(), [&crop](const HandCrop& other) {
            return intersectionOverUnion(crop.bounds(), other.bounds()) > sameHandIou;
        });
    };

    // A failure below leaves nothing followed: the next frame starts afresh.
    const std::vector<HandCrop> tracked = std::exchange(_tracked, {});
    // Followed hands are tried before new palms, so they keep their slots. Each success derives
    // the next crop from the new landmarks.
    for (const HandCrop& crop : tracked) {
        if (result.hands.size() >= wanted) {
            break;
        }
        Hand hand;
        if (!findHand(bgr, crop, hand)) {
            continue;
        }
        const HandCrop next = cropFromLandmarks(pointArray(hand));
        if (overlapsFound(next)) {
            continue; // two followed hands ran into one
        }
        found.push_back(next);
        result.hands.push_back(std::move(hand));
    }

    // The palm detector runs only while tracking has filled fewer than maxHands slots.
    if (result.hands.size() < wanted) {
        for (const PalmDetection& palm : findPalms(bgr)) {
            if (result.hands.size() >= wanted) {
                break;
            }
            const HandCrop crop = cropFromPalm(palm);
            // Checked before running the landmark model, which saves inference on a palm already
            // followed.
            if (overlapsFound(crop)) {
                continue;
            }
            Hand hand;
            if (!findHand(bgr, crop, hand)) {
                continue;
            }
            const HandCrop next = cropFromLandmarks(pointArray(hand));
            // Checked again, because the crop derived from the landmarks can move onto a hand
            // already found.
            if (overlapsFound(next)) {
                continue;
            }
            found.push_back(next);
            result.hands.push_back(std::move(hand));
        }
    }
    _tracked = std::move(found);
    return result;
}

// Outputs are identified by their sizes, not their positions. The palms come back in image pixels,
// ordered by score from highest.
std::vector<PalmDetection> HandPipeline::findPalms(const cv::Mat& bgr) {
    const Letterbox letterbox = letterboxFor(bgr.size());
    const std::vector<cv::Mat> outputs =
        _palmRunner(inputBlob(letterboxed(bgr, letterbox, palmInputSize)));
    const std::size_t count = _anchors.size();
    const cv::Mat regressors = pickOutput(outputs, -1, count * palmValuesPerBox, "palm box");
    const cv::Mat scores = pickOutput(outputs, -1, count, "palm score");
    std::vector<PalmDetection> palms = weightedNonMaxSuppression(
        decodePalms(regressors, scores, _anchors, _options.palmScoreThreshold),
        _options.nmsIouThreshold);
    for (PalmDetection& palm : palms) {
        palm = palmToImage(palm, letterbox);
    }
    return palms;
}

// The negated comparisons also reject NaN sizes, presences and centres. hand is written only when
// the result is true.
bool HandPipeline::findHand(const cv::Mat& bgr, const HandCrop& crop, Hand& hand) {
    if (!(crop.side >= 1.0f) || !std::isfinite(crop.center.x) || !std::isfinite(crop.center.y)) {
        return false;
    }
    const std::vector<cv::Mat> outputs =
        _landmarkRunner(inputBlob(warpCrop(bgr, crop, landmarkInputSize)));
    // With presenceIsLogit, the raw value goes through the sigmoid before it is compared with
    // presenceThreshold.
    const cv::Mat presenceOutput = pickOutput(outputs, _options.presenceOutput, 1, "hand presence");
    float presence = presenceOutput.ptr<float>()[0];
    if (_options.presenceIsLogit) {
        presence = sigmoid(presence);
    }
    if (!(presence >= _options.presenceThreshold)) {
        return false;
    }
    const cv::Mat landmarks =
        pickOutput(outputs, _options.landmarkOutput, landmarkValueCount, "landmark");
    const auto points = landmarksToImage(landmarks.ptr<float>(), crop, landmarkInputSize);
    hand.points.clear();
    hand.points.reserve(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        // The point's type is its index in the model output.
        hand.points.push_back(Point{static_cast<int>(k), points[k].x, points[k].y, points[k].z});
    }
    hand.presence = presence;
    hand.crop = crop;
    return true;
}
