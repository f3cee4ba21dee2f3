/*
 * Parses kitewave-cli's arguments into CliOptions or a CliUsageError, and builds the help texts.
 * One static table of commands gives each one its name, usage arguments, summary and help, and
 * lookups by name or by enum walk that table. Small predicates say which options each command
 * accepts. parseArguments handles help and version first, then scans for COMMAND --help, then
 * reads options and positional arguments, and last checks the positional arguments for each
 * command.
 */
#include "cli/cli_options.h"

#include "config/constants.h"

#include <QHash>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace cli {

namespace {

using Command = CliOptions::Command;

// One row of the commands table; it drives both the parser's lookup and the help output.
struct CommandInfo {
    Command command;
    QString name;
    // What follows the command's name in its usage line.
    QString arguments;
    // One line for the overview.
    QString summary;
    // The further lines of its own help.
    QString details;
};

const QList<CommandInfo>& commands() {
    // A function-local static is built once, on first use, and that initialisation is thread-safe
    // in C++11 and later. Its order is the order of the overview help.
    static const QList<CommandInfo> list = {
        {Command::receive, u"receive"_s, u"[--name NAME]"_s, u"receive files until interrupted"_s,
         u"Makes this device visible as a receiver until Ctrl+C (it says goodbye),\n"
         u"saving what arrives in Downloads/Kitewave. Prints the connection text a\n"
         u"sender can use instead of searching, and on a terminal draws it as a QR code.\n"
         u"  --name NAME    the display name for this run (not stored)\n"_s},
        {Command::discover, u"discover"_s, u"[--seconds N] [--first]"_s,
         u"search for receivers (default 10 s)"_s,
         u"Lists the receivers found, and those that leave, until the time is up.\n"
         u"  --seconds N    how long to search (default 10)\n"
         u"  --first        end at the first receiver found (exit 3 when none is)\n"_s},
        {Command::info, u"info"_s, u"HOST[:PORT]"_s, u"ask a device who it is"_s,
         u"Asks the device at that address for its record.\n"_s},
        {Command::send, u"send"_s, u"FILE|FOLDER... --to PEER [--name NAME] [--seconds N]"_s,
         u"send files and folders to a device"_s,
         u"Sends the files, and the files inside each folder (all levels, sorted by\n"
         u"name), as one batch.\n"
         u"  --to PEER      a device id, a display name, an address HOST[:PORT] or a\n"
         u"                 kitewave:// connection text; a name that several devices\n"
         u"                 carry is refused with the list of them\n"
         u"  --name NAME    the display name for this run (not stored)\n"
         u"  --seconds N    how long to search for PEER (default 10)\n"_s},
        {Command::grab, u"grab"_s, u"FILE|FOLDER... [--name NAME]"_s,
         u"offer files to the first device that claims them"_s,
         u"Stages an air-grab offer for 30 s and sends the files to the device that\n"
         u"claims it.\n"
         u"  --name NAME    the display name for this run (not stored)\n"_s},
        {Command::claim, u"claim"_s, u"[--name NAME] [--seconds N]"_s,
         u"claim the first air-grab offer heard (default 30 s)"_s,
         u"Receives, claims the first offer heard and receives its files.\n"
         u"  --name NAME    the display name for this run (not stored)\n"
         u"  --seconds N    how long to wait for an offer, then for its files (default 30)\n"_s},
        {Command::hands, u"hands"_s, u"IMAGE... [--draw OUT.png]"_s,
         u"find hands and their postures in still images"_s,
         u"Prints the 21 points, the openness and the posture of each hand found.\n"
         u"  --draw OUT.png write the points drawn on the image (OUT-2.png, ... for\n"
         u"                 further images)\n"_s},
        {Command::name, u"name"_s, u"[NEW]"_s, u"print or change this device's display name"_s,
         u"Without NEW, prints the display name; with it, stores NEW as the display\n"
         u"name, as the settings screen does.\n"_s},
        {Command::doctor, u"doctor"_s, u"[--seconds N]"_s,
         u"check why other devices may not show up"_s,
         u"Searches quietly with one sweep of the local network, listens for the other\n"
         u"devices' datagrams, then reports each check with its verdict (ok, warning,\n"
         u"problem, unknown) and what to do: the interfaces used and skipped, the\n"
         u"default route, who holds UDP 53317 and TCP 53318, the datagrams heard,\n"
         u"devices that answer on TCP 53318 but never announce themselves, and the\n"
         u"firewall rules (readable as root). With --json the report is one object.\n"
         u"  --seconds N    how long to listen (default 4)\n"_s},
    };
    return list;
}

const CommandInfo* findCommand(const QString& name) {
    // The returned pointer points into the static list, so it stays valid for the whole run;
    // unknown names, "help" among them, give nullptr.
    for (const CommandInfo& info : commands()) {
        if (info.name == name) {
            return &info;
        }
    }
    return nullptr;
}

const CommandInfo& infoOf(Command command) {
    // help and version have no row here, so commandName and usageText handle them before calling
    // this.
    for (const CommandInfo& info : commands()) {
        if (info.command == command) {
            return info;
        }
    }
    Q_UNREACHABLE();
}

// Which options each command takes besides --json, --verbose and --help.
bool takesName(Command c) {
    // --name, --seconds, --to, --draw and --first are accepted only by the commands listed in
    // these predicates; for any other command the parser reports an unknown option.
    return c == Command::receive || c == Command::send || c == Command::grab || c == Command::claim;
}
bool takesSeconds(Command c) {
    return c == Command::discover || c == Command::send || c == Command::claim ||
           c == Command::doctor;
}
bool takesTo(Command c) {
    return c == Command::send;
}
bool takesDraw(Command c) {
    return c == Command::hands;
}
bool takesFirst(Command c) {
    return c == Command::discover;
}

bool isHelp(const QString& arg) {
    return arg == u"--help" || arg == u"-h";
}

constexpr int kMaxSeconds = 24 * 60 * 60;

} // namespace

