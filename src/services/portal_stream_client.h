#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QWebSocket;

// Streams edge-portal drag positions to one peer over a WebSocket on the peer's
// transfer port. Only this side writes; the peer turns the messages into a ghost
// card. Sends are skipped while no connection is open.
class PortalStreamClient : public QObject {
    Q_OBJECT

public:
    explicit PortalStreamClient(QObject* parent = nullptr);
    ~PortalStreamClient() override;

    // True when a connection to `ip` is open (at once if one already is; the
    // port is not compared). False when an attempt is already under way, or
    // when this one fails or takes longer than 2.5 s. `ip` is taken by value:
    // callers start this without waiting for it.
    QCoro::Task<bool> connect(QString ip, quint16 port);
    QCoro::Task<> disconnect();
    bool isConnected() const;

    void sendDragMove(const QString& fileName, double y, double penetration);
    void sendDragCancel();
    void sendDragDrop(const QString& fileName);

private:
    // Sends one text frame; false when it could not be sent.
    bool _send(const QByteArray& message, QString* error);

    QPointer<QWebSocket> _socket;
    std::optional<QString> _connectedIp;
    bool _isConnecting = false;
};
