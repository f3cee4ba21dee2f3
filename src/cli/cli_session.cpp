/*
 * Runs one parsed command against the device and transfer state and prints through CliOutput. Each
 * command is a coroutine that starts a service and then waits in _waitUntil. A wait sleeps on a
 * one-shot event woken by any change of the device or transfer providers, by the deadline timer,
 * or by interrupt. The transfer callbacks of the nearby service are wrapped so each event is both
 * joined to the transfer state and printed. run dispatches to the command, then shuts the services
 * down, lets cut uploads settle, reports files still open and prints the final done event.
 */
#include "cli/cli_session.h"

#include "cli/cli_files.h"
#include "config/constants.h"
#include "providers/transfer_events.h"
#include "services/direct_p2p_service.h"
#include "services/file_handler.h"
#include "services/logger.h"
#include "services/network_doctor.h"
#include "services/tied_task.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Command = CliOptions::Command;

// doctor: how long it waits past its listening time for a running sweep to end.
constexpr milliseconds kSweepEndGrace{5000};

// How long a stopped command waits for cut uploads to report their end.
constexpr milliseconds kSettleTime{2000};

// plural(1, "file") gives "1 file"; plural(0, "file") gives "0 files".
QString plural(qsizetype count, const QString& one) {
    return QString::number(count) + u' ' + one + (count == 1 ? QString() : u"s"_s);
}

} // namespace

// Progress bars and the QR code are allowed only when stdout is a terminal.
CliSession::CliSession(CliOptions options, QObject* parent)
    : QObject(parent)
    , _options(std::move(options))
    , _out(_options.json, ::isatty(::fileno(stdout)) == 1) {
    // A waiting command resumes from the event loop, after the state object
    // has finished the change it announces (a claim, for one, is announced
    // before its claimer is handed over).
    connect(&_devices, &DeviceProvider::changed, this, &CliSession::_wake);
    connect(&_transfers, &TransferProvider::changed, this, &CliSession::_wake);
    // One precise single-shot timer serves as the deadline of whichever wait is running;
    // _waitUntil rearms it on each pass.
    _deadline.setSingleShot(true);
    _deadline.setTimerType(Qt::PreciseTimer);
    connect(&_deadline, &QTimer::timeout, this, &CliSession::_wake);
    // The transfer callbacks are wired here, before any command starts a service that could fire
    // them.
    _wireTransferEvents();
    _wireDeviceEvents();
}

CliSession::~CliSession() = default;

// Sets the flag first, cancels every transfer only when a batch session is active, and wakes the
// current wait so it sees the flag. The cancel is started without being awaited.
void CliSession::interrupt() {
    _interrupted = true;
    if (_devices.nearby().activeSessionId()) {
        startTied(this, _transfers.cancelAll());
    }
    _wake();
}

void CliSession::_wake() {
    // std::exchange clears _nextWake before completing it, so a waiter that loops again makes a
    // fresh event. A wake while nobody waits does nothing, and no change is lost because each wait
    // checks its condition before sleeping.
    if (const std::shared_ptr<OneShotEvent> event = std::exchange(_nextWake, nullptr)) {
        event->complete();
    }
}

int CliSession::_seconds() const {
    return _options.seconds.value_or(cli::defaultSeconds(_options.command));
}

std::optional<FileTransfer> CliSession::_record(const QString& fileId) const {
    return _transfers.transfer(fileId);
}

CliOutput::BatchTotals CliSession::_totals() const {
    return {_transfers.transferredBatchBytes(), _transfers.totalBatchBytes(),
            _transfers.currentBatchSpeed()};
}

// ---------------------------------------------------------------------------
// Events

