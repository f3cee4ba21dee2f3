// WindowsAirGestureBackend and AirGestureService: opening the camera, the
// capture loop, overlapping starts and stops, landmark conversion, and the
// classified frames the service broadcasts. Cameras and the detector are
// scripted stand-ins; everything else (worker threads, timers, mirroring,
// the classifier) is the real thing.

#include "services/air_gesture_classifier.h"
#include "services/air_gesture_service.h"
#include "services/hands/camera_capture.h"
#include "services/hands/frame_source.h"
#include "services/hands/hand_landmark_detector.h"
#include "services/one_shot_event.h"
#include "services/windows_air_gesture_backend.h"
#include "test_env.h"

#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointF>
#include <QTest>
#include <QThread>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Upper bound in milliseconds for every QTRY poll and for harness disposal; tests normally finish
// long before it.
constexpr int kWait = 10000;
// Frame size the scripted camera delivers; the backend is also expected to request exactly this
// size through set().
constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Exact error text the backend reports once reads stop yielding usable frames; compared verbatim
// in badReadsEndTheLoop.
const QString kNoFrames = u"Webcam stopped delivering frames."_s;

// Fills `frame` for read number `readIndex` (from 0); the result is read's.
using Reader = std::function<bool(int readIndex, cv::Mat& frame)>;

cv::Mat blackImage() {
    return cv::Mat(kHeight, kWidth, CV_8UC3, cv::Scalar(0, 0, 0));
}

// Default Reader: every read succeeds with a black 320x240 BGR frame.
bool deliverBlack(int, cv::Mat& frame) {
    frame = blackImage();
    return true;
}

// A camera whose frames come from a Reader. Used from worker threads.
class ScriptedCamera : public CameraCapture {
public:
    ScriptedCamera(bool opened, Reader reader)
        : _opened(opened)
        , _reader(std::move(reader)) {}

    bool isOpened() const override {
        const std::lock_guard lock(_mutex);
        return _opened;
    }
    bool set(int propertyId, double value) override {
        const std::lock_guard lock(_mutex);
        _properties.emplace_back(propertyId, value);
        return true;
    }
    // The read counter is atomic and taken before the reader runs, so a read that throws or fails
    // is still counted; a camera without a reader fails every read.
    bool read(cv::Mat& frame) override {
        const int index = _reads++;
        return _reader ? _reader(index, frame) : false;
    }
    // Marks the camera closed and counts releases, so tests can check each camera is released
    // exactly once.
    void release() override {
        const std::lock_guard lock(_mutex);
        _opened = false;
        ++_releases;
    }

    int reads() const { return _reads; }
    int releases() const {
        const std::lock_guard lock(_mutex);
        return _releases;
    }
    // Every set() call in order, returned as a copy under the lock so tests can compare it against
    // the expected width and height requests.
    std::vector<std::pair<int, double>> properties() const {
        const std::lock_guard lock(_mutex);
        return _properties;
    }

private:
    mutable std::mutex _mutex;
    bool _opened;
    int _releases = 0;
    std::vector<std::pair<int, double>> _properties;
    Reader _reader;
    std::atomic<int> _reads = 0;
};

// One call to open(): the device index and API asked for, and milliseconds since the source was
// built, used to measure the pause between rounds.
struct OpenAttempt {
    int index;
    int api;
    qint64 atMs;
};

// Cameras on demand: `opens` decides per attempt (numbered from 0) whether
// the camera opens; `failure` makes every attempt throw instead.
class ScriptedFrameSource : public FrameSource {
public:
    // Decides each attempt from its number and arguments; the default never opens, which models a
    // machine without a webcam.
    std::function<bool(int attempt, int index, int api)> opens = [](int, int, int) {
        return false;
    };
    // Reader handed to each camera that opens; cameras that fail to open get an empty Reader, so
    // their reads fail.
    Reader reader = deliverBlack;
    // When not empty, every open() throws a runtime_error with this text after recording the
    // attempt.
    QString failure;

    ScriptedFrameSource() { _clock.start(); }

    // The attempt is recorded before the failure check, so throwing attempts still count. opens()
    // runs while the mutex is held, so a slow opens callback also delays other open() calls.
    std::shared_ptr<CameraCapture> open(int index, int api) override {
        const std::lock_guard lock(_mutex);
        const int attempt = int(_attempts.size());
        _attempts.push_back({index, api, _clock.elapsed()});
        if (!failure.isEmpty()) {
            throw std::runtime_error(failure.toStdString());
        }
        const bool opened = opens(attempt, index, api);
        // Even a camera that did not open is recorded, letting tests check that the backend
        // released every one of them.
        auto camera = std::make_shared<ScriptedCamera>(opened, opened ? reader : Reader());
        _cameras.push_back(camera);
        return camera;
    }

    std::vector<OpenAttempt> attempts() const {
        const std::lock_guard lock(_mutex);
        return _attempts;
    }
    std::vector<std::shared_ptr<ScriptedCamera>> cameras() const {
        const std::lock_guard lock(_mutex);
        return _cameras;
    }

private:
    mutable std::mutex _mutex;
    QElapsedTimer _clock;
    std::vector<OpenAttempt> _attempts;
    std::vector<std::shared_ptr<ScriptedCamera>> _cameras;
};

// What the detectors of one factory saw and did.
struct DetectorLog {
    int resets = 0;
    int detections = 0;
    int disposals = 0;
    // Brightest pixel and size of each analysed frame.
    QList<QPoint> brightest;
    QList<QSize> sizes;
};

