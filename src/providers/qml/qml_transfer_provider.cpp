/*
 * Backs the QML TransferProvider singleton. It hands QML the one instance that AppCore owns and
 * turns calls from the screens into TransferProvider operations, resolving peer ids and file URLs
 * before it does so.
 */
#include "providers/qml/qml_transfer_provider.h"

#include "providers/device_provider.h"
#include "providers/qml/app_core.h"
#include "services/tied_task.h"

#include <QJSEngine>
#include <QUrl>

namespace {

// A finished task that yields false, so an unknown peer returns the same task type as a real send.
QCoro::Task<bool> nothingSent() {
    co_return false;
}

} // namespace

QmlTransferProvider* QmlTransferProvider::create(QQmlEngine*, QJSEngine*) {
    QmlTransferProvider* state = &AppCore::current()._qmlTransfer();
    // Keeps the QML engine from deleting the instance it is handed, since AppCore holds it.
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
}

QCoro::QmlTask QmlTransferProvider::sendFiles(const QString& peerId, const QStringList& files) {
    DeviceProvider& devices = _core.device();
    const std::optional<NearbyDevice> peer = devices.device(peerId);
    if (!peer) {
        return nothingSent();
    }
    QStringList paths;
    for (const QString& file : files) {
        // A file: URL becomes a local path, and any other string is passed on unchanged as a path.
        const QUrl url(file);
        paths.append(url.isLocalFile() ? url.toLocalFile() : file);
    }
    return TransferProvider::sendFiles(*peer, paths, devices.nearby());
}

void QmlTransferProvider::cancelFile(const QString& fileId) {
    // QML gets no result here; the cancel task is started through startTied with this provider.
    startTied(this, TransferProvider::cancelFile(fileId));
}

void QmlTransferProvider::cancelAll() {
    startTied(this, TransferProvider::cancelAll());
}