void CliSession::_wireTransferEvents() {
    NearbyService& nearby = _devices.nearby();
    // joinTransferEvents installs the callbacks that feed the transfer state. Each assignment
    // below captures that callback as join and replaces it, so the assignments must follow this
    // call.
    joinTransferEvents(nearby, _transfers);
    // Each event is printed around its joining to the transfer state.
    nearby.onIncomingBatch =
        [this, join = nearby.onIncomingBatch](const QString& sessionId, const NearbyDevice& sender,
                                              const QList<FileTransfer>& files) {
            join(sessionId, sender, files);
            // Counted for claim, which waits for the first incoming batch.
            ++_incomingBatches;
            _out.batch(sessionId, files, true, sender);
        };
    nearby.onTransferProgress = [this, join = nearby.onTransferProgress](const QString& fileId,
                                                                         qint64 bytes, qint64 total,
                                                                         double speed) {
        join(fileId, bytes, total, speed);
        // An event for an id without a record prints nothing but is still joined.
        if (const std::optional<FileTransfer> record = _record(fileId)) {
            _out.progress(*record, bytes, total, speed, _totals());
        }
    };
    nearby.onTransferCompleted =
        [this, join = nearby.onTransferCompleted](const QString& fileId,
                                                  const std::optional<QString>& savedPath) {
            // Printed before the state changes: the change may end the batch,
            // whose summary follows this file's line.
            if (const std::optional<FileTransfer> record = _record(fileId)) {
                // Uses the saved path the event gives, else the record's own path, else an empty
                // path.
                _out.completed(*record, savedPath.value_or(record->filePath().value_or(QString())));
            }
            join(fileId, savedPath);
        };
    // Comes just before the failure it explains.
    nearby.onTransferFailureDetail = [this](const QString& fileId, const QString& reason) {
        // Kept by file id for _failureReason, which prefers it to the bare error.
        _failureDetails.insert(fileId, reason);
    };
    nearby.onTransferFailed = [this, join = nearby.onTransferFailed](const QString& fileId,
                                                                     const QString& error) {
        if (const std::optional<FileTransfer> record = _record(fileId)) {
            _out.failed(*record, error, _failureReason(*record, error));
        }
        join(fileId, error);
    };
    nearby.onTransferCancelled = [this, join = nearby.onTransferCancelled](const QString& fileId) {
        if (const std::optional<FileTransfer> record = _record(fileId)) {
            _out.cancelled(*record);
        }
        join(fileId);
    };
    // Only incoming batches are summed up here; the summary of an outgoing batch comes from
    // _sendBatch.
    connect(&_transfers, &TransferProvider::batchCompleted, this, [this] {
        if (_transfers.isIncomingBatch()) {
            _out.summary(u"Received "_s + QString::number(_transfers.completedBatchCount()) +
                         u" of "_s + plural(_transfers.batchCount(), u"file"_s) + u" from "_s +
                         _transfers.peerNameText());
        }
    });
}

void CliSession::_wireDeviceEvents() {
    // Discovery reports a peer again with every datagram: print it when it is
    // new or its record changed. A lost peer is named as it was last printed.
    auto printed = std::make_shared<QHash<QString, NearbyDevice>>();
    connect(&_devices, &DeviceProvider::deviceFound, this, [this, printed](const QString& id) {
        const std::optional<NearbyDevice> device = _devices.device(id);
        if (!device) {
            return;
        }
        const auto seen = printed->constFind(id);
        // A change is found by comparing the JSON forms, so a repeat with the same record prints
        // nothing.
        if (seen == printed->constEnd() || seen->toJson() != device->toJson()) {
            printed->insert(id, *device);
            _out.found(*device);
        }
    });
    connect(&_devices, &DeviceProvider::deviceLost, this, [this, printed](const QString& id) {
        const auto seen = printed->find(id);
        // A peer never printed as found is not printed as lost either.
        if (seen != printed->end()) {
            const NearbyDevice device = *seen;
            printed->erase(seen);
            _out.lost(device);
        }
    });
}