// Detector whose answers come from a fixed script and whose every call is counted in a DetectorLog
// shared with its factory.
class ScriptedDetector : public HandLandmarkDetector {
public:
    ScriptedDetector(std::shared_ptr<DetectorLog> log, QList<HandDetection> script)
        : _log(std::move(log))
        , _script(std::move(script)) {}

    QCoro::Task<> resetTracking() override {
        ++_log->resets;
        co_return;
    }

    // Records the brightest pixel of the greyscale frame and the frame size before answering;
    // these are how the mirroring test sees what the backend passed in.
    QCoro::Task<HandDetection> detect(const cv::Mat& bgr) override {
        cv::Mat gray;
        cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
        cv::Point location;
        // minMaxLoc gives the location of the first maximum, so a single white pixel in a black
        // frame is found exactly.
        cv::minMaxLoc(gray, nullptr, nullptr, nullptr, &location);
        _log->brightest.append(QPoint(location.x, location.y));
        _log->sizes.append(QSize(bgr.cols, bgr.rows));
        // The detection count doubles as the index into the script and keeps rising across
        // restarts, because the same detector is reused.
        const int index = _log->detections++;
        if (_script.isEmpty()) {
            co_return HandDetection{};
        }
        // Repeats the last entry once the script is used up.
        co_return _script.at(std::min<qsizetype>(index, _script.size() - 1));
    }

    QCoro::Task<> dispose() override {
        ++_log->disposals;
        co_return;
    }

private:
    std::shared_ptr<DetectorLog> _log;
    QList<HandDetection> _script;
};

// Makes ScriptedDetectors; with `holdCreation` each creation waits until
// `releaseCreation` is called.
class DetectorFactory {
public:
    // Shared with every detector this factory makes, so counts survive the detectors themselves.
    std::shared_ptr<DetectorLog> log = std::make_shared<DetectorLog>();
    QList<HandDetection> script;
    // Must be set before a start; creations begun while it is false run straight through.
    bool holdCreation = false;
    int created = 0;
    // Creations currently suspended on the gate; tests poll it to know a start has reached
    // detector creation.
    int pending = 0;

    // The returned function captures this, so the factory must outlive the backend that calls it.
    HandLandmarkDetectorFactory function() {
        return [this] {
            return create();
        };
    }
    // Completes the shared gate once; every creation waiting on it resumes. Calling it with no
    // gate, or twice, has no further effect here.
    void releaseCreation() {
        if (_gate) {
            _gate->complete();
        }
    }

private:
    QCoro::Task<std::shared_ptr<HandLandmarkDetector>> create() {
        ++created;
        if (holdCreation) {
            // All held creations share one gate, so a single releaseCreation() resumes every
            // pending creation together.
            if (!_gate) {
                _gate = std::make_shared<OneShotEvent>();
            }
            // A local copy keeps the gate alive across the suspension even if the member is
            // replaced later.
            const std::shared_ptr<OneShotEvent> gate = _gate;
            ++pending;
            co_await OneShotEvent::wait(gate);
            --pending;
        }
        const std::shared_ptr<HandLandmarkDetector> detector =
            std::make_shared<ScriptedDetector>(log, script);
        co_return detector;
    }

    std::shared_ptr<OneShotEvent> _gate;
};

// Result slot for a task run without awaiting it; done turns true only after value has been
// written.
template <typename T>
struct Pending {
    bool done = false;
    T value{};
};

// Awaits the task and stores its result; the Pending is held by shared pointer so it stays valid
// whichever side finishes first.
QCoro::Task<> collect(QCoro::Task<bool> task, std::shared_ptr<Pending<bool>> into) {
    into->value = co_await task;
    into->done = true;
}

QCoro::Task<> collectDone(QCoro::Task<> task, std::shared_ptr<bool> done) {
    co_await task;
    *done = true;
}

// Follows a running operation; check `done` with a bounded wait.
std::shared_ptr<Pending<bool>> follow(QCoro::Task<bool> task) {
    auto pending = std::make_shared<Pending<bool>>();
    // The returned task is not kept; the test polls pending->done with a bounded wait instead of
    // awaiting.
    collect(std::move(task), pending);
    return pending;
}

std::shared_ptr<bool> follow(QCoro::Task<> task) {
    auto done = std::make_shared<bool>(false);
    collectDone(std::move(task), done);
    return done;
}

// Arguments of one frame callback, stored for later checks.
struct ReceivedFrame {
    bool detected;
    QList<HandLandmark> landmarks;
    qint64 timestampMs;
};

// One backend with a scripted camera and detector, and what its callbacks got.
class BackendHarness {
public:
    // Raw view of the source the backend owns through a shared pointer; valid as long as the
    // backend holds it.
    ScriptedFrameSource* source;
    DetectorFactory factory;
    std::shared_ptr<WindowsAirGestureBackend> backend;
    QStringList errors;
    QList<ReceivedFrame> frames;

    // The factory member is constructed before the body runs, so factory.function() already points
    // at a live factory.
    BackendHarness() {
        auto scripted = std::make_shared<ScriptedFrameSource>();
        source = scripted.get();
        backend = std::make_shared<WindowsAirGestureBackend>(factory.function(), scripted);
    }
    BackendHarness(const BackendHarness&) = delete;
    BackendHarness& operator=(const BackendHarness&) = delete;

