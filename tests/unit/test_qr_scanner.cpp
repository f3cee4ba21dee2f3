// QR codes on the screens: the image://qr/ provider's codes read back, the
// scanner behind the scanner sheet with a scripted camera, and the receiver's
// connection text on the QML device state.

#include "app/qml_module.h"
#include "app/qr_scanner.h"
#include "bounded_wait.h"
#include "config/constants.h"
#include "providers/device_provider.h"
#include "providers/qml/app_core.h"
#include "scripted_camera.h"
#include "services/http_transfer_server.h"
#include "services/network_info_service.h"
#include "services/qr/qr_codes.h"
#include "test_env.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The connection text drawn and scanned below, in the form buildQrPayload writes.
const QString kPayload =
    u"kitewave://192.168.1.20:53318?alts=10.0.0.5&id=3f2a9c1b&name=Office+PC"_s;

// A version 1 QR code whose only segment is empty: a valid code that holds
// an empty text (no writer makes one).
constexpr const char* kEmptyTextCode[] = {
    "#######...#.#.#######", "#.....#.....#.#.....#", "#.###.#.#.#...#.###.#",
    "#.###.#.....#.#.###.#", "#.###.#..#.##.#.###.#", "#.....#..###..#.....#",
    "#######.#.#.#.#######", "........#.#..........", "###.#####.#.###...#..",
    "#.#..#..#.##.#.#.#.#.", "..#.#.#..#.#.###.###.", ".#..##.#.#####.###.##",
    "##.#####.###.###.###.", "........###...#...##.", "#######.#...#...#...#",
    "#.....#.###...#...##.", "#.###.#.#...#.#.#.#.#", "#.###.#..#.#.#.#.#.#.",
    "#.###.#.#.##.###.##.#", "#.....#.##.###.###.#.", "#######.##.#.###.####",
};

// Draws the table at modulePixels pixels per module inside a white quiet zone of kQuietZoneModules
// on every side. With a zone of z modules the side is (21 + 2z) × modulePixels, so 8 pixels and z
// = 4 give 232.
QImage emptyTextCode(int modulePixels) {
    const int modules = 21 + 2 * QrCodes::kQuietZoneModules;
    QImage image(modules * modulePixels, modules * modulePixels, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < modules * modulePixels; ++y) {
        for (int x = 0; x < modules * modulePixels; ++x) {
            const int row = y / modulePixels - QrCodes::kQuietZoneModules;
            const int column = x / modulePixels - QrCodes::kQuietZoneModules;
            // Pixels in the quiet zone map to a negative or too large row or column and stay
            // white.
            if (row >= 0 && row < 21 && column >= 0 && column < 21 &&
                kEmptyTextCode[row][column] == '#') {
                image.setPixel(x, y, qRgb(0, 0, 0));
            }
        }
    }
    return image;
}

// The QImage built on frame.data only borrows the Mat's pixels, so copy() gives an image that owns
// them and outlives the frame. The Mat's own step is passed as bytes per line, and its channels
// are taken as BGR.
QImage toImage(const cv::Mat& frame) {
    return QImage(frame.data, frame.cols, frame.rows, qsizetype(frame.step), QImage::Format_BGR888)
        .copy();
}

// A source whose cameras open (true) and which holds a single frame showing the pictures. The
// tests below rely on reads returning that frame again and again.
std::shared_ptr<ScriptedFrameSource> cameraShowing(const QList<QImage>& pictures) {
    return std::make_shared<ScriptedFrameSource>(
        true, std::vector<cv::Mat>{cameraFrameShowing(pictures)});
}

// The side of a module of a drawn code, from its top-left finder pattern (7
// modules of ink); 0 when there is no ink.
int modulePixels(const QImage& code, QPoint* origin) {
    for (int y = 0; y < code.height(); ++y) {
        for (int x = 0; x < code.width(); ++x) {
            // Grey below 128 counts as ink. The first ink in reading order is the top-left corner
            // of the top-left finder pattern, whose top row is 7 modules of solid ink, so a run of
            // 28 pixels gives 4 pixels per module.
            if (qGray(code.pixel(x, y)) < 128) {
                int run = 0;
                while (x + run < code.width() && qGray(code.pixel(x + run, y)) < 128) {
                    ++run;
                }
                *origin = QPoint(x, y);
                return run / 7;
            }
        }
    }
    // origin is written only when ink is found. With no ink it keeps whatever the caller put
    // there.
    return 0;
}