bool isDirectPeer(const QString& peer) {
    // Connection texts and http URLs are taken as direct peers without further checks.
    if (peer.startsWith(u"kitewave://") || peer.startsWith(u"http://")) {
        return true;
    }
    // Four decimal parts: QHostAddress would also take "18330529" (a device
    // id of digits only) as an address, as inet_aton() does.
    const QStringList parts = peer.section(u':', 0, 0).trimmed().split(u'.');
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](const QString& part) {
               bool ok = false;
               const int value = part.toInt(&ok);
               return ok && part.size() <= 3 && value >= 0 && value <= 255 &&
                      std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); });
           });
}

int defaultSeconds(Command command) {
    if (command == Command::doctor) {
        return DoctorLimits::kDefaultSeconds;
    }
    // claim waits 30 s by default, as its help says; every other command 10 s.
    return command == Command::claim ? 30 : 10;
}

QString commandName(Command command) {
    // The two pseudo-commands have no table row, so their names are spelled out here.
    switch (command) {
    case Command::help:
        return u"help"_s;
    case Command::version:
        return u"--version"_s;
    default:
        return infoOf(command).name;
    }
}

QString usageText(std::optional<Command> command) {
    // help and version fall through to the overview text.
    if (command && *command != Command::help && *command != Command::version) {
        const CommandInfo& info = infoOf(*command);
        return u"usage: kitewave-cli "_s + info.name + u' ' + info.arguments +
               u" [--json] [--verbose]\n"_s + info.details +
               u"  --json         one JSON object per line on stdout\n"
               u"  --verbose      the debug log on stderr\n"_s;
    }
    QString text = u"usage: kitewave-cli COMMAND [OPTIONS] [--json] [--verbose]\n"_s;
    for (const CommandInfo& info : commands()) {
        // leftJustified(10) pads each name to ten columns so the summaries line up: "receive" gets
        // three spaces.
        text += u"  "_s + info.name.leftJustified(10) + info.summary + u'\n';
    }
    text += u"  --version, --help (also COMMAND --help)\n"
            u"--json prints one JSON object per line; --verbose adds the debug log on stderr.\n"
            u"Exit status: 0 success, 1 a transfer failed or was refused, 2 usage error,\n"
            u"3 peer not found or not answering, 130 interrupted (Ctrl+C or SIGTERM).\n"_s;
    return text;
}

QString usageErrorText(const CliUsageError& error) {
    // When the command is known, the hint points at its own help, for example "Try 'kitewave-cli
    // send --help'."
    const QString help = error.command ? commandName(*error.command) + u" --help"_s : u"--help"_s;
    return u"kitewave-cli: "_s + error.message + u"\nTry 'kitewave-cli "_s + help + u"'.\n"_s;
}

