#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// What a kitewave-cli command line asks for.
struct CliOptions {
    enum class Command {
        help,
        version,
        receive,
        discover,
        info,
        send,
        grab,
        claim,
        hands,
        name,
        doctor
    };

    Command command = Command::help;
    // help: the command whose help is asked for; none for the overview.
    std::optional<Command> helpTopic;
    bool json = false;
    bool verbose = false;        // keep the debug log on stderr
    bool first = false;          // discover: end at the first device found
    QStringList files;           // send, grab: files and folders; hands: the images
    std::optional<QString> draw; // hands: where to write the drawn points
    QString peer;                // send: --to; info: HOST[:PORT]
    // --name: the display name for this run only; for the name command, the
    // new name to store (none: print the current one).
    std::optional<QString> name;
    std::optional<int> seconds; // --seconds: how long to search or wait
};

// A command line that cannot be run: one line for the user, and the command it
// was meant for (none: the command itself is wrong), which the hint names.
struct CliUsageError {
    QString message;
    std::optional<CliOptions::Command> command;
};

namespace cli {

// `arguments` without the program name.
std::variant<CliOptions, CliUsageError> parseArguments(const QStringList& arguments);

// A --to PEER reached at once, without a search: a kitewave:// or http://
// connection text, or a dotted IPv4 address with or without a port. Anything
// else is a device id or a display name.
bool isDirectPeer(const QString& peer);

// The seconds a command searches or waits when --seconds is not given.
int defaultSeconds(CliOptions::Command command);

// "send", "receive", ... as typed on the command line.
QString commandName(CliOptions::Command command);

// The overview of every command, or the help of one.
QString usageText(std::optional<CliOptions::Command> command = std::nullopt);

// The two lines printed for a usage error: the message and where to look.
QString usageErrorText(const CliUsageError& error);

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitTransferFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotFound = 3;
// Stopped by SIGINT or SIGTERM.
constexpr int kExitInterrupted = 130;

} // namespace cli
