// kitewave-cli-hands: `kitewave-cli hands`, run by kitewave-cli in its own
// process (it takes its arguments as they are), so that only this command
// loads the image and inference libraries.
#include "cli/cli_hands.h"
#include "cli/cli_options.h"
#include "services/logger.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Nothing to clean up: an interrupted run ends at once, as every command's does, with 130.
extern "C" void onStopSignal(int) {
    ::_exit(cli::kExitInterrupted);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"kitewave-cli"_s);
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);

    const auto parsed = cli::parseArguments(app.arguments().mid(1));
    const auto* options = std::get_if<CliOptions>(&parsed);
    if (!options || options->command != CliOptions::Command::hands) {
        const QByteArray text = u"kitewave-cli-hands: run by kitewave-cli hands\n"_s.toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        return cli::kExitUsage;
    }
    if (!options->verbose) {
        Logger::setSink([](const QString&) {});
    }
    // Still images only: no network state is needed.
    CliOutput output(options->json, ::isatty(::fileno(stdout)) == 1);
    return cli::runHands(*options, output);
}