std::variant<CliOptions, CliUsageError> parseArguments(const QStringList& arguments) {
    CliOptions options;
    if (arguments.isEmpty()) {
        return CliUsageError{u"no command given"_s, std::nullopt};
    }
    const QString& first = arguments.first();
    // Only "help TOPIC" picks a topic. An unknown topic quietly gives the overview, and anything
    // after the topic is ignored.
    if (isHelp(first) || first == u"help") {
        options.command = Command::help;
        if (first == u"help" && arguments.size() > 1) {
            if (const CommandInfo* topic = findCommand(arguments.at(1))) {
                options.helpTopic = topic->command;
            }
        }
        return options;
    }
    if (first == u"--version") {
        options.command = Command::version;
        return options;
    }
    const CommandInfo* known = findCommand(first);
    if (!known) {
        // A leading dash decides whether the message speaks of an option or of a command.
        return CliUsageError{
            (first.startsWith(u'-') ? u"unknown option "_s : u"unknown command "_s) + first,
            std::nullopt};
    }
    const Command command = known->command;
    options.command = command;
    const auto fail = [command](const QString& message) {
        return CliUsageError{message, command};
    };
    // COMMAND --help wins over anything else on the line.
    for (const QString& arg : arguments.mid(1)) {
        // The scan stops at "--", so a file named --help after it stays a file.
        if (arg == u"--") {
            break;
        }
        if (isHelp(arg)) {
            options.command = Command::help;
            options.helpTopic = command;
            return options;
        }
    }

    QStringList positional;
    bool endOfOptions = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // A lone "-" and everything after "--" are positional.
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
        // "--seconds=5" splits into the key "--seconds" and the inline value "5". "--name=" leaves
        // an empty inline value, which the checks below then refuse.
        if (const qsizetype eq = arg.indexOf(u'='); eq > 0) {
            key = arg.left(eq);
            inlineValue = arg.mid(eq + 1);
        }
        const bool flag =
            key == u"--json" || key == u"--verbose" || (key == u"--first" && takesFirst(command));
        if (flag) {
            if (inlineValue) {
                return fail(key + u" takes no value"_s);
            }
            // Repeating a flag is allowed; the OR keeps it set.
            options.json = options.json || key == u"--json";
            options.verbose = options.verbose || key == u"--verbose";
            options.first = options.first || key == u"--first";
            continue;
        }
        const bool taken = (key == u"--name" && takesName(command)) ||
                           (key == u"--seconds" && takesSeconds(command)) ||
                           (key == u"--to" && takesTo(command)) ||
                           (key == u"--draw" && takesDraw(command));
        if (!taken) {
            return fail(u"unknown option "_s + key);
        }
        QString value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken as the value even when it starts with a dash: "--name
            // --json" names the device "--json".
            value = arguments.at(++i);
        } else {
            return fail(key + u" needs a value"_s);
        }
        // A repeated option overwrites the earlier value, so the last one wins.
        if (key == u"--name") {
            if (value.trimmed().isEmpty()) {
                return fail(u"--name needs a non-empty name"_s);
            }
            options.name = value.trimmed();
        } else if (key == u"--seconds") {
            bool ok = false;
            const int seconds = value.toInt(&ok);
            // toInt refuses "2.5" and "10s"; the range is 1 through kMaxSeconds.
            if (!ok || seconds < 1 || seconds > kMaxSeconds) {
                return fail(u"--seconds needs a whole number from 1 to "_s +
                            QString::number(kMaxSeconds) + u", not "_s + value);
            }
            options.seconds = seconds;
        } else if (key == u"--draw") {
            if (value.isEmpty()) {
                return fail(u"--draw needs a file name"_s);
            }
            options.draw = value;
        } else {
            if (value.trimmed().isEmpty()) {
                return fail(u"--to needs a peer"_s);
            }
            options.peer = value.trimmed();
        }
    }

    switch (command) {
    case Command::send:
    case Command::grab:
        if (positional.isEmpty()) {
            // first is the command's name as typed, so the message says send or grab.
            return fail(first + u" needs at least one file or folder"_s);
        }
        // grab takes no --to, so only send needs a peer.
        if (command == Command::send && options.peer.isEmpty()) {
            return fail(u"send needs --to PEER"_s);
        }
        options.files = positional;
        break;
    case Command::hands:
        if (positional.isEmpty()) {
            return fail(u"hands needs at least one image"_s);
        }
        options.files = positional;
        break;
    case Command::info:
        if (positional.size() != 1) {
            return fail(u"info needs exactly one HOST[:PORT]"_s);
        }
        // info keeps its single argument as the peer.
        options.peer = positional.first().trimmed();
        break;
    case Command::name:
        if (positional.size() > 1) {
            return fail(u"name takes one name; quote a name with spaces"_s);
        }
        if (!positional.isEmpty()) {
            // A name given only as spaces is refused; any other name is stored trimmed.
            if (positional.first().trimmed().isEmpty()) {
                return fail(u"the name cannot be empty"_s);
            }
            options.name = positional.first().trimmed();
        }
        break;
    default:
        // Commands with no case above (receive, discover, claim, doctor) take no positional
        // arguments.
        if (!positional.isEmpty()) {
            return fail(u"unexpected argument "_s + positional.first());
        }
        break;
    }
    return options;
}

} // namespace cli