// Returns true only when done held. It returns false when the limit ran out or, unless
// evenIfInterrupted is set, when an interrupt stopped it. Without a limit, only done or an
// interrupt ends the wait.
QCoro::Task<bool> CliSession::_waitUntil(std::function<bool()> done,
                                         std::optional<milliseconds> limit,
                                         bool evenIfInterrupted) {
    QElapsedTimer clock;
    clock.start();
    bool result = false;
    while (true) {
        // done is checked first, so a condition that is already true wins even after a timeout or
        // an interrupt.
        if (done()) {
            result = true;
            break;
        }
        if ((_interrupted && !evenIfInterrupted) || (limit && clock.elapsed() >= limit->count())) {
            break;
        }
        if (limit) {
            // Rearmed with the time left, at least 1 ms: with a 2000 ms limit and 1500 ms gone it
            // fires in 500 ms, and the next pass finds the limit reached.
            _deadline.start(std::max<qint64>(1, limit->count() - clock.elapsed()));
        }
        // An existing event is reused, so a single wake reaches every wait sleeping on it.
        if (!_nextWake) {
            _nextWake = std::make_shared<OneShotEvent>();
        }
        co_await OneShotEvent::wait(_nextWake);
    }
    // Stopped so no timeout from this wait stays armed after it returns.
    _deadline.stop();
    co_return result;
}

// ---------------------------------------------------------------------------
// Commands

QCoro::Task<int> CliSession::run() {
    int status = cli::kExitOk;
    switch (_options.command) {
    case Command::receive:
        status = co_await _receive();
        break;
    case Command::discover:
        status = co_await _discover();
        break;
    case Command::info:
        status = co_await _info();
        break;
    case Command::send:
        status = co_await _send();
        break;
    case Command::grab:
        status = co_await _grab();
        break;
    case Command::claim:
        status = co_await _claim();
        break;
    case Command::name:
        status = co_await _name();
        break;
    case Command::doctor:
        status = co_await _doctor();
        break;
    case Command::help:
    case Command::version:
    case Command::hands: // run without the network state, by main()
        break;
    }
    // The services are shut down after every command, whatever its status.
    co_await _shutdown();
    // An upload cut short by the stop reports its failure once its connection
    // has noticed; that comes before the last line.
    const std::function<bool()> settled = [this] {
        return _transfers.batchStatusCount(TransferStatus::inProgress) == 0;
    };
    // Even after an interrupt, waits up to kSettleTime for the batch's in-progress files to end.
    co_await _waitUntil(settled, kSettleTime, true);
    _reportCutFiles();
    // An interrupt turns every status except a usage error into 130. The not-found and
    // transfer-failed codes that commands return after an interrupt therefore end as interrupted.
    if (_interrupted && status != cli::kExitUsage) {
        status = cli::kExitInterrupted;
    }
    // A usage error ends without a done event.
    if (status != cli::kExitUsage) {
        _out.done(status == cli::kExitOk, _interrupted ? u"interrupted"_s : QString());
    }
    co_return status;
}

// Reads, for example, "cut off by the interruption after" followed by the size text of the bytes
// moved and of the file size.
QString CliSession::_cutReason(const FileTransfer& record) {
    return u"cut off by the interruption after "_s +
           FileHandler::fileSizeText(record.transferredBytes()) + u" of "_s +
           FileHandler::fileSizeText(record.fileSize());
}

// Order of choice: a detail from the service first; then, for an incoming file after an interrupt,
// how much had arrived; otherwise the error as reported.
QString CliSession::_failureReason(const FileTransfer& record, const QString& error) const {
    if (const auto detail = _failureDetails.constFind(record.id());
        detail != _failureDetails.constEnd()) {
        return *detail;
    }
    // Receiving stops with the run: the upload's end is this side's doing.
    if (_interrupted && record.isIncoming()) {
        return _cutReason(record);
    }
    return error;
}

void CliSession::_reportCutFiles() {
    // Files still in progress or paused after the settle wait are printed as failed with the cut
    // reason and marked failed in the transfer state.
    const QList<FileTransfer> batch = _transfers.currentBatchTransfers();
    for (const FileTransfer& record : batch) {
        if (record.status() != TransferStatus::inProgress &&
            record.status() != TransferStatus::paused) {
            continue;
        }
        const QString reason = _cutReason(record);
        _out.failed(record, reason, reason);
        _transfers.markTransferFailed(record.id(), reason);
    }
}

