#include "cli/cli_options.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace cli {

namespace {

using Command = CliOptions::Command;

const QHash<QString, Command>& commandNames() {
    static const QHash<QString, Command> names = {
        {u"receive"_s, Command::receive}, {u"discover"_s, Command::discover},
        {u"info"_s, Command::info},       {u"send"_s, Command::send},
        {u"grab"_s, Command::grab},       {u"claim"_s, Command::claim},
        {u"hands"_s, Command::hands},
    };
    return names;
}

// Which options each command takes besides --json.
bool takesName(Command c) {
    return c == Command::receive || c == Command::send || c == Command::grab || c == Command::claim;
}
bool takesSeconds(Command c) {
    return c == Command::discover || c == Command::send || c == Command::claim;
}
bool takesTo(Command c) {
    return c == Command::send;
}
bool takesDraw(Command c) {
    return c == Command::hands;
}

constexpr int kMaxSeconds = 24 * 60 * 60;

} // namespace

int defaultSeconds(Command command) {
    return command == Command::claim ? 30 : 10;
}

QString usageText() {
    return u"usage: kitewave-cli COMMAND [--json] [--verbose] ...\n"
           u"  receive [--name NAME]                     receive files until interrupted\n"
           u"  discover [--seconds N]                    search for receivers (default 10 s)\n"
           u"  info HOST[:PORT]                          ask a device who it is\n"
           u"  send FILE... --to PEER [--name NAME] [--seconds N]\n"
           u"                                            send files; PEER is a device id, a name,\n"
           u"                                            an address HOST[:PORT] or a kitewave:// "
           u"text\n"
           u"  grab FILE... [--name NAME]                offer files to the first device that "
           u"claims them\n"
           u"  claim [--name NAME] [--seconds N]         claim the first air-grab offer heard "
           u"(default 30 s)\n"
           u"  hands IMAGE... [--draw OUT.png]           find hands and their postures in still "
           u"images;\n"
           u"                                            --draw writes the points drawn on the "
           u"image\n"
           u"                                            (OUT-2.png, ... for further images)\n"
           u"  --version, --help\n"
           u"--json prints one JSON object per line; --verbose adds the debug log on stderr.\n"
           u"Exit status: 0 success, 1 a transfer failed or was refused, 2 usage error,\n"
           u"3 peer not found or not answering.\n"_s;
}

std::variant<CliOptions, CliUsageError> parseArguments(const QStringList& arguments) {
    CliOptions options;
    if (arguments.isEmpty()) {
        return CliUsageError{u"no command given"_s};
    }
    const QString& first = arguments.first();
    if (first == u"--help" || first == u"-h" || first == u"help") {
        options.command = Command::help;
        return options;
    }
    if (first == u"--version") {
        options.command = Command::version;
        return options;
    }
    const auto known = commandNames().constFind(first);
    if (known == commandNames().constEnd()) {
        return CliUsageError{u"unknown command: "_s + first};
    }
    options.command = *known;
    const Command command = options.command;

    QStringList positional;
    bool endOfOptions = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (endOfOptions || !arg.startsWith(u'-') || arg == u"-") {
            positional.append(arg);
            continue;
        }
        if (arg == u"--") {
            endOfOptions = true;
            continue;
        }
        // --option=value or --option value
        QString key = arg;
        std::optional<QString> inlineValue;
        if (const qsizetype eq = arg.indexOf(u'='); eq > 0) {
            key = arg.left(eq);
            inlineValue = arg.mid(eq + 1);
        }
        if (key == u"--json" && !inlineValue) {
            options.json = true;
            continue;
        }
        if (key == u"--verbose" && !inlineValue) {
            options.verbose = true;
            continue;
        }
        const bool taken = (key == u"--name" && takesName(command)) ||
                           (key == u"--seconds" && takesSeconds(command)) ||
                           (key == u"--to" && takesTo(command)) ||
                           (key == u"--draw" && takesDraw(command));
        if (!taken) {
            return CliUsageError{u"unknown option for "_s + first + u": "_s + arg};
        }
        QString value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < arguments.size()) {
            value = arguments.at(++i);
        } else {
            return CliUsageError{key + u" needs a value"_s};
        }
        if (key == u"--name") {
            if (value.trimmed().isEmpty()) {
                return CliUsageError{u"--name needs a non-empty name"_s};
            }
            options.name = value;
        } else if (key == u"--seconds") {
            bool ok = false;
            const int seconds = value.toInt(&ok);
            if (!ok || seconds < 1 || seconds > kMaxSeconds) {
                return CliUsageError{u"--seconds needs a whole number from 1 to "_s +
                                     QString::number(kMaxSeconds) + u", not "_s + value};
            }
            options.seconds = seconds;
        } else if (key == u"--draw") {
            if (value.isEmpty()) {
                return CliUsageError{u"--draw needs a file name"_s};
            }
            options.draw = value;
        } else {
            if (value.trimmed().isEmpty()) {
                return CliUsageError{u"--to needs a peer"_s};
            }
            options.peer = value.trimmed();
        }
    }

    switch (command) {
    case Command::send:
    case Command::grab:
        if (positional.isEmpty()) {
            return CliUsageError{first + u" needs at least one file"_s};
        }
        if (command == Command::send && options.peer.isEmpty()) {
            return CliUsageError{u"send needs --to PEER"_s};
        }
        options.files = positional;
        break;
    case Command::hands:
        if (positional.isEmpty()) {
            return CliUsageError{u"hands needs at least one image"_s};
        }
        options.files = positional;
        break;
    case Command::info:
        if (positional.size() != 1) {
            return CliUsageError{u"info needs exactly one HOST[:PORT]"_s};
        }
        options.peer = positional.first().trimmed();
        break;
    default:
        if (!positional.isEmpty()) {
            return CliUsageError{u"unexpected argument for "_s + first + u": "_s +
                                 positional.first()};
        }
        break;
    }
    return options;
}

} // namespace cli
