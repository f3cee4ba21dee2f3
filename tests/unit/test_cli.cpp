/*
 * These tests exercise the command-line front end. Argument lists are parsed into CliOptions or
 * CliUsageError, and each parse result is compared through the one-line form that describe() gives
 * it. The CliOutput checks hand the writer two std::tmpfile() streams, standing for normal output
 * and errors, and read them back line by line through Captured. They cover JSON events,
 * human-readable lines, progress throttling, fitting the progress line to a width, escaping of
 * control characters, and the QR drawing, which decodeDrawing() turns back into pixels and reads
 * with ZXing. Two tests run the built programs found through KITEWAVE_BIN_DIR: one traces which
 * shared libraries they load, the other installs them into a temporary prefix. The last test walks
 * a temporary tree of files, links, loops and a named pipe through collectFiles().
 */
#include "cli/cli_files.h"
#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "cli/cli_qr.h"

#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <ZXing/ReadBarcode.h>

#include <cstdio>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// One line per parse result, so a data row states the whole expectation.
QString describe(const std::variant<CliOptions, CliUsageError>& parsed) {
    // A usage error is rendered as "error: " plus its message. Any other result lists every field
    // in a fixed order. Absent optionals show as "-", empty strings and lists as nothing, and
    // "first" appears only when that flag is set. For example, receive --json --name " Office PC"
    // becomes "receive json=1 files= peer= name=Office PC seconds=-".
    if (const auto* error = std::get_if<CliUsageError>(&parsed)) {
        return u"error: "_s + error->message;
    }
    const CliOptions& o = std::get<CliOptions>(parsed);
    const QString command =
        o.command == CliOptions::Command::help
            ? u"help("_s + (o.helpTopic ? cli::commandName(*o.helpTopic) : QString()) + u')'
            : cli::commandName(o.command);
    return command + u" json="_s + (o.json ? u"1"_s : u"0"_s) + u" files="_s + o.files.join(u'|') +
           u" peer="_s + o.peer + u" name="_s + o.name.value_or(u"-"_s) + u" seconds="_s +
           (o.seconds ? QString::number(*o.seconds) : u"-"_s) + (o.first ? u" first"_s : QString());
}

