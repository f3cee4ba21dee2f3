#pragma once

#include "models/air_session.h"
#include "models/device.h"
#include "models/transfer.h"
#include "services/http/http_cancel_handle.h"
#include "services/http/http_client.h"
#include "services/http/http_connection.h"
#include "services/tied_task.h"

#include <QCoroTask>
#include <QFile>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The sending end of the transfer protocol: checks that a peer is alive and
// learns its record, announces a batch, streams one file with pause, resume and
// cancel, tells a peer to drop files, and posts the air-grab messages. It keeps
// no protocol state; the batch logic and the registry drive it. No operation
// lets an error escape: each yields false or none (and logs as it says).
class HttpTransferClient {
public:
    // How an announcement or an upload ended.
    struct Outcome {
        bool ok = false;
        // Why it failed, in words for the user (for example "10.0.0.5
        // refused the connection on port 53318"); empty when it succeeded or
        // was cancelled.
        QString reason;
    };

    // Asked again at every block of an upload.
    using CancelledTest = std::function<bool()>;
    using PausedTest = std::function<bool()>;
    // (bytes sent, file length, bytes per second).
    using ProgressReport = std::function<void(qint64 sent, qint64 total, double speed)>;
    // Completes at the batch's next pause, resume or cancel.
    using StateChangeWait = std::function<QCoro::Task<>()>;

    static constexpr std::chrono::milliseconds kDefaultPingTimeout{1200};

    HttpTransferClient();

    // GET /api/v1/info. Send and receive time-outs are `timeout`; the whole
    // request is given up `timeout` + 300 ms after it started.
    QCoro::Task<std::optional<NearbyDevice>>
    ping(QString ip, int port, std::chrono::milliseconds timeout = kDefaultPingTimeout);
    // A ping, and one more 250 ms after a failure.
    QCoro::Task<std::optional<NearbyDevice>> pingWithRetry(QString ip, int port);
    // A 350 ms TCP probe of the transfer port, then a ping when it opened.
    QCoro::Task<std::optional<NearbyDevice>> fastProbe(QString ip);

    // ok only when the peer accepted the batch. With `connection`, the
    // announcement goes over that kept-alive connection (see HttpConnection),
    // as do the uploads given the same one.
    QCoro::Task<Outcome> prepareTransfer(QList<FileTransfer> files, NearbyDevice localDevice,
                                         QString sessionId, NearbyDevice peer,
                                         std::shared_ptr<HttpConnection> connection = nullptr);
    // Streams the file at `filePath` as `transfer`; ok when the peer
    // confirmed it. A paused upload keeps its connection and sends nothing;
    // `cancelHandle` aborts the request in flight (and drops its connection).
    // Unset tests count as false.
    QCoro::Task<Outcome> uploadFile(std::shared_ptr<HttpCancelHandle> cancelHandle,
                                    QString filePath, FileTransfer transfer,
                                    CancelledTest isCancelled, PausedTest isPaused,
                                    ProgressReport onProgress, QString sessionId, NearbyDevice peer,
                                    StateChangeWait waitForStateChange,
                                    std::shared_ptr<HttpConnection> connection = nullptr);
    // Tells the peer to drop one file, or the whole session without a file id
    // (an empty one counts as none). Failures are ignored.
    QCoro::Task<> cancelTransfer(QString sessionId, NearbyDevice peer,
                                 std::optional<QString> fileId = std::nullopt);

    QCoro::Task<bool> postAirGrab(NearbyDevice peer, AirGrabSession offer);
    QCoro::Task<bool> postAirCancel(NearbyDevice peer, QString token);
    // Posted to the offer's sender.
    QCoro::Task<bool> postAirClaim(AirGrabSession offer, NearbyDevice claimer);

private:
    // The first `length` bytes of the open file in blocks of up to 256 KiB.
    // Before each block it waits while paused and not cancelled; once
    // cancelled it ends, short of the length.
    static HttpClient::BodyStream _pausableFileStream(std::shared_ptr<QFile> file, qint64 length,
                                                      CancelledTest isCancelled,
                                                      PausedTest isPaused,
                                                      StateChangeWait waitForStateChange);

    HttpClient _transferClient;
    HttpClient _controlClient;
    // Watched by the waits between pings.
    Lifetime _lifetime;
};
