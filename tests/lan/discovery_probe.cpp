// Runs one discovery service (and, with --server, the transfer server) on this
// host and prints every callback as one JSON line, for the multi-host tests:
//   discovery_probe --mode receiver|sender|passive [--name NAME] [--server]
// Lines: {"event":"starting"} just before discovery starts,
// {"event":"started","device":{…}}, {"event":"found","device":{…}},
// {"event":"lost","id":…}, {"event":"sweep-done","ms":N}. SIGTERM or SIGINT
// stops discovery cleanly (with its goodbye) and exits 0.
#include "config/constants.h"
#include "models/device.h"
#include "models/json.h"
#include "services/discovery_service.h"
#include "services/http_transfer_server.h"
#include "services/network_info_service.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A signal handler may only do async-signal-safe work such as write(). It writes to end 1, and the
// event loop reads end 0 through a QSocketNotifier.
int signalPipe[2] = {-1, -1};

// Writes one byte to wake the event loop. The write's result is ignored because a handler has
// nothing safe to do with a failure.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// Each event is one JSON line, flushed at once so a reader on a pipe gets it without waiting for
// stdout's buffer to fill.
void emitLine(const Json& line) {
    const QByteArray text = json::dump(line);
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Formats a random 32-bit value as hex padded to 8 characters; for example, 0x1f becomes
// "0000001f".
QString randomId() {
    return QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0');
}

class Probe {
public:
    Probe(QString mode, QString name, bool withServer)
        : _mode(std::move(mode))
        , _name(std::move(name))
        , _withServer(withServer)
        , _server(Protocol::kTransferPort) {
        _discovery.onDeviceFound = [](const NearbyDevice& device) {
            emitLine({{"event", "found"}, {"device", device.toJson()}});
        };
        _discovery.onDeviceLost = [](const QString& id) {
            emitLine({{"event", "lost"}, {"id", json::utf8(id)}});
        };
        _discovery.onSweepFinished = [](std::chrono::milliseconds took) {
            emitLine({{"event", "sweep-done"}, {"ms", took.count()}});
        };
    }

    // The local IP falls back to an empty string when none is found. With --server, the device's
    // port is replaced by the port the server actually bound. If binding fails, the call returns
    // false before "starting" is printed.
    QCoro::Task<bool> start() {
        const QString ip =
            (co_await NetworkInfoService::getLocalIpAddress(true)).value_or(QString());
        int port = Protocol::kTransferPort;
        NearbyDevice device(randomId(), _name, ip, port, u"linux"_s);
        if (_withServer) {
            const auto bound = co_await _server.startServer(device);
            if (!bound) {
                co_return false;
            }
            device = device.copyWith({.port = *bound});
        }
        emitLine({{"event", "starting"}});
        const bool started =
            co_await _discovery.startDiscovery(device, _mode == u"receiver", _mode == u"passive");
        if (started) {
            emitLine({{"event", "started"}, {"device", _discovery.localDevice()->toJson()}});
        }
        co_return started;
    }

    // Discovery stops (sending its goodbye) before the server stops. Quitting then ends exec with
    // 0.
    QCoro::Task<> stop() {
        co_await _discovery.stopDiscovery();
        if (_withServer) {
            co_await _server.stopServer();
        }
        QCoreApplication::quit();
    }

private:
    QString _mode;
    QString _name;
    bool _withServer;
    DiscoveryService _discovery;
    HttpTransferServer _server;
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // If --mode is absent, indexOf returns -1 and value(0) picks the first argument, which is why
    // the check below tests for --mode separately.
    const QString mode = args.value(args.indexOf(u"--mode"_s) + 1);
    const qsizetype nameAt = args.indexOf(u"--name"_s);
    const QString name = nameAt >= 0 ? args.value(nameAt + 1) : u"Host"_s;
    if (args.indexOf(u"--mode"_s) < 0 ||
        (mode != u"receiver" && mode != u"sender" && mode != u"passive")) {
        std::fprintf(stderr, "usage: discovery_probe --mode receiver|sender|passive "
                             "[--name NAME] [--server]\n");
        return 2;
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        return 1;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    Probe probe(mode, name, args.contains(u"--server"_s));
    QSocketNotifier signals(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signals, &QSocketNotifier::activated, &app, [&probe, &signals] {
        // The notifier is disabled so that a second signal byte does not start stop() again.
        signals.setEnabled(false);
        probe.stop();
    });
    // Blocks until start ends. If start fails, the program exits 1 without entering the loop.
    if (!QCoro::waitFor(probe.start())) {
        std::fprintf(stderr, "discovery_probe: could not start\n");
        return 1;
    }
    return QCoreApplication::exec();
}
