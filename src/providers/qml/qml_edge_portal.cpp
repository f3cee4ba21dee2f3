/*
 * Forwards the home screen's drag stream to a PortalStreamClient held through a shared_ptr. The
 * client's connection state is mirrored into the connected property after each connect or send.
 * The edge-portal-used flag is read from PreferencesStore once at construction and can only be
 * turned on.
 */
#include "providers/qml/qml_edge_portal.h"

#include "config/preference_keys.h"
#include "services/logger.h"
#include "services/portal_stream_client.h"
#include "services/preferences_store.h"

#include <QCoroTask>

using namespace Qt::Literals::StringLiterals;

namespace {

// Holds the client until its attempt has finished, however long the element
// that started it lives.
QCoro::Task<bool> connectHolding(std::shared_ptr<PortalStreamClient> client, QString ip,
                                 quint16 port) {
    // The shared_ptr is taken by value, so the coroutine frame keeps the client alive until
    // connect finishes, even after the element is gone.
    co_return co_await client->connect(std::move(ip), port);
}

} // namespace

QmlEdgePortal::QmlEdgePortal(QObject* parent)
    : QObject(parent)
    // Deleted from the event loop: the last holder may let go of it while
    // one of its socket's signals is being delivered.
    , _client(new PortalStreamClient, [](PortalStreamClient* client) { client->deleteLater(); })
    , _hasUsedEdgePortal(
          PreferencesStore::instance().getBool(PreferenceKeys::hasUsedEdgePortal).value_or(false)) {
}

QmlEdgePortal::~QmlEdgePortal() = default;

void QmlEdgePortal::connectTo(const QString& ip, int port) {
    // An empty ip or a port outside 1..65535 returns without an attempt and without emitting
    // connectFinished.
    if (ip.isEmpty() || port <= 0 || port > 0xFFFF) {
        return;
    }
    // The continuation runs with `this` as its context. connected is refreshed before
    // connectFinished, so listeners already see the new property value.
    QCoro::connect(connectHolding(_client, ip, quint16(port)), this, [this, ip](bool connected) {
        _refreshConnected();
        Q_EMIT connectFinished(ip, connected);
    });
}

void QmlEdgePortal::sendDragMove(const QString& fileName, double y, double penetration) {
    _client->sendDragMove(fileName, y, penetration);
    // Each send re-reads isConnected(), so the property follows the client without the client
    // emitting anything.
    _refreshConnected();
}

void QmlEdgePortal::sendDragCancel() {
    _client->sendDragCancel();
    _refreshConnected();
}

void QmlEdgePortal::sendDragDrop(const QString& fileName) {
    _client->sendDragDrop(fileName);
    _refreshConnected();
}

void QmlEdgePortal::rememberEdgePortalUsed() {
    // A failed store is only logged. The in-memory flag still turns true for this run.
    if (!PreferencesStore::instance().setBool(PreferenceKeys::hasUsedEdgePortal, true)) {
        Logger::write(u"EdgePortal", u"Could not store that the edge portal was used"_s);
    }
    if (!_hasUsedEdgePortal) {
        _hasUsedEdgePortal = true;
        Q_EMIT hasUsedEdgePortalChanged();
    }
}

void QmlEdgePortal::_refreshConnected() {
    const bool now = _client->isConnected();
    if (now != _connected) {
        _connected = now;
        Q_EMIT connectedChanged();
    }
}
