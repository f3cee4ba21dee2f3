#pragma once

#include <QCoroQmlTask>
#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class AppCore;
class DeviceProvider;
class TransferProvider;
class QTemporaryDir;

// Scripts the desktop program's real state objects (those of AppCore::current())
// for Qt Quick tests, screenshot scenes and the UI benchmark: `import
// KitewaveTest` and use the singleton SceneStage. Every change goes through
// the path the program itself takes (the network lister, the nearby service's
// registry, the device state's actions, the transfer state's record
// operations), so the screens see exactly what they would see live.
//
// Mode changes start real discovery and receiving: run only inside a network
// namespace (the Qt Quick tests, the renderer and the benchmark do).
//
// Invokables are synchronous unless they say they return a task; a task is a
// QCoro QmlTask that QML can then().
class SceneStage : public QObject {
    Q_OBJECT

public:
    explicit SceneStage(AppCore& core, QObject* parent = nullptr);
    // Leaves nothing staged to the next engine on the same state objects (the
    // renderer draws every picture with a new engine): the network goes back
    // to the system's listing, the staged peers, batch and error are cleared,
    // and a mode that was started is stopped (that stop completes later).
    ~SceneStage() override;

    // Synchronous. "" means no LAN address; any other text is one LAN
    // interface "eth0" with that IPv4 address. The device state's forced
    // network refresh has run when it returns (hasLanIp, localIp, localIps).
    Q_INVOKABLE void setNetwork(const QString& ip);

    // Synchronous. A peer entered into the nearby service's registry as a
    // manually added device (port 53318); it is in DeviceProvider.peers when
    // this returns. Returns its id. A mode change empties the registry, so
    // add peers after setMode. While a search runs, discovery drops a peer
    // that stays silent, as it would a real one (after 16 s).
    Q_INVOKABLE QString addPeer(const QString& name, const QString& deviceType, const QString& ip);
    // Synchronous. The peer is lost, as when discovery stops hearing it.
    Q_INVOKABLE void removePeer(const QString& id);
    Q_INVOKABLE void clearPeers();

    // Returns a task. "ready": the device state's stopAll (background search
    // resumes on its own when there is a LAN address); "receiving": receiving
    // is turned on; "searching": active search starts. Without a LAN address
    // (setNetwork) the last two leave the device state's no-network error.
    // The mode flags have their new values when the task completes. An
    // unknown mode throws a JavaScript error.
    Q_INVOKABLE QCoro::QmlTask setMode(const QString& mode);

    // Synchronous. DeviceProvider.errorMessage becomes `text` ("" clears it).
    Q_INVOKABLE void setError(const QString& text);

    // Synchronous. Replaces the transfer state's current batch by one record
    // per file:
    //   {outgoing: bool (true when absent), peerName,
    //    files: [{name, size, status, progress, speed, error, path}]}
    // status is one of "pending", "inProgress", "paused", "completed",
    // "failed", "cancelled" ("pending" when absent); progress 0..1 of size
    // (1 for "completed"); speed in bytes per second; error the record's
    // error text ("Cancelled" for "cancelled" when absent); path the source
    // file of an outgoing record, the saved file of an incoming one. An
    // outgoing batch is not sent anywhere: pause and cancel change only its
    // records. An incoming batch arrives as a received one does (the
    // transfer state's transferStarted follows).
    Q_INVOKABLE void stageBatch(const QVariantMap& batch);
    // Synchronous. Moves the record on row `index` of the current batch
    // through the transfer state's operations, in this order:
    // progress/speed given -> a progress report (bytes = progress * size);
    // status given -> "paused" pauses, "inProgress"/"pending" resumes,
    // "completed" completes (with path), "failed" fails (with error),
    // "cancelled" cancels. Those operations' rules hold: for example a
    // completed record takes no more progress.
    Q_INVOKABLE void updateRecord(int index, const QVariantMap& changes);
    // Synchronous. Ends the current batch (the transfer state's closeSession).
    Q_INVOKABLE void clearBatch();

    // Synchronous. Real files in a private temporary folder (removed with the
    // stage), returned as absolute paths in the order of `specs`:
    //   {name, size}: a file of `size` bytes;
    //   {name, image: {width, height, color}}: a decodable picture, its
    //   format taken from the name's extension.
    // A name may hold sub-folders ("album/a.png"); they are created.
    Q_INVOKABLE QStringList makeFiles(const QVariantList& specs);

    // Synchronous. A landscape picture (sky, sun, hills) of that size in the
    // same folder as makeFiles, its format taken from the name's extension;
    // returns its absolute path. Details show how far it is zoomed.
    Q_INVOKABLE QString makeLandscape(const QString& name, int width, int height);

    // Synchronous. Real entries in the download folder (Downloads/Kitewave of
    // the home), returned as absolute paths in the order of `specs`: the
    // shapes of makeFiles, plus {name, folder: true} for an empty folder; any
    // of them may carry `modified` (milliseconds since the epoch) as the
    // entry's modification time, so that pictures of a listing are stable.
    // What already exists at a name is replaced.
    Q_INVOKABLE QStringList makeReceivedFiles(const QVariantList& specs);
    // Synchronous. Removes what makeReceivedFiles made (also done when the
    // stage goes).
    Q_INVOKABLE void clearReceivedFiles();
    // Synchronous. Keeps every thread of the global worker pool busy for `ms`
    // milliseconds, so that work handed to workers meanwhile (a listing of
    // the download folder, ...) waits as it would on a slow disk: for pictures
    // of a screen while it loads. They are let go when the stage goes.
    Q_INVOKABLE void delayWorkers(int ms);

    // No peers, no batch and no error when it returns; returns a task that
    // completes once the mode is back to ready (setMode("ready")).
    Q_INVOKABLE QCoro::QmlTask reset();

    // --- Settings ---
    // Synchronous. Puts launch at login (the tray service's entry in the
    // test home's config folder) in `state`:
    //   "off": no entry; "on": the entry exists (written as the service
    //   writes it);
    //   "stuckOff": off, and turning it on fails (a regular file stands
    //   where the autostart folder goes, so it cannot be made, even by root);
    //   "stuckOn": on, and turning it off fails (the entry is a folder,
    //   which the service cannot remove as a file).
    // The stage puts it back to "off" when it goes. An unknown state throws a
    // JavaScript error.
    Q_INVOKABLE void setLaunchAtLogin(const QString& state);
    // Synchronous. The text stored in the preferences under `key`; undefined
    // when there is none.
    Q_INVOKABLE QVariant preferenceText(const QString& key) const;

    // Makes the singleton importable as `import KitewaveTest` (SceneStage),
    // for every engine made afterwards.
    static void registerQmlType();

private:
    void _throw(const QString& message);
    // Writes the entries of `specs` under `root` (see makeFiles); calls
    // `made` with each top-level name it creates. Empty after a _throw.
    QStringList _writeFiles(const QString& root, const QVariantList& specs,
                            const std::function<void(const QString&)>& made);
    QString _nextBatchPrefix();

    // The state objects this stage changed (made on first use by AppCore).
    DeviceProvider& _device();
    TransferProvider& _transfer();

    AppCore& _core;
    bool _usedDevice = false;
    bool _usedTransfer = false;
    bool _usedNetwork = false;
    bool _usedLaunchAtLogin = false;
    std::unique_ptr<QTemporaryDir> _files;
    // Top-level entries makeReceivedFiles made in the download folder.
    QStringList _receivedEntries;
    // What the workers held by delayWorkers wait for.
    std::shared_ptr<QSemaphore> _workersFree = std::make_shared<QSemaphore>();
    qint64 _lastBatchMs = 0;
};
