// The Qt Quick Test runner of the QML module. The module is linked in, so its
// files, images and typefaces come from the resources; Qt 6.4 does not search
// qrc:/qt/qml for modules by itself.
#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

using namespace Qt::Literals::StringLiterals;

class QmlTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(u"qrc:/qt/qml"_s); }
};

QUICK_TEST_MAIN_WITH_SETUP(kitewave_qml, QmlTestSetup)

#include "qml_test_main.moc"
