#include "cli/cli_hands.h"

#include "services/hands/still_hands.h"
#include "services/hands/tflite_hand_detector.h"

#include <QFile>
#include <QFileInfo>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <exception>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Joints of the 21-point model joined by a line when drawn.
constexpr int kBones[][2] = {{0, 1},   {1, 2},   {2, 3},   {3, 4},   {0, 5},   {5, 6},   {6, 7},
                             {7, 8},   {5, 9},   {9, 10},  {10, 11}, {11, 12}, {9, 13},  {13, 14},
                             {14, 15}, {15, 16}, {13, 17}, {0, 17},  {17, 18}, {18, 19}, {19, 20}};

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
    return stem + u'-' + QString::number(index + 1) +
           (suffix.isEmpty() ? QString() : u'.' + suffix);
}

void drawHands(cv::Mat& canvas, const ImageHands& found) {
    const int radius = std::max(2, std::min(canvas.cols, canvas.rows) / 160);
    for (const StillHand& hand : found.hands) {
        const auto at = [&hand](int i) {
            return cv::Point(cvRound(hand.landmarks.at(i).x()), cvRound(hand.landmarks.at(i).y()));
        };
        for (const auto& bone : kBones) {
            cv::line(canvas, at(bone[0]), at(bone[1]), cv::Scalar(255, 255, 255), radius / 2 + 1,
                     cv::LINE_AA);
        }
        for (int i = 0; i < int(hand.landmarks.size()); ++i) {
            cv::circle(canvas, at(i), radius,
                       i == 0 ? cv::Scalar(0, 0, 255) : cv::Scalar(0, 200, 0), cv::FILLED,
                       cv::LINE_AA);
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
            found.hands = findStillHands(*detector, image);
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
