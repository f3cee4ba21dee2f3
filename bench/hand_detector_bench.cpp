// The hand-landmark detector on 320 x 240 frames with two inference threads:
// model load time, then per frame the full path (palm detection and
// landmarks, tracking forgotten before each frame) and the tracking-only path
// (landmarks from the previous frame's hand), median and 95th percentile.
//   hand_detector_bench IMAGE [FRAMES]
// IMAGE should show a hand, so that tracking has something to follow.
#include "services/hands/tflite_hand_detector.h"

#include <QElapsedTimer>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

struct Spread {
    double median = 0;
    double p95 = 0;
};

Spread spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto at = [&values](double q) {
        return values[std::min(values.size() - 1, size_t(q * double(values.size() - 1) + 0.5))];
    };
    return {at(0.5), at(0.95)};
}

double millisecondsOf(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: hand_detector_bench IMAGE [FRAMES]\n");
        return 2;
    }
    const int frames = argc > 2 ? std::max(5, std::atoi(argv[2])) : 60;
    cv::Mat image = cv::imread(argv[1], cv::IMREAD_COLOR);
    if (image.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    // What the camera delivers: 320 x 240, mirrored.
    cv::Mat frame;
    cv::resize(image, frame, cv::Size(320, 240), 0, 0, cv::INTER_AREA);
    cv::flip(frame, frame, 1);

    try {
        std::vector<double> loads;
        std::unique_ptr<TfliteHandDetector> detector;
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer timer;
            timer.start();
            detector = TfliteHandDetector::load(handModelFolder());
            loads.push_back(millisecondsOf(timer));
        }

        // Warm-up: the first runs allocate the networks' buffers.
        for (int i = 0; i < 3; ++i) {
            detector->resetTrackingNow();
            detector->detectNow(frame);
        }

        std::vector<double> full;
        int handsFound = 0;
        for (int i = 0; i < frames; ++i) {
            detector->resetTrackingNow();
            QElapsedTimer timer;
            timer.start();
            const HandPipeline::Result result = detector->detectNow(frame);
            full.push_back(millisecondsOf(timer));
            handsFound += result.hands.empty() ? 0 : 1;
        }

        std::vector<double> tracked;
        detector->resetTrackingNow();
        detector->detectNow(frame);
        for (int i = 0; i < frames; ++i) {
            const bool tracking = detector->isTrackingNow();
            QElapsedTimer timer;
            timer.start();
            detector->detectNow(frame);
            if (tracking) {
                tracked.push_back(millisecondsOf(timer));
            }
        }

        const Spread load = spreadOf(loads);
        const Spread palm = spreadOf(full);
        std::printf("hand detector, 320x240 frames, %d inference threads, %d frames each\n",
                    TfliteHandDetector::kInferenceThreads, frames);
        std::printf("  model load (both models):  median %7.1f ms\n", load.median);
        std::printf("  palm + landmarks:          median %7.1f ms  p95 %7.1f ms  (target < 50 ms; "
                    "a hand in %d of %d frames)\n",
                    palm.median, palm.p95, handsFound, frames);
        if (tracked.empty()) {
            std::printf("  tracking only:             no hand to follow in this image\n");
        } else {
            const Spread track = spreadOf(tracked);
            std::printf(
                "  tracking only:             median %7.1f ms  p95 %7.1f ms  (target < 20 ms; "
                "%zu frames)\n",
                track.median, track.p95, tracked.size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hand detector: %s\n", e.what());
        return 1;
    }
    return 0;
}