    // Nothing may call back into a harness that is gone.
    ~BackendHarness() {
        // Releases held detector creations first, otherwise disposal could wait on a creation that
        // never resumes.
        factory.releaseCreation();
        // Waits for disposal so no callback can run after errors and frames are destroyed.
        const auto disposed = follow(backend->dispose());
        if (!QTest::qWaitFor([&disposed] { return *disposed; }, kWait)) {
            qWarning("disposal did not complete");
        }
    }

    // Both callbacks capture this and append to the harness lists; each start() returns its own
    // Pending, so overlapping starts can be checked separately.
    std::shared_ptr<Pending<bool>> start() {
        const WindowsAirGestureBackend::ErrorCallback onError = [this](const QString& error) {
            errors.append(error);
        };
        const WindowsAirGestureBackend::FrameCallback onFrame =
            [this](bool detected, const QList<HandLandmark>& landmarks, qint64 timestampMs) {
                frames.append({detected, landmarks, timestampMs});
            };
        return follow(backend->start(onError, onFrame));
    }
};

// A hand of 21 landmarks in pixels of a 320x240 picture: fingers stretched
// out from the wrist, or folded back towards it.
DetectedHand pixelHand(bool open) {
    // Wrist at the bottom centre of the 320x240 picture; the thumb (types 1 to 4) runs up and to
    // the left of it.
    const QPointF wrist(160, 200);
    QList<DetectedLandmark> points;
    points.append({0, wrist.x(), wrist.y()});
    for (int i = 1; i <= 4; ++i) {
        points.append({i, 150.0 - 5 * i, 195.0 - 8 * i});
    }
    const double knuckleX[] = {145, 160, 175, 190};
    // Each finger has four landmarks starting at type 5 + 4 * finger, for example the index finger
    // is types 5 to 8 at x 145.
    for (int finger = 0; finger < 4; ++finger) {
        const int base = 5 + finger * 4;
        const double x = knuckleX[finger];
        points.append({base, x, 150});
        // Open fingers climb away from the wrist (knuckle at 150, tip at 60); folded ones come
        // back down towards it (tip at 170, wrist at 200).
        points.append({base + 1, x, open ? 110.0 : 140.0});
        points.append({base + 2, x, open ? 85.0 : 160.0});
        points.append({base + 3, x, open ? 60.0 : 170.0});
    }
    return DetectedHand{points};
}

// Width and height are the image size the detector reports; the default matches the frames the
// camera delivers.
HandDetection detectionOf(QList<DetectedHand> hands, int width = kWidth, int height = kHeight) {
    return HandDetection{std::move(hands), width, height};
}

// 21 landmarks of the given types, all at `at` unless `placed` says otherwise.
DetectedHand handWithTypes(const QList<int>& types, QPointF at = {32, 24},
                           const QList<DetectedLandmark>& placed = {}) {
    // Landmarks are appended in the given type order, and placed ones after them, so a type may
    // appear twice or out of order.
    DetectedHand hand;
    for (const int type : types) {
        hand.landmarks.append({type, at.x(), at.y()});
    }
    hand.landmarks.append(placed);
    return hand;
}

QList<int> allTypes() {
    QList<int> types;
    for (int type = 0; type < 21; ++type) {
        types.append(type);
    }
    return types;
}

// Drops the landmark types so results compare as plain points, in the order the backend returned
// them.
QList<QPointF> pointsOf(const QList<HandLandmark>& landmarks) {
    QList<QPointF> points;
    for (const HandLandmark& landmark : landmarks) {
        points.append(QPointF(landmark.x, landmark.y));
    }
    return points;
}

QList<QPointF> uniform(QPointF at, int count = 21) {
    return QList<QPointF>(count, at);
}

} // namespace

// Registers HandDetection so QTest data columns and QFETCH can carry it.
Q_DECLARE_METATYPE(HandDetection)

class TestAirGestureBackend : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensTheFirstCameraThatWorks_data();
    void opensTheFirstCameraThatWorks();
    void openFailuresAreLoggedNotReported();
    void badReadsEndTheLoop_data();
    void badReadsEndTheLoop();
    void aGoodFrameResetsTheFailureCount();
    void secondStartSupersedesTheFirst();
    void overlappingDetectorCreationsKeepOne();
    void stopDuringDetectorCreationKeepsTheDetector();
    void disposeDuringDetectorCreation();
    void disposeClosesTheCameraAndTheDetector();
    void landmarksAreNormalised_data();
    void landmarksAreNormalised();
    void framesAreMirroredBeforeDetection();

    void serviceBroadcastsClassifiedFrames();
    void serviceReportsStartErrors();
    void serviceWithoutCamera();
    void serviceEmitsNothingAfterDispose();
};

// Each round tries devices 0, 1 and 2, each first with V4L2 and then with CAP_ANY, giving six
// attempts per round and twelve over two rounds.
void TestAirGestureBackend::opensTheFirstCameraThatWorks_data() {
    QTest::addColumn<int>("openIndex");
    QTest::addColumn<int>("openApi");
    QTest::addColumn<int>("firstWorkingAttempt");
    QTest::addColumn<int>("expectedAttempts");
    QTest::addColumn<bool>("expectedStart");

    // Attempts are numbered from 0 over both rounds.
    QTest::newRow("no camera") << -1 << 0 << 0 << 12 << false;
    QTest::newRow("first device, V4L2") << 0 << int(cv::CAP_V4L2) << 0 << 1 << true;
    QTest::newRow("first device, automatic") << 0 << int(cv::CAP_ANY) << 0 << 2 << true;
    QTest::newRow("third device, automatic") << 2 << int(cv::CAP_ANY) << 0 << 6 << true;
    // V4L2 on device 1 is position 2 in a round. Working only from attempt 6, the first round
    // fails all six, and the second succeeds at attempt 6 + 2 = 8, so nine attempts.
    QTest::newRow("second device, in the second round") << 1 << int(cv::CAP_V4L2) << 6 << 9 << true;
}

