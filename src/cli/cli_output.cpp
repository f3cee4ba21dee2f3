/*
 * Turns each event of a command into either one JSON object per stdout line or a short line for
 * people, keeping a single redrawn progress line on a terminal. Every write goes through _write,
 * which flushes at once. People's lines and error lines first erase any progress line left on
 * screen through _clearBar, so the bar never mixes with other text. Text that may come from peers
 * passes through visible before printing, and JSON text through escapedJson. The first failure or
 * error is kept in _firstProblem so done can give a reason when its caller has none. Progress is
 * throttled per file id against the clock the constructor starts.
 */
#include "cli/cli_output.h"

#include "services/network_doctor.h"

#include "cli/cli_qr.h"
#include "services/file_handler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The common head of the per-file events, "event" then "fileId"; each caller adds its own members.
Json fileEvent(const char* event, const QString& fileId) {
    Json json = Json::object();
    json["event"] = event;
    json["fileId"] = json::utf8(fileId);
    return json;
}

// Whole percent, rounded down and capped at 100: 50 of 200 gives 25%, and 1999 of 2000 gives 99%
// rather than 100%. A whole of zero or less counts as done and gives 100%.
QString percent(qint64 part, qint64 whole) {
    const double value = whole > 0 ? 100.0 * double(part) / double(whole) : 100.0;
    return QString::number(std::floor(std::min(value, 100.0)), 'f', 0) + u'%';
}

// Time text without a leading hour: 65 s gives 1:05. 3725 s gives h 1, m 2, s 5 and so 1:02:05;
// the minutes are padded to two digits only once hours are shown.
QString clock(qint64 seconds) {
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds / 60) % 60;
    const qint64 s = seconds % 60;
    const QString mmss = QString::number(m).rightJustified(h > 0 ? 2 : 1, u'0') + u':' +
                         QString::number(s).rightJustified(2, u'0');
    return h > 0 ? QString::number(h) + u':' + mmss : mmss;
}

// True for code points inside the listed ranges, which the width count gives two columns.
bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Non-spacing and enclosing marks and format characters add no columns; every other character adds
// one, or two when isWide holds.
int charWidth(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return 0;
    default:
        return isWide(c) ? 2 : 1;
    }
}

// `text` cut to at most `width` columns, an ellipsis marking the cut.
QString fitted(const QString& text, int width) {
    if (CliOutput::displayWidth(text) <= width) {
        return text;
    }
    QString kept;
    int used = 0;
    // Keeps whole characters while they fit in one column less than width, leaving that column for
    // the ellipsis: with width 5, "abcdefgh" keeps "abcd" and becomes "abcd…".
    for (const char32_t c : text.toUcs4()) {
        const int w = charWidth(c);
        if (used + w > width - 1) {
            break;
        }
        used += w;
        kept += QString::fromUcs4(&c, 1);
    }
    // Spaces just before the ellipsis are dropped so the cut does not read as a gap.
    while (kept.endsWith(u' ')) {
        kept.chop(1);
    }
    // A width of zero or less leaves no room even for the ellipsis, so any text of visible width
    // becomes empty; _drawBar relies on this to measure a line without its name.
    return width > 0 ? kept + u'…' : QString();
}

// Control characters of the C0 and C1 sets and DEL, which a terminal would
// act on instead of showing.
bool isControl(char16_t c) {
    // Tab and newline are below 0x20 and count too, so visible shows a newline as \x0a.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The text of a JSON event with DEL and the C1 controls escaped as well as
// the C0 ones (a terminal showing the stream may act on them). In the dumped
// text such bytes only occur inside strings.
QByteArray escapedJson(const QByteArray& dumped) {
    QByteArray out;
    out.reserve(dumped.size());
    for (qsizetype i = 0; i < dumped.size(); ++i) {
        const auto byte = static_cast<unsigned char>(dumped.at(i));
        if (byte == 0x7F) {
            out += "\\u007f";
        } else if (byte == 0xC2 && i + 1 < dumped.size() &&
                   static_cast<unsigned char>(dumped.at(i + 1)) >= 0x80 &&
                   static_cast<unsigned char>(dumped.at(i + 1)) <= 0x9F) {
            // The pre-increment consumes the second byte so the next pass does not copy it again.
            out += "\\u00" + QByteArray::number(static_cast<unsigned char>(dumped.at(++i)), 16);
        } else {
            out += char(byte);
        }
    }
    return out;
}

// The short form of a peer used inside batch events: name, id and ip only.
Json peerJson(const NearbyDevice& device) {
    return Json{{"name", json::utf8(device.name())},
                {"id", json::utf8(device.id())},
                {"ip", json::utf8(device.ip())}};
}

QString address(const NearbyDevice& device) {
    return device.ip() + u':' + QString::number(device.port());
}

} // namespace

