// Shows one QML scene for the UI benchmark (bench/ui.sh): a window with the
// Kitewave module importable, and nothing else of the desktop program. The
// benchmark reads Qt's own render loop log to see when frames are swapped.
// A scene may script the state objects with SceneStage (import KitewaveTest).
#include "app/qml_module.h"
#include "scene_stage.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ui_scene_runner SCENE.qml\n");
        return 2;
    }
    SceneStage::registerQmlType();
    QQmlApplicationEngine engine;
    prepareQmlEngine(engine);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    return QGuiApplication::exec();
}
