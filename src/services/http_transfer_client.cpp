/*
 * Builds HTTP requests for the transfer protocol's endpoints, sends them through one of two
 * HttpClient instances, and turns each reply into an optional device record, an Outcome or a bool,
 * so no error leaves an operation. Control calls (ping, cancel, air-grab) share a client with 1.2
 * s time-outs, while announcements and uploads use a client with long limits. An upload reads its
 * file through a generator that yields blocks and waits between them while paused. The same upload
 * reports progress through a throttled callback. The JSON reply helpers catch parse failures and
 * report missing or mistyped keys as empty results.
 */
#include "services/http_transfer_client.h"

#include "config/constants.h"
#include "models/json.h"
#include "services/logger.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr QStringView kComponent = u"HttpClient";

// Wrapped as a task of its own so pingWithRetry can hand the delay to whileAlive together with the
// lifetime's watch.
QCoro::Task<> pause(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(duration);
}

// Transfer requests get 10 s for the first limit and an hour for the other two, so a long upload
// is not cut off; control requests get 1.2 s for each.
constexpr HttpClient::Timeouts kTransferTimeouts{10s, 3600s, 3600s};
constexpr HttpClient::Timeouts kControlTimeouts{1200ms, 1200ms, 1200ms};
// A ping is given up this long after its own time-out.
constexpr auto kPingGrace = 300ms;
constexpr auto kRetryDelay = 250ms;
constexpr auto kProbeTimeout = 350ms;
// Progress reports of an upload, at most one per this interval (plus the last).
constexpr qint64 kReportIntervalMs = 100;
// Read from disk per block; pause and cancel are looked at once per block.
constexpr qint64 kFileBlockSize = 256 * 1024;
// Floor for the block size: the clamp below gives a 100-byte file a 4096-byte buffer and a 300 KiB
// file a 256 KiB one.
constexpr qint64 kMinFileBlockSize = 4 * 1024;
// While paused without a wait to await, look again this often.
constexpr auto kPausePoll = 100ms;

void log(const QString& message) {
    Logger::write(kComponent, message);
}

// An unset std::function counts as false instead of throwing bad_function_call.
bool holds(const std::function<bool()>& test) {
    return test && test();
}

HttpClient::Request makeRequest(QByteArray method, const QString& ip, int port, QByteArray target) {
    HttpClient::Request request;
    request.method = std::move(method);
    request.host = ip;
    // An impossible port leaves 0, which the client refuses.
    request.port =
        port > 0 && port <= std::numeric_limits<quint16>::max() ? static_cast<quint16>(port) : 0;
    request.target = std::move(target);
    return request;
}

