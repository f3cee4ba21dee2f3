#pragma once

#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "providers/device_provider.h"
#include "providers/transfer_provider.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

// One run of a kitewave-cli command, driven through the same device and
// transfer state the desktop program uses. It joins the nearby service's
// transfer events to the transfer state (as the desktop frame does) and
// prints each of them; the rest is parsing what the state says.
class CliSession : public QObject {
    Q_OBJECT

public:
    explicit CliSession(CliOptions options, QObject* parent = nullptr);
    ~CliSession() override;

    // Runs the command to its end; yields the exit status.
    QCoro::Task<int> run();
    // SIGINT or SIGTERM: the command stops at its next step and cleans up.
    void interrupt();

private:
    // Something may have changed: state, a batch, the clock, an interruption.
    void _wake();
    QCoro::Task<int> _receive();
    QCoro::Task<int> _discover();
    QCoro::Task<int> _info();
    QCoro::Task<int> _send();
    QCoro::Task<int> _grab();
    QCoro::Task<int> _claim();
    QCoro::Task<int> _name();
    QCoro::Task<int> _doctor();

    // Stops the offer, the searches and the receiver (a goodbye goes out).
    QCoro::Task<> _shutdown();
    void _wireTransferEvents();
    void _wireDeviceEvents();
    // Waits until `done` holds (true), the time is up or, unless asked to go
    // on regardless, the run is interrupted (false). Re-checked on every change
    // of the state, at the time limit and on an interruption. Waits never overlap.
    QCoro::Task<bool> _waitUntil(std::function<bool()> done,
                                 std::optional<std::chrono::milliseconds> limit,
                                 bool evenIfInterrupted = false);
    // Applies --name for this run; true when there is a LAN to work on (else says why).
    QCoro::Task<bool> _prepare();
    // Gathers the files to send or offer into _files (folders walked, what is
    // left out said); false after one error line when a path cannot be sent.
    bool _collectFiles();
    // A device id, a display name, an address or a QR text, as a reachable
    // peer. A name that several devices carry yields none (the list of them
    // printed) and sets _ambiguous.
    QCoro::Task<std::optional<NearbyDevice>> _resolvePeer(QString peer);
    // After a stop: a file of the batch still on its way is reported failed.
    void _reportCutFiles();
    // What made a file fail, for the user: the transfer's error unless more is known.
    QString _failureReason(const FileTransfer& record, const QString& error) const;
    static QString _cutReason(const FileTransfer& record);
    // Sends the files to `peer` and reports the result; yields the exit status.
    QCoro::Task<int> _sendBatch(NearbyDevice peer);
    int _seconds() const;
    std::optional<FileTransfer> _record(const QString& fileId) const;
    CliOutput::BatchTotals _totals() const;

    CliOptions _options;
    CliOutput _out;
    DeviceProvider _devices;
    TransferProvider _transfers;
    // Wakes the current wait at its time limit.
    QTimer _deadline;
    // Completed by the next _wake(); the current wait holds it.
    std::shared_ptr<OneShotEvent> _nextWake;
    bool _interrupted = false;
    bool _ambiguous = false;
    int _incomingBatches = 0;
    // The files of send and grab, as collected from the paths given.
    QStringList _files;
    // Why a file this device sent failed, in words for the user, by file id.
    QHash<QString, QString> _failureDetails;
};