// Holds every thread of the global pool while it lives (or until opened):
// work handed to the pool meanwhile, as QtConcurrent::run does, only waits.
class PoolGate {
public:
    // Queues one blocking task per pool thread. Each task releases held once it runs and then
    // waits on gate, so when all have released, no thread is free for other work.
    PoolGate() {
        QThreadPool* pool = QThreadPool::globalInstance();
        _threads = pool->maxThreadCount();
        for (int i = 0; i < _threads; ++i) {
            pool->start([state = _state] {
                state->held.release();
                state->gate.acquire();
            });
        }
    }
    // Opening on destruction means a test that fails early, leaving the scope through a failed
    // check, does not leave the pool blocked for later tests.
    ~PoolGate() { open(); }
    PoolGate(const PoolGate&) = delete;
    PoolGate& operator=(const PoolGate&) = delete;

    // Whether every thread of the pool is held.
    bool isHolding() { return _state->held.tryAcquire(_threads, bounded::kHangLimitMs); }
    // Releases every held task at once. The flag makes a second call, such as the destructor's
    // after an explicit open, do nothing.
    void open() {
        if (!_opened) {
            _opened = true;
            _state->gate.release(_threads);
        }
    }

private:
    // Shared with the held threads: they may still be leaving acquire() when
    // the gate is gone.
    struct State {
        QSemaphore held;
        QSemaphore gate;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
    // The number of tasks started: isHolding waits for this many held permits, and open releases
    // this many gate permits.
    int _threads = 0;
    bool _opened = false;
};

} // namespace

