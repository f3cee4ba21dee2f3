// The hand-landmark detector on the real models and real photos: open hands
// and fists from a Debian package's picture bundle (fetched by
// scripts/fetch-test-photos.sh, never committed), a picture without a hand,
// a mirrored picture, and two photos side by side as a camera would see two
// hands. Also kitewave-cli hands on the same photos.
#include "services/hands/still_hands.h"
#include "services/hands/tflite_hand_detector.h"

#include "bounded_wait.h"
#include "scripted_camera.h"
#include "test_env.h"

#include <QCoroTask>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineF>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Directory holding the fetched test photos, fixed at build time; initTestCase fails the whole run
// when it does not exist.
QString photoDir() {
    return QString::fromUtf8(KITEWAVE_TEST_PHOTOS_DIR);
}

// The file name goes through QFile::encodeName so non-ASCII paths reach OpenCV in the local 8-bit
// encoding; IMREAD_COLOR yields a 3-channel BGR matrix, and an unreadable file gives an empty
// matrix, which photos() checks.
cv::Mat readPhoto(const QString& name) {
    return cv::imread(QFile::encodeName(QDir(photoDir()).filePath(name)).toStdString(),
                      cv::IMREAD_COLOR);
}

// A photo as a picture to show the camera.
QImage photoPicture(const QString& name) {
    const cv::Mat bgr = readPhoto(name);
    // The QImage only wraps the matrix's buffer, using its row step as bytes per line; copy()
    // detaches it before `bgr` is released at the end of this function.
    return QImage(bgr.data, bgr.cols, bgr.rows, int(bgr.step), QImage::Format_BGR888).copy();
}

// `left` and `right` side by side on a camera frame, and where each one lies in it.
struct TwoPhotos {
    // The camera frame with both photos drawn on it.
    cv::Mat frame;
    QRect left;
    QRect right;
};

TwoPhotos twoPhotos(const QString& left, const QString& right) {
    const QImage a = photoPicture(left);
    const QImage b = photoPicture(right);
    TwoPhotos two;
    two.frame = cameraFrameShowing({a, b});
    // Placed as cameraFrameShowing places them: centred, one after the other.
    const int x = (two.frame.cols - a.width() - b.width()) / 2;
    // Worked example: a 1280-wide frame with photos 400 and 500 wide gives x = (1280 - 900) / 2 =
    // 190, so `left` spans x 190..589 and `right` starts at 590; each photo is centred vertically
    // on its own height.
    two.left = QRect(QPoint(x, (two.frame.rows - a.height()) / 2), a.size());
    two.right = QRect(QPoint(x + a.width(), (two.frame.rows - b.height()) / 2), b.size());
    return two;
}

// The middle of a hand's points.
QPointF middleOf(const QList<QPointF>& points) {
    // Plain average of the points, used to tell which photo a hand lies on and whether a tracked
    // hand has moved.
    QPointF sum;
    for (const QPointF& p : points) {
        sum += p;
    }
    return sum / double(points.size());
}