void TestAirGestureBackend::opensTheFirstCameraThatWorks() {
    QFETCH(int, openIndex);
    QFETCH(int, openApi);
    QFETCH(int, firstWorkingAttempt);
    QFETCH(int, expectedAttempts);
    QFETCH(bool, expectedStart);

    BackendHarness harness;
    // The camera opens only for the scripted device and API, and only from the given attempt
    // number on.
    harness.source->opens = [=](int attempt, int index, int api) {
        return attempt >= firstWorkingAttempt && index == openIndex && api == openApi;
    };
    const auto started = harness.start();
    QTRY_VERIFY_WITH_TIMEOUT(started->done, kWait);
    QCOMPARE(started->value, expectedStart);
    QCOMPARE(harness.backend->isRunning(), expectedStart);
    QVERIFY(harness.errors.isEmpty());
    // The detector is created and reset once even when no camera opens.
    QCOMPARE(harness.factory.created, 1);
    QCOMPARE(harness.factory.log->resets, 1);

    const std::vector<OpenAttempt> attempts = harness.source->attempts();
    QCOMPARE(int(attempts.size()), expectedAttempts);
    for (int i = 0; i < expectedAttempts; ++i) {
        // Position within the round: device is position / 2, and even positions use V4L2, so
        // attempt 5 is device 2 with CAP_ANY.
        const int inRound = i % 6;
        QCOMPARE(attempts[i].index, inRound / 2);
        QCOMPARE(attempts[i].api, inRound % 2 == 0 ? int(cv::CAP_V4L2) : int(cv::CAP_ANY));
    }
    // Only reached when the first round failed completely.
    if (expectedAttempts > 6) {
        // The second round waits for the camera a quarter of a second.
        QVERIFY2(attempts[6].atMs - attempts[5].atMs >= 200,
                 qPrintable(QString::number(attempts[6].atMs - attempts[5].atMs)));
    }

    // Every camera that did not open was closed again.
    const auto cameras = harness.source->cameras();
    // When start succeeded, the camera in use is the last one opened; every earlier one must have
    // been released once.
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const bool used = expectedStart && i + 1 == cameras.size();
        QCOMPARE(cameras[i]->releases(), used ? 0 : 1);
    }
    if (expectedStart) {
        const auto& used = cameras.back();
        // The backend asks for 320 by 240, width first, and makes no other set() calls on the
        // camera it keeps.
        const std::vector<std::pair<int, double>> size = {{cv::CAP_PROP_FRAME_WIDTH, 320},
                                                          {cv::CAP_PROP_FRAME_HEIGHT, 240}};
        QCOMPARE(used->properties(), size);
        QTRY_VERIFY_WITH_TIMEOUT(!harness.frames.isEmpty(), kWait);

        // Stop closes the camera in use exactly once.
        const auto stopped = follow(harness.backend->stop());
        QTRY_VERIFY_WITH_TIMEOUT(*stopped, kWait);
        QCOMPARE(used->releases(), 1);
        QVERIFY(!harness.backend->isRunning());
    }
}

// A throwing open is logged for each attempt but never reaches the error callback, and start still
// returns false after both rounds.
void TestAirGestureBackend::openFailuresAreLoggedNotReported() {
    LogCapture log;
    BackendHarness harness;
    harness.source->failure = u"no such device"_s;
    const auto started = harness.start();
    QTRY_VERIFY_WITH_TIMEOUT(started->done, kWait);
    QVERIFY(!started->value);
    QVERIFY(harness.errors.isEmpty());

    // Twelve lines, in attempt order: two rounds, three devices, preferred then fallback for each.
    QStringList expected;
    for (int round = 0; round < 2; ++round) {
        for (int index = 0; index < 3; ++index) {
            for (const QString& kind : {u"preferred"_s, u"fallback"_s}) {
                expected.append(u"[WindowsAirGestureBackend] Open device "_s +
                                QString::number(index) + u" (" + kind +
                                u") failed: no such device");
            }
        }
    }
    QCOMPARE(log.lines(), expected);
}

// Kind 0 returns true with an empty frame, kind 1 returns false, kind 2 throws; all three end the
// loop.
void TestAirGestureBackend::badReadsEndTheLoop_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expectedError");

    QTest::newRow("empty frames") << 0 << kNoFrames;
    QTest::newRow("read fails") << 1 << kNoFrames;
    QTest::newRow("read throws") << 2 << u"camera unplugged"_s;
}