class TestQrScanner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Before every test the interface list is empty, so no address of the machine reaches a
    // payload and the receiver test starts with no LAN.
    void init() {
        NetworkInfoService::setInterfaceLister([] { return NetworkInfoService::InterfaceList{}; });
    }
    // Replaces the scripted lister with an empty one once all tests have run.
    void cleanupTestCase() { NetworkInfoService::setInterfaceLister({}); }

    // --- Drawing ---------------------------------------------------------------

    void drawnCodesHaveWholePixelModules_data() {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("expectedSide");
        QTest::newRow("the receiver sheet's 180") << 180 << 180;
        QTest::newRow("twice that, for a dense screen") << 360 << 360;
        QTest::newRow("one pixel per module") << 48 << 48;
        // A side too small for one pixel per module still gives the smallest whole code, 41
        // pixels.
        QTest::newRow("too small: the smallest whole code") << 10 << 41;
        // A side of 0 draws at the default module size: 41 modules of kDefaultModulePixels pixels
        // each.
        QTest::newRow("no size: the default modules") << 0 << 41 * QrCodes::kDefaultModulePixels;
    }
    void drawnCodesHaveWholePixelModules() {
        QFETCH(int, side);
        QFETCH(int, expectedSide);
        // 33 modules (version 4 holds this text) and the quiet zone: 41.
        const QImage code = QrCodes::drawCode(kPayload, side);
        // The image has exactly the requested side whenever that side fits a whole code.
        QCOMPARE(code.size(), QSize(expectedSide, expectedSide));
        QPoint origin;
        const int module = modulePixels(code, &origin);
        QVERIFY(module >= 1);
        // The quiet zone is at least four modules wide on the top and left,
        // and the code is centred, so on the other sides too.
        QVERIFY(origin.x() >= QrCodes::kQuietZoneModules * module);
        QCOMPARE(origin.x(), origin.y());
        // The right margin may be one pixel short of the left when the spare pixels are odd. In a
        // 48-pixel code with 1-pixel modules and origin 7, the right margin is 48 − 7 − 33 = 8,
        // which passes.
        QVERIFY(code.width() - origin.x() - 33 * module >= origin.x() - 1);
        // Sharp: only black and white, each module one flat square.
        for (int y = 0; y < code.height(); ++y) {
            for (int x = 0; x < code.width(); ++x) {
                const int gray = qGray(code.pixel(x, y));
                // Any grey pixel is reported with its position.
                QVERIFY2(gray == 0 || gray == 255, qPrintable(u"grey at %1,%2"_s.arg(x).arg(y)));
                if (x >= origin.x() && y >= origin.y() && x < origin.x() + 33 * module &&
                    y < origin.y() + 33 * module) {
                    // Rounds the pixel down to the top-left corner of its module, which every
                    // pixel of that module must match.
                    const int left = origin.x() + (x - origin.x()) / module * module;
                    const int top = origin.y() + (y - origin.y()) / module * module;
                    QCOMPARE(code.pixel(x, y), code.pixel(left, top));
                }
            }
        }
        // The drawing must also decode to exactly the text it was drawn from, and to no other
        // text.
        QCOMPARE(QrCodes::readCodes(code), QStringList{kPayload});
    }

    void textsWithoutACodeDrawNothing() {
        // An empty text, and one too long for any QR version, give a null image rather than a
        // code.
        QVERIFY(QrCodes::drawCode(QString()).isNull());
        QVERIFY(QrCodes::drawCode(QString(8000, u'x')).isNull());
    }

    // --- The image provider, through a window --------------------------------------

    void providerCodesReadBack_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("connection text") << kPayload;
        QTest::newRow("non-ASCII name") << u"Café Ω — 東京 ✓ مرحبا 📱"_s;
        // Percent signs, "%41" and a lone '%' check that encodeURIComponent and the provider hand
        // back the text unchanged, with no extra decoding.
        QTest::newRow("URL delimiters and escapes") << u"100% sure? a+b & c=d #1 /x %41 %"_s;
        // Blanks around the text are not trimmed on this path.
        QTest::newRow("blanks around") << u"  10.0.0.5  "_s;
    }
    void providerCodesReadBack() {
        QFETCH(QString, text);
        QQmlEngine engine;
        prepareQmlEngine(engine);
        QQmlComponent component(&engine);
        // A white window around a 180-pixel code drawn without smoothing, so the grab holds exact
        // black and white modules.
        component.setData("import QtQuick\n"
                          "import QtQuick.Window\n"
                          "Window {\n"
                          "    id: root\n"
                          "    property string text\n"
                          "    property alias status: code.status\n"
                          "    property alias painted: code.paintedWidth\n"
                          "    width: 240; height: 240; color: \"white\"\n"
                          "    Image {\n"
                          "        id: code\n"
                          "        x: 30; y: 30\n"
                          "        source: \"image://qr/\" + encodeURIComponent(root.text)\n"
                          "        sourceSize: Qt.size(180, 180)\n"
                          "        smooth: false\n"
                          "    }\n"
                          "}\n",
                          QUrl(u"qrc:/provider.qml"_s));
        // The text is set as the component is created, so the first source request already carries
        // it.
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{u"text"_s, text}}));
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        QVERIFY2(window, qPrintable(component.errorString()));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE(root->property("status").toInt(), 1); // Image.Ready
        // With no width set, the Image takes the size of what the provider returned, so 180 shows
        // that the requested sourceSize was honoured.
        QCOMPARE(root->property("painted").toReal(), 180.0);
        const QImage grabbed = window->grabWindow();
        // The code is read from the rendered window, not from the provider's image.
        QCOMPARE(QrCodes::readCodes(grabbed), QStringList{text});
    }

    // --- Reading codes ------------------------------------------------------------

    void theFirstNonEmptyTextWins_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList{} << u"-"_s;
        // An empty list and a list of only empty texts both give no text, printed as "-".
        QTest::newRow("only empty") << QStringList{u""_s, u""_s} << u"-"_s;
        QTest::newRow("empty first") << QStringList{u""_s, u"b"_s, u"c"_s} << u"b"_s;
        QTest::newRow("in order") << QStringList{u"a"_s, u"b"_s} << u"a"_s;
        // Only an empty text is passed over; a blank one is returned as it is.
        QTest::newRow("blank counts") << QStringList{u" "_s, u"b"_s} << u" "_s;
    }
    void theFirstNonEmptyTextWins() {
        QFETCH(QStringList, texts);
        QFETCH(QString, expected);
        QCOMPARE(QrCodes::firstScannedText(texts).value_or(u"-"_s), expected);
    }

    // --- The scanner with a scripted camera ---------------------------------------

    void severalFramesOfOneCodeScanOnce() {
        AppCore core(0);
        const auto source = cameraShowing({QrCodes::drawCode(kPayload, 240)});
        // The scanner below opens its camera through this scripted source.
        core.setCameraSource(source);
        QrScanner scanner;
        QSignalSpy scanned(&scanner, &QrScanner::scanned);
        scanner.start();
        // Every wait in these tests is capped by bounded::kHangLimitMs.
        QTRY_COMPARE_WITH_TIMEOUT(scanned.count(), 1, bounded::kHangLimitMs);
        QCOMPARE(scanned.at(0).at(0).toString(), kPayload);
        QVERIFY(scanner.hasScanned());
        QCOMPARE(scanner.cameraState(), QrScanner::CameraState::Live);
        // 640 by 480 is the size the scanner reports for the default scripted frame.
        QCOMPARE(scanner.frameSize(), QSize(640, 480));
        // Many more frames of the same code: still one.
        const int reads = source->cameras().front()->reads();
        // Ten more reads of the same frame give the scanner ten more chances to emit the text
        // again.
        QTRY_VERIFY_WITH_TIMEOUT(source->cameras().front()->reads() >= reads + 10,
                                 bounded::kHangLimitMs);
        QCOMPARE(scanned.count(), 1);

        // The next opening scans again.
        scanner.stop();
        scanner.start();
        // Starting again clears hasScanned at once, before any frame is read.
        QVERIFY(!scanner.hasScanned());
        QTRY_COMPARE_WITH_TIMEOUT(scanned.count(), 2, bounded::kHangLimitMs);
        scanner.stop();
        // The second opening uses a new camera, the last in cameras(), and stopping releases it
        // exactly once.
        QTRY_VERIFY_WITH_TIMEOUT(source->cameras().back()->releases() == 1, bounded::kHangLimitMs);
    }

    void aCodeWithAnEmptyTextIsPassedOver() {
        const QImage real = QrCodes::drawCode(kPayload, 240);
        const cv::Mat frame = cameraFrameShowing({emptyTextCode(8), real});
        // Both codes are read, the empty one (on the left) first.
        QCOMPARE(QrCodes::readCodes(toImage(frame)), (QStringList{u""_s, kPayload}));

        AppCore core(0);
        // A source showing only this frame, so every read holds both codes.
        core.setCameraSource(std::make_shared<ScriptedFrameSource>(true, std::vector{frame}));
        QrScanner scanner;
        QSignalSpy scanned(&scanner, &QrScanner::scanned);
        scanner.start();
        QTRY_COMPARE_WITH_TIMEOUT(scanned.count(), 1, bounded::kHangLimitMs);
        // The scanner passes over the empty text and delivers the payload from the same frame.
        QCOMPARE(scanned.at(0).at(0).toString(), kPayload);
    }

    void aFrameWithOnlyAnEmptyTextGivesNothing() {
        AppCore core(0);
        const auto source = cameraShowing({emptyTextCode(8)});
        core.setCameraSource(source);
        QrScanner scanner;
        QSignalSpy scanned(&scanner, &QrScanner::scanned);
        scanner.start();
        // cameras() is checked for emptiness first because front() cannot be used before the first
        // camera is opened. Twenty reads give the empty code many chances to be delivered.
        QTRY_VERIFY_WITH_TIMEOUT(!source->cameras().empty() &&
                                     source->cameras().front()->reads() >= 20,
                                 bounded::kHangLimitMs);
        QCOMPARE(scanned.count(), 0);
        QVERIFY(!scanner.hasScanned());
    }

    void closingReleasesTheCamera() {
        AppCore core(0);
        // A frame with no code, so only the camera's life is watched.
        const auto source = cameraShowing({});
        core.setCameraSource(source);
        QrScanner scanner;
        QSignalSpy states(&scanner, &QrScanner::cameraStateChanged);
        scanner.start();
        // start() switches to Opening before it returns; Live follows later.
        QCOMPARE(scanner.cameraState(), QrScanner::CameraState::Opening);
        QTRY_COMPARE_WITH_TIMEOUT(scanner.cameraState(), QrScanner::CameraState::Live,
                                  bounded::kHangLimitMs);
        QVERIFY(!scanner.frameSize().isEmpty());
        const std::shared_ptr<ScriptedCamera> camera = source->cameras().front();
        QCOMPARE(camera->releases(), 0);

        scanner.stop();
        // stop() switches to Off and clears the frame size before it returns, while the release
        // may come later and is waited for.
        QCOMPARE(scanner.cameraState(), QrScanner::CameraState::Off);
        QVERIFY(scanner.frameSize().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(camera->releases(), 1, bounded::kHangLimitMs);
        // Nothing reads it after that, and it is not opened again.
        const int reads = camera->reads();
        // 150 ms with the read count unchanged shows that reading has stopped.
        QTest::qWait(150);
        QCOMPARE(camera->reads(), reads);
        QCOMPARE(camera->readsAfterRelease(), 0);
        // Stopping did not open another camera.
        QCOMPARE(source->cameras().size(), size_t(1));
    }

    void destroyingTheScannerReleasesTheCamera() {
        AppCore core(0);
        const auto source = cameraShowing({});
        core.setCameraSource(source);
        {
            // The scanner leaves scope while Live, with no stop() call.
            QrScanner scanner;
            scanner.start();
            QTRY_COMPARE_WITH_TIMEOUT(scanner.cameraState(), QrScanner::CameraState::Live,
                                      bounded::kHangLimitMs);
        }
        // Destruction alone must lead to the release, which may come after the scanner is gone.
        QTRY_COMPARE_WITH_TIMEOUT(source->cameras().front()->releases(), 1, bounded::kHangLimitMs);
    }

    void reopeningWaitsForTheReleaseOfTheCamera() {
        AppCore core(0);
        // A slow camera: a read in progress when the sheet closes and opens again.
        const auto source = std::make_shared<ScriptedFrameSource>(
            true, std::vector<cv::Mat>{cameraFrameShowing({})}, 300ms);
        // The third argument makes each read take 300 ms, so the stop and start below land while a
        // read is still running.
        core.setCameraSource(source);
        QrScanner scanner;
        scanner.start();
        QTRY_COMPARE_WITH_TIMEOUT(scanner.cameraState(), QrScanner::CameraState::Live,
                                  bounded::kHangLimitMs);
        // stop() and start() back to back, with no event processing between them.
        scanner.stop();
        scanner.start();
        // A count of 2 means the reopening created exactly one new camera.
        QTRY_COMPARE_WITH_TIMEOUT(source->cameras().size(), size_t(2), bounded::kHangLimitMs);
        // The second camera was opened only after the first was released.
        QCOMPARE(source->cameras().front()->releases(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(scanner.cameraState(), QrScanner::CameraState::Live,
                                  bounded::kHangLimitMs);
    }

    void noCameraIsUnavailable() {
        AppCore core(0);
        // With false as the first argument, no camera of the source opens, and the scanner must
        // end up Unavailable.
        const auto source = std::make_shared<ScriptedFrameSource>(false, std::vector<cv::Mat>{});
        core.setCameraSource(source);
        QrScanner scanner;
        scanner.start();
        QTRY_COMPARE_WITH_TIMEOUT(scanner.cameraState(), QrScanner::CameraState::Unavailable,
                                  bounded::kHangLimitMs);
        // Cameras 0, 1 and 2, each through V4L2 and then the automatic choice.
        QCOMPARE(source->cameras().size(), size_t(6));
    }

    void aCameraWhoseReadsFailIsUnavailable() {
        AppCore core(0);
        // The camera opens but has no frames, so its reads give nothing.
        const auto source = std::make_shared<ScriptedFrameSource>(true, std::vector<cv::Mat>{});
        core.setCameraSource(source);
        QrScanner scanner;
        scanner.start();
        QTRY_COMPARE_WITH_TIMEOUT(scanner.cameraState(), QrScanner::CameraState::Unavailable,
                                  bounded::kHangLimitMs);
        // A camera the scanner gave up on is still released.
        QTRY_COMPARE_WITH_TIMEOUT(source->cameras().front()->releases(), 1, bounded::kHangLimitMs);
    }

    void aCameraThatNeverDeliversIsUnavailable() {
        AppCore core(0);
        // Its first read blocks for longer than the first-frame bound.
        const auto source =
            std::make_shared<ScriptedFrameSource>(true, std::vector<cv::Mat>{}, 4500ms);
        core.setCameraSource(source);
        QrScanner scanner;
        QElapsedTimer clock;
        clock.start();
        scanner.start();
        QTRY_COMPARE_WITH_TIMEOUT(scanner.cameraState(), QrScanner::CameraState::Unavailable,
                                  bounded::kHangLimitMs);
        // Unavailable comes no earlier than kFirstFrameTimeout, with 50 ms of slack, so it is the
        // first-frame bound that sets it and not the blocked read.
        QVERIFY2(clock.elapsed() >= QrCodes::kFirstFrameTimeout.count() - 50,
                 qPrintable(QString::number(clock.elapsed())));
        // Released once the blocked read returns, never read again.
        QTRY_COMPARE_WITH_TIMEOUT(source->cameras().front()->releases(), 1, bounded::kHangLimitMs);
        // Exactly one read: the scanner does not read again after giving up.
        QCOMPARE(source->cameras().front()->reads(), 1);
    }

    // --- Typed text and pictures --------------------------------------------------

    void typedTextIsTrimmedAndDeliveredOnce() {
        AppCore core(0);
        // No camera opens, so only typed text can be scanned here.
        core.setCameraSource(std::make_shared<ScriptedFrameSource>(false, std::vector<cv::Mat>{}));
        QrScanner scanner;
        QSignalSpy scanned(&scanner, &QrScanner::scanned);
        // Not open: nothing.
        scanner.submitText(u"10.0.0.5"_s);
        // submitText before start() is ignored.
        QCOMPARE(scanned.count(), 0);

        scanner.start();
        // Blank and empty texts are ignored and do not count as a scan.
        scanner.submitText(u"   \t "_s);
        scanner.submitText(QString());
        QCOMPARE(scanned.count(), 0);
        QVERIFY(!scanner.hasScanned());
        // The delivered text is trimmed of the spaces and the newline.
        scanner.submitText(u"  kitewave://10.0.0.5:53318 \n"_s);
        QCOMPARE(scanned.count(), 1);
        QCOMPARE(scanned.at(0).at(0).toString(), u"kitewave://10.0.0.5:53318"_s);
        // After one delivery, further texts are ignored until the scanner starts again.
        scanner.submitText(u"10.0.0.6"_s);
        QCOMPARE(scanned.count(), 1);

        scanner.stop();
        scanner.start();
        // A new opening accepts text again, giving the second emission.
        scanner.submitText(u"10.0.0.6"_s);
        QCOMPARE(scanned.count(), 2);
        QCOMPARE(scanned.at(1).at(0).toString(), u"10.0.0.6"_s);
    }

    void picturesAreRead_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("failure");
        // The code is drawn at 300 pixels into a 1600 by 1200 camera frame and saved as a lossy
        // JPG.
        QTest::newRow("a photo of a code")
            << u"code.jpg"_s << QByteArray("JPG") << kPayload << u""_s;
        QTest::newRow("a picture without a code") << u"plain.png"_s << QByteArray("PNG") << u""_s
                                                  << u"No QR code was found in this picture."_s;
        // An empty format writes plain text under a .png name, so the name alone does not make the
        // file readable as a picture.
        QTest::newRow("not a picture")
            << u"notes.png"_s << QByteArray() << u""_s << u"This picture could not be opened."_s;
    }
    void picturesAreRead() {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, format);
        QFETCH(QString, scanned);
        QFETCH(QString, failure);
        QTemporaryDir folder;
        const QString path = folder.filePath(fileName);
        if (format.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture\n");
        } else {
            // Rows without an expected text draw a frame with no code.
            const QList<QImage> pictures = scanned.isEmpty()
                                               ? QList<QImage>{}
                                               : QList<QImage>{QrCodes::drawCode(scanned, 300)};
            // The picture is a camera frame, turned into a QImage and saved in the row's format.
            QVERIFY(toImage(cameraFrameShowing(pictures, QSize(1600, 1200)))
                        .save(path, format.constData()));
        }

        AppCore core(0);
        core.setCameraSource(std::make_shared<ScriptedFrameSource>(false, std::vector<cv::Mat>{}));
        QrScanner scanner;
        QSignalSpy scans(&scanner, &QrScanner::scanned);
        QSignalSpy failures(&scanner, &QrScanner::pictureFailed);
        // isReadingPicture changes twice, to true and back to false, so two notifications mean the
        // read has ended.
        QSignalSpy reading(&scanner, &QrScanner::isReadingPictureChanged);
        scanner.start();
        scanner.readPicture(QUrl::fromLocalFile(path));
        // Busy, then done.
        QTRY_COMPARE_WITH_TIMEOUT(reading.count(), 2, bounded::kHangLimitMs);
        QVERIFY(!scanner.isReadingPicture());
        // A failure emits pictureFailed with its message and no scan; a success emits one scan and
        // no failure.
        if (scanned.isEmpty()) {
            QCOMPARE(scans.count(), 0);
            QCOMPARE(failures.count(), 1);
            QCOMPARE(failures.at(0).at(0).toString(), failure);
        } else {
            QCOMPARE(failures.count(), 0);
            QCOMPARE(scans.count(), 1);
            QCOMPARE(scans.at(0).at(0).toString(), scanned);
        }
    }

    void aPictureReadAfterClosingGivesNothing() {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"code.png"_s);
        QVERIFY(QrCodes::drawCode(kPayload, 300).save(path));
        AppCore core(0);
        core.setCameraSource(std::make_shared<ScriptedFrameSource>(false, std::vector<cv::Mat>{}));
        QrScanner scanner;
        QSignalSpy scans(&scanner, &QrScanner::scanned);
        // The workers are held, so the read cannot end before the closing (a
        // read that has ended by then is delivered at once, while open).
        PoolGate gate;
        // All pool threads must be blocked before the read is queued.
        QVERIFY(gate.isHolding());
        scanner.start();
        scanner.readPicture(QUrl::fromLocalFile(path));
        // The read is still pending because no pool thread is free.
        QVERIFY(scanner.isReadingPicture());
        scanner.stop();
        // Only after stop() can the read run and finish.
        gate.open();
        // The reading flag still returns to false after the closing, even though nothing is
        // delivered.
        QTRY_VERIFY_WITH_TIMEOUT(!scanner.isReadingPicture(), bounded::kHangLimitMs);
        QCOMPARE(scans.count(), 0);
    }

    void aPictureReadOutlivingTheScannerIsDropped() {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"code.png"_s);
        QVERIFY(QrCodes::drawCode(kPayload, 300).save(path));
        AppCore core(0);
        core.setCameraSource(std::make_shared<ScriptedFrameSource>(false, std::vector<cv::Mat>{}));
        // The pool is held before the scanner is made, so its picture read cannot start running.
        PoolGate gate;
        QVERIFY(gate.isHolding());
        auto scanner = std::make_unique<QrScanner>();
        scanner->start();
        scanner->readPicture(QUrl::fromLocalFile(path));
        QVERIFY(scanner->isReadingPicture());
        // The sheet goes (the window closed) while the picture is read.
        scanner.reset();
        // Lets the pending read run now that its scanner is destroyed.
        gate.open();
        // Waits until the read task and the held tasks have all finished in the pool.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(bounded::kHangLimitMs));
        // The read's end reaches the event loop: nothing of the scanner is touched.
        QTest::qWait(100);
    }

    // --- The receiver's connection text -------------------------------------------

    void receiverQrPayloadFollowsTheDevice() {
        AppCore core(0);
        DeviceProvider& device = core.device();
        QSignalSpy changes(&device, SIGNAL(receiverQrPayloadChanged()));
        // Reads the value through the property system, as a QML binding sees it.
        const auto payload = [&device] {
            return device.property("receiverQrPayload").toString();
        };
        // Each step's result goes through bounded::finishVoid, which must report true.
        QVERIFY(bounded::finishVoid(device.updateDisplayName(u"Office PC"_s)));
        QVERIFY(bounded::finishVoid(device.refreshNetworkStatus(true)));
        // No LAN address: no primary address, the transfer port.
        QVERIFY(!device.hasLanIp());
        // Not advertising yet: port 53318 and no id, only the name.
        QCOMPARE(payload(), u"kitewave://0.0.0.0:53318?name=Office+PC"_s);

        // Two interfaces: the first one's address becomes the host, and the second's is the only
        // alternative.
        NetworkInfoService::setInterfaceLister([] {
            return NetworkInfoService::InterfaceList{{u"eth0"_s, {u"10.9.8.7"_s}},
                                                     {u"wlan0"_s, {u"192.168.50.2"_s}}};
        });
        int before = int(changes.count());
        QVERIFY(bounded::finishVoid(device.refreshNetworkStatus(true)));
        // A refresh that changes the addresses must notify receiverQrPayloadChanged.
        QVERIFY(changes.count() > before);
        QCOMPARE(payload(), u"kitewave://10.9.8.7:53318?alts=192.168.50.2&name=Office+PC"_s);

        // Receiving: the server's own port and the local record's id.
        before = int(changes.count());
        QVERIFY(bounded::finishVoid(device.toggleAdvertising()));
        QVERIFY(device.isAdvertising());
        const std::optional<quint16> port = device.nearby().server().port();
        // While advertising, the server listens on a port other than Protocol::kTransferPort, and
        // the payload carries that port.
        QVERIFY(port && *port != Protocol::kTransferPort);
        // The id first appears once advertising starts, and it stays after advertising stops, as
        // the checks below show.
        const QString id = device.nearby().localDevice()->id();
        QVERIFY(changes.count() > before);
        QCOMPARE(
            payload(),
            u"kitewave://10.9.8.7:%1?alts=192.168.50.2&id=%2&name=Office+PC"_s.arg(*port).arg(id));

        // The name follows.
        QVERIFY(bounded::finishVoid(device.updateDisplayName(u"Büro"_s)));
        // Only the name changes, percent-encoded as UTF-8.
        QVERIFY(payload().endsWith(u"&name=B%C3%BCro"_s));

        // Back to searching: the server stopped, the transfer port again.
        QVERIFY(bounded::finishVoid(device.toggleAdvertising()));
        QVERIFY(!device.isAdvertising());
        // The port returns to 53318 once the server stops, but the id stays.
        QCOMPARE(payload(),
                 u"kitewave://10.9.8.7:53318?alts=192.168.50.2&id=%1&name=B%C3%BCro"_s.arg(id));

        // The LAN goes away: no primary address any more.
        NetworkInfoService::setInterfaceLister([] { return NetworkInfoService::InterfaceList{}; });
        QVERIFY(bounded::finishVoid(device.refreshNetworkStatus(true)));
        QCOMPARE(payload(), u"kitewave://0.0.0.0:53318?id=%1&name=B%C3%BCro"_s.arg(id));
        // Stops everything the test started before the core goes.
        QVERIFY(bounded::finishVoid(device.stopAll()));
    }

    void receiverQrPayloadIsAQmlBinding() {
        AppCore core(0);
        QQmlEngine engine;
        prepareQmlEngine(engine);
        QQmlComponent component(&engine);
        // DeviceProvider is used by its type name, so the imported module must expose it as a
        // singleton.
        component.setData(
            "import QtQml\nimport Kitewave\n"
            "QtObject { property string payload: DeviceProvider.receiverQrPayload }\n",
            QUrl(u"qrc:/binding.qml"_s));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QVERIFY(bounded::finishVoid(core.device().updateDisplayName(u"Desk 2"_s)));
        // The bound property follows the name change through the notify signal, without anything
        // being read from C++ first.
        QCOMPARE(object->property("payload").toString(), u"kitewave://0.0.0.0:53318?name=Desk+2"_s);
    }
};

int main(int argc, char* argv[]) {
    // TestHome is created before the application and destroyed after it, so it lasts for the whole
    // run.
    TestHome home;
    // A QGuiApplication, since the provider tests show and grab real windows.
    QGuiApplication app(argc, argv);
    TestQrScanner test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_qr_scanner.moc"
