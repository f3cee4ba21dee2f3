// The Qt Quick Test runner of the QML module. The module is linked in, so its
// files, images and typefaces come from the resources; the engine is prepared
// as the program prepares its own (import path, task types). The state objects
// read and write settings, so the run gets a private test home. SceneStage
// (import KitewaveTest) scripts them.
#include "app/qml_module.h"
#include "providers/qml/app_core.h"
#include "scene_stage.h"
#include "scripted_camera.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

class QmlTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine) {
        prepareQmlEngine(*engine);
        // The screens' cameras (the home screen's hand tracker, the QR
        // scanner) never reach a real webcam: none opens unless a test
        // scripts one (CameraStage).
        AppCore::current().setCameraSource(
            std::make_shared<ScriptedFrameSource>(false, std::vector<cv::Mat>{}));
    }
};

int main(int argc, char* argv[]) {
    TestHome home;
    // As the program's: the settings screen shows it (Qt.application.version).
    QCoreApplication::setApplicationVersion(QStringLiteral(KITEWAVE_VERSION));
    QTEST_SET_MAIN_SOURCE_PATH
    SceneStage::registerQmlType();
    QmlTestSetup setup;
    return quick_test_main_with_setup(argc, argv, "kitewave_qml", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "qml_test_main.moc"
