// The hand-landmark detector on 320 x 240 frames with two inference threads:
// model load time, then per frame the full path (palm detection and
// landmarks, tracking forgotten before each frame) and the tracking-only path
// (landmarks from the previous frame's hand), median and 95th percentile of
// the wall time against their targets (both under 50 ms and 20 ms: tracking
// runs on every analysed camera frame while the home screen waits), and the
// CPU time of the process per frame (all threads). The machine's load average
// is printed first: wall times on a busy machine are not the quiet ones.
//   hand_detector_bench IMAGE [FRAMES]
// IMAGE should show a hand, so that tracking has something to follow.
// Exits with 0 whether or not the targets are met (figures only).
#include "services/hands/tflite_hand_detector.h"

#include <QElapsedTimer>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Wall time per frame, median and 95th percentile alike.
constexpr double kFullTargetMs = 50;
constexpr double kTrackingTargetMs = 20;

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

// CPU time of the whole process (every thread), in milliseconds.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The wall time and the CPU time of each measured frame.
struct Frames {
    std::vector<double> wall;
    std::vector<double> cpu;
};

// One line: the spread of the wall times against the target, the CPU time.
void report(const char* name, const Frames& frames, double targetMs, const char* note) {
    const Spread wall = spreadOf(frames.wall);
    const Spread cpu = spreadOf(frames.cpu);
    const bool met = wall.median < targetMs && wall.p95 < targetMs;
    std::printf("  %-26s median %6.1f ms  p95 %6.1f ms  target < %.0f ms: %-6s  CPU median %6.1f "
                "ms  (%s)\n",
                name, wall.median, wall.p95, targetMs, met ? "met" : "MISSED", cpu.median, note);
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

    // Before this program adds its own threads to it.
    double load = -1;
    std::ifstream("/proc/loadavg") >> load;
    const unsigned cores = std::thread::hardware_concurrency();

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

        Frames full;
        int handsFound = 0;
        for (int i = 0; i < frames; ++i) {
            detector->resetTrackingNow();
            const double cpu0 = processCpuMs();
            QElapsedTimer timer;
            timer.start();
            const HandPipeline::Result result = detector->detectNow(frame);
            full.wall.push_back(millisecondsOf(timer));
            full.cpu.push_back(processCpuMs() - cpu0);
            handsFound += result.hands.empty() ? 0 : 1;
        }

        Frames tracked;
        detector->resetTrackingNow();
        detector->detectNow(frame);
        for (int i = 0; i < frames; ++i) {
            const bool tracking = detector->isTrackingNow();
            const double cpu0 = processCpuMs();
            QElapsedTimer timer;
            timer.start();
            detector->detectNow(frame);
            if (tracking) {
                tracked.wall.push_back(millisecondsOf(timer));
                tracked.cpu.push_back(processCpuMs() - cpu0);
            }
        }

        std::printf("hand detector, 320x240 frames, %d inference threads, %d frames each\n",
                    TfliteHandDetector::kInferenceThreads, frames);
        std::printf("  machine: load average %.2f (1 min) on %u cores%s\n", load, cores,
                    load > 0.25 * cores ? ": BUSY, wall times are above the quiet ones" : "");
        std::printf("  model load (both models):  median %6.1f ms\n", spreadOf(loads).median);
        const std::string palmNote =
            "a hand in " + std::to_string(handsFound) + " of " + std::to_string(frames) + " frames";
        report("palm + landmarks:", full, kFullTargetMs, palmNote.c_str());
        if (tracked.wall.empty()) {
            std::printf("  tracking only:             no hand to follow in this image\n");
        } else {
            const std::string trackNote = std::to_string(tracked.wall.size()) + " frames";
            report("tracking only:", tracked, kTrackingTargetMs, trackNote.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hand detector: %s\n", e.what());
        return 1;
    }
    return 0;
}
