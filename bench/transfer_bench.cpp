// Both ends of one benchmarked transfer, each in its own process so that each
// has its own event loop and its own peak RSS:
//   transfer_bench serve UPLOADS      serves until UPLOADS files were placed
//   transfer_bench send PORT FILE     announces FILE to 127.0.0.1:PORT and uploads it
// Times are printed as nanoseconds of the system-wide monotonic clock, so the
// script can subtract one process's times from the other's.
#include "models/device.h"
#include "models/transfer.h"
#include "services/http_transfer_client.h"
#include "services/http_transfer_server.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFileInfo>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void printPeakRss(const char* who) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s-rss-kib %ld\n", who, usage.ru_maxrss);
    std::fflush(stdout);
}

int serve(QCoreApplication& app, int uploads) {
    HttpTransferServer server(0);
    int placed = 0;
    server.onUploadProgress = [](const QString&, const QString&, qint64 received, qint64 total,
                                 double) {
        if (received == total) {
            std::printf("body %lld\n", nowNs());
            std::fflush(stdout);
        }
    };
    server.onUploadComplete = [&](const QString&, const QString&, const QString& path) {
        std::printf("placed %lld %s\n", nowNs(), qPrintable(path));
        std::fflush(stdout);
        if (++placed == uploads) {
            // The reply is written after this callback returns: let it leave first.
            QTimer::singleShot(1000, &app, &QCoreApplication::quit);
        }
    };
    server.onUploadError = [&](const QString&, const QString&, const QString& error) {
        std::printf("error %s\n", qPrintable(error));
        std::fflush(stdout);
        app.exit(1);
    };
    const auto port = QCoro::waitFor(
        server.startServer(NearbyDevice(u"bench001"_s, u"Bench"_s, u"127.0.0.1"_s, 0)));
    if (!port) {
        return 1;
    }
    std::printf("port %d\n", *port);
    std::fflush(stdout);
    const int status = QCoreApplication::exec();
    printPeakRss("server");
    return status;
}

int send(int port, const QString& path) {
    HttpTransferClient client;
    const NearbyDevice self(u"bench002"_s, u"Sender"_s, u"127.0.0.1"_s, 0);
    const NearbyDevice peer(u"bench001"_s, u"Bench"_s, u"127.0.0.1"_s, port);
    const QString session = u"sess_"_s + QString::number(QDateTime::currentMSecsSinceEpoch());
    const FileTransfer file(session + u"_0", QFileInfo(path).fileName(), QFileInfo(path).size(),
                            TransferStatus::pending, false, 0, std::nullopt, {}, std::nullopt,
                            path);
    if (!QCoro::waitFor(client.prepareTransfer({file}, self, session, peer)).ok) {
        return 1;
    }
    std::printf("start %lld\n", nowNs());
    const bool ok =
        QCoro::waitFor(client.uploadFile(
                           std::make_shared<HttpCancelHandle>(), path, file, [] { return false; },
                           [] { return false; }, [](qint64, qint64, double) {}, session, peer,
                           []() -> QCoro::Task<> { co_return; }))
            .ok;
    std::printf("done %lld\n", nowNs());
    printPeakRss("client");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == u"serve") {
        return serve(app, args[1].toInt());
    }
    if (args.size() == 3 && args[0] == u"send") {
        return send(args[1].toInt(), args[2]);
    }
    std::fprintf(stderr, "usage: transfer_bench serve UPLOADS | send PORT FILE\n");
    return 2;
}