void TestAirGestureBackend::badReadsEndTheLoop() {
    QFETCH(int, kind);
    QFETCH(QString, expectedError);

    LogCapture log;
    BackendHarness harness;
    harness.source->opens = [](int, int, int) {
        return true;
    };
    // Every read misbehaves from the very first one, so no frame ever reaches the detector.
    harness.source->reader = [kind](int, cv::Mat& frame) {
        frame.release();
        if (kind == 2) {
            throw std::runtime_error("camera unplugged");
        }
        return kind == 0;
    };
    const auto started = harness.start();
    QTRY_VERIFY_WITH_TIMEOUT(started->done, kWait);
    QVERIFY(started->value);

    QTRY_COMPARE_WITH_TIMEOUT(harness.errors.size(), 1, kWait);
    QCOMPARE(harness.errors.first(), expectedError);
    QVERIFY(!harness.backend->isRunning());
    const auto camera = harness.source->cameras().front();
    // The loop gives up after 30 consecutive bad reads, whichever kind they are, and reports one
    // error.
    QCOMPARE(camera->reads(), 30);
    QCOMPARE(harness.factory.log->detections, 0);
    QVERIFY(harness.frames.isEmpty());

    const QString loopError = u"[WindowsAirGestureBackend] Capture loop error: camera unplugged"_s;
    // Thrown exceptions are logged on every read, so 30 log lines; the other kinds log nothing per
    // read.
    QCOMPARE(log.lines().count(loopError), kind == 2 ? 30 : 0);

    // The loop has ended; the camera stays open until the next stop.
    QTest::qWait(300);
    QCOMPARE(camera->reads(), 30);
    QCOMPARE(harness.errors.size(), 1);
    // Ending the loop does not release the camera; only the following stop does.
    QCOMPARE(camera->releases(), 0);
    const auto stopped = follow(harness.backend->stop());
    QTRY_VERIFY_WITH_TIMEOUT(*stopped, kWait);
    QCOMPARE(camera->releases(), 1);
}

// Read 29 is the 30th read, one short of the limit, so the count has to restart there for reads 30
// to 58 not to end the loop.
void TestAirGestureBackend::aGoodFrameResetsTheFailureCount() {
    BackendHarness harness;
    harness.source->opens = [](int, int, int) {
        return true;
    };
    // 29 bad reads, a good one, 29 bad ones again, then good frames.
    harness.source->reader = [](int read, cv::Mat& frame) {
        if (read == 29 || read >= 59) {
            return deliverBlack(read, frame);
        }
        frame.release();
        return true;
    };
    const auto started = harness.start();
    QTRY_VERIFY_WITH_TIMEOUT(started->done, kWait);
    QVERIFY(started->value);
    // Waits for either outcome, with double the usual bound because about 60 bad reads come first.
    QTRY_VERIFY_WITH_TIMEOUT(harness.frames.size() >= 2 || !harness.errors.isEmpty(), 2 * kWait);
    QCOMPARE(harness.errors, QStringList());
    QVERIFY(harness.frames.size() >= 2);
    QVERIFY(harness.backend->isRunning());
}

void TestAirGestureBackend::secondStartSupersedesTheFirst() {
    BackendHarness harness;
    // Both starts open cameras on worker threads; the 100 ms delay keeps the first still opening
    // when the second arrives.
    harness.source->opens = [](int, int index, int api) {
        // A camera that takes a moment to open (on the worker thread), so
        // that the first start is still opening when the second one comes.
        QThread::msleep(100);
        return index == 0 && api == cv::CAP_V4L2;
    };
    const auto first = harness.start();
    const auto second = harness.start();
    QTRY_VERIFY_WITH_TIMEOUT(first->done && second->done, kWait);
    QVERIFY(!first->value);
    QVERIFY(second->value);
    QVERIFY(harness.errors.isEmpty());
    // Both starts share one detector.
    QCOMPARE(harness.factory.created, 1);

    // Both opened a camera; the first start closed its own without using it.
    QTRY_VERIFY_WITH_TIMEOUT(!harness.frames.isEmpty(), kWait);
    const auto cameras = harness.source->cameras();
    QCOMPARE(int(cameras.size()), 2);
    int closedUnused = 0;
    int running = 0;
    for (const auto& camera : cameras) {
        // The superseded start released its camera without setting its size or reading from it.
        if (camera->releases() == 1 && camera->reads() == 0 && camera->properties().empty()) {
            ++closedUnused;
        } else if (camera->releases() == 0 && camera->reads() > 0) {
            ++running;
        }
    }
    QCOMPARE(closedUnused, 1);
    QCOMPARE(running, 1);
}

void TestAirGestureBackend::overlappingDetectorCreationsKeepOne() {
    BackendHarness harness;
    harness.source->opens = [](int, int, int) {
        return true;
    };
    harness.factory.holdCreation = true;
    const auto first = harness.start();
    const auto second = harness.start();
    // Both starts are suspended on the same gate; one release resumes both, and only the second
    // start wins.
    QTRY_COMPARE_WITH_TIMEOUT(harness.factory.pending, 2, kWait);
    harness.factory.releaseCreation();
    QTRY_VERIFY_WITH_TIMEOUT(first->done && second->done, kWait);
    QVERIFY(!first->value);
    QVERIFY(second->value);
    // The second detector was not needed and is freed at once.
    QCOMPARE(harness.factory.created, 2);
    QCOMPARE(harness.factory.log->disposals, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!harness.frames.isEmpty(), kWait);
}

