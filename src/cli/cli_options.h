#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// What a kitewave-cli command line asks for.
struct CliOptions {
    enum class Command { help, version, receive, discover, info, send, grab, claim, hands };

    Command command = Command::help;
    bool json = false;
    bool verbose = false;        // keep the debug log on stderr
    QStringList files;           // send, grab; hands: the images
    std::optional<QString> draw; // hands: where to write the drawn points
    QString peer;                // send: --to; info: HOST[:PORT]
    std::optional<QString> name; // --name: the display name to use
    std::optional<int> seconds;  // --seconds: how long to search or wait
};

// A command line that cannot be run; the text is one line for the user.
struct CliUsageError {
    QString message;
};

namespace cli {

// `arguments` without the program name.
std::variant<CliOptions, CliUsageError> parseArguments(const QStringList& arguments);

// The seconds a command searches or waits when --seconds is not given.
int defaultSeconds(CliOptions::Command command);

QString usageText();

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitTransferFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotFound = 3;

} // namespace cli