// Copies only when something must be escaped. Each control becomes \x and two lowercase hex
// digits, so an escape character shows as \x1b, and the text grows by three characters per
// control.
QString CliOutput::visible(const QString& text) {
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return isControl(c.unicode()); })) {
        return text;
    }
    QString shown;
    shown.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (isControl(c.unicode())) {
            shown += u"\\x"_s + QString::number(c.unicode(), 16).rightJustified(2, u'0');
        } else {
            shown += c;
        }
    }
    return shown;
}

// Sums per code point, so a surrogate pair counts once. This is the measure that fitted and
// _drawBar fit against.
int CliOutput::displayWidth(const QString& text) {
    int width = 0;
    for (const char32_t c : text.toUcs4()) {
        width += charWidth(c);
    }
    return width;
}

// Asks the kernel for the window size behind the stream's descriptor. When that fails, as for a
// pipe or a zero width, it uses $COLUMNS if that is a positive number, else 80.
int CliOutput::terminalColumns(std::FILE* stream) {
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    bool ok = false;
    const int columns = qEnvironmentVariable("COLUMNS").toInt(&ok);
    return ok && columns > 0 ? columns : 80;
}

// The terminal flag is forced off in JSON mode, so neither the progress bar nor the QR code can
// enter the JSON stream.
CliOutput::CliOutput(bool json, bool terminal, std::FILE* out, std::FILE* err)
    : _json(json)
    , _terminal(terminal && !json)
    , _out(out)
    , _err(err) {
    _clock.start();
}

