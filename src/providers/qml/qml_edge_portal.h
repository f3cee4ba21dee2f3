#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class PortalStreamClient;

// The home screen's edge portal stream, as the QML type EdgePortal: streams
// the drag over a dock segment to that segment's peer, and keeps the user's
// "has used the edge portal" flag. One per home screen; the connection ends
// with the element.
class QmlEdgePortal : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(EdgePortal)

    // A connection to a peer is open (as of the last connect or send).
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    // The user sent through the edge portal or dismissed its hint, in this
    // run or an earlier one (the stored preference; false when missing).
    Q_PROPERTY(bool hasUsedEdgePortal READ hasUsedEdgePortal NOTIFY hasUsedEdgePortalChanged)

public:
    explicit QmlEdgePortal(QObject* parent = nullptr);
    ~QmlEdgePortal() override;

    bool connected() const { return _connected; }
    bool hasUsedEdgePortal() const { return _hasUsedEdgePortal; }

    // Starts opening the stream to the peer at `ip` and returns at once: the
    // open connection is kept when it already goes to that ip, replaced when
    // it goes to another one. Messages sent before it is up are dropped.
    Q_INVOKABLE void connectTo(const QString& ip, int port);
    Q_INVOKABLE void sendDragMove(const QString& fileName, double y, double penetration);
    Q_INVOKABLE void sendDragCancel();
    Q_INVOKABLE void sendDragDrop(const QString& fileName);
    // Stores the flag as true (it never goes back).
    Q_INVOKABLE void rememberEdgePortalUsed();

Q_SIGNALS:
    void connectedChanged();
    void hasUsedEdgePortalChanged();
    // A connectTo attempt to `ip` ended; `connected` as the client yielded
    // (an attempt that found another one under way yields false). Those who
    // must not send before the stream is up (the air grab's preview) wait
    // for it.
    void connectFinished(const QString& ip, bool connected);

private:
    void _refreshConnected();

    // Shared with a connect under way, which may outlive this element: the
    // client then goes once that attempt has finished.
    std::shared_ptr<PortalStreamClient> _client;
    bool _connected = false;
    bool _hasUsedEdgePortal = false;
};