QCoro::Task<> CliSession::_shutdown() {
    // An offer made by this device is withdrawn before the services stop.
    if (_devices.outgoingAirToken()) {
        co_await _devices.cancelAirGrab();
    }
    _devices.dispose();
    co_await _devices.nearby().stopAll(true);
}

QCoro::Task<bool> CliSession::_prepare() {
    // Sets the display name for this run only. The result is always true.
    if (_options.name) {
        co_await _devices.useDisplayNameForRun(*_options.name);
    }
    co_return true;
}

// An error makes the command end with a usage exit, while skipped entries only warn. On success
// the paths to send are kept in _files.
bool CliSession::_collectFiles() {
    const cli::CollectedFiles collected = cli::collectFiles(_options.files);
    if (!collected.error.isEmpty()) {
        _out.error(collected.error);
        return false;
    }
    for (const QString& skipped : collected.skipped) {
        _out.warning(u"left out "_s + skipped);
    }
    _files = collected.files;
    return true;
}

QCoro::Task<int> CliSession::_receive() {
    co_await _prepare();
    co_await _devices.toggleAdvertising();
    // Success needs both advertising on and a local device record.
    if (!_devices.isAdvertising() || !_devices.nearby().localDevice()) {
        _out.error(_devices.errorMessage().value_or(u"could not start the receiver"_s));
        co_return cli::kExitNotFound;
    }
    const QString downloads = co_await FileHandler::getDownloadsDirectory();
    const NearbyDevice local = *_devices.nearby().localDevice();
    _out.ready(local, downloads,
               DirectP2pService::buildQrPayload(_devices.localIps(), local.id(), local.name(),
                                                _devices.localIp(), local.port()),
               true);
    const std::function<bool()> never = [] {
        return false;
    };
    // Never done: receive runs until interrupted, and run then turns its ok status into 130.
    co_await _waitUntil(never, std::nullopt);
    co_return cli::kExitOk;
}

QCoro::Task<int> CliSession::_discover() {
    co_await _devices.startActiveDiscovery();
    if (!_devices.isDiscovering()) {
        _out.error(_devices.errorMessage().value_or(u"could not start the search"_s));
        co_return cli::kExitNotFound;
    }
    // Without --first, only the time limit or an interruption ends the search.
    const std::function<bool()> enough = [this] {
        return _options.first && _devices.warmDiscoveredCount() > 0;
    };
    co_await _waitUntil(enough, seconds(_seconds()));
    _out.summary(plural(_devices.warmDiscoveredCount(), u"device"_s) + u" found"_s);
    // With --first and nothing found the status is not found. The message is skipped after an
    // interrupt, where run turns the status into 130.
    if (_options.first && _devices.warmDiscoveredCount() == 0) {
        if (!_interrupted) {
            _out.error(u"no device found within "_s + plural(_seconds(), u"second"_s));
        }
        co_return cli::kExitNotFound;
    }
    co_return cli::kExitOk;
}

QCoro::Task<int> CliSession::_info() {
    // This method prints only the failure.
    const std::optional<NearbyDevice> device = co_await _devices.connectFromQr(_options.peer);
    if (!device) {
        _out.error(_options.peer + u" did not answer"_s);
        co_return cli::kExitNotFound;
    }
    co_return cli::kExitOk;
}

