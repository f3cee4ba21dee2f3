#include "cli/cli_options.h"
#include "cli/cli_session.h"
#include "services/logger.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// `hands` runs in a helper program of its own, so that no other command loads
// the image and inference libraries. It takes over this process, with the
// same arguments, output and exit status.
int execHands(char* argv[]) {
    const QString helper =
        QCoreApplication::applicationDirPath() + u"/"_s + QStringLiteral(KITEWAVE_CLI_HANDS_PATH);
    const QByteArray path = QFile::encodeName(helper);
    ::execv(path.constData(), argv);
    const int error = errno;
    printText(stderr, u"kitewave-cli: cannot start the hand detector "_s + helper + u": "_s +
                          QString::fromLocal8Bit(std::strerror(error)) + u'\n');
    return cli::kExitTransferFailed;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"kitewave-cli"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(KITEWAVE_VERSION));

    const auto parsed = cli::parseArguments(app.arguments().mid(1));
    if (const auto* usage = std::get_if<CliUsageError>(&parsed)) {
        printText(stderr, cli::usageErrorText(*usage));
        return cli::kExitUsage;
    }
    const CliOptions& options = std::get<CliOptions>(parsed);
    if (options.command == CliOptions::Command::help) {
        printText(stdout, cli::usageText(options.helpTopic));
        return cli::kExitOk;
    }
    if (options.command == CliOptions::Command::version) {
        printText(stdout, u"kitewave-cli "_s + QCoreApplication::applicationVersion() + u'\n');
        return cli::kExitOk;
    }
    if (options.verbose) {
        // The debug log quotes peers too: their control characters are escaped.
        Logger::setSink(
            [](const QString& line) { printText(stderr, CliOutput::visible(line) + u'\n'); });
    } else {
        Logger::setSink([](const QString&) {});
    }
    if (options.command == CliOptions::Command::hands) {
        return execHands(argv);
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
            std::_Exit(cli::kExitInterrupted);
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