HttpClient::Request jsonPost(const QString& ip, int port, QByteArray target, const Json& body) {
    HttpClient::Request request = makeRequest("POST", ip, port, std::move(target));
    request.headers.append(
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    request.body = json::dump(body);
    return request;
}

// The error of a reply that is not a plain 200.
QString failureOf(const HttpClient::Response& response) {
    // When the transport succeeded but the status is not 200, the text names the status; otherwise
    // it is the client's own error text.
    return response.ok() ? u"Unexpected status "_s + QString::number(response.status)
                         : response.error;
}

// Only an exact 200 counts as success; any other status that ok() admits is still a failure.
bool succeeded(const HttpClient::Response& response) {
    return response.ok() && response.status == 200;
}

// The JSON object of a reply, or none for a body that is not one.
std::optional<Json> jsonObject(const QByteArray& body) {
    // A parse exception, and also valid JSON that is not an object (an array or a number), gives
    // none, so callers never see a throw.
    try {
        Json value = json::parse(body);
        if (value.is_object()) {
            return value;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The peer's record from an /api/v1/info reply, with the fallbacks of a reply
// that leaves keys out. Logs what counts as a failed ping.
std::optional<NearbyDevice> peerFromInfo(const HttpClient::Response& response, const QString& ip,
                                         int port) {
    // Only transport failures and exceptions from the field reads are logged; a non-200 status or
    // a body that is not an object fails silently.
    const auto failed = [&](const QString& error) {
        log(u"Ping to "_s + ip + u':' + QString::number(port) + u" failed: "_s + error);
        return std::nullopt;
    };
    if (!response.ok()) {
        return failed(response.error);
    }
    if (response.status != 200) {
        return std::nullopt;
    }
    const std::optional<Json> info = jsonObject(response.body);
    if (!info) {
        return std::nullopt;
    }
    // Anything the json helpers throw while reading these fields is caught below and logged as a
    // failed ping.
    try {
        const auto id = json::optString(*info, "id");
        const auto name = json::optString(*info, "name");
        // A port present in the reply replaces the one that was pinged; it is read truncated to
        // the range of int.
        const auto replyPort = json::optTruncated(*info, "port", std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max());
        const auto deviceType = json::optString(*info, "deviceType");
        const auto serviceId = json::optString(*info, "serviceId");
        return NearbyDevice(
            id.value_or(u"remote-"_s + ip), name.value_or(u"Device ("_s + ip + u')'), ip,
            replyPort ? static_cast<int>(*replyPort) : port, deviceType.value_or(u"unknown"_s),
            serviceId.value_or(NearbyDevice::kDefaultServiceId), QDateTime::currentDateTime(),
            u"lan"_s);
    } catch (const std::exception& e) {
        return failed(QString::fromUtf8(e.what()));
    }
}

// The "error" text of a JSON reply, or an empty text.
QString errorText(const QByteArray& body) {
    const std::optional<Json> reply = jsonObject(body);
    if (!reply) {
        return {};
    }
    // Only a string "error" counts; a number or object gives an empty text, which reasonOf
    // replaces with the status message.
    const auto error = reply->find("error");
    return error != reply->end() && error->is_string() ? json::text(error->get<std::string>())
                                                       : QString();
}

// Why a request to the peer failed, in words for the user.
QString reasonOf(const HttpClient::Response& response, const NearbyDevice& peer) {
    const QString& ip = peer.ip();
    const QString port = QString::number(peer.port());
    // Each failure kind becomes a sentence naming the peer's ip and, where it helps, its port;
    // "other" breaks out to the client's own error text.
    switch (response.failure) {
    case HttpClient::Failure::none:
        return {};
    case HttpClient::Failure::refused:
        return ip + u" refused the connection on port "_s + port;
    case HttpClient::Failure::unreachable:
        return ip + u" cannot be reached"_s;
    case HttpClient::Failure::connectTimedOut:
        return ip + u" did not answer on port "_s + port;
    case HttpClient::Failure::timedOut:
        return ip + u" stopped answering"_s;
    case HttpClient::Failure::connectionLost:
        return u"the connection to "_s + ip + u" was lost"_s;
    case HttpClient::Failure::status: {
        if (response.status == 507) {
            return u"no space left on the receiving device"_s;
        }
        const QString text = errorText(response.body);
        return text.isEmpty()
                   ? ip + u" answered with HTTP status "_s + QString::number(response.status)
                   : text;
    }
    case HttpClient::Failure::other:
        break;
    }
    return response.error;
}

bool isAccepted(const HttpClient::Response& response) {
    // Acceptance needs both a 200 and a JSON object whose "status" is the string "accepted"; a 200
    // with an empty body counts as a decline.
    if (response.status != 200) {
        return false;
    }
    const std::optional<Json> reply = jsonObject(response.body);
    if (!reply) {
        return false;
    }
    const auto status = reply->find("status");
    return status != reply->end() && status->is_string() && *status == "accepted";
}

// Produces {sessionId, sender, files: [{id, name, size}]} with one entry per file in list order;
// an empty list sends an empty array.
Json prepareBody(const QList<FileTransfer>& files, const NearbyDevice& localDevice,
                 const QString& sessionId) {
    Json entries = Json::array();
    for (const FileTransfer& file : files) {
        Json entry = Json::object();
        entry["id"] = json::utf8(file.id());
        entry["name"] = json::utf8(file.fileName());
        entry["size"] = file.fileSize();
        entries.push_back(std::move(entry));
    }
    Json body = Json::object();
    body["sessionId"] = json::utf8(sessionId);
    body["sender"] = localDevice.toJson();
    body["files"] = std::move(entries);
    return body;
}

} // namespace

// Two clients keep the short control time-outs apart from the long transfer ones.
HttpTransferClient::HttpTransferClient()
    : _transferClient(kTransferTimeouts)
    , _controlClient(kControlTimeouts) {}

QCoro::Task<std::optional<NearbyDevice>>
HttpTransferClient::ping(QString ip, int port, std::chrono::milliseconds timeout) {
    HttpClient::Request request = makeRequest("GET", ip, port, "/api/v1/info");
    request.sendTimeout = timeout;
    request.receiveTimeout = timeout;
    // With the default 1200 ms, sending and receiving each get 1200 ms and the whole request 1500
    // ms.
    request.timeout = timeout + kPingGrace;
    const HttpClient::Response response = co_await _controlClient.send(std::move(request));
    std::optional<NearbyDevice> peer = peerFromInfo(response, ip, port);
    co_return peer;
}

QCoro::Task<std::optional<NearbyDevice>> HttpTransferClient::pingWithRetry(QString ip, int port) {
    std::optional<NearbyDevice> first = co_await ping(ip, port, kDefaultPingTimeout);
    if (first) {
        co_return first;
    }
    // The second attempt runs only after the first returned none; its result is returned as is,
    // found or not.
    co_await whileAlive(_lifetime.watch(), pause(kRetryDelay));
    std::optional<NearbyDevice> second = co_await ping(ip, port, kDefaultPingTimeout);
    co_return second;
}

QCoro::Task<std::optional<NearbyDevice>> HttpTransferClient::fastProbe(QString ip) {
    // A refused or slow TCP connect ends the probe within 350 ms without any HTTP request; only an
    // open port leads to a full ping with the default time-out.
    const bool open = co_await HttpClient::canConnect(ip, Protocol::kTransferPort, kProbeTimeout);
    if (!open) {
        co_return std::nullopt;
    }
    std::optional<NearbyDevice> peer = co_await ping(ip, Protocol::kTransferPort);
    co_return peer;
}

QCoro::Task<HttpTransferClient::Outcome>
HttpTransferClient::prepareTransfer(QList<FileTransfer> files, NearbyDevice localDevice,
                                    QString sessionId, NearbyDevice peer,
                                    std::shared_ptr<HttpConnection> connection) {
    const QString declined = u"the receiver declined the batch"_s;
    HttpClient::Request request = jsonPost(peer.ip(), peer.port(), "/api/v1/prepare",
                                           prepareBody(files, localDevice, sessionId));
    request.connection = std::move(connection);
    const HttpClient::Response response = co_await _transferClient.send(std::move(request));
    if (!response.ok()) {
        log(u"prepareTransfer error: "_s + response.error);
        // A 403 reads as a decline; every other failure is explained through reasonOf, and the raw
        // error is logged first.
        co_return Outcome{false, response.status == 403 ? declined : reasonOf(response, peer)};
    }
    if (!isAccepted(response)) {
        // A 200 that lacks "accepted" is reported with the same decline text, without a log line.
        co_return Outcome{false, declined};
    }
    co_return Outcome{true, {}};
}

QCoro::Task<HttpTransferClient::Outcome>
HttpTransferClient::uploadFile(std::shared_ptr<HttpCancelHandle> cancelHandle, QString filePath,
                               FileTransfer transfer, CancelledTest isCancelled,
                               PausedTest isPaused, ProgressReport onProgress, QString sessionId,
                               NearbyDevice peer, StateChangeWait waitForStateChange,
                               std::shared_ptr<HttpConnection> connection) {
    const QString& name = transfer.fileName();
    // Opened once: its length goes in the head, its bytes make the body.
    auto file = std::make_shared<QFile>(filePath);
    // Opened unbuffered because the stream reads whole blocks straight into the buffer it sends.
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        log(u"uploadFile error for "_s + name + u": Cannot open "_s + filePath + u": "_s +
            file->errorString());
        co_return Outcome{false, u"cannot read "_s + filePath + u": "_s + file->errorString()};
    }
    // Taken once: it goes into content-length and bounds the stream, so a file that grows later is
    // cut at this size and one that shrinks ends the body short.
    const qint64 length = file->size();
    QElapsedTimer stopwatch;
    stopwatch.start();
    // Starts at 0, so the first report waits until 100 ms have passed unless the upload already
    // finished.
    qint64 lastReportMs = 0;

    HttpClient::Request request =
        makeRequest("POST", peer.ip(), peer.port(),
                    "/api/v1/upload?sessionId=" + HttpClient::encodeUriComponent(sessionId) +
                        "&fileId=" + HttpClient::encodeUriComponent(transfer.id()));
    request.headers.append({QByteArrayLiteral("content-length"), QByteArray::number(length)});
    request.headers.append(
        {QByteArrayLiteral("X-File-Name"), HttpClient::encodeUriComponent(name)});
    request.bodyStream =
        _pausableFileStream(file, length, isCancelled, isPaused, waitForStateChange);
    request.cancelHandle = cancelHandle;
    request.connection = std::move(connection);
    // Runs only while this frame awaits the request, so the references hold.
    request.onBytesSent = [&](qint64 sent, qint64 total) {
        const qint64 nowMs = stopwatch.elapsed();
        // With a report at 100 ms, a callback at 150 ms is skipped and one at 210 ms goes out; the
        // one with sent equal to total always goes out.
        if (nowMs - lastReportMs < kReportIntervalMs && sent != total) {
            return;
        }
        lastReportMs = nowMs;
        double speed = 0.0;
        if (!holds(isPaused) && nowMs > 0) {
            // Average over the whole upload: 5,000,000 bytes after 2000 ms gives 2,500,000 bytes
            // per second. While paused it reports 0, and the nowMs check avoids dividing by zero.
            speed = static_cast<double>(sent) / (static_cast<double>(nowMs) / 1000.0);
        }
        if (onProgress) {
            // The file length found at open is passed as the total, not the total the client
            // reported.
            onProgress(sent, length, speed);
        }
    };

    const HttpClient::Response response = co_await _transferClient.send(std::move(request));
    if (succeeded(response)) {
        co_return Outcome{true, {}};
    }
    // A cancelled upload is not an error: its body ends short on purpose.
    if (response.aborted || holds(isCancelled)) {
        // A default Outcome: not ok and no reason, which the header describes as the cancelled
        // case rather than a failure.
        co_return Outcome{};
    }
    log(u"uploadFile error for "_s + name + u": "_s + failureOf(response));
    // A reply that arrived with the wrong status is described by failureOf; a transport failure is
    // described by reasonOf in words for the user.
    co_return Outcome{false, response.ok() ? failureOf(response) : reasonOf(response, peer)};
}

HttpClient::BodyStream HttpTransferClient::_pausableFileStream(std::shared_ptr<QFile> file,
                                                               qint64 length,
                                                               CancelledTest isCancelled,
                                                               PausedTest isPaused,
                                                               StateChangeWait waitForStateChange) {
    // A small file gets a buffer of its own size. The buffer is refilled in
    // place once nothing else holds the last block; while the socket still
    // queues it (shared, not copied), the next block gets a new one instead
    // of a copy of the old.
    const qint64 blockSize = std::clamp<qint64>(length, kMinFileBlockSize, kFileBlockSize);
    // Kept across yields so its storage can serve the next block.
    QByteArray block;
    // Up to the length the head announced, and no further read once it is
    // reached.
    for (qint64 left = length; left > 0; left -= block.size()) {
        // isDetached means no other QByteArray shares the data, so resizing reuses it; otherwise a
        // fresh uninitialized buffer avoids copying the block still queued.
        if (block.isDetached()) {
            block.resize(blockSize);
        } else {
            block = QByteArray(blockSize, Qt::Uninitialized);
        }
        // Never reads past what is left: a 300 KiB file reads 256 KiB, then 44 KiB.
        const qint64 read = file->read(block.data(), std::min(blockSize, left));
        // A read error is thrown out of the stream with the file's name and error text.
        if (read < 0) {
            throw std::runtime_error(
                QString(u"Cannot read "_s + file->fileName() + u": "_s + file->errorString())
                    .toStdString());
        }
        // End of file before the announced length stops the loop instead of yielding empty blocks.
        if (read == 0) {
            break;
        }
        // Trims the buffer to the bytes actually read before it is yielded.
        block.resize(read);
        // Cancel overrides pause so a paused upload can still be stopped; without a wait function
        // the loop polls every 100 ms.
        while (holds(isPaused) && !holds(isCancelled)) {
            if (waitForStateChange) {
                co_await waitForStateChange();
            } else {
                co_await QCoro::sleepFor(kPausePoll);
            }
        }
        // Checked again after the pause: nothing more is yielded, so the body ends short of
        // content-length.
        if (holds(isCancelled)) {
            break;
        }
        co_yield block;
    }
    // Reached only when the loop ends; the shared QFile also closes itself when its last owner is
    // destroyed.
    file->close();
}

QCoro::Task<> HttpTransferClient::cancelTransfer(QString sessionId, NearbyDevice peer,
                                                 std::optional<QString> fileId) {
    QByteArray target = "/api/v1/cancel?sessionId=" + HttpClient::encodeUriComponent(sessionId);
    if (fileId && !fileId->isEmpty()) {
        target += "&fileId=" + HttpClient::encodeUriComponent(*fileId);
    }
    // The reply is awaited but not examined.
    co_await _controlClient.send(makeRequest("POST", peer.ip(), peer.port(), std::move(target)));
}

QCoro::Task<bool> HttpTransferClient::postAirGrab(NearbyDevice peer, AirGrabSession offer) {
    // A peer without a LAN address gets no request and yields false.
    if (!peer.hasLanIp()) {
        co_return false;
    }
    Json body = Json::object();
    body["air"] = offer.toJson();
    // The offer's remaining duration is sent as ttlMs, measured when the body is built.
    body["ttlMs"] = static_cast<qint64>(offer.remainingDuration().count());
    const HttpClient::Response response =
        co_await _controlClient.send(jsonPost(peer.ip(), peer.port(), "/api/v1/air/grab", body));
    if (succeeded(response)) {
        co_return true;
    }
    log(u"postAirGrab to "_s + peer.ip() + u" failed: "_s + failureOf(response));
    co_return false;
}

QCoro::Task<bool> HttpTransferClient::postAirCancel(NearbyDevice peer, QString token) {
    if (!peer.hasLanIp()) {
        co_return false;
    }
    Json body = Json::object();
    body["token"] = json::utf8(token);
    const HttpClient::Response response =
        co_await _controlClient.send(jsonPost(peer.ip(), peer.port(), "/api/v1/air/cancel", body));
    // Unlike grab and claim, a failed cancel is not logged.
    co_return succeeded(response);
}

QCoro::Task<bool> HttpTransferClient::postAirClaim(AirGrabSession offer, NearbyDevice claimer) {
    const NearbyDevice& sender = offer.sender();
    // The claim goes to the offer's sender, so the sender's LAN address is what gets checked.
    if (!sender.hasLanIp()) {
        co_return false;
    }
    Json body = Json::object();
    body["token"] = json::utf8(offer.token());
    body["claimer"] = claimer.toJson();
    const HttpClient::Response response = co_await _controlClient.send(
        jsonPost(sender.ip(), sender.port(), "/api/v1/air/claim", body));
    if (succeeded(response)) {
        co_return true;
    }
    log(u"postAirClaim to "_s + sender.ip() + u" failed: "_s + failureOf(response));
    co_return false;
}