// What CliOutput wrote, read back from a temporary stream.
class Captured {
public:
    // std::tmpfile() creates an anonymous file that is removed when it is closed. Copying is
    // deleted so that each FILE is closed exactly once.
    Captured()
        : _file(std::tmpfile()) {}
    ~Captured() { std::fclose(_file); }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
    std::FILE* file() const { return _file; }
    // The writer's buffer is flushed and the file rewound before reading, so each call returns
    // everything written so far, not just what is new. SkipEmptyParts drops the empty piece after
    // the final newline, and any blank lines with it.
    QStringList lines() const {
        std::fflush(_file);
        std::rewind(_file);
        QByteArray all;
        char buffer[4096];
        while (const size_t n = std::fread(buffer, 1, sizeof buffer, _file)) {
            all.append(buffer, qsizetype(n));
        }
        return QString::fromUtf8(all).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    std::FILE* _file;
};

FileTransfer record(const QString& id, const QString& name, qint64 size) {
    return FileTransfer(id, name, size, TransferStatus::inProgress, false);
}

NearbyDevice peer(const QString& id, const QString& name, const QString& ip) {
    // Every peer in these tests uses port 53318, which is why the expected text lines end in
    // ":53318".
    return NearbyDevice(id, name, ip, 53318, u"desktop"_s);
}

// The half-block drawing back into a picture (4 pixels a module, ink light),
// as a camera would see it, then read by the QR decoder.
QString decodeDrawing(const QStringList& lines) {
    // Each character covers two modules stacked vertically. '█' lights both, '▀' only the top one,
    // '▄' only the bottom one, and a space neither. Each module becomes a kScale×kScale square in
    // an 8-bit grayscale buffer. For example, 3 lines of 5 characters give a 20×24 pixel image.
    // The width comes from the first line, which assumes that every line is as wide;
    // qrDrawingReadsBack() checks this before decoding.
    constexpr int kScale = 4;
    const int width = lines.isEmpty() ? 0 : int(lines.first().size());
    const int height = int(lines.size()) * 2;
    std::vector<uint8_t> pixels(size_t(width * height * kScale * kScale), 0);
    for (int row = 0; row < int(lines.size()); ++row) {
        for (int x = 0; x < width; ++x) {
            const QChar c = lines.at(row).at(x);
            const bool top = c == u'█' || c == u'▀';
            const bool bottom = c == u'█' || c == u'▄';
            for (int half = 0; half < 2; ++half) {
                const uint8_t value = (half == 0 ? top : bottom) ? 255 : 0;
                for (int dy = 0; dy < kScale; ++dy) {
                    for (int dx = 0; dx < kScale; ++dx) {
                        // This is the pixel row of this half-module: lines advance two modules at
                        // a time, and each module spans kScale pixel rows.
                        const int py = (row * 2 + half) * kScale + dy;
                        pixels[size_t(py * width * kScale + x * kScale + dx)] = value;
                    }
                }
            }
        }
    }
    const ZXing::Result result = ZXing::ReadBarcode(
        ZXing::ImageView(pixels.data(), width * kScale, height * kScale, ZXing::ImageFormat::Lum),
        ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    // A drawing that does not scan yields "(unreadable)", so a comparison against the expected
    // text fails with a readable value.
    return result.isValid() ? QString::fromStdString(result.text()) : u"(unreadable)"_s;
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        // Each row pairs an argument list with the describe() line it must produce.
        const auto row = [](const char* tag, QStringList args, QString expected) {
            QTest::newRow(tag) << args << expected;
        };
        row("receive", {u"receive"_s, u"--json"_s, u"--name"_s, u" Office PC"_s},
            u"receive json=1 files= peer= name=Office PC seconds=-"_s);
        row("send by name", {u"send"_s, u"a b.txt"_s, u"c"_s, u"--to"_s, u" Office PC "_s},
            u"send json=0 files=a b.txt|c peer=Office PC name=- seconds=-"_s);
        row("send with = forms", {u"send"_s, u"--to=10.0.0.5:8080"_s, u"--seconds=3"_s, u"f"_s},
            u"send json=0 files=f peer=10.0.0.5:8080 name=- seconds=3"_s);
        // "--" ends option parsing, so a later "--help" is taken as a file name rather than a
        // request for help.
        row("file named like an option", {u"send"_s, u"--to"_s, u"x"_s, u"--"_s, u"--help"_s},
            u"send json=0 files=--help peer=x name=- seconds=-"_s);
        row("info", {u"info"_s, u"10.0.0.5"_s},
            u"info json=0 files= peer=10.0.0.5 name=- seconds=-"_s);
        row("grab", {u"grab"_s, u"f"_s, u"--json"_s},
            u"grab json=1 files=f peer= name=- seconds=-"_s);
        row("claim", {u"claim"_s, u"--seconds"_s, u"5"_s},
            u"claim json=0 files= peer= name=- seconds=5"_s);
        row("discover first", {u"discover"_s, u"--first"_s},
            u"discover json=0 files= peer= name=- seconds=- first"_s);
        row("name shown", {u"name"_s}, u"name json=0 files= peer= name=- seconds=-"_s);
        row("name changed", {u"name"_s, u" Office PC "_s},
            u"name json=0 files= peer= name=Office PC seconds=-"_s);
        row("doctor", {u"doctor"_s, u"--json"_s, u"--seconds=6"_s},
            u"doctor json=1 files= peer= name=- seconds=6"_s);
        row("help", {u"--help"_s}, u"help() json=0 files= peer= name=- seconds=-"_s);
        row("help of a command", {u"help"_s, u"send"_s},
            u"help(send) json=0 files= peer= name=- seconds=-"_s);
        // --help wins over what else is wrong on the line.
        row("command --help", {u"send"_s, u"--bogus"_s, u"-h"_s},
            u"help(send) json=0 files= peer= name=- seconds=-"_s);
    }

    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(describe(cli::parseArguments(arguments)), expected);
    }

    // How --to is read. A device id is 8 hex digits, and may be all decimal
    // ones: it is no address, though inet_aton() would read it as one.
    void peerKinds_data() {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("connectDirectly");
        QTest::newRow("address") << u"10.0.0.5"_s << true;
        QTest::newRow("address and port") << u"10.0.0.5:8080"_s << true;
        QTest::newRow("connection text") << u"kitewave://10.0.0.5:53318?id=1a2b3c4d"_s << true;
        QTest::newRow("http text") << u"http://10.0.0.5"_s << true;
        QTest::newRow("id") << u"1a2b3c4d"_s << false;
        QTest::newRow("id of digits only") << u"18330529"_s << false;
        QTest::newRow("id of digits with a port") << u"18330529:80"_s << false;
        QTest::newRow("name") << u"Office PC"_s << false;
        QTest::newRow("three parts") << u"10.0.5"_s << false;
        QTest::newRow("part over 255") << u"10.0.0.256"_s << false;
        QTest::newRow("hex part") << u"0x0a.0.0.5"_s << false;
    }

    void peerKinds() {
        QFETCH(QString, peer);
        QFETCH(bool, connectDirectly);
        QCOMPARE(cli::isDirectPeer(peer), connectDirectly);
    }

