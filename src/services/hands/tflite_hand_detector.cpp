/*
 * Runs the two-model hand pipeline off the caller's thread and returns its results through
 * coroutines. load imports both models and builds the pipeline on the calling thread, and create
 * runs load on Qt's global pool. detect, resetTracking and dispose queue onto the one-thread
 * _worker, so they run one at a time in the order they were queued. Work that throws inside
 * guarded comes back as its message and is rethrown as std::runtime_error when the coroutine
 * resumes.
 */
#include "services/hands/tflite_hand_detector.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <opencv2/core/utility.hpp>

#include <exception>
#include <stdexcept>
#include <utility>
#include <variant>

namespace {

const std::string kPalmModel = "palm_detection_full.tflite";
const std::string kLandmarkModel = "hand_landmark_full.tflite";

std::string joinPath(const std::string& folder, const std::string& file) {
    // An empty folder gives the bare file name. "models" gives
    // "models/palm_detection_full.tflite", and "models/" gives the same path without a second
    // slash.
    return folder.empty() || folder.back() == '/' ? folder + file : folder + '/' + file;
}

// A worker's result, or the text of what it threw: exceptions do not cross
// the thread boundary as they are.
template <typename T>
using Outcome = std::variant<T, std::string>;

template <typename T>
T valueOf(Outcome<T> outcome) {
    // Only the message survives: whatever exception type the worker threw, the caller sees
    // std::runtime_error.
    if (auto* error = std::get_if<std::string>(&outcome)) {
        throw std::runtime_error(*error);
    }
    return std::move(std::get<T>(outcome));
}

template <typename Work>
auto guarded(Work work) -> Outcome<decltype(work())> {
    // Only std::exception and its subclasses are caught and turned into text.
    try {
        return work();
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

} // namespace

HandDetection toHandDetection(const HandPipeline::Result& result) {
    HandDetection detection;
    detection.imageWidth = result.imageWidth;
    detection.imageHeight = result.imageHeight;
    for (const HandPipeline::Hand& hand : result.hands) {
        DetectedHand detected;
        for (const HandPipeline::Point& point : hand.points) {
            detected.landmarks.append({point.type, double(point.x), double(point.y)});
        }
        detection.hands.append(std::move(detected));
    }
    return detection;
}

// The runners hold references to _palm and _landmarks. Those members are declared before
// _pipeline, so they are already built when the runners are made.
TfliteHandDetector::TfliteHandDetector(ImportedNet palm, ImportedNet landmarks)
    : _palm(std::move(palm))
    , _landmarks(std::move(landmarks))
    , _pipeline(runnerFor(_palm), runnerFor(_landmarks)) {
    _worker.setMaxThreadCount(1);
    // A negative timeout keeps the single thread alive while idle instead of letting it expire.
    _worker.setExpiryTimeout(-1);
}

TfliteHandDetector::~TfliteHandDetector() {
    // Queued tasks capture this, so they must finish before the members are destroyed.
    _worker.waitForDone();
}

HandPipeline::ModelRunner TfliteHandDetector::runnerFor(ImportedNet& model) {
    return [&model](const cv::Mat& blob) {
        model.net.setInput(blob, model.inputName);
        std::vector<cv::Mat> outputs;
        model.net.forward(outputs, model.outputNames);
        return outputs;
    };
}

std::unique_ptr<TfliteHandDetector> TfliteHandDetector::load(const std::string& modelFolder) {
    // This OpenCV setting applies to the whole process, including the parallel_for_ used inside
    // the layers.
    cv::setNumThreads(kInferenceThreads);
    ImportedNet palm = TfliteImporter::create(joinPath(modelFolder, kPalmModel));
    ImportedNet landmarks = TfliteImporter::create(joinPath(modelFolder, kLandmarkModel));
    return std::unique_ptr<TfliteHandDetector>(
        new TfliteHandDetector(std::move(palm), std::move(landmarks)));
}

QCoro::Task<std::shared_ptr<HandLandmarkDetector>>
TfliteHandDetector::create(std::string modelFolder) {
    // Loading takes a few hundred milliseconds: not on the caller's loop.
    QFuture<Outcome<std::shared_ptr<TfliteHandDetector>>> loading =
        QtConcurrent::run([folder = std::move(modelFolder)] {
            return guarded([&folder] { return std::shared_ptr<TfliteHandDetector>(load(folder)); });
        });
    Outcome<std::shared_ptr<TfliteHandDetector>> loaded = co_await loading;
    co_return valueOf(std::move(loaded));
}

HandPipeline::Result TfliteHandDetector::detectNow(const cv::Mat& bgr) {
    return _pipeline.detect(bgr);
}

void TfliteHandDetector::resetTrackingNow() {
    _pipeline.resetTracking();
}

QCoro::Task<> TfliteHandDetector::resetTracking() {
    // This is queued behind any detection already waiting, so it never overlaps one.
    QFuture<void> done = QtConcurrent::run(&_worker, [this] { _pipeline.resetTracking(); });
    co_await done;
}

QCoro::Task<HandDetection> TfliteHandDetector::detect(const cv::Mat& bgr) {
    // The caller keeps the frame alive until this completes.
    QFuture<Outcome<HandPipeline::Result>> running = QtConcurrent::run(
        &_worker, [this, &bgr] { return guarded([this, &bgr] { return _pipeline.detect(bgr); }); });
    Outcome<HandPipeline::Result> result = co_await running;
    co_return toHandDetection(valueOf(std::move(result)));
}

QCoro::Task<> TfliteHandDetector::dispose() {
    // Let a detection in flight finish; the networks go with the detector.
    QFuture<void> drained = QtConcurrent::run(&_worker, [] {});
    co_await drained;
}
