// The stand-in camera of KITEWAVE_CAMERA_SCRIPT on real files: a control file
// naming real hand photos (fetched by scripts/fetch-test-photos.sh), rewritten
// between frames, missing, or naming a file that is not a picture. The frames
// go through the real hand detector, as the program's tracker would see them.
#include "services/hands/picture_file_frame_source.h"
#include "services/hands/still_hands.h"
#include "services/hands/tflite_hand_detector.h"

#include "test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

QString photo(const QString& name) {
    return QDir(QString::fromUtf8(KITEWAVE_TEST_PHOTOS_DIR)).filePath(name);
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// True when every pixel of `frame` is the camera's grey background.
bool isBlank(const cv::Mat& frame) {
    cv::Mat difference;
    cv::absdiff(frame, cv::Scalar(0x63, 0x5e, 0x5a), difference);
    return cv::countNonZero(difference.reshape(1)) == 0;
}

// True when the middle of `frame` is exactly the picture at `path`.
bool showsCentred(const cv::Mat& frame, const QString& path) {
    const cv::Mat picture = cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_COLOR);
    if (picture.empty() || picture.cols > frame.cols || picture.rows > frame.rows) {
        return false;
    }
    const cv::Rect middle((frame.cols - picture.cols) / 2, (frame.rows - picture.rows) / 2,
                          picture.cols, picture.rows);
    return cv::norm(frame(middle), picture, cv::NORM_INF) == 0;
}

} // namespace

class TestPictureFileFrameSource : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TfliteHandDetector> _detector;
    QTemporaryDir _work;

    QString controlFile() const { return _work.filePath(u"camera"_s); }

    // The hand the detector finds in one frame of `camera`.
    QList<StillHand> handsIn(CameraCapture& camera) {
        cv::Mat frame;
        if (!camera.read(frame) || frame.cols != 640 || frame.rows != 480) {
            return {};
        }
        return findStillHands(*_detector, frame);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFile::exists(photo(u"main_droite_paume_0.webp"_s)),
                 "no test photos (run scripts/fetch-test-photos.sh; make test does)");
        QVERIFY(_work.isValid());
        try {
            _detector = TfliteHandDetector::load(handModelFolder());
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void cleanup() { QFile::remove(controlFile()); }

    // Rewriting the control file between frames switches the picture the
    // open camera shows: an open hand, then a fist, then the open hand again.
    void controlFileSwitchesPictures() {
        PictureFileFrameSource source(controlFile(), std::chrono::milliseconds(1));
        const std::shared_ptr<CameraCapture> camera = source.open(0, 0);
        QVERIFY(camera->isOpened());
        const QString open = photo(u"main_droite_paume_0.webp"_s);
        const QString fist = photo(u"poing_droit_paume_0.webp"_s);
        for (const auto& [path, posture] :
             {std::pair{open, HandPosture::open}, std::pair{fist, HandPosture::fist},
              std::pair{open, HandPosture::open}}) {
            QVERIFY(writeFile(controlFile(), path.toUtf8() + "\n"));
            QVERIFY2(showsCentred(source.currentFrame(), path), qPrintable(path));
            const QList<StillHand> hands = handsIn(*camera);
            QCOMPARE(hands.size(), 1);
            QCOMPARE(toString(hands.first().posture), toString(posture));
        }
    }

    // The picture is read again when the file under the same name changes.
    void changedPictureUnderSameName() {
        const QString shown = _work.filePath(u"hand.webp"_s);
        QFile::remove(shown);
        QVERIFY(QFile::copy(photo(u"main_gauche_paume_0.webp"_s), shown));
        QVERIFY(writeFile(controlFile(), shown.toUtf8()));
        PictureFileFrameSource source(controlFile());
        QVERIFY(showsCentred(source.currentFrame(), photo(u"main_gauche_paume_0.webp"_s)));

        QFile replacement(photo(u"poing_gauche_paume_0.webp"_s));
        QVERIFY(replacement.open(QIODevice::ReadOnly));
        QVERIFY(writeFile(shown, replacement.readAll()));
        QFile touched(shown);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                    QFileDevice::FileModificationTime));
        touched.close();
        QVERIFY(showsCentred(source.currentFrame(), photo(u"poing_gauche_paume_0.webp"_s)));
    }

    void frameWithoutHand_data() {
        QTest::addColumn<QByteArray>("control"); // "-" for no control file
        QTest::addColumn<QByteArray>("picture"); // content of not-a-picture.webp
        QTest::newRow("missing control file") << QByteArray("-") << QByteArray();
        QTest::newRow("empty control file") << QByteArray() << QByteArray();
        QTest::newRow("blank first line") << QByteArray("\n") << QByteArray();
        QTest::newRow("picture missing") << QByteArray("nowhere.webp") << QByteArray();
        QTest::newRow("unreadable picture")
            << QByteArray("not-a-picture.webp") << QByteArray("RIFF....WEBPVP8 garbage");
    }

    // Without a readable picture the camera still delivers frames, showing
    // only its grey background, in which the detector finds no hand.
    void frameWithoutHand() {
        QFETCH(QByteArray, control);
        QFETCH(QByteArray, picture);
        const QString unreadable = _work.filePath(u"not-a-picture.webp"_s);
        QVERIFY(writeFile(unreadable, picture));
        if (control != "-") {
            const QByteArray line =
                control.isEmpty() || control == "\n"
                    ? control
                    : QFile::encodeName(_work.filePath(QString::fromUtf8(control)));
            QVERIFY(writeFile(controlFile(), line));
        }
        PictureFileFrameSource source(controlFile(), std::chrono::milliseconds(1));
        const std::shared_ptr<CameraCapture> camera = source.open(0, 0);
        cv::Mat frame;
        QVERIFY(camera->read(frame));
        QCOMPARE(frame.cols, 640);
        QCOMPARE(frame.rows, 480);
        QVERIFY(isBlank(frame));
        QCOMPARE(findStillHands(*_detector, frame).size(), 0);
    }

    // A released camera delivers nothing more.
    void releasedCamera() {
        QVERIFY(writeFile(controlFile(), photo(u"main_droite_dessus_0.webp"_s).toUtf8()));
        PictureFileFrameSource source(controlFile(), std::chrono::milliseconds(1));
        const std::shared_ptr<CameraCapture> camera = source.open(1, 200);
        cv::Mat frame;
        QVERIFY(camera->read(frame));
        camera->release();
        QVERIFY(!camera->isOpened());
        cv::Mat after;
        QVERIFY(!camera->read(after));
        QVERIFY(after.empty());
    }
};

KITEWAVE_TEST_MAIN(TestPictureFileFrameSource)
#include "test_picture_file_frame_source.moc"