void TestAirGestureBackend::stopDuringDetectorCreationKeepsTheDetector() {
    BackendHarness harness;
    harness.source->opens = [](int, int, int) {
        return true;
    };
    harness.factory.holdCreation = true;
    const auto first = harness.start();
    QTRY_COMPARE_WITH_TIMEOUT(harness.factory.pending, 1, kWait);

    // Stop completes while the detector creation is still suspended.
    const auto stopped = follow(harness.backend->stop());
    QTRY_VERIFY_WITH_TIMEOUT(*stopped, kWait);
    harness.factory.releaseCreation();
    QTRY_VERIFY_WITH_TIMEOUT(first->done, kWait);
    QVERIFY(!first->value);
    // The stopped start never opened a camera, and the detector it created is kept rather than
    // disposed.
    QVERIFY(harness.source->attempts().empty());
    QCOMPARE(harness.factory.log->disposals, 0);

    const auto second = harness.start();
    QTRY_VERIFY_WITH_TIMEOUT(second->done, kWait);
    QVERIFY(second->value);
    // The second start reuses the kept detector instead of creating another.
    QCOMPARE(harness.factory.created, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!harness.frames.isEmpty(), kWait);
    QVERIFY(harness.errors.isEmpty());
}

void TestAirGestureBackend::disposeDuringDetectorCreation() {
    BackendHarness harness;
    harness.source->opens = [](int, int, int) {
        return true;
    };
    harness.factory.holdCreation = true;
    const auto first = harness.start();
    QTRY_COMPARE_WITH_TIMEOUT(harness.factory.pending, 1, kWait);

    // Dispose completes while creation is still suspended; the detector does not exist yet, so
    // nothing is disposed.
    const auto disposed = follow(harness.backend->dispose());
    QTRY_VERIFY_WITH_TIMEOUT(*disposed, kWait);
    QCOMPARE(harness.factory.log->disposals, 0);
    harness.factory.releaseCreation();
    QTRY_VERIFY_WITH_TIMEOUT(first->done, kWait);
    QVERIFY(!first->value);
    // The detector created after disposal is disposed at once and never reset.
    QCOMPARE(harness.factory.log->disposals, 1);
    QCOMPARE(harness.factory.log->resets, 0);

    // A disposed backend answers at once, without creating or opening anything.
    const auto later = harness.start();
    QVERIFY(later->done);
    QVERIFY(!later->value);
    QCOMPARE(harness.factory.created, 1);
    QVERIFY(harness.source->attempts().empty());
    QVERIFY(harness.errors.isEmpty());
}

void TestAirGestureBackend::disposeClosesTheCameraAndTheDetector() {
    BackendHarness harness;
    harness.source->opens = [](int, int, int) {
        return true;
    };
    const auto started = harness.start();
    QTRY_VERIFY_WITH_TIMEOUT(started->done, kWait);
    QVERIFY(started->value);
    QTRY_VERIFY_WITH_TIMEOUT(!harness.frames.isEmpty(), kWait);

    const auto disposed = follow(harness.backend->dispose());
    QTRY_VERIFY_WITH_TIMEOUT(*disposed, kWait);
    QCOMPARE(harness.source->cameras().front()->releases(), 1);
    QCOMPARE(harness.factory.log->disposals, 1);
    // Counts taken after disposal must not grow during the pause that follows.
    const int reads = harness.source->cameras().front()->reads();
    const qsizetype frames = harness.frames.size();
    QTest::qWait(300);
    QCOMPARE(harness.source->cameras().front()->reads(), reads);
    QCOMPARE(harness.frames.size(), frames);
}

void TestAirGestureBackend::landmarksAreNormalised_data() {
    QTest::addColumn<HandDetection>("detection");
    QTest::addColumn<bool>("expectedDetected");
    QTest::addColumn<QList<QPointF>>("expectedPoints");

    // Still 21 landmarks, but type 7 appears twice and type 20 is missing, so the hand is
    // rejected.
    QList<int> missingTip = allTypes();
    missingTip.last() = 7; // two of type 7, none of type 20

    QTest::newRow("no hand") << detectionOf({}) << false << QList<QPointF>();
    QTest::newRow("one point type missing")
        << detectionOf({handWithTypes(missingTip)}) << false << QList<QPointF>();
    QTest::newRow("only 20 landmarks")
        << detectionOf({handWithTypes(allTypes().mid(0, 20))}) << false << QList<QPointF>();
    // Divided by the detector's 320x240: 32 / 320 = 0.1 and 24 / 240 = 0.1.
    QTest::newRow("scaled by the detector's size")
        << detectionOf({handWithTypes(allTypes(), {32, 24})}) << true << uniform({0.1, 0.1});
    // The detector's reported 640x480 is used, not the frame size: 32 / 640 = 0.05.
    QTest::newRow("detector's own image size")
        << detectionOf({handWithTypes(allTypes(), {32, 24})}, 640, 480) << true
        << uniform({0.05, 0.05});
    // A zero size falls back to the 320x240 frame, giving 0.1 again.
    QTest::newRow("no size from the detector: the frame's")
        << detectionOf({handWithTypes(allTypes(), {32, 24})}, 0, 0) << true << uniform({0.1, 0.1});

    // Type 3 at (-5, 300) clamps to (0, 1); type 8 at (400, -1) to (1, 0); type 12 at (160, 240.5)
    // gives (0.5, about 1.002), clamped to (0.5, 1).
    QList<QPointF> clamped = uniform({0.1, 0.1});
    clamped[3] = {0, 1};
    clamped[8] = {1, 0};
    clamped[12] = {0.5, 1};
    // Types 3, 8 and 12 are left out of the list and placed last, yet appear at their own index in
    // the result, so output is ordered by type.
    QTest::newRow("outside the picture clamped")
        << detectionOf({handWithTypes(allTypes().mid(0, 3) + allTypes().mid(4, 4) +
                                          allTypes().mid(9, 3) + allTypes().mid(13),
                                      {32, 24}, {{3, -5, 300}, {8, 400, -1}, {12, 160, 240.5}})})
        << true << clamped;

    // Type 5 appears first at (32, 24), then at (80, 180); the later one is used: 80 / 320 = 0.25
    // and 180 / 240 = 0.75.
    QList<QPointF> later = uniform({0.1, 0.1});
    later[5] = {0.25, 0.75};
    QTest::newRow("a later landmark of a type wins")
        << detectionOf({handWithTypes(allTypes(), {32, 24}, {{5, 80, 180}})}) << true << later;

    // The first hand at (160, 120) normalises to (0.5, 0.5); the second hand is ignored.
    QTest::newRow("only the first hand")
        << detectionOf({handWithTypes(allTypes(), {160, 120}), handWithTypes(allTypes())}) << true
        << uniform({0.5, 0.5});
    // Only the first hand is considered; when it is rejected, a usable second hand does not take
    // its place.
    QTest::newRow("first hand unusable, second ignored")
        << detectionOf({handWithTypes(missingTip), handWithTypes(allTypes())}) << false
        << QList<QPointF>();
}

