#include "app/qml_module.h"

#include "app/qr_image_provider.h"

#include <QCoroQml>
#include <QQmlEngine>

using namespace Qt::Literals::StringLiterals;

void prepareQmlEngine(QQmlEngine& engine) {
    QCoro::Qml::registerTypes();
    // Where the module's qmldir lies in the resources.
    engine.addImportPath(u"qrc:/qt/qml"_s);
    // image://qr/<encodeURIComponent(text)>; the engine owns the provider.
    engine.addImageProvider(u"qr"_s, new QrImageProvider());
}