// The error create() gives for `folder`; empty when it succeeded.
QCoro::Task<QString> creationError(std::string folder) {
    // The created detector is discarded; only the message of a std::exception thrown by create()
    // is kept.
    try {
        co_await TfliteHandDetector::create(std::move(folder));
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

// The points found in `image` through the asynchronous operations the camera
// backend uses.
QCoro::Task<qsizetype> pointsFoundAsync(const cv::Mat* image) {
    // Runs the full asynchronous life cycle in order (create, resetTracking, detect, dispose);
    // `image` is a pointer, so the matrix must outlive the task, which holds here because the
    // caller blocks in bounded::finish.
    const std::shared_ptr<HandLandmarkDetector> detector = co_await TfliteHandDetector::create();
    co_await detector->resetTracking();
    const HandDetection detection = co_await detector->detect(*image);
    co_await detector->dispose();
    // Reports 0 when no hand is found, otherwise the landmark count of the first hand only.
    co_return detection.hands.isEmpty() ? 0 : detection.hands.first().landmarks.size();
}

} // namespace

// One detector is loaded synchronously in initTestCase and shared by every slot, so tracking state
// left by one test can reach the next; cameraFollowsFirstHand resets it before it relies on it.
class TestHandDetector : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TfliteHandDetector> _detector;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QDir(photoDir()).exists(),
                 qPrintable(u"no test photos in "_s + photoDir() +
                            u" (run scripts/fetch-test-photos.sh; make test does)"_s));
        try {
            // load() is the synchronous counterpart of the create() used by the asynchronous
            // tests.
            _detector = TfliteHandDetector::load(handModelFolder());
        } catch (const std::exception& e) {
            // A failure in initTestCase stops every other test in the class, so a model that
            // cannot be loaded is reported once, here.
            QFAIL(e.what());
        }
    }

    void photos_data() {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("posture");
        // Four open-hand rows; the fist files spell one side differently, so the second loop has
        // its own list of sides.
        for (const char* side : {"droite", "gauche"}) {
            for (const char* view : {"dessus", "paume"}) {
                const QString open =
                    u"main_%1_%2_0.webp"_s.arg(QLatin1String(side), QLatin1String(view));
                // The row is named after the file; the posture is expected in the toString() form
                // "HandPosture.…", while the CLI tests below compare the bare names.
                QTest::newRow(qPrintable(open)) << open << u"HandPosture.open"_s;
            }
        }
        for (const char* side : {"droit", "gauche"}) {
            for (const char* view : {"dessus", "paume"}) {
                const QString fist =
                    u"poing_%1_%2_0.webp"_s.arg(QLatin1String(side), QLatin1String(view));
                QTest::newRow(qPrintable(fist)) << fist << u"HandPosture.fist"_s;
            }
        }
    }

    // Every hand is found with its 21 points inside the picture, and the
    // classifier calls open hands open and fists fist.
    void photos() {
        QFETCH(QString, photo);
        QFETCH(QString, posture);
        const cv::Mat image = readPhoto(photo);
        QVERIFY2(!image.empty(), qPrintable(photo));
        // Exactly one hand is required, so a duplicate detection of the same hand fails here just
        // as a miss does.
        const QList<StillHand> hands = findStillHands(*_detector, image);
        QCOMPARE(hands.size(), 1);
        QCOMPARE(hands.first().landmarks.size(), 21);
        for (qsizetype i = 0; i < hands.first().landmarks.size(); ++i) {
            const QPointF& p = hands.first().landmarks.at(i);
            // Bounds are inclusive, so a point lying exactly on the right or bottom edge still
            // passes.
            QVERIFY2(p.x() >= 0 && p.x() <= image.cols && p.y() >= 0 && p.y() <= image.rows,
                     qPrintable(u"point %1 at (%2, %3) in a %4 x %5 picture"_s.arg(i)
                                    .arg(p.x())
                                    .arg(p.y())
                                    .arg(image.cols)
                                    .arg(image.rows)));
        }
        QCOMPARE(toString(hands.first().posture), posture);
    }

    void pictureWithoutHand_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("grey") << 0;
        QTest::newRow("noise") << 1;
        QTest::newRow("shapes") << 2;
    }

    void pictureWithoutHand() {
        QFETCH(int, kind);
        // A 320 x 240 mid-grey frame is the "grey" case as it stands; the other kinds paint over
        // it.
        cv::Mat image(240, 320, CV_8UC3, cv::Scalar(128, 128, 128));
        if (kind == 1) {
            // A fixed seed makes the noise identical on every run, so a failure can be reproduced;
            // the upper bound 256 is exclusive, so values cover 0..255.
            cv::RNG rng(7);
            rng.fill(image, cv::RNG::UNIFORM, 0, 256);
        } else if (kind == 2) {
            // Flat coloured shapes, so that edges and large blobs alone do not count as a hand.
            cv::rectangle(image, {30, 40}, {140, 200}, cv::Scalar(40, 90, 200), cv::FILLED);
            cv::circle(image, {230, 110}, 60, cv::Scalar(200, 200, 60), cv::FILLED);
        }
        QCOMPARE(findStillHands(*_detector, image).size(), 0);
    }

    // The picture mirrored gives the points mirrored.
    void mirroredPicture() {
        const cv::Mat image = readPhoto(u"main_droite_paume_0.webp"_s);
        cv::Mat mirrored;
        cv::flip(image, mirrored, 1);
        // Both calls pass the same arguments, so the only difference between them is the flip.
        const QList<StillHand> plain = findStillHands(*_detector, image, 1);
        const QList<StillHand> flipped = findStillHands(*_detector, mirrored, 1);
        QCOMPARE(plain.size(), 1);
        QCOMPARE(flipped.size(), 1);
        const QList<QPointF>& a = plain.first().landmarks;
        const QList<QPointF>& b = flipped.first().landmarks;
        // Inference is not exactly symmetric: a few per cent of the picture.
        const double tolerance = 0.04 * image.cols;
        // Points are compared index by index, so the mirrored picture must yield the landmarks in
        // the same order.
        for (qsizetype i = 0; i < a.size(); ++i) {
            // Flipping around the vertical axis maps x to cols - x; a point at x 100 in a 640-wide
            // photo is expected near 540, and the one-pixel difference from pixel indexing is well
            // inside the tolerance.
            const double mirroredX = image.cols - a[i].x();
            QVERIFY2(std::abs(b[i].x() - mirroredX) < tolerance &&
                         std::abs(b[i].y() - a[i].y()) < tolerance,
                     qPrintable(u"point %1: (%2, %3) mirrored is (%4, %3), found (%5, %6)"_s.arg(i)
                                    .arg(a[i].x())
                                    .arg(a[i].y())
                                    .arg(mirroredX)
                                    .arg(b[i].x())
                                    .arg(b[i].y())));
        }
    }

    void twoHandsSideBySide_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        // The bare posture names, as the CLI's JSON gives them.
        QTest::addColumn<QStringList>("postures"); // left to right
        QTest::newRow("open, fist")
            << u"main_gauche_paume_0.webp"_s << u"poing_droit_paume_0.webp"_s
            << QStringList{u"open"_s, u"fist"_s};
        QTest::newRow("fist, open")
            << u"poing_gauche_dessus_0.webp"_s << u"main_droite_dessus_0.webp"_s
            << QStringList{u"fist"_s, u"open"_s};
    }

    // kitewave-cli hands reports both hands of a picture, left to right, each
    // with its own posture and its points on its own photo.
    void twoHandsSideBySide() {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(QStringList, postures);
        const TwoPhotos two = twoPhotos(left, right);
        QTemporaryDir work;
        const QString picture = work.filePath(u"two-hands.png"_s);
        // PNG is lossless, so the CLI sees exactly the frame that `two` describes.
        QVERIFY(cv::imwrite(QFile::encodeName(picture).toStdString(), two.frame));

        QProcess run;
        // With KITEWAVE_BIN_DIR unset, the program path becomes "/kitewave-cli" and the exit-code
        // check fails.
        run.start(qEnvironmentVariable("KITEWAVE_BIN_DIR") + u"/kitewave-cli"_s,
                  {u"hands"_s, picture, u"--json"_s});
        // waitForFinished returns false on the 60-second timeout as well as on a failed start.
        QVERIFY(run.waitForFinished(60'000));
        QCOMPARE(run.exitCode(), 0);
        // Output that is not valid JSON yields an empty array, which then fails the count of two
        // hands.
        const QJsonArray hands = QJsonDocument::fromJson(run.readAllStandardOutput())
                                     .object()
                                     .value(u"hands"_s)
                                     .toArray();
        QCOMPARE(hands.size(), 2);
        // Indexed by the hand's position in the output, so the CLI must list hands from left to
        // right for each to land on its own photo.
        const QRect places[] = {two.left, two.right};
        for (qsizetype h = 0; h < hands.size(); ++h) {
            const QJsonObject hand = hands.at(h).toObject();
            QCOMPARE(hand.value(u"posture"_s).toString(), postures.at(h));
            QList<QPointF> points;
            for (const QJsonValue& point : hand.value(u"landmarks"_s).toArray()) {
                points.append(
                    QPointF(point.toArray().at(0).toDouble(), point.toArray().at(1).toDouble()));
            }
            QCOMPARE(points.size(), 21);
            const QPointF middle = middleOf(points);
            // Only the centre of the 21 points is checked, which tells the two hands apart without
            // requiring every point to stay on its photo.
            QVERIFY2(QRectF(places[h]).contains(middle),
                     qPrintable(u"hand %1 centred at (%2, %3), its photo at x %4..%5"_s.arg(h + 1)
                                    .arg(middle.x())
                                    .arg(middle.y())
                                    .arg(places[h].left())
                                    .arg(places[h].right())));
        }
    }

    // The camera follows one hand: a detector reports the first hand of the
    // same picture, frame after frame, also after a still picture was
    // analysed with it.
    void cameraFollowsFirstHand() {
        const TwoPhotos two =
            twoPhotos(u"main_gauche_paume_0.webp"_s, u"poing_droit_paume_0.webp"_s);
        // The still analysis runs first, so that the tracking loop below proves it is not affected
        // by what the still analysis left behind once tracking is reset.
        QCOMPARE(findStillHands(*_detector, two.frame).size(), 2);
        _detector->resetTrackingNow();
        std::optional<QPointF> first;
        for (int frame = 0; frame < 3; ++frame) {
            // detectNow is the synchronous call; toHandDetection turns its result into the same
            // HandDetection the asynchronous path returns.
            const HandDetection detection = toHandDetection(_detector->detectNow(two.frame));
            QCOMPARE(detection.hands.size(), 1);
            QList<QPointF> points;
            for (const DetectedLandmark& point : detection.hands.first().landmarks) {
                points.append(QPointF(point.x, point.y));
            }
            const QPointF middle = middleOf(points);
            if (!first) {
                first = middle;
            }
            // Each frame's hand centre must stay within 10 pixels of the first frame's, which
            // fails if tracking jumps to the other hand, since the two photos lie hundreds of
            // pixels apart.
            QVERIFY2(QLineF(*first, middle).length() < 10,
                     qPrintable(u"frame %1: the hand moved from (%2, %3) to (%4, %5)"_s.arg(frame)
                                    .arg(first->x())
                                    .arg(first->y())
                                    .arg(middle.x())
                                    .arg(middle.y())));
        }
        // After three frames the detector must still be in tracking mode.
        QVERIFY(_detector->isTrackingNow());
    }

    // Loading and detection run off the event loop, which keeps turning.
    void asynchronousOperations() {
        const cv::Mat image = readPhoto(u"main_gauche_paume_0.webp"_s);
        int ticks = 0;
        QTimer ticker;
        // The 1 ms timer counts event-loop turns while bounded::finish waits for the task.
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(1);
        const std::optional<qsizetype> points = bounded::finish(pointsFoundAsync(&image));
        // An empty result fails this comparison as well as a wrong count.
        QCOMPARE(points, std::optional<qsizetype>(21));
        // More than five ticks show the loop kept running while the model loaded and inferred.
        QVERIFY2(ticks > 5, qPrintable(QString::number(ticks)));
    }

    void creationErrors_data() {
        // "-" writes no files at all, while a null string writes two empty files.
        QTest::addColumn<QString>("content"); // of both model files; "-" for none
        QTest::addColumn<QString>("expected");
        // Every row expects the message to name the palm detection file.
        QTest::newRow("missing") << u"-"_s << u"palm_detection_full.tflite"_s;
        QTest::newRow("empty") << QString() << u"palm_detection_full.tflite"_s;
        QTest::newRow("text") << u"not a model at all"_s << u"palm_detection_full.tflite"_s;
    }

    // A missing, empty or malformed model file is a clear error, not a crash.
    void creationErrors() {
        QFETCH(QString, content);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        // Both model files get the same content.
        if (content != u"-") {
            for (const QString& name :
                 {u"palm_detection_full.tflite"_s, u"hand_landmark_full.tflite"_s}) {
                QFile file(folder.filePath(name));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(content.toUtf8());
            }
        }
        const std::optional<QString> error =
            bounded::finish(creationError(QFile::encodeName(folder.path()).toStdString()));
        // A successful create() yields an empty string, which cannot contain the file name, so
        // success also fails this test.
        QVERIFY(error.has_value());
        QVERIFY2(error->contains(expected), qPrintable(*error));
    }

    // kitewave-cli hands: one JSON object per image, the drawing, and a clear
    // usage error for an unreadable image.
    void cli() {
        const QString cli = qEnvironmentVariable("KITEWAVE_BIN_DIR") + u"/kitewave-cli"_s;
        QVERIFY2(QFile::exists(cli), qPrintable(cli));
        QTemporaryDir work;
        const QString open = QDir(photoDir()).filePath(u"main_gauche_dessus_0.webp"_s);
        const QString fist = QDir(photoDir()).filePath(u"poing_droit_paume_0.webp"_s);
        const QString drawn = work.filePath(u"drawn.png"_s);

        QProcess run;
        // Two images are given in one run; the drawing for the first goes to `drawn` and the
        // second to drawn-2.png, as checked below.
        run.start(cli, {u"hands"_s, open, fist, u"--json"_s, u"--draw"_s, drawn});
        QVERIFY(run.waitForFinished(60'000));
        QCOMPARE(run.exitCode(), 0);
        // trimmed() drops the final newline, so one JSON line per image splits into exactly two
        // entries.
        const QList<QByteArray> lines = run.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        const QStringList expected{u"open"_s, u"fist"_s};
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QJsonObject image = QJsonDocument::fromJson(lines[i]).object();
            // The "image" field must echo each path exactly as it was passed, in the same order.
            QCOMPARE(image.value(u"image"_s).toString(), i == 0 ? open : fist);
            const QJsonArray hands = image.value(u"hands"_s).toArray();
            QCOMPARE(hands.size(), 1);
            const QJsonObject hand = hands.first().toObject();
            QCOMPARE(hand.value(u"landmarks"_s).toArray().size(), 21);
            QCOMPARE(hand.value(u"landmarks"_s).toArray().first().toArray().size(), 2);
            QCOMPARE(hand.value(u"posture"_s).toString(), expected[i]);
            // The default of -1 makes a missing or non-numeric openness fail the range check.
            const double openness = hand.value(u"openness"_s).toDouble(-1);
            QVERIFY(openness >= 0 && openness <= 1);
        }
        const cv::Mat first = cv::imread(QFile::encodeName(drawn).toStdString());
        const cv::Mat second =
            cv::imread(QFile::encodeName(work.filePath(u"drawn-2.png"_s)).toStdString());
        QVERIFY(!first.empty() && !second.empty());
        // The drawing keeps the width of the input photo.
        QCOMPARE(first.cols, readPhoto(u"main_gauche_dessus_0.webp"_s).cols);

        const QString garbage = work.filePath(u"not-an-image.png"_s);
        QFile file(garbage);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is text");
        file.close();
        // The same QProcess is started again now that the first run has finished.
        run.start(cli, {u"hands"_s, garbage});
        QVERIFY(run.waitForFinished(60'000));
        // An unreadable image must end with exit code 2 and exactly one stderr line naming the
        // file.
        QCOMPARE(run.exitCode(), 2);
        const QList<QByteArray> errors = run.readAllStandardError().trimmed().split('\n');
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains("not-an-image.png"), errors.first().constData());
    }
};

KITEWAVE_TEST_MAIN(TestHandDetector)
#include "test_hand_detector.moc"