QCoro::Task<std::optional<NearbyDevice>> CliSession::_resolvePeer(QString peer) {
    if (cli::isDirectPeer(peer)) {
        // The background search the desktop program runs at rest: it makes
        // this device's record, which names it to the receiver (without it a
        // batch goes out from "Sender").
        co_await _devices.initWarmDiscovery();
        std::optional<NearbyDevice> device = co_await _devices.connectFromQr(peer);
        if (!device) {
            _out.error(peer + u" did not answer"_s);
        }
        co_return device;
    }

    co_await _devices.startActiveDiscovery();
    if (!_devices.isDiscovering()) {
        _out.error(_devices.errorMessage().value_or(u"could not start the search"_s));
        co_return std::nullopt;
    }
    // An id names one device; a display name may be carried by several.
    std::optional<NearbyDevice> match;
    QList<NearbyDevice> named;
    // Runs on every wake. It rebuilds named each time and returns at the first id match, which
    // wins over any name. The name comparison ignores case, so "desk" matches "Desk".
    const std::function<bool()> byId = [this, &peer, &match, &named] {
        const QList<NearbyDevice> devices = _devices.nearbyDevices();
        named.clear();
        for (const NearbyDevice& device : devices) {
            if (device.id() == peer) {
                match = device;
                return true;
            }
            if (device.name().compare(peer, Qt::CaseInsensitive) == 0) {
                named.append(device);
            }
        }
        return false;
    };
    // The first wait ends at any id or name match, or when the time limit runs out.
    const std::function<bool()> found = [&byId, &named] {
        return byId() || !named.isEmpty();
    };
    co_await _waitUntil(found, seconds(_seconds()));
    if (!match && !named.isEmpty()) {
        // Others of that name answer the same search bursts: listen on a little.
        co_await _waitUntil(byId, CliTimes::kPeerNameSettle);
        // Two devices called "Desk" give the ambiguity error, which send turns into a usage exit;
        // exactly one is taken as the match.
        if (!match && named.size() > 1) {
            _out.ambiguous(peer, named);
            _ambiguous = true;
            co_return std::nullopt;
        }
        if (!match && !named.isEmpty()) {
            match = named.first();
        }
    }
    if (!match) {
        if (!_interrupted) {
            _out.error(u"no device with the id or name \""_s + peer + u"\" found within "_s +
                       plural(_seconds(), u"second"_s));
        }
        co_return std::nullopt;
    }
    const QString id = match->id();
    // The chosen device must answer a connection request before it is used.
    const bool answered = co_await _devices.requestConnectionAndWait(id);
    if (!answered) {
        _out.error(match->name() + u" ("_s + match->ip() + u") did not answer"_s);
        co_return std::nullopt;
    }
    // Returns the record held after the connection if the provider has one, else the one found.
    co_return _devices.device(id).value_or(*match);
}

QCoro::Task<int> CliSession::_send() {
    if (!_collectFiles()) {
        co_return cli::kExitUsage;
    }
    co_await _prepare();
    const std::optional<NearbyDevice> peer = co_await _resolvePeer(_options.peer);
    if (!peer) {
        // Ambiguity is a usage error. Any other miss after an interrupt is a failed transfer,
        // which run turns into 130; otherwise the peer was not found.
        co_return _ambiguous ? cli::kExitUsage
        : _interrupted       ? cli::kExitTransferFailed
                             : cli::kExitNotFound;
    }
    co_return co_await _sendBatch(*peer);
}

QCoro::Task<int> CliSession::_sendBatch(NearbyDevice peer) {
    QElapsedTimer clock;
    clock.start();
    // The send task is held rather than awaited here, so the wait below can print the batch line
    // as soon as the session id exists.
    QCoro::Task<bool> sending = _transfers.sendFiles(peer, _files, _devices.nearby());
    // The session id exists once the batch has started.
    NearbyService& nearby = _devices.nearby();
    const std::function<bool()> started = [&nearby, &sending] {
        // Also ends if sending finished without ever opening a session, so this wait cannot
        // outlast the send.
        return nearby.activeSessionId().has_value() || sending.isReady();
    };
    co_await _waitUntil(started, std::nullopt);
    _out.batch(nearby.activeSessionId(), _transfers.currentBatchTransfers(), false, peer);
    const bool sent = co_await sending;

    const QList<FileTransfer> batch = _transfers.currentBatchTransfers();
    qint64 bytes = 0;
    // Only completed files count toward the bytes and the rate.
    for (const FileTransfer& record : batch) {
        if (record.status() == TransferStatus::completed) {
            bytes += record.fileSize();
        }
    }
    // At least 1 ms, so the rate never divides by zero. 20 MB over 4000 ms shows as 4.0 s at 5
    // MB/s.
    const double elapsed = std::max<qint64>(clock.elapsed(), 1) / 1000.0;
    QString summary = u"Sent "_s + QString::number(_transfers.completedBatchCount()) + u" of "_s +
                      plural(batch.size(), u"file"_s) + u" ("_s + FileHandler::fileSizeText(bytes) +
                      u") to "_s + peer.name() + u" in "_s + QString::number(elapsed, 'f', 1) +
                      u" s ("_s + FileHandler::fileSizeText(qint64(double(bytes) / elapsed)) +
                      u"/s)"_s;
    // Failed and cancelled files are counted together.
    if (const int failed = _transfers.failedBatchCount(); failed > 0) {
        summary += u"; "_s + QString::number(failed) + u" failed or cancelled"_s;
    }
    _out.summary(summary);
    co_return sent ? cli::kExitOk : cli::kExitTransferFailed;
}