    // A usage error is two lines: what is wrong, and the help that explains
    // it (the command's own when the command is known).
    void usageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        // Each expected text is exactly two lines, each ending in a newline: the prefixed message,
        // then the hint naming the help to run.
        const auto row =
            [](const char* tag, QStringList args, const QString& message, const QString& help) {
                QTest::newRow(tag)
                    << args
                    << u"kitewave-cli: "_s + message + u"\nTry 'kitewave-cli "_s + help + u"'.\n"_s;
            };
        row("nothing", {}, u"no command given"_s, u"--help"_s);
        row("unknown command", {u"fetch"_s}, u"unknown command fetch"_s, u"--help"_s);
        row("unknown top option", {u"--foo"_s}, u"unknown option --foo"_s, u"--help"_s);
        row("unknown option", {u"send"_s, u"f"_s, u"--foo"_s}, u"unknown option --foo"_s,
            u"send --help"_s);
        row("send without peer", {u"send"_s, u"f"_s}, u"send needs --to PEER"_s, u"send --help"_s);
        row("send without files", {u"send"_s, u"--to"_s, u"x"_s},
            u"send needs at least one file or folder"_s, u"send --help"_s);
        row("option of another command", {u"receive"_s, u"--to"_s, u"x"_s},
            u"unknown option --to"_s, u"receive --help"_s);
        row("first is for discover", {u"receive"_s, u"--first"_s}, u"unknown option --first"_s,
            u"receive --help"_s);
        row("grab takes no seconds", {u"grab"_s, u"f"_s, u"--seconds"_s, u"3"_s},
            u"unknown option --seconds"_s, u"grab --help"_s);
        row("doctor takes no name", {u"doctor"_s, u"--name"_s, u"x"_s}, u"unknown option --name"_s,
            u"doctor --help"_s);
        row("doctor takes no argument", {u"doctor"_s, u"eth0"_s}, u"unexpected argument eth0"_s,
            u"doctor --help"_s);
        row("flag with a value", {u"discover"_s, u"--json=yes"_s}, u"--json takes no value"_s,
            u"discover --help"_s);
        row("missing value", {u"claim"_s, u"--seconds"_s}, u"--seconds needs a value"_s,
            u"claim --help"_s);
        row("zero seconds", {u"discover"_s, u"--seconds"_s, u"0"_s},
            u"--seconds needs a whole number from 1 to 86400, not 0"_s, u"discover --help"_s);
        row("seconds not a number", {u"discover"_s, u"--seconds=ten"_s},
            u"--seconds needs a whole number from 1 to 86400, not ten"_s, u"discover --help"_s);
        row("blank name", {u"receive"_s, u"--name"_s, u"  "_s}, u"--name needs a non-empty name"_s,
            u"receive --help"_s);
        row("blank new name", {u"name"_s, u" "_s}, u"the name cannot be empty"_s, u"name --help"_s);
        row("two names", {u"name"_s, u"a"_s, u"b"_s},
            u"name takes one name; quote a name with spaces"_s, u"name --help"_s);
        row("info twice", {u"info"_s, u"a"_s, u"b"_s}, u"info needs exactly one HOST[:PORT]"_s,
            u"info --help"_s);
        row("stray argument", {u"discover"_s, u"x"_s}, u"unexpected argument x"_s,
            u"discover --help"_s);
        row("hands without images", {u"hands"_s, u"--json"_s}, u"hands needs at least one image"_s,
            u"hands --help"_s);
    }

    void usageErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        const auto parsed = cli::parseArguments(arguments);
        const auto* error = std::get_if<CliUsageError>(&parsed);
        QVERIFY(error);
        QCOMPARE(cli::usageErrorText(*error), expected);
    }

    // Every command has its own help, which names its options; the overview
    // names every command.
    void helpTexts() {
        const QString overview = cli::usageText();
        // The overview check looks for each command name at the start of a line indented by two
        // spaces and followed by a space.
        for (const auto command :
             {CliOptions::Command::receive, CliOptions::Command::discover,
              CliOptions::Command::info, CliOptions::Command::send, CliOptions::Command::grab,
              CliOptions::Command::claim, CliOptions::Command::hands, CliOptions::Command::name,
              CliOptions::Command::doctor}) {
            const QString name = cli::commandName(command);
            QVERIFY2(overview.contains(u"\n  "_s + name + u' '), qPrintable(name));
            const QString help = cli::usageText(command);
            QVERIFY2(help.startsWith(u"usage: kitewave-cli "_s + name + u' '), qPrintable(help));
            QVERIFY2(help.contains(u"--json"_s), qPrintable(help));
        }
        QVERIFY(cli::usageText(CliOptions::Command::send).contains(u"--to PEER"_s));
        QVERIFY(cli::usageText(CliOptions::Command::discover).contains(u"--first"_s));
    }

    // JSON events put "event" first and carry the fields a script reads.
    void jsonEvents() {
        Captured out;
        Captured err;
        // The constructor arguments are, in order: JSON mode, terminal, and the output and error
        // streams.
        CliOutput output(true, false, out.file(), err.file());
        const FileTransfer file = record(u"1_0"_s, u"a b.txt"_s, 10);
        output.batch(u"sess_1"_s, {file}, true, peer(u"1a2b3c4d"_s, u"Peer"_s, u"10.0.0.7"_s));
        output.completed(file, u"/d/a b.txt"_s);
        output.failed(file, u"Connection lost during transfer"_s,
                      u"the sender stopped sending after 1 B of 10 B"_s);
        output.cancelled(file);
        // With no reason given, done() reports the first failure as the file name followed by its
        // reason. An explicit reason in the next call replaces that.
        output.done(false);
        output.done(false, u"interrupted"_s);
        output.lost(peer(u"1a2b3c4d"_s, u"Peer"_s, u"10.0.0.7"_s));
        output.displayName(u"Office PC"_s);
        // Errors go to the error stream with the program prefix, never to the event stream.
        output.error(u"no such file: x"_s);
        QCOMPARE(
            out.lines(),
            (QStringList{
                uR"({"event":"batch","sessionId":"sess_1","sender":{"name":"Peer","id":"1a2b3c4d","ip":"10.0.0.7"},"files":[{"id":"1_0","name":"a b.txt","size":10}]})"_s,
                uR"({"event":"completed","fileId":"1_0","path":"/d/a b.txt"})"_s,
                uR"({"event":"failed","fileId":"1_0","error":"Connection lost during transfer","reason":"the sender stopped sending after 1 B of 10 B"})"_s,
                uR"({"event":"cancelled","fileId":"1_0"})"_s,
                // The first failure is the reason, unless the run says otherwise.
                uR"({"event":"done","ok":false,"reason":"a b.txt: the sender stopped sending after 1 B of 10 B"})"_s,
                uR"({"event":"done","ok":false,"reason":"interrupted"})"_s,
                uR"({"event":"lost","id":"1a2b3c4d","name":"Peer"})"_s,
                uR"({"event":"name","name":"Office PC"})"_s,
            }));
        QCOMPARE(err.lines(), QStringList{u"kitewave-cli: no such file: x"_s});
    }

    // People's lines name peers with their id and address, and say why a
    // file failed.
    void textLines() {
        Captured out;
        Captured err;
        CliOutput output(false, false, out.file(), err.file());
        const NearbyDevice sender = peer(u"1a2b3c4d"_s, u"Peer"_s, u"10.0.0.7"_s);
        // 300000000 bytes are shown as 286.1 MB, because 300000000 / 1048576 ≈ 286.1: sizes are
        // reckoned in units of 1024.
        const FileTransfer file = record(u"1_0"_s, u"big.bin"_s, 300'000'000);
        output.found(sender);
        output.batch(u"sess_1"_s, {file}, true, sender);
        output.failed(file, u"Connection lost during transfer"_s,
                      u"cut off by the interruption after 80.0 MB of 286.1 MB"_s);
        output.lost(sender);
        output.done(false, u"interrupted"_s);
        // The "Found" line ends its parenthesis with the device type that peer() sets, "desktop".
        // The batch line gives the sender's address and the batch size.
        QCOMPARE(out.lines(),
                 (QStringList{
                     u"Found Peer (id 1a2b3c4d, desktop) at 10.0.0.7:53318"_s,
                     u"Receiving 1 file from Peer (10.0.0.7, 286.1 MB)"_s,
                     u"Failed: big.bin: cut off by the interruption after 80.0 MB of 286.1 MB"_s,
                     u"Lost Peer (id 1a2b3c4d)"_s,
                 }));
        QVERIFY(err.lines().isEmpty());
    }

    // At most one progress event per file every 100 ms; a file's last bytes
    // always show, and files are throttled separately.
    void progressIsThrottledPerFile() {
        Captured out;
        Captured err;
        CliOutput output(true, false, out.file(), err.file());
        const FileTransfer a = record(u"a"_s, u"a"_s, 100);
        const FileTransfer b = record(u"b"_s, u"b"_s, 100);
        // a=10 is printed. a=20 falls within the interval and is dropped. b=5 belongs to another
        // file and is printed. a=100 completes file a and is printed despite the interval. After
        // the sleep, b=50 is printed.
        output.progress(a, 10, 100, 1.0, {});
        output.progress(a, 20, 100, 1.0, {});  // too soon
        output.progress(b, 5, 100, 1.0, {});   // another file
        output.progress(a, 100, 100, 1.0, {}); // the end of a
        // The sleep is 20 ms longer than the interval, so b's next event is certain to fall
        // outside its window.
        QThread::msleep(CliOutput::kProgressIntervalMs + 20);
        output.progress(b, 50, 100, 1.0, {});
        QStringList seen;
        for (const QString& line : out.lines()) {
            const Json event = json::parse(line.toUtf8());
            seen.append(json::text(event["fileId"].get<std::string>()) + u'=' +
                        QString::number(event["bytes"].get<qint64>()));
        }
        QCOMPARE(seen, (QStringList{u"a=10"_s, u"b=5"_s, u"a=100"_s, u"b=50"_s}));
    }

    // People get a progress line redrawn in place on a terminal and nothing
    // of it elsewhere; other lines first clear it.
    void progressLineOnlyOnTerminal() {
        // A width of 200 keeps the progress line from being shortened, so the full bar and ETA are
        // checked.
        qputenv("COLUMNS", "200");
        const FileTransfer file = record(u"a"_s, u"film.bin"_s, 2 * 1024 * 1024);
        // The totals give 1 MiB done of 2 MiB at 512 KiB/s. 1 MiB left at 512 KiB/s takes 2 s,
        // giving "ETA 0:02", and 50 % fills 10 of the 20 bar cells.
        const CliOutput::BatchTotals totals{1024 * 1024, 2 * 1024 * 1024, 512 * 1024};
        for (const bool terminal : {true, false}) {
            Captured out;
            Captured err;
            CliOutput output(false, terminal, out.file(), err.file());
            output.progress(file, 1024 * 1024, 2 * 1024 * 1024, 512 * 1024, totals);
            output.completed(file, u"/d/film.bin"_s);
            const QStringList lines = out.lines();
            if (terminal) {
                // The bar has no line end: the next line wipes it first.
                QCOMPARE(lines.size(), 1);
                // "\r\x1b[K" is a carriage return followed by the ANSI erase-to-end-of-line
                // sequence. Splitting on it yields the bar and then the line written after it.
                const QStringList parts = lines[0].split(u"\r\x1b[K"_s, Qt::SkipEmptyParts);
                QCOMPARE(parts.size(), 2);
                QVERIFY2(parts[0].startsWith(u"[==========          ] 50% film.bin"_s),
                         qPrintable(parts[0]));
                QVERIFY2(parts[0].contains(u"ETA 0:02"_s), qPrintable(parts[0]));
                QCOMPARE(parts[1], u"Done: film.bin -> /d/film.bin"_s);
            } else {
                QCOMPARE(lines, QStringList{u"Done: film.bin -> /d/film.bin"_s});
            }
        }
    }

    // The progress line fits the terminal with a column to spare: the bar
    // narrows and the minor figures go before the file name is cut; the file's
    // own percentage and sizes always stay. (Not a terminal here: the width
    // comes from $COLUMNS.)
    void progressLineFitsTheWidth_data() {
        // The test uses 1153434 bytes done of 2097152, which is 55 % and shows as 1.1 MB. The
        // batch totals 6291456 bytes, so the total is 18 %. That leaves 5138022 bytes at 512
        // KiB/s, about 9.8 s, shown as "ETA 0:10". A batch of this file alone leaves 943718 bytes,
        // about 1.8 s, shown as "ETA 0:02".
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // The file is 55 % done; the batch also holds a 4 MB file not started.
        const QString longName = u"holiday video from the summer of 2024 (full length).mkv"_s;
        QTest::newRow("wide")
            << 200 << longName
            << u"[===========         ] 55% "_s + longName +
                   u"  1.1 MB/2.0 MB | total 18% of 6.0 MB | 512.0 KB/s | ETA 0:10"_s;
        QTest::newRow("a batch of this file alone")
            << 200 << u"a.mkv"_s
            << u"[===========         ] 55% a.mkv  1.1 MB/2.0 MB | 512.0 KB/s | ETA 0:02"_s;
        QTest::newRow("90: a narrower bar")
            << 90 << u"a.mkv"_s
            << u"[=====     ] 55% a.mkv  1.1 MB/2.0 MB | total 18% of 6.0 MB | 512.0 KB/s | ETA 0:10"_s;
        QTest::newRow("80: no bar, the name cut")
            << 80 << longName
            << u"55% holiday video…  1.1 MB/2.0 MB | total 18% of 6.0 MB | 512.0 KB/s | ETA 0:10"_s;
        QTest::newRow("40: the file's own figures stay")
            << 40 << longName << u"55% holiday video from…  1.1 MB/2.0 MB"_s;
        // Two columns a letter: cut by columns, not letters.
        QTest::newRow("40: wide letters") << 40 << u"会议记录会议记录会议记录.md"_s
                                          << u"55% 会议记录会议记录会…  1.1 MB/2.0 MB"_s;
        QTest::newRow("12: cut outright") << 12 << longName << u"55%   1.1…"_s;
    }

    void progressLineFitsTheWidth() {
        QFETCH(int, columns);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        qputenv("COLUMNS", QByteArray::number(columns));
        Captured out;
        Captured err;
        CliOutput output(false, true, out.file(), err.file());
        const qint64 size = 2 * 1024 * 1024;
        const qint64 done = size * 55 / 100 + 1;
        // This row's batch total equals the file size, and with that the "total" part disappears
        // from the line.
        const bool alone = QByteArray(QTest::currentDataTag()) == "a batch of this file alone";
        output.progress(record(u"a"_s, name, size), done, size, 512 * 1024,
                        {done, alone ? size : 3 * size, 512 * 1024});
        const QStringList lines = out.lines();
        QCOMPARE(lines.size(), 1);
        // mid(4) removes the four characters "\r", ESC, "[" and "K" that lead every redraw.
        QVERIFY(lines[0].startsWith(u"\r\x1b[K"_s));
        const QString line = lines[0].mid(4);
        QCOMPARE(line, expected);
        // displayWidth() counts wide letters as two columns. The line must be strictly narrower
        // than the width, leaving the spare column.
        QVERIFY2(CliOutput::displayWidth(line) < columns, qPrintable(line));
    }

    // Control characters in what a peer sends (names, file names, errors)
    // never reach the terminal: people see \xHH, JSON escapes them.
    void peerTextIsEscaped() {
        // Each control character, whether below 0x20, DEL, or in the range U+0080–U+009F, becomes
        // "\x" and two lowercase hex digits. Letters outside ASCII are kept as they are, as the
        // second comparison shows.
        const QString evil = u"a\x1b]0;owned\ab\u009b31mc\x7f\td"_s;
        QCOMPARE(CliOutput::visible(evil), u"a\\x1b]0;owned\\x07b\\x9b31mc\\x7f\\x09d"_s);
        QCOMPARE(CliOutput::visible(u"Отчёт 会议.txt"_s), u"Отчёт 会议.txt"_s);

        const FileTransfer file = record(u"1_0"_s, evil, 10);
        const NearbyDevice sender = peer(u"1a2b3c4d"_s, evil, u"10.0.0.7"_s);
        for (const bool json : {false, true}) {
            Captured out;
            Captured err;
            CliOutput output(json, true, out.file(), err.file());
            output.found(sender);
            output.batch(u"sess_1"_s, {file}, true, sender);
            output.progress(file, 5, 10, 1.0, {5, 10, 1.0});
            output.failed(file, evil, evil);
            output.ambiguous(u"x"_s, {sender, sender});
            output.error(evil);
            out.lines();
            for (Captured* captured : {&out, &err}) {
                std::fflush(captured->file());
                std::rewind(captured->file());
                QByteArray bytes;
                char buffer[4096];
                while (const size_t n = std::fread(buffer, 1, sizeof buffer, captured->file())) {
                    bytes.append(buffer, qsizetype(n));
                }
                QVERIFY(!bytes.isEmpty());
                // Only the progress line's own "\r ESC [K" may be there.
                bytes.replace("\r\x1b[K", "");
                for (qsizetype i = 0; i < bytes.size(); ++i) {
                    const auto byte = static_cast<unsigned char>(bytes.at(i));
                    // In UTF-8, U+0080–U+009F are encoded as 0xC2 followed by 0x80–0x9F. This pair
                    // check catches the control characters that a check of single bytes would let
                    // through.
                    const bool c1 = byte == 0xC2 && i + 1 < bytes.size() &&
                                    static_cast<unsigned char>(bytes.at(i + 1)) >= 0x80 &&
                                    static_cast<unsigned char>(bytes.at(i + 1)) <= 0x9F;
                    // Bytes of 0x80 and above pass on their own, so multi-byte UTF-8 letters are
                    // allowed. Only newline is permitted below 0x20, and DEL never is.
                    QVERIFY2(
                        (byte >= 0x20 || byte == '\n') && byte != 0x7F && !c1,
                        qPrintable(u"json=%1 byte %2 at %3 of %4"_s.arg(json).arg(byte).arg(i).arg(
                            QString::fromUtf8(bytes))));
                }
            }
            if (json) {
                // Still the same text once read back.
                const Json event = json::parse(out.lines().first().toUtf8());
                QCOMPARE(json::text(event["device"]["name"].get<std::string>()), evil);
            }
        }
    }

    // A name several devices carry: one error line, then each of them with
    // its id and address.
    void ambiguousPeerIsListed() {
        Captured out;
        Captured err;
        CliOutput output(false, false, out.file(), err.file());
        // The two names differ only in case. Each listed line keeps the device's own spelling, and
        // nothing goes to normal output.
        output.ambiguous(u"Office PC"_s, {peer(u"1a2b3c4d"_s, u"Office PC"_s, u"10.0.0.7"_s),
                                          peer(u"9f8e7d6c"_s, u"office pc"_s, u"10.0.0.9"_s)});
        QCOMPARE(
            err.lines(),
            (QStringList{
                u"kitewave-cli: 2 devices are called \"Office PC\"; name one by its id or address:"_s,
                u"  Office PC  id 1a2b3c4d  10.0.0.7:53318"_s,
                u"  office pc  id 9f8e7d6c  10.0.0.9:53318"_s}));
        QVERIFY(out.lines().isEmpty());
    }

    // The drawn QR code reads back as the connection text, on a terminal only;
    // JSON carries the text in "ready".
    void qrDrawingReadsBack() {
        // The text contains "%2C" and "+" so that the drawing must reproduce the text byte for
        // byte, with nothing decoded.
        const QString text =
            u"kitewave://10.77.1.11:53318?alts=192.168.1.20%2C10.0.0.5&id=3f2a9c1b&name=Office+PC"_s;
        const QStringList lines = cli::qrLines(text);
        QVERIFY(!lines.isEmpty());
        for (const QString& line : lines) {
            QCOMPARE(line.size(), lines.first().size());
            QVERIFY2(std::all_of(
                         line.begin(), line.end(),
                         [](QChar c) { return c == u' ' || c == u'█' || c == u'▀' || c == u'▄'; }),
                     qPrintable(line));
        }
        // The quiet zone: light all round.
        QCOMPARE(lines.first(), QString(lines.first().size(), u'█'));
        // The last line may end in '▀' when the bottom half of its characters falls below the
        // quiet zone and stays dark.
        QVERIFY(lines.last().startsWith(QString(cli::kQrQuietZone, u'█')) ||
                lines.last().startsWith(QString(cli::kQrQuietZone, u'▀')));
        QCOMPARE(decodeDrawing(lines), text);
        QCOMPARE(decodeDrawing(cli::qrLines(u"kitewave://1.2.3.4:5"_s)), u"kitewave://1.2.3.4:5"_s);
        // 8000 characters exceed what any QR symbol can hold, and then no drawing is produced at
        // all.
        QVERIFY(cli::qrLines(QString(8000, u'x')).isEmpty());

        const NearbyDevice local = peer(u"3f2a9c1b"_s, u"Office PC"_s, u"10.77.1.11"_s);
        for (const bool terminal : {true, false}) {
            Captured out;
            Captured err;
            CliOutput output(false, terminal, out.file(), err.file());
            output.ready(local, u"/d"_s, text, true);
            const QStringList printed = out.lines();
            QCOMPARE(printed.value(1), u"Connection text: "_s + text);
            // On a terminal the output is the ready line, the connection text, and then one line
            // per drawing row. Elsewhere it is the first two lines only.
            QCOMPARE(printed.size(), terminal ? 2 + lines.size() : 2);
            if (terminal) {
                QStringList drawn = printed.mid(2);
                for (QString& line : drawn) {
                    // The ANSI codes for bright white on black, and the reset code, are removed so
                    // the rows can be compared with what qrLines() drew.
                    line.remove(u"\x1b[97;40m"_s).remove(u"\x1b[0m"_s);
                }
                QCOMPARE(drawn, lines);
            }
        }
        Captured out;
        Captured err;
        // JSON mode prints a single event even on a terminal: the drawing is never part of the
        // JSON output.
        CliOutput(true, true, out.file(), err.file()).ready(local, u"/d"_s, text, true);
        QCOMPARE(out.lines().size(), 1);
        const Json event = json::parse(out.lines().first().toUtf8());
        QCOMPARE(json::text(event["connectionText"].get<std::string>()), text);
    }

    // Only hands needs OpenCV and the hand detector: they are loaded by its
    // helper program, never by kitewave-cli itself, which needs no QtGui either.
    void imageLibrariesOnlyInTheHandsHelper() {
        const QString bin = qEnvironmentVariable("KITEWAVE_BIN_DIR");
        const auto libraries = [](const QString& program) {
            QProcess trace;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // LD_TRACE_LOADED_OBJECTS=1 makes the glibc dynamic loader print the shared libraries
            // the program would load instead of running it.
            env.insert(u"LD_TRACE_LOADED_OBJECTS"_s, u"1"_s);
            trace.setProcessEnvironment(env);
            trace.start(program, {});
            trace.waitForFinished(10'000);
            return QString::fromLocal8Bit(trace.readAllStandardOutput());
        };
        const QString cli = libraries(bin + u"/kitewave-cli"_s);
        QVERIFY2(cli.contains(u"libQt6Core"_s), qPrintable(cli));
        QVERIFY2(!cli.contains(u"opencv"_s) && !cli.contains(u"libQt6Gui"_s), qPrintable(cli));
        const QString helper = libraries(bin + u"/../libexec/kitewave/kitewave-cli-hands"_s);
        QVERIFY2(helper.contains(u"libopencv_core"_s), qPrintable(helper));
    }

    // Installed, kitewave-cli still finds its hands helper: the error on a
    // file that is no image comes from the helper.
    void installedLayout() {
        // The build tree is taken to be the parent of the directory that holds the built programs.
        const QString build = qEnvironmentVariable("KITEWAVE_BIN_DIR") + u"/.."_s;
        QTemporaryDir prefix;
        QProcess install;
        install.start(u"cmake"_s, {u"--install"_s, build, u"--prefix"_s, prefix.path()});
        QVERIFY(install.waitForFinished(60'000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
        const QString text = prefix.filePath(u"note.txt"_s);
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        QProcess run;
        run.start(prefix.filePath(u"bin/kitewave-cli"_s), {u"hands"_s, text});
        QVERIFY(run.waitForFinished(60'000));
        QCOMPARE(run.readAllStandardError(),
                 (u"kitewave-cli: cannot read an image from "_s + text + u'\n').toUtf8());
        // A file that the helper cannot read as an image ends with exit code 2. A helper that is
        // missing is expected to end with exit code 1 instead.
        QCOMPARE(run.exitCode(), 2);
        QVERIFY(QFile::remove(prefix.filePath(u"libexec/kitewave/kitewave-cli-hands"_s)));
        run.start(prefix.filePath(u"bin/kitewave-cli"_s), {u"hands"_s, text});
        QVERIFY(run.waitForFinished(60'000));
        QVERIFY2(
            run.readAllStandardError().startsWith("kitewave-cli: cannot start the hand detector "),
            "a missing helper is said so");
        QCOMPARE(run.exitCode(), 1);
    }

    // Folders are sent as the files inside them, at every level, sorted by
    // path; links to files are followed, loops and what is not a regular
    // file are left out with a line each; nothing to send is an error.
    void collectFiles() {
        // The tree covers a hidden file, nested folders, an empty folder, a link to a file, a link
        // back to an ancestor folder, a link to nothing, and a named pipe.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir root(dir.path());
        const auto make = [&root](const QString& path) {
            QVERIFY(root.mkpath(QFileInfo(root.filePath(path)).path()));
            QFile file(root.filePath(path));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        };
        make(u"top/b.txt"_s);
        make(u"top/a/z.txt"_s);
        make(u"top/a/deeper/y.txt"_s);
        make(u"top/.hidden"_s);
        make(u"elsewhere/target.txt"_s);
        QVERIFY(root.mkpath(u"top/empty"_s));
        QVERIFY(root.mkpath(u"bare/inner"_s));
        QVERIFY(QFile::link(root.filePath(u"elsewhere/target.txt"_s),
                            root.filePath(u"top/link.txt"_s)));
        QVERIFY(QFile::link(root.filePath(u"top"_s), root.filePath(u"top/a/loop"_s)));
        QVERIFY(QFile::link(root.filePath(u"nowhere"_s), root.filePath(u"top/broken"_s)));
        // mkfifo() creates a named pipe, which the collector must skip because it is not a regular
        // file.
        QCOMPARE(::mkfifo(QFile::encodeName(root.filePath(u"top/pipe"_s)).constData(), 0600), 0);

        const cli::CollectedFiles found =
            cli::collectFiles({root.filePath(u"top"_s), root.filePath(u"elsewhere/target.txt"_s)});
        QCOMPARE(found.error, QString());
        const QString top = root.filePath(u"top/"_s);
        // Within a folder, paths sort by character, so ".hidden" comes before "a/…". link.txt is
        // listed under its own path. The target that is also named on the command line appears
        // again after the folder's files, following the order of the arguments.
        QCOMPARE(found.files,
                 (QStringList{top + u".hidden"_s, top + u"a/deeper/y.txt"_s, top + u"a/z.txt"_s,
                              top + u"b.txt"_s, top + u"link.txt"_s,
                              root.filePath(u"elsewhere/target.txt"_s)}));
        QCOMPARE(found.skipped.size(), 3);
        QVERIFY2(found.skipped[0].startsWith(top + u"a/loop: "_s) &&
                     found.skipped[0].contains(u"loop"_s),
                 qPrintable(found.skipped.join(u'\n')));
        QVERIFY(found.skipped[1].startsWith(top + u"broken: a broken symbolic link"_s));
        QVERIFY(found.skipped[2].startsWith(top + u"pipe: not a regular file"_s));

        // errorOf() gives the error only when nothing was collected. The second case therefore
        // shows that one missing path leaves no files at all, even alongside a file that exists.
        const auto errorOf = [](const QStringList& paths) {
            const cli::CollectedFiles result = cli::collectFiles(paths);
            return result.files.isEmpty() ? result.error : u"(files)"_s;
        };
        QCOMPARE(errorOf({root.filePath(u"bare"_s)}),
                 u"the folder "_s + root.filePath(u"bare"_s) + u" holds no file to send"_s);
        QCOMPARE(errorOf({root.filePath(u"top/b.txt"_s), root.filePath(u"missing"_s)}),
                 u"no such file or folder: "_s + root.filePath(u"missing"_s));
        QCOMPARE(errorOf({root.filePath(u"top/pipe"_s)}),
                 root.filePath(u"top/pipe"_s) + u" is not a regular file or folder"_s);
        QCOMPARE(errorOf({root.filePath(u"top/link.txt"_s)}), u"(files)"_s);
    }
};

KITEWAVE_TEST_MAIN(TestCli)
#include "test_cli.moc"