void TestAirGestureBackend::landmarksAreNormalised() {
    QFETCH(HandDetection, detection);
    QFETCH(bool, expectedDetected);
    QFETCH(QList<QPointF>, expectedPoints);

    BackendHarness harness;
    harness.source->opens = [](int, int, int) {
        return true;
    };
    // A single entry, repeated for every frame, so the first received frame shows it.
    harness.factory.script = {detection};
    const auto started = harness.start();
    QTRY_VERIFY_WITH_TIMEOUT(started->done, kWait);
    QVERIFY(started->value);
    QTRY_VERIFY_WITH_TIMEOUT(!harness.frames.isEmpty(), kWait);

    const ReceivedFrame& frame = harness.frames.first();
    QCOMPARE(frame.detected, expectedDetected);
    QCOMPARE(pointsOf(frame.landmarks), expectedPoints);
    // Timestamps are wall-clock milliseconds since the epoch, so the frame must fall within the
    // last minute.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(frame.timestampMs <= now && frame.timestampMs > now - 60'000);
}

void TestAirGestureBackend::framesAreMirroredBeforeDetection() {
    BackendHarness harness;
    harness.source->opens = [](int, int, int) {
        return true;
    };
    // One white pixel, left of the middle, in an otherwise black picture.
    harness.source->reader = [](int, cv::Mat& frame) {
        // A fresh black frame per read, with the white pixel at row 100, column 40.
        frame = blackImage();
        frame.at<cv::Vec3b>(100, 40) = cv::Vec3b(255, 255, 255);
        return true;
    };
    const auto started = harness.start();
    QTRY_VERIFY_WITH_TIMEOUT(started->done, kWait);
    QVERIFY(started->value);
    QTRY_VERIFY_WITH_TIMEOUT(harness.factory.log->detections >= 2, kWait);

    for (const QPoint& brightest : std::as_const(harness.factory.log->brightest)) {
        // After horizontal mirroring, column 40 becomes 320 - 1 - 40 = 279; the row is unchanged.
        QCOMPARE(brightest, QPoint(kWidth - 1 - 40, 100));
    }
    // Frames reach the detector at their original size.
    for (const QSize& size : std::as_const(harness.factory.log->sizes)) {
        QCOMPARE(size, QSize(kWidth, kHeight));
    }
}

namespace {

// A service on a scripted camera that always opens.
struct ServiceHarness {
    // The default opens() never opens, so a service built with cameraPresent false sees no camera.
    std::shared_ptr<ScriptedFrameSource> source = std::make_shared<ScriptedFrameSource>();
    DetectorFactory factory;
    std::unique_ptr<AirGestureService> service;
    QList<AirGestureFrame> frames;
    QStringList errors;

    explicit ServiceHarness(bool cameraPresent = true) {
        if (cameraPresent) {
            source->opens = [](int, int, int) {
                return true;
            };
        }
        // The harness owns the service; the factory is a member, so it lives as long as the
        // service.
        service = std::make_unique<AirGestureService>(factory.function(), source);
        QObject::connect(service.get(), &AirGestureService::frame,
                         [this](const AirGestureFrame& frame) { frames.append(frame); });
        QObject::connect(service.get(), &AirGestureService::streamError,
                         [this](const QString& error) { errors.append(error); });
    }
    ServiceHarness(const ServiceHarness&) = delete;
    ServiceHarness& operator=(const ServiceHarness&) = delete;

    // Disposes and waits for it so no signal lands in a destroyed harness.
    ~ServiceHarness() {
        const auto disposed = follow(service->dispose());
        if (!QTest::qWaitFor([&disposed] { return *disposed; }, kWait)) {
            qWarning("disposal did not complete");
        }
    }
};

} // namespace

