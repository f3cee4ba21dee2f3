#include "cli/cli_hands.h"

#include "services/air_gesture_classifier.h"
#include "services/hands/tflite_hand_detector.h"
#include "services/windows_air_gesture_backend.h"

#include <QFile>
#include <QFileInfo>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <exception>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The classifier confirms a posture over two equal frames, so every image is
// analysed as this many frames in a row (after the first by tracking).
constexpr int kFramesPerImage = 3;
constexpr qint64 kFrameSpacingMs = 80;

// Joints of the 21-point model joined by a line when drawn.
constexpr int kBones[][2] = {{0, 1},   {1, 2},   {2, 3},   {3, 4},   {0, 5},   {5, 6},
                             {6, 7},   {7, 8},   {5, 9},   {9, 10},  {10, 11}, {11, 12},
                             {9, 13},  {13, 14}, {14, 15}, {15, 16}, {13, 17}, {0, 17},
                             {17, 18}, {18, 19}, {19, 20}};

std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// OUT.png for the first image, OUT-2.png, OUT-3.png ... for the next ones.
QString drawPath(const QString& base, qsizetype index) {
    if (index == 0) {
        return base;
    }
    const QFileInfo info(base);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? base : base.left(base.size() - suffix.size() - 1);
    return stem + u'-' + QString::number(index + 1) + (suffix.isEmpty() ? QString() : u'.' + suffix);
}

void drawHands(cv::Mat& canvas, const ImageHands& found) {
    const int radius = std::max(2, std::min(canvas.cols, canvas.rows) / 160);
    for (const ImageHands::Hand& hand : found.hands) {
        const auto at = [&hand](int i) {
            return cv::Point(cvRound(hand.landmarks.at(i).x()), cvRound(hand.landmarks.at(i).y()));
        };
        for (const auto& bone : kBones) {
            cv::line(canvas, at(bone[0]), at(bone[1]), cv::Scalar(255, 255, 255), radius / 2 + 1,
                     cv::LINE_AA);
        }
        for (int i = 0; i < int(hand.landmarks.size()); ++i) {
            cv::circle(canvas, at(i), radius, i == 0 ? cv::Scalar(0, 0, 255) : cv::Scalar(0, 200, 0),
                       cv::FILLED, cv::LINE_AA);
        }
    }
}

} // namespace

namespace cli {

int runHands(const CliOptions& options, CliOutput& out) {
    // Every image is read first: one that cannot be read is a usage error.
    std::vector<cv::Mat> images;
    for (const QString& path : options.files) {
        cv::Mat image;
        try {
            image = cv::imread(localPath(path), cv::IMREAD_COLOR);
        } catch (const cv::Exception&) {
            image.release();
        }
        if (image.empty()) {
            out.error(u"cannot read an image from "_s + path);
            return kExitUsage;
        }
        images.push_back(std::move(image));
    }

    std::unique_ptr<TfliteHandDetector> detector;
    try {
        detector = TfliteHandDetector::load(handModelFolder());
    } catch (const std::exception& e) {
        out.error(u"cannot load the hand models: "_s + QString::fromUtf8(e.what()));
        return kExitTransferFailed;
    }

    for (qsizetype i = 0; i < options.files.size(); ++i) {
        const cv::Mat& image = images.at(size_t(i));
        ImageHands found;
        found.image = options.files.at(i);
        found.width = image.cols;
        found.height = image.rows;
        try {
            detector->resetTrackingNow();
            std::vector<AirGestureClassifier> classifiers;
            std::vector<std::optional<AirGestureFrame>> frames;
            for (int f = 0; f < kFramesPerImage; ++f) {
                const HandDetection detection = toHandDetection(detector->detectNow(image));
                if (f == 0) {
                    classifiers.resize(size_t(detection.hands.size()));
                    frames.resize(size_t(detection.hands.size()));
                    for (const DetectedHand& hand : detection.hands) {
                        // In the order of the hand model, by point type.
                        ImageHands::Hand reported;
                        reported.landmarks.resize(AirGestureClassifier::kLandmarkCount);
                        for (const DetectedLandmark& point : hand.landmarks) {
                            if (point.type >= 0 && point.type < AirGestureClassifier::kLandmarkCount) {
                                reported.landmarks[point.type] = QPointF(point.x, point.y);
                            }
                        }
                        found.hands.append(reported);
                    }
                }
                for (size_t k = 0; k < classifiers.size(); ++k) {
                    const DetectedHand* hand =
                        qsizetype(k) < detection.hands.size() ? &detection.hands.at(qsizetype(k)) : nullptr;
                    const QList<HandLandmark> landmarks =
                        WindowsAirGestureBackend::_extractNormalizedLandmarks(
                            hand, detection.imageWidth, detection.imageHeight, image.rows, image.cols);
                    frames[k] = classifiers[k].classify(landmarks.size() > 20, landmarks,
                                                        f * kFrameSpacingMs);
                }
            }
            for (size_t k = 0; k < frames.size(); ++k) {
                found.hands[qsizetype(k)].openness = frames[k]->openness();
                found.hands[qsizetype(k)].posture = frames[k]->posture();
            }
        } catch (const std::exception& e) {
            out.error(found.image + u": detection failed: "_s + QString::fromUtf8(e.what()));
            return kExitTransferFailed;
        }
        out.hands(found);
        if (options.draw) {
            cv::Mat canvas = image.clone();
            drawHands(canvas, found);
            const QString target = drawPath(*options.draw, i);
            bool written = false;
            try {
                written = cv::imwrite(localPath(target), canvas);
            } catch (const cv::Exception&) {
                written = false;
            }
            if (!written) {
                out.error(u"cannot write "_s + target);
                return kExitTransferFailed;
            }
        }
    }
    return kExitOk;
}

} // namespace cli
