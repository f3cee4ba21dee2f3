// AirGestureTracker, the home screen's hand tracker, on a scripted camera that
// shows real hand photos (fetched by scripts/fetch-test-photos.sh) and the
// real hand models: the frames it gives QML, and the camera's life.
#include "providers/qml/app_core.h"
#include "providers/qml/qml_air_gesture_tracker.h"

#include "scripted_camera.h"
#include "test_env.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The photos are WebP, which OpenCV reads (Qt needs a plugin for it).
QImage photo(const QString& name) {
    const QString path = QDir(QString::fromUtf8(KITEWAVE_TEST_PHOTOS_DIR)).filePath(name);
    const cv::Mat bgr = cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_COLOR);
    if (bgr.empty()) {
        return {};
    }
    return QImage(bgr.data, bgr.cols, bgr.rows, int(bgr.step), QImage::Format_BGR888).copy();
}

// Processes events until `done` holds, at most `limitMs`.
bool processUntil(const std::function<bool()>& done, int limitMs = 15'000) {
    const QDeadlineTimer deadline(limitMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// Starts `tracker` and waits for the start to finish: what it reported, or
// none within `limitMs`.
std::optional<bool> startOf(QmlAirGestureTracker& tracker, int limitMs = 30'000) {
    QSignalSpy finished(&tracker, &QmlAirGestureTracker::startFinished);
    tracker.start();
    if (!processUntil([&finished] { return !finished.isEmpty(); }, limitMs)) {
        return std::nullopt;
    }
    return finished.constFirst().constFirst().toBool();
}

// Stops `tracker`; true once the stop has finished.
bool stopOf(QmlAirGestureTracker& tracker) {
    QSignalSpy finished(&tracker, &QmlAirGestureTracker::stopFinished);
    tracker.stop();
    return processUntil([&finished] { return !finished.isEmpty(); });
}

} // namespace

class TestAirGestureTracker : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AppCore> _core;

    // A camera showing an open hand for a while, then a fist for good.
    std::shared_ptr<ScriptedFrameSource> openThenFist() {
        const cv::Mat open = cameraFrameShowing({photo(u"main_droite_paume_0.webp"_s)});
        const cv::Mat fist = cameraFrameShowing({photo(u"poing_droit_paume_0.webp"_s)});
        std::vector<cv::Mat> frames(6, open);
        frames.push_back(fist);
        auto source = std::make_shared<ScriptedFrameSource>(true, frames);
        _core->setCameraSource(source);
        return source;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!photo(u"main_droite_paume_0.webp"_s).isNull(),
                 "no test photos (run scripts/fetch-test-photos.sh; make test does)");
    }

    void init() { _core = std::make_unique<AppCore>(0); }
    void cleanup() { _core.reset(); }

    // Frames come as maps of exactly the documented keys; the open hand is
    // seen open, and closing it gives a grab. A stop releases the camera at
    // once and nothing comes after it.
    void framesOfAHandThenStop() {
        const std::shared_ptr<ScriptedFrameSource> source = openThenFist();
        QmlAirGestureTracker tracker;
        QSignalSpy runningChanges(&tracker, &QmlAirGestureTracker::runningChanged);
        QList<QVariantMap> frames;
        connect(&tracker, &QmlAirGestureTracker::frame, this,
                [&frames](const QVariantMap& frame) { frames.append(frame); });
        QCOMPARE(tracker.isRunning(), false);

        QCOMPARE(startOf(tracker), std::optional<bool>(true));
        QVERIFY(tracker.isRunning());
        QCOMPARE(runningChanges.size(), 1);
        QVERIFY(processUntil([&frames] {
            return std::any_of(frames.cbegin(), frames.cend(), [](const QVariantMap& f) {
                return f.value(u"action"_s) == u"grab"_s;
            });
        }));

        const QStringList keys{u"action"_s,       u"centerX"_s,  u"centerY"_s,
                               u"handDetected"_s, u"openness"_s, u"posture"_s};
        bool sawOpen = false;
        for (const QVariantMap& frame : frames) {
            QCOMPARE(frame.keys(), keys);
            QCOMPARE(frame.value(u"handDetected"_s).typeId(), QMetaType::Bool);
            QVERIFY(QStringList({u"open"_s, u"fist"_s, u"transition"_s, u"none"_s})
                        .contains(frame.value(u"posture"_s).toString()));
            QVERIFY(QStringList({u"grab"_s, u"release"_s, QString()})
                        .contains(frame.value(u"action"_s).toString()));
            for (const QString& number : {u"openness"_s, u"centerX"_s, u"centerY"_s}) {
                const double value = frame.value(number).toDouble();
                QVERIFY2(value >= 0 && value <= 1, qPrintable(number));
            }
            // The open hand, held: open enough to claim an offer.
            if (frame.value(u"posture"_s) == u"open"_s &&
                frame.value(u"openness"_s).toDouble() >= 0.68) {
                sawOpen = true;
                QVERIFY(frame.value(u"handDetected"_s).toBool());
            }
        }
        QVERIFY(sawOpen);
        const auto grab = std::find_if(frames.cbegin(), frames.cend(), [](const QVariantMap& f) {
            return f.value(u"action"_s) == u"grab"_s;
        });
        QCOMPARE(grab->value(u"posture"_s).toString(), u"fist"_s);
        QVERIFY(grab->value(u"handDetected"_s).toBool());

        QCOMPARE(source->cameras().size(), size_t(1));
        const std::shared_ptr<ScriptedCamera> camera = source->cameras().front();
        QCOMPARE(camera->releases(), 0);
        QVERIFY(stopOf(tracker));
        QCOMPARE(camera->releases(), 1);
        QVERIFY(!tracker.isRunning());
        QCOMPARE(runningChanges.size(), 2);
        const qsizetype seen = frames.size();
        QTest::qWait(300);
        QCOMPARE(frames.size(), seen);
    }

    // Without a camera, start yields false and nothing runs.
    void noCamera() {
        _core->setCameraSource(
            std::make_shared<ScriptedFrameSource>(false, std::vector<cv::Mat>{}));
        QmlAirGestureTracker tracker;
        QSignalSpy frames(&tracker, &QmlAirGestureTracker::frame);
        QCOMPARE(startOf(tracker), std::optional<bool>(false));
        QVERIFY(!tracker.isRunning());
        QCOMPARE(frames.size(), 0);
    }

    // An element that goes away while tracking lets go of the camera.
    void destroyedWhileRunning() {
        const std::shared_ptr<ScriptedFrameSource> source = openThenFist();
        {
            QmlAirGestureTracker tracker;
            QCOMPARE(startOf(tracker), std::optional<bool>(true));
        }
        QCOMPARE(source->cameras().size(), size_t(1));
        const std::shared_ptr<ScriptedCamera> camera = source->cameras().front();
        QVERIFY(processUntil([&camera] { return camera->releases() > 0; }));
    }

    // A scene torn down with its QML engine while the tracker is still
    // opening the camera on a worker thread (what a screenshot scene or a
    // Qt Quick test does to the home screen): when the open comes back, the
    // start's end must reach neither the element nor the scene's handlers
    // (they would run on a destroyed engine), and the camera is released
    // without a frame read from it.
    void destroyedWhileOpening() {
        const std::shared_ptr<ScriptedFrameSource> source = openThenFist();
        source->holdOpens();
        const auto letGo = qScopeGuard([&source] { source->letGoOfOpens(); });
        auto engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(engine.get());
        component.setData(R"(
import QtQml
import Kitewave
QtObject {
    property AirGestureTracker tracker: AirGestureTracker {
        onStartFinished: function (started) { events.push("startFinished " + started); }
        onStopFinished: function () { events.push("stopFinished"); }
        onRunningChanged: events.push("running " + running)
        onFrame: function (frame) { events.push("frame"); }
    }
    property var events: []
})",
                          QUrl::fromLocalFile(u"/scene.qml"_s));
        std::unique_ptr<QObject> scene(component.create());
        QVERIFY2(scene, qPrintable(component.errorString()));
        const QPointer tracker = scene->property("tracker").value<QmlAirGestureTracker*>();
        QVERIFY(tracker);

        tracker->start();
        QVERIFY(processUntil([&source] { return source->opensWaiting() == 1; }, 30'000));
        QCOMPARE(scene->property("events").toStringList(), QStringList());
        scene.reset();
        engine.reset();
        QVERIFY(!tracker);

        source->letGoOfOpens();
        QVERIFY(processUntil([&source] {
            const auto cameras = source->cameras();
            return !cameras.empty() && cameras.front()->releases() > 0;
        }));
        QCOMPARE(source->cameras().size(), size_t(1));
        QCOMPARE(source->cameras().front()->releases(), 1);
        QCOMPARE(source->cameras().front()->reads(), 0);
    }
};

KITEWAVE_TEST_MAIN(TestAirGestureTracker)
#include "test_air_gesture_tracker.moc"
