#include "app/qml_module.h"

#include <QCoroQml>
#include <QQmlEngine>

void prepareQmlEngine(QQmlEngine& engine) {
    QCoro::Qml::registerTypes();
    // Where the module's qmldir lies in the resources.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}