QCoro::Task<int> CliSession::_grab() {
    if (!_collectFiles()) {
        co_return cli::kExitUsage;
    }
    co_await _prepare();
    co_await _devices.startActiveDiscovery();
    if (!_devices.isDiscovering()) {
        _out.error(_devices.errorMessage().value_or(u"could not start the search"_s));
        co_return cli::kExitNotFound;
    }
    qint64 total = 0;
    // The offered total is the sum of the files' sizes on disk.
    for (const QString& path : std::as_const(_files)) {
        total += QFileInfo(path).size();
    }
    std::optional<NearbyDevice> claimer;
    // The handler captures the local claimer by reference, so it is disconnected right after the
    // wait, before the frame holding claimer can end. A claim from an id without a device record
    // is not printed and leaves the wait running.
    const QMetaObject::Connection claims =
        connect(&_devices, &DeviceProvider::airGrabClaimed, this,
                [this, &claimer](const QString& claimerId, const QString& token) {
                    claimer = _devices.device(claimerId);
                    if (claimer) {
                        _out.claimed(token, *claimer);
                    }
                });
    // The offer names the file count, the first file's name and the total size.
    co_await _devices.stageAirGrab(int(_files.size()), QFileInfo(_files.first()).fileName(), total);
    if (const std::optional<AirGrabSession>& offer = _devices.outgoingAirSession()) {
        _out.offer(*offer, true);
    }
    // Until claimed, or until the offer runs out (it is withdrawn after 30 s).
    const std::function<bool()> ended = [this, &claimer] {
        return claimer.has_value() || !_devices.outgoingAirToken();
    };
    co_await _waitUntil(ended, std::nullopt);
    disconnect(claims);
    if (!claimer) {
        if (!_interrupted) {
            _out.error(u"nobody claimed the offer before it ran out"_s);
        }
        co_return _interrupted ? cli::kExitTransferFailed : cli::kExitNotFound;
    }
    co_return co_await _sendBatch(*claimer);
}