void TestAirGestureBackend::serviceBroadcastsClassifiedFrames() {
    ServiceHarness harness;
    // After two open hands and two fists, the last entry repeats, so every later frame is a fist.
    harness.factory.script = {detectionOf({pixelHand(true)}), detectionOf({pixelHand(true)}),
                              detectionOf({pixelHand(false)}), detectionOf({pixelHand(false)})};
    const auto started = follow(harness.service->start());
    QTRY_VERIFY_WITH_TIMEOUT(started->done, kWait);
    QVERIFY(started->value);
    QVERIFY(harness.service->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(harness.frames.size() >= 6, kWait);

    // The first fist detection (frame 2) still reads as open; the posture changes on the second
    // fist, and that frame alone carries the grab action.
    const QList<HandPosture> postures = {HandPosture::open, HandPosture::open, HandPosture::open,
                                         HandPosture::fist, HandPosture::fist, HandPosture::fist};
    for (int i = 0; i < postures.size(); ++i) {
        const AirGestureFrame& frame = harness.frames.at(i);
        QVERIFY(frame.handDetected());
        QCOMPARE(toString(frame.posture()), toString(postures.at(i)));
        QCOMPARE(frame.action().has_value(), i == 3);
    }
    QVERIFY(harness.frames.at(3).action() == AirGestureAction::grab);
    // Folded fingers give lower openness than stretched ones.
    QVERIFY(harness.frames.first().openness() > harness.frames.at(3).openness());
    QVERIFY(harness.errors.isEmpty());

    // A restart resets the classifier: the fist is confirmed without an action.
    const auto stopped = follow(harness.service->stop());
    QTRY_VERIFY_WITH_TIMEOUT(*stopped, kWait);
    QVERIFY(!harness.service->isRunning());
    harness.frames.clear();
    const auto restarted = follow(harness.service->start());
    QTRY_VERIFY_WITH_TIMEOUT(restarted->done, kWait);
    QVERIFY(restarted->value);
    QTRY_VERIFY_WITH_TIMEOUT(harness.frames.size() >= 3, kWait);
    for (const AirGestureFrame& frame : std::as_const(harness.frames)) {
        QCOMPARE(toString(frame.posture()), toString(HandPosture::fist));
        QVERIFY(!frame.action().has_value());
    }
    // The restart reuses the detector made by the first start.
    QCOMPARE(harness.factory.created, 1);
}

// Throws inside the coroutine body, so the exception surfaces when the returned task is awaited;
// the co_return only makes this a coroutine.
QCoro::Task<std::shared_ptr<HandLandmarkDetector>> missingModels() {
    throw std::runtime_error("hand models missing");
    co_return std::shared_ptr<HandLandmarkDetector>();
}

void TestAirGestureBackend::serviceReportsStartErrors() {
    LogCapture log;
    auto service = std::make_unique<AirGestureService>([] { return missingModels(); },
                                                       std::make_shared<ScriptedFrameSource>());
    QStringList errors;
    QObject::connect(service.get(), &AirGestureService::streamError,
                     [&errors](const QString& error) { errors.append(error); });
    const auto started = follow(service->start());
    QTRY_VERIFY_WITH_TIMEOUT(started->done, kWait);
    QVERIFY(!started->value);
    QVERIFY(!service->isRunning());
    QCOMPARE(errors, QStringList{u"hand models missing"_s});
    // The backend logs the start error, and the service logs it again before emitting streamError.
    QCOMPARE(log.lines(),
             (QStringList{u"[WindowsAirGestureBackend] start error: hand models missing"_s,
                          u"[AirGestureService] Stream error: hand models missing"_s}));

    const auto disposed = follow(service->dispose());
    QTRY_VERIFY_WITH_TIMEOUT(*disposed, kWait);
}

void TestAirGestureBackend::serviceWithoutCamera() {
    ServiceHarness harness(false);
    const auto started = follow(harness.service->start());
    QTRY_VERIFY_WITH_TIMEOUT(started->done, kWait);
    QVERIFY(!started->value);
    QVERIFY(!harness.service->isRunning());
    // Both rounds are tried, all twelve attempts fail, and no error is emitted.
    QCOMPARE(int(harness.source->attempts().size()), 12);
    QVERIFY(harness.errors.isEmpty());
    QVERIFY(harness.frames.isEmpty());
}

void TestAirGestureBackend::serviceEmitsNothingAfterDispose() {
    ServiceHarness harness;
    harness.factory.script = {detectionOf({pixelHand(true)})};
    const auto started = follow(harness.service->start());
    QTRY_VERIFY_WITH_TIMEOUT(started->done, kWait);
    QVERIFY(started->value);
    QTRY_VERIFY_WITH_TIMEOUT(!harness.frames.isEmpty(), kWait);

    const auto disposed = follow(harness.service->dispose());
    QTRY_VERIFY_WITH_TIMEOUT(*disposed, kWait);
    QVERIFY(!harness.service->isRunning());
    QCOMPARE(harness.factory.log->disposals, 1);
    QCOMPARE(harness.source->cameras().front()->releases(), 1);

    const qsizetype frames = harness.frames.size();
    // Start on a disposed service returns false without opening another camera or emitting frames.
    const auto again = follow(harness.service->start());
    QTRY_VERIFY_WITH_TIMEOUT(again->done, kWait);
    QVERIFY(!again->value);
    QTest::qWait(300);
    QCOMPARE(harness.frames.size(), frames);
    QVERIFY(harness.errors.isEmpty());
    QCOMPARE(int(harness.source->cameras().size()), 1);
}

// Builds main with a private test home created before the QCoreApplication.
KITEWAVE_TEST_MAIN(TestAirGestureBackend)
#include "test_air_gesture_backend.moc"
