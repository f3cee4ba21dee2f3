#include "cli/cli_options.h"
#include "cli/cli_output.h"

#include "test_env.h"

#include <QTest>
#include <QThread>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// One line per parse result, so a data row states the whole expectation.
QString describe(const std::variant<CliOptions, CliUsageError>& parsed) {
    if (const auto* error = std::get_if<CliUsageError>(&parsed)) {
        return u"error: "_s + error->message;
    }
    const CliOptions& o = std::get<CliOptions>(parsed);
    static const char* const names[] = {"help", "version", "receive", "discover",
                                        "info", "send",    "grab",    "claim"};
    return QString::fromLatin1(names[int(o.command)]) + u" json="_s + (o.json ? u"1"_s : u"0"_s) +
           u" files="_s + o.files.join(u'|') + u" peer="_s + o.peer + u" name="_s +
           o.name.value_or(u"-"_s) + u" seconds="_s +
           (o.seconds ? QString::number(*o.seconds) : u"-"_s);
}

// What CliOutput wrote, read back from a temporary stream.
class Captured {
public:
    Captured()
        : _file(std::tmpfile()) {}
    ~Captured() { std::fclose(_file); }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
    std::FILE* file() const { return _file; }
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

} // namespace

class TestCli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* tag, QStringList args, QString expected) {
            QTest::newRow(tag) << args << expected;
        };
        row("receive", {u"receive"_s, u"--json"_s, u"--name"_s, u"Office PC"_s},
            u"receive json=1 files= peer= name=Office PC seconds=-"_s);
        row("send by name", {u"send"_s, u"a b.txt"_s, u"c"_s, u"--to"_s, u" Office PC "_s},
            u"send json=0 files=a b.txt|c peer=Office PC name=- seconds=-"_s);
        row("send with = forms", {u"send"_s, u"--to=10.0.0.5:8080"_s, u"--seconds=3"_s, u"f"_s},
            u"send json=0 files=f peer=10.0.0.5:8080 name=- seconds=3"_s);
        row("file named like an option", {u"send"_s, u"--to"_s, u"x"_s, u"--"_s, u"--json"_s},
            u"send json=0 files=--json peer=x name=- seconds=-"_s);
        row("info", {u"info"_s, u"10.0.0.5"_s},
            u"info json=0 files= peer=10.0.0.5 name=- seconds=-"_s);
        row("grab", {u"grab"_s, u"f"_s, u"--json"_s},
            u"grab json=1 files=f peer= name=- seconds=-"_s);
        row("claim", {u"claim"_s, u"--seconds"_s, u"5"_s},
            u"claim json=0 files= peer= name=- seconds=5"_s);
        row("help", {u"--help"_s}, u"help json=0 files= peer= name=- seconds=-"_s);
        row("nothing", {}, u"error: no command given"_s);
        row("unknown command", {u"fetch"_s}, u"error: unknown command: fetch"_s);
        row("send without peer", {u"send"_s, u"f"_s}, u"error: send needs --to PEER"_s);
        row("send without files", {u"send"_s, u"--to"_s, u"x"_s},
            u"error: send needs at least one file"_s);
        row("option of another command", {u"receive"_s, u"--to"_s, u"x"_s},
            u"error: unknown option for receive: --to"_s);
        row("grab takes no seconds", {u"grab"_s, u"f"_s, u"--seconds"_s, u"3"_s},
            u"error: unknown option for grab: --seconds"_s);
        row("missing value", {u"claim"_s, u"--seconds"_s}, u"error: --seconds needs a value"_s);
        row("zero seconds", {u"discover"_s, u"--seconds"_s, u"0"_s},
            u"error: --seconds needs a whole number from 1 to 86400, not 0"_s);
        row("seconds not a number", {u"discover"_s, u"--seconds"_s, u"ten"_s},
            u"error: --seconds needs a whole number from 1 to 86400, not ten"_s);
        row("blank name", {u"receive"_s, u"--name"_s, u"  "_s},
            u"error: --name needs a non-empty name"_s);
        row("info twice", {u"info"_s, u"a"_s, u"b"_s},
            u"error: info needs exactly one HOST[:PORT]"_s);
        row("stray argument", {u"discover"_s, u"x"_s},
            u"error: unexpected argument for discover: x"_s);
    }

    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(describe(cli::parseArguments(arguments)), expected);
    }

    // JSON events put "event" first and carry the fields a script reads.
    void jsonEvents() {
        Captured out;
        Captured err;
        CliOutput output(true, false, out.file(), err.file());
        const FileTransfer file = record(u"1_0"_s, u"a b.txt"_s, 10);
        output.batch(u"sess_1"_s, {file}, true, u"Peer"_s);
        output.completed(file, u"/d/a b.txt"_s);
        output.failed(file, u"Connection lost during transfer"_s);
        output.cancelled(file);
        output.done(false);
        output.error(u"no such file: x"_s);
        QCOMPARE(
            out.lines(),
            (QStringList{
                uR"({"event":"batch","sessionId":"sess_1","files":[{"id":"1_0","name":"a b.txt","size":10}]})"_s,
                uR"({"event":"completed","fileId":"1_0","path":"/d/a b.txt"})"_s,
                uR"({"event":"failed","fileId":"1_0","error":"Connection lost during transfer"})"_s,
                uR"({"event":"cancelled","fileId":"1_0"})"_s,
                uR"({"event":"done","ok":false})"_s,
            }));
        QCOMPARE(err.lines(), QStringList{u"kitewave-cli: no such file: x"_s});
    }

    // At most one progress event per file every 100 ms; a file's last bytes
    // always show, and files are throttled separately.
    void progressIsThrottledPerFile() {
        Captured out;
        Captured err;
        CliOutput output(true, false, out.file(), err.file());
        const FileTransfer a = record(u"a"_s, u"a"_s, 100);
        const FileTransfer b = record(u"b"_s, u"b"_s, 100);
        output.progress(a, 10, 100, 1.0, {});
        output.progress(a, 20, 100, 1.0, {});  // too soon
        output.progress(b, 5, 100, 1.0, {});   // another file
        output.progress(a, 100, 100, 1.0, {}); // the end of a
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
        const FileTransfer file = record(u"a"_s, u"film.bin"_s, 2 * 1024 * 1024);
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
};

KITEWAVE_TEST_MAIN(TestCli)
#include "test_cli.moc"
