#pragma once

#include "services/hands/hand_landmark_detector.h"
#include "services/hands/hand_pipeline.h"
#include "services/hands/tflite_importer.h"

#include <QCoroTask>
#include <QThreadPool>

#include <memory>
#include <string>

// The hand-landmark detector on the two hand models (palm detection and
// 21-point landmarks) imported into OpenCV's dnn module. Inference and the
// frame-to-frame tracking state live on one worker thread of the detector's
// own; every operation resumes its caller on the caller's event loop.
class TfliteHandDetector : public HandLandmarkDetector {
public:
    static constexpr int kInferenceThreads = 2;

    // Loads both models from `modelFolder` (off the calling thread) and yields
    // a ready detector, or throws with the reason (a missing, truncated or
    // malformed model file, an unsupported operator).
    static QCoro::Task<std::shared_ptr<HandLandmarkDetector>>
    create(std::string modelFolder = handModelFolder());

    ~TfliteHandDetector() override;

    QCoro::Task<> resetTracking() override;
    QCoro::Task<HandDetection> detect(const cv::Mat& bgr) override;
    QCoro::Task<> dispose() override;

    // The same detection, run on the calling thread (the CLI and benchmarks).
    HandPipeline::Result detectNow(const cv::Mat& bgr);
    void resetTrackingNow();
    // A hand is followed from the last frame (the next detection skips the palm model).
    bool isTrackingNow() const { return _pipeline.isTracking(); }
    // How many hands a frame may report: one by default, the camera follows
    // the first hand it finds; still pictures ask for every hand.
    void setMaxHandsNow(int maxHands) { _pipeline.setMaxHands(maxHands); }
    int maxHandsNow() const { return _pipeline.maxHands(); }

    // Both models loaded, on the calling thread.
    static std::unique_ptr<TfliteHandDetector> load(const std::string& modelFolder);

private:
    TfliteHandDetector(ImportedNet palm, ImportedNet landmarks);

    static HandPipeline::ModelRunner runnerFor(ImportedNet& model);

    ImportedNet _palm;
    ImportedNet _landmarks;
    HandPipeline _pipeline;
    // One thread: the networks and the tracking state are used by one thread
    // at a time.
    QThreadPool _worker;
};

// The pipeline's hands as the camera backend reads them.
HandDetection toHandDetection(const HandPipeline::Result& result);