// Flushes after every write, so a redrawn bar appears at once and lines on stdout and stderr come
// out in the order they were written.
void CliOutput::_write(std::FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void CliOutput::_event(Json event) {
    // Each event is the dumped JSON after the extra escaping, ended by a newline, so one event is
    // one line.
    _write(_out, escapedJson(json::dump(event)) + '\n');
}

void CliOutput::_line(const QString& text) {
    _clearBar();
    _write(_out, visible(text).toUtf8() + '\n');
}

// stdout is flushed first, so lines already printed come before the error on a shared terminal.
// Every error line carries the program prefix.
void CliOutput::_errorLine(const QString& text) {
    _clearBar();
    std::fflush(_out);
    _write(_err, (u"kitewave-cli: "_s + visible(text) + u'\n').toUtf8());
}

// A carriage return followed by erase-to-end-of-line wipes the bar in place, so the next line
// starts at column zero on the same row. It is written without a flush; the following _write
// pushes it out.
void CliOutput::_clearBar() {
    if (_barShown) {
        std::fputs("\r\x1b[K", _out);
        _barShown = false;
    }
}

// Only the first problem is kept; later ones never replace it.
void CliOutput::_noteProblem(const QString& text) {
    if (_firstProblem.isEmpty()) {
        _firstProblem = text;
    }
}

void CliOutput::ready(const NearbyDevice& local, const QString& downloadFolder,
                      const QString& connectionText, bool drawQr) {
    if (_json) {
        Json event = Json::object();
        event["event"] = "ready";
        event["device"] = local.toJson();
        event["downloads"] = json::utf8(downloadFolder);
        event["connectionText"] = json::utf8(connectionText);
        _event(std::move(event));
        return;
    }
    _line(u"Receiving as "_s + local.name() + u" (id "_s + local.id() + u") on "_s +
          address(local) + u"; files go to "_s + downloadFolder);
    _line(u"Connection text: "_s + connectionText);
    // The QR code is drawn only when asked for and on a terminal; piped output gets the text line
    // alone.
    if (!drawQr || !_terminal) {
        return;
    }
    // Light ink on a dark ground whatever the terminal's colours, so that the
    // code reads the right way round.
    QByteArray drawing;
    // An empty result from qrLines, for text that cannot be encoded, draws nothing.
    for (const QString& row : cli::qrLines(connectionText)) {
        drawing += "\x1b[97;40m" + row.toUtf8() + "\x1b[0m\n";
    }
    _clearBar();
    _write(_out, drawing);
}

void CliOutput::found(const NearbyDevice& device) {
    if (_json) {
        Json event = Json::object();
        event["event"] = "found";
        event["device"] = device.toJson();
        _event(std::move(event));
        return;
    }
    _line(u"Found "_s + device.name() + u" (id "_s + device.id() + u", "_s + device.deviceType() +
          u") at "_s + address(device));
}

void CliOutput::lost(const NearbyDevice& device) {
    if (_json) {
        Json event = Json::object();
        event["event"] = "lost";
        event["id"] = json::utf8(device.id());
        event["name"] = json::utf8(device.name());
        _event(std::move(event));
        return;
    }
    _line(u"Lost "_s + device.name() + u" (id "_s + device.id() + u')');
}

void CliOutput::batch(const std::optional<QString>& sessionId, const QList<FileTransfer>& files,
                      bool incoming, const NearbyDevice& peer) {
    if (_json) {
        Json event = Json::object();
        event["event"] = "batch";
        // A batch without a session id still gets the key, set to null.
        event["sessionId"] = sessionId ? Json(json::utf8(*sessionId)) : Json(nullptr);
        // The peer is keyed by its role: "sender" for an incoming batch, "receiver" for an
        // outgoing one.
        event[incoming ? "sender" : "receiver"] = peerJson(peer);
        Json list = Json::array();
        for (const FileTransfer& file : files) {
            list.push_back(Json{{"id", json::utf8(file.id())},
                                {"name", json::utf8(file.fileName())},
                                {"size", file.fileSize()}});
        }
        event["files"] = std::move(list);
        _event(std::move(event));
        return;
    }
    // People see the file count and the size text of the summed bytes; three files of 1, 2 and 3
    // MB are reported together as 6 MB.
    qint64 total = 0;
    for (const FileTransfer& file : files) {
        total += file.fileSize();
    }
    const QString count =
        QString::number(files.size()) + (files.size() == 1 ? u" file"_s : u" files"_s);
    _line((incoming ? u"Receiving "_s + count + u" from "_s : u"Sending "_s + count + u" to "_s) +
          peer.name() + u" ("_s + peer.ip() + u", "_s + FileHandler::fileSizeText(total) + u')');
}

void CliOutput::progress(const FileTransfer& file, qint64 bytes, qint64 total, double speed,
                         const BatchTotals& batch) {
    // Throttling is per file id against the run clock. A file shown at 0 ms and reported again at
    // 60 ms is skipped, and shown again at 100 ms or later. A report whose bytes reach the total
    // is always shown. Skipped reports do not move the timestamp.
    const qint64 now = _clock.elapsed();
    const bool last = bytes >= total;
    const auto seen = _lastProgressMs.constFind(file.id());
    if (!last && seen != _lastProgressMs.constEnd() && now - *seen < kProgressIntervalMs) {
        return;
    }
    // The timestamp is recorded even when neither JSON nor a terminal prints anything.
    _lastProgressMs.insert(file.id(), now);
    if (_json) {
        Json event = fileEvent("progress", file.id());
        event["bytes"] = bytes;
        event["total"] = total;
        event["speed"] = std::round(speed);
        _event(std::move(event));
        return;
    }
    // Without a terminal, people's output has no progress lines at all, only the batch, completion
    // and summary lines.
    if (_terminal) {
        _drawBar(file, bytes, total, batch);
    }
}

// The line fits the terminal, one column spare (a line that reached the last
// column would wrap, and the next redraw would start on the wrong row). What
// gives way, in turn: the bar narrows, then goes; the speed, the batch total
// and the time left go; only then is the file name cut below a dozen columns.
void CliOutput::_drawBar(const FileTransfer& file, qint64 bytes, qint64 total,
                         const BatchTotals& batch) {
    constexpr int kMinNameColumns = 12;
    // One column is kept spare, and at least one column is assumed even when the terminal reports
    // a single column.
    const int room = std::max(1, terminalColumns(_out) - 1);
    // A zero total counts as complete, so an empty file shows a full bar.
    const double fraction = total > 0 ? std::clamp(double(bytes) / double(total), 0.0, 1.0) : 1.0;
    const QString name = visible(file.fileName());
    const QString sizes =
        u"  "_s + FileHandler::fileSizeText(bytes) + u'/' + FileHandler::fileSizeText(total);
    // In reading order; `rank` is the order in which they give way.
    struct Part {
        QString text;
        int rank;
    };
    QList<Part> parts;
    // A batch of this one file has no total of its own to show.
    if (batch.total > 0 && batch.total != total) {
        parts.append({u" | total "_s + percent(batch.transferred, batch.total) + u" of "_s +
                          FileHandler::fileSizeText(batch.total),
                      1});
    }
    // Speed and time left appear only once a batch speed is known. The time left is the remaining
    // batch bytes over the speed, rounded up: 10 MB left at 4 MB/s is 2.5 s, shown as 0:03.
    if (batch.speed > 0) {
        const qint64 left = std::max<qint64>(0, batch.total - batch.transferred);
        parts.append({u" | "_s + FileHandler::fileSizeText(qint64(batch.speed)) + u"/s"_s, 0});
        parts.append({u" | ETA "_s + clock(qint64(std::ceil(double(left) / batch.speed))), 2});
    }
    constexpr int kRanks = 3;
    // compose builds the line for a bar width, a drop level and a name width. Parts whose rank is
    // below dropped are left out: dropped 1 removes the speed (rank 0), 2 also removes the total,
    // and 3 also removes the time left.
    const auto compose = [&](int barWidth, int dropped, int nameColumns) {
        QString line;
        if (barWidth > 0) {
            // With fraction 0.5 and a 20-column bar, the brackets hold ten = and ten spaces.
            const int filled = int(fraction * barWidth);
            line = u'[' + QString(filled, u'=') + QString(barWidth - filled, u' ') + u"] "_s;
        }
        line += percent(bytes, total) + u' ' + fitted(name, nameColumns) + sizes;
        for (const Part& part : parts) {
            if (part.rank >= dropped) {
                line += part.text;
            }
        }
        return line;
    };
    QString line;
    const int nameWidth = displayWidth(name);
    bool placed = false;
    // Tries the 20-column bar and then the 10-column bar with every part, then no bar with fewer
    // and fewer parts. A layout is taken once the name keeps its full width or at least 12
    // columns. Composing with a name width of 0 measures everything but the name, so the name then
    // gets all that is left: with an 80-column terminal the room is 79, and a fixed part of 50
    // leaves the name 29 columns.
    for (int dropped = 0; dropped <= kRanks && !placed; ++dropped) {
        for (const int barWidth : {20, 10, 0}) {
            if (dropped > 0 && barWidth > 0) {
                continue;
            }
            const int fixed = displayWidth(compose(barWidth, dropped, 0));
            if (fixed + std::min(nameWidth, kMinNameColumns) <= room) {
                line = compose(barWidth, dropped, room - fixed);
                placed = true;
                break;
            }
        }
    }
    if (!placed) {
        // When even the barest layout leaves too little for the name, the line without any name is
        // cut to the room.
        line = fitted(compose(0, kRanks, 0), room);
    }
    // Redraws from column zero with no newline, so the next report overwrites this one; _barShown
    // tells _clearBar there is a line to erase.
    _write(_out, (u"\r\x1b[K"_s + line).toUtf8());
    _barShown = true;
}

void CliOutput::completed(const FileTransfer& file, const QString& path) {
    if (_json) {
        Json event = fileEvent("completed", file.id());
        event["path"] = json::utf8(path);
        _event(std::move(event));
        return;
    }
    _line(u"Done: "_s + file.fileName() + u" -> "_s + path);
}

void CliOutput::failed(const FileTransfer& file, const QString& error, const QString& reason) {
    // Recorded before printing, so done can cite the first failure in both modes.
    _noteProblem(file.fileName() + u": "_s + reason);
    if (_json) {
        Json event = fileEvent("failed", file.id());
        event["error"] = json::utf8(error);
        event["reason"] = json::utf8(reason);
        _event(std::move(event));
        return;
    }
    _line(u"Failed: "_s + file.fileName() + u": "_s + reason);
}

void CliOutput::cancelled(const FileTransfer& file) {
    if (_json) {
        _event(fileEvent("cancelled", file.id()));
        return;
    }
    _line(u"Cancelled: "_s + file.fileName());
}

void CliOutput::offer(const AirGrabSession& offer, bool own) {
    if (_json) {
        Json event = Json::object();
        event["event"] = "offer";
        event["air"] = offer.toJson();
        _event(std::move(event));
        return;
    }
    const QString what = QString::number(offer.fileCount()) +
                         (offer.fileCount() == 1 ? u" file ("_s : u" files ("_s) +
                         FileHandler::fileSizeText(offer.totalBytes()) + u')';
    if (own) {
        _line(u"Offering "_s + what + u" to whoever claims it (token "_s + offer.token() + u')');
    } else {
        _line(u"Heard an offer of "_s + what + u" from "_s + offer.sender().name() + u" (token "_s +
              offer.token() + u')');
    }
}

void CliOutput::claimed(const QString& token, const NearbyDevice& claimer) {
    if (_json) {
        Json event = Json::object();
        event["event"] = "claimed";
        event["token"] = json::utf8(token);
        event["device"] = claimer.toJson();
        _event(std::move(event));
        return;
    }
    _line(u"Claimed by "_s + claimer.name() + u" ("_s + claimer.ip() + u')');
}

void CliOutput::displayName(const QString& name) {
    if (_json) {
        Json event = Json::object();
        event["event"] = "name";
        event["name"] = json::utf8(name);
        _event(std::move(event));
        return;
    }
    _line(name);
}

void CliOutput::doctorReport(const DoctorReport& report) {
    if (_json) {
        Json event = Json::object();
        event["event"] = "report";
        const Json body = report.toJson();
        // Only these two members of the report are copied into the event, next to "event".
        event["checkedAt"] = body["checkedAt"];
        event["checks"] = body["checks"];
        _event(std::move(event));
        return;
    }
    QString text = report.toText();
    // A trailing newline is removed so the split does not end with an empty line.
    if (text.endsWith(u'\n')) {
        text.chop(1);
    }
    const QStringList lines = text.split(u'\n');
    for (const QString& line : lines) {
        _line(line);
    }
}

void CliOutput::ambiguous(const QString& peer, const QList<NearbyDevice>& devices) {
    _errorLine(QString::number(devices.size()) + u" devices are called \""_s + peer +
               u"\"; name one by its id or address:"_s);
    // The ambiguity counts as a problem for done, in its own words rather than the printed line.
    _noteProblem(u"several devices are called \""_s + peer + u'"');
    // The candidates follow on stderr without the program prefix, each field passed through
    // visible.
    for (const NearbyDevice& device : devices) {
        _write(_err, (u"  "_s + visible(device.name()) + u"  id "_s + visible(device.id()) +
                      u"  "_s + visible(address(device)) + u'\n')
                         .toUtf8());
    }
}

void CliOutput::summary(const QString& text) {
    if (!_json) {
        _line(text);
    }
}

void CliOutput::done(bool ok, const QString& reason) {
    if (_json) {
        Json event = Json::object();
        event["event"] = "done";
        event["ok"] = ok;
        // In JSON mode "reason" appears only when not ok, and it is null when neither reason nor
        // any earlier problem exists.
        if (!ok) {
            const QString why = reason.isEmpty() ? _firstProblem : reason;
            event["reason"] = why.isEmpty() ? Json(nullptr) : Json(json::utf8(why));
        }
        _event(std::move(event));
        return;
    }
    // For people, done prints nothing; it only wipes a bar left on screen and flushes.
    _clearBar();
    std::fflush(_out);
}

void CliOutput::note(const QString& text) {
    if (!_json) {
        _line(text);
    }
}

void CliOutput::error(const QString& text) {
    // Errors are recorded before printing, so the first one can become the reason of done.
    _noteProblem(text);
    _errorLine(text);
}

void CliOutput::warning(const QString& text) {
    // Warnings are not recorded as problems, so they never become the reason of done.
    _errorLine(u"warning: "_s + text);
}
