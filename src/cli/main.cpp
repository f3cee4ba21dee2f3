#include "cli/cli_hands.h"
#include "cli/cli_options.h"
#include "cli/cli_session.h"
#include "services/logger.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

int signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // Nothing to do when the pipe is full: a stop is already pending.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// SIGINT and SIGTERM reach the event loop through a pipe. The first asks the
// command to stop cleanly; a second one ends the program at once.
bool installStopSignals() {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 &&
           ::sigaction(SIGTERM, &action, nullptr) == 0;
}

void printText(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"kitewave-cli"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(KITEWAVE_VERSION));

    const auto parsed = cli::parseArguments(app.arguments().mid(1));
    if (const auto* usage = std::get_if<CliUsageError>(&parsed)) {
        printText(stderr, u"kitewave-cli: "_s + usage->message + u"\n\n"_s + cli::usageText());
        return cli::kExitUsage;
    }
    const CliOptions& options = std::get<CliOptions>(parsed);
    if (options.command == CliOptions::Command::help) {
        printText(stdout, cli::usageText());
        return cli::kExitOk;
    }
    if (options.command == CliOptions::Command::version) {
        printText(stdout, u"kitewave-cli "_s + QCoreApplication::applicationVersion() + u'\n');
        return cli::kExitOk;
    }
    if (!options.verbose) {
        Logger::setSink([](const QString&) {});
    }
    if (options.command == CliOptions::Command::hands) {
        // Still images only: no network state is needed.
        CliOutput output(options.json, ::isatty(::fileno(stdout)) == 1);
        return cli::runHands(options, output);
    }
    if (!installStopSignals()) {
        printText(stderr, u"kitewave-cli: cannot install the signal handlers\n"_s);
        return cli::kExitTransferFailed;
    }

    CliSession session(options);
    QSocketNotifier stops(signalPipe[0], QSocketNotifier::Read);
    int stopCount = 0;
    QObject::connect(&stops, &QSocketNotifier::activated, &session, [&session, &stopCount] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        if (++stopCount > 1) {
            std::_Exit(130);
        }
        session.interrupt();
    });
    // Queued: a command that ends without ever waiting (a usage error found
    // before anything started) finishes inside run(), before exec() has
    // started the loop, and an exit() made then would be lost.
    QCoro::connect(session.run(), &app, [&app](int status) {
        QMetaObject::invokeMethod(
            &app, [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
    });
    return app.exec();
}
