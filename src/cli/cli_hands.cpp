/*
 * Runs the hands command. It reads every image first, then loads the hand detector, then for each
 * image finds the hands, prints them and, with --draw, writes a copy with the points drawn on it.
 * Any failure ends the run at once with an exit status; images before the failing one have already
 * been printed. CliOutput::hands prints one image's result as text lines or as a JSON event.
 */
#include "cli/cli_hands.h"

#include "services/hands/still_hands.h"
#include "services/hands/tflite_hand_detector.h"

#include <QFile>
#include <QFileInfo>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <exception>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Joints of the 21-point model joined by a line when drawn.
constexpr int kBones[][2] = {{0, 1},   {1, 2},   {2, 3},   {3, 4},   {0, 5},   {5, 6},   {6, 7},
                             {7, 8},   {5, 9},   {9, 10},  {10, 11}, {11, 12}, {9, 13},  {13, 14},
                             {14, 15}, {15, 16}, {13, 17}, {0, 17},  {17, 18}, {18, 19}, {19, 20}};

std::string localPath(const QString& path) {
    // encodeName gives the path in the local 8-bit file name encoding, which OpenCV's file
    // functions take.
    return QFile::encodeName(path).toStdString();
}

// OUT.png for the first image, OUT-2.png, OUT-3.png ... for the next ones.
QString drawPath(const QString& base, qsizetype index) {
    if (index == 0) {
        return base;
    }
    const QFileInfo info(base);
    const QString suffix = info.suffix();
    // For example, "photo.png" at index 1 gives "photo-2.png", and "out" at index 2 gives "out-3".
    const QString stem = suffix.isEmpty() ? base : base.left(base.size() - suffix.size() - 1);
    return stem + u'-' + QString::number(index + 1) +
           (suffix.isEmpty() ? QString() : u'.' + suffix);
}

void drawHands(cv::Mat& canvas, const ImageHands& found) {
    // The point radius grows with the image: a 1920x1080 image gives 1080/160 = 6, so lines are
    // 6/2+1 = 4 pixels wide. Images under 320 pixels on their shorter side keep the minimum of 2.
    const int radius = std::max(2, std::min(canvas.cols, canvas.rows) / 160);
    for (const StillHand& hand : found.hands) {
        const auto at = [&hand](int i) {
            return cv::Point(cvRound(hand.landmarks.at(i).x()), cvRound(hand.landmarks.at(i).y()));
        };
        // kBones indexes up to 20, so each hand is drawn as if it carried 21 landmarks.
        for (const auto& bone : kBones) {
            cv::line(canvas, at(bone[0]), at(bone[1]), cv::Scalar(255, 255, 255), radius / 2 + 1,
                     cv::LINE_AA);
        }
        for (int i = 0; i < int(hand.landmarks.size()); ++i) {
            // OpenCV orders colour channels blue, green, red, so joint 0 is red and the others
            // green.
            cv::circle(canvas, at(i), radius,
                       i == 0 ? cv::Scalar(0, 0, 255) : cv::Scalar(0, 200, 0), cv::FILLED,
                       cv::LINE_AA);
        }
    }
}

} // namespace

namespace cli {

int runHands(const CliOptions& options, CliOutput& out) {
    // OpenCV's own warnings (an image it cannot open) only with --verbose:
    // the error line says it.
    if (!options.verbose) {
        // OpenCV's log level is set for the whole process; with --verbose it is left alone.
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    }
    // Every image is read first: one that cannot be read is a usage error.
    std::vector<cv::Mat> images;
    for (const QString& path : options.files) {
        cv::Mat image;
        // imread can also throw on some inputs; that case is treated like a file that cannot be
        // read.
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
        // Loaded only after every image has been read, so a wrong image path is reported as a
        // usage error without loading the models.
        detector = TfliteHandDetector::load(handModelFolder());
    } catch (const std::exception& e) {
        out.error(u"cannot load the hand models: "_s + QString::fromUtf8(e.what()));
        return kExitTransferFailed;
    }

    for (qsizetype i = 0; i < options.files.size(); ++i) {
        // images holds one entry per file, in the same order, because every path either pushed an
        // image or ended the run.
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
            // Drawing on a clone leaves the image that was detected on untouched.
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

// Printed here rather than with the other events: only the helper that runs
// this command knows the detector's types.
void CliOutput::hands(const ImageHands& found) {
    // "open", "fist", ...: the posture's name without its type.
    const auto postureName = [](HandPosture posture) {
        // section(u'.', 1) keeps what follows the first dot, so a text such as "X.fist" becomes
        // "fist".
        return toString(posture).section(u'.', 1);
    };
    if (_json) {
        Json list = Json::array();
        for (const StillHand& hand : found.hands) {
            Json points = Json::array();
            for (const QPointF& point : hand.landmarks) {
                // Coordinates are rounded to one decimal: 123.456 becomes round(1234.56) / 10 =
                // 123.5.
                points.push_back(Json::array(
                    {std::round(point.x() * 10) / 10, std::round(point.y() * 10) / 10}));
            }
            // Openness keeps three decimals, so 0.12345 becomes 0.123.
            list.push_back(Json{{"landmarks", std::move(points)},
                                {"openness", std::round(hand.openness * 1000) / 1000},
                                {"posture", json::utf8(postureName(hand.posture))}});
        }
        Json event = Json::object();
        event["image"] = json::utf8(found.image);
        event["width"] = found.width;
        event["height"] = found.height;
        event["hands"] = std::move(list);
        _event(event);
        return;
    }
    _line(found.image + u" ("_s + QString::number(found.width) + u'x' +
          QString::number(found.height) + u"): "_s + QString::number(found.hands.size()) +
          (found.hands.size() == 1 ? u" hand"_s : u" hands"_s));
    for (qsizetype i = 0; i < found.hands.size(); ++i) {
        const StillHand& hand = found.hands.at(i);
        _line(u"  hand "_s + QString::number(i + 1) + u": "_s + postureName(hand.posture) +
              u", openness "_s + QString::number(hand.openness, 'f', 2));
        QStringList points;
        for (qsizetype p = 0; p < hand.landmarks.size(); ++p) {
            const QPointF& point = hand.landmarks.at(p);
            // Points are printed as whole pixels, indexed from 0, as "5:(120,340)".
            points.append(QString::number(p) + u":("_s + QString::number(point.x(), 'f', 0) + u',' +
                          QString::number(point.y(), 'f', 0) + u')');
        }
        _line(u"    "_s + points.join(u' '));
    }
}