QCoro::Task<int> CliSession::_claim() {
    co_await _prepare();
    co_await _devices.toggleAdvertising();
    if (!_devices.isAdvertising() || !_devices.nearby().localDevice()) {
        _out.error(_devices.errorMessage().value_or(u"could not start the receiver"_s));
        co_return cli::kExitNotFound;
    }
    const QString downloads = co_await FileHandler::getDownloadsDirectory();
    const NearbyDevice local = *_devices.nearby().localDevice();
    _out.ready(local, downloads,
               DirectP2pService::buildQrPayload(_devices.localIps(), local.id(), local.name(),
                                                _devices.localIp(), local.port()),
               false);

    // The same limit serves both the wait for an offer and the wait for its batch, so claim can
    // wait up to twice --seconds.
    const milliseconds limit = seconds(_seconds());
    const std::function<bool()> heard = [this] {
        return _devices.activeIncomingAirSession().has_value();
    };
    const bool wasHeard = co_await _waitUntil(heard, limit);
    if (!wasHeard) {
        if (!_interrupted) {
            _out.error(u"no air-grab offer heard within "_s + plural(_seconds(), u"second"_s));
        }
        co_return _interrupted ? cli::kExitTransferFailed : cli::kExitNotFound;
    }
    const AirGrabSession offer = *_devices.activeIncomingAirSession();
    _out.offer(offer, false);
    // The offer heard is printed before it is claimed; a failed claim ends as not found.
    const bool claimed = co_await _devices.claimIncomingAirSession();
    if (!claimed) {
        _out.error(u"the offer ran out before it could be claimed"_s);
        co_return cli::kExitNotFound;
    }
    const std::function<bool()> arrived = [this] {
        // _incomingBatches is raised by the wrapped incoming-batch callback.
        return _incomingBatches > 0;
    };
    const bool hasArrived = co_await _waitUntil(arrived, limit);
    if (!hasArrived) {
        if (!_interrupted) {
            _out.error(offer.sender().name() + u" sent nothing within "_s +
                       plural(_seconds(), u"second"_s) +
                       u"; another device may have claimed the offer first"_s);
        }
        co_return _interrupted ? cli::kExitTransferFailed : cli::kExitNotFound;
    }
    // The batch ends when no file is active, or at its first failure: a sender
    // gives up the rest of a batch after a failed file and tells us nothing of
    // the files it never started, so they would stay pending here.
    const std::function<bool()> ended = [this] {
        return _transfers.isBatchComplete() ||
               _transfers.batchStatusCount(TransferStatus::failed) > 0;
    };
    co_await _waitUntil(ended, std::nullopt);
    // Success needs the batch complete with no failed file. Stopping at a failure while files are
    // still pending gives a failed transfer.
    const bool ok = _transfers.isBatchComplete() && _transfers.failedBatchCount() == 0;
    co_return ok ? cli::kExitOk : cli::kExitTransferFailed;
}

QCoro::Task<int> CliSession::_name() {
    const std::function<bool()> loaded = [this] {
        return _devices.isDisplayNameLoaded();
    };
    // With no limit, this wait fails only on an interrupt.
    if (!co_await _waitUntil(loaded, std::nullopt)) {
        co_return cli::kExitTransferFailed;
    }
    if (_options.name) {
        co_await _devices.updateDisplayName(*_options.name);
    }
    _out.displayName(_devices.displayName());
    co_return cli::kExitOk;
}

QCoro::Task<int> CliSession::_doctor() {
    QElapsedTimer clock;
    clock.start();
    // A quiet search, as the desktop program runs at rest: it listens, and
    // sweeps the local /24s once shortly after its start.
    DiscoveryService& discovery = _devices.nearby().discovery();
    // Each finished sweep wakes the waits below, so the grace wait ends as soon as the sweep does.
    discovery.onSweepFinished = [this](std::chrono::milliseconds) {
        _wake();
    };
    co_await _devices.initWarmDiscovery();
    // If the search did not start, the waits are skipped and the report is made without a
    // listening time.
    if (discovery.isRunning()) {
        const std::function<bool()> never = [] {
            return false;
        };
        // Listens for the full time; only an interrupt ends this wait early.
        co_await _waitUntil(never, seconds(_seconds()));
        const std::function<bool()> swept = [&discovery] {
            return !discovery.isSweeping();
        };
        co_await _waitUntil(swept, kSweepEndGrace);
    }
    if (_interrupted) {
        co_return cli::kExitInterrupted;
    }
    // Truncated to whole seconds, so 12.7 s of listening is reported as 12 s.
    const seconds listened = std::chrono::duration_cast<seconds>(milliseconds(clock.elapsed()));
    const DoctorReport report =
        co_await NetworkDoctor::run(discovery, _devices.nearby().server().port(),
                                    discovery.isRunning() ? std::optional(listened) : std::nullopt);
    // Cleared once the report is made, so later sweeps no longer wake this session.
    discovery.onSweepFinished = nullptr;
    _out.doctorReport(report);
    co_return cli::kExitOk;
}
