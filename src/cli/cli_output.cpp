#include "cli/cli_output.h"

#include "services/file_handler.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

Json fileEvent(const char* event, const QString& fileId) {
    Json json = Json::object();
    json["event"] = event;
    json["fileId"] = json::utf8(fileId);
    return json;
}

QString percent(qint64 part, qint64 whole) {
    const double value = whole > 0 ? 100.0 * double(part) / double(whole) : 100.0;
    return QString::number(std::floor(std::min(value, 100.0)), 'f', 0) + u'%';
}

QString clock(qint64 seconds) {
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds / 60) % 60;
    const qint64 s = seconds % 60;
    const QString mmss = QString::number(m).rightJustified(h > 0 ? 2 : 1, u'0') + u':' +
                         QString::number(s).rightJustified(2, u'0');
    return h > 0 ? QString::number(h) + u':' + mmss : mmss;
}

QString shortened(const QString& name, qsizetype width) {
    return name.size() <= width ? name : name.left(width - 1) + u'…';
}

} // namespace

QString CliOutput::sizeText(qint64 bytes) {
    QString text = FileHandler::formatFileSize(bytes);
    text.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
    return text;
}

CliOutput::CliOutput(bool json, bool terminal, std::FILE* out, std::FILE* err)
    : _json(json)
    , _terminal(terminal && !json)
    , _out(out)
    , _err(err) {
    _clock.start();
}

void CliOutput::_event(const Json& event) {
    const QByteArray line = json::dump(event);
    std::fwrite(line.constData(), 1, size_t(line.size()), _out);
    std::fputc('\n', _out);
    std::fflush(_out);
}

void CliOutput::_line(const QString& text) {
    _clearBar();
    const QByteArray line = text.toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), _out);
    std::fputc('\n', _out);
    std::fflush(_out);
}

void CliOutput::_clearBar() {
    if (_barShown) {
        std::fputs("\r\x1b[K", _out);
        _barShown = false;
    }
}

void CliOutput::ready(const NearbyDevice& local, const QString& downloadFolder) {
    if (_json) {
        Json event = Json::object();
        event["event"] = "ready";
        event["device"] = local.toJson();
        event["downloads"] = json::utf8(downloadFolder);
        _event(event);
        return;
    }
    _line(u"Receiving as "_s + local.name() + u" (id "_s + local.id() + u") on "_s + local.ip() +
          u':' + QString::number(local.port()) + u"; files go to "_s + downloadFolder);
}

void CliOutput::found(const NearbyDevice& device) {
    if (_json) {
        Json event = Json::object();
        event["event"] = "found";
        event["device"] = device.toJson();
        _event(event);
        return;
    }
    _line(u"Found "_s + device.name() + u" (id "_s + device.id() + u", "_s + device.deviceType() +
          u") at "_s + device.ip() + u':' + QString::number(device.port()));
}

void CliOutput::lost(const QString& id) {
    if (_json) {
        Json event = Json::object();
        event["event"] = "lost";
        event["id"] = json::utf8(id);
        _event(event);
        return;
    }
    _line(u"Lost "_s + id);
}

void CliOutput::batch(const std::optional<QString>& sessionId, const QList<FileTransfer>& files,
                      bool incoming, const QString& peerName) {
    if (_json) {
        Json event = Json::object();
        event["event"] = "batch";
        event["sessionId"] = sessionId ? Json(json::utf8(*sessionId)) : Json(nullptr);
        Json list = Json::array();
        for (const FileTransfer& file : files) {
            list.push_back(Json{{"id", json::utf8(file.id())},
                                {"name", json::utf8(file.fileName())},
                                {"size", file.fileSize()}});
        }
        event["files"] = std::move(list);
        _event(event);
        return;
    }
    qint64 total = 0;
    for (const FileTransfer& file : files) {
        total += file.fileSize();
    }
    const QString count =
        QString::number(files.size()) + (files.size() == 1 ? u" file"_s : u" files"_s);
    _line((incoming ? u"Receiving "_s + count + u" from "_s : u"Sending "_s + count + u" to "_s) +
          peerName + u" ("_s + sizeText(total) + u')');
}

void CliOutput::progress(const FileTransfer& file, qint64 bytes, qint64 total, double speed,
                         const BatchTotals& batch) {
    const qint64 now = _clock.elapsed();
    const bool last = bytes >= total;
    const auto seen = _lastProgressMs.constFind(file.id());
    if (!last && seen != _lastProgressMs.constEnd() && now - *seen < kProgressIntervalMs) {
        return;
    }
    _lastProgressMs.insert(file.id(), now);
    if (_json) {
        Json event = fileEvent("progress", file.id());
        event["bytes"] = bytes;
        event["total"] = total;
        event["speed"] = std::round(speed);
        _event(event);
        return;
    }
    if (_terminal) {
        _drawBar(file, bytes, total, batch);
    }
}

void CliOutput::_drawBar(const FileTransfer& file, qint64 bytes, qint64 total,
                         const BatchTotals& batch) {
    constexpr int kWidth = 20;
    const double fraction = total > 0 ? std::clamp(double(bytes) / double(total), 0.0, 1.0) : 1.0;
    const int filled = int(fraction * kWidth);
    QString bar = u'[' + QString(filled, u'=') + QString(kWidth - filled, u' ') + u']';
    QString line = bar + u' ' + percent(bytes, total) + u' ' + shortened(file.fileName(), 28) +
                   u"  "_s + sizeText(bytes) + u'/' + sizeText(total);
    if (batch.total > 0) {
        line += u" | total "_s + percent(batch.transferred, batch.total) + u" of "_s +
                sizeText(batch.total);
    }
    if (batch.speed > 0) {
        line += u" | "_s + sizeText(qint64(batch.speed)) + u"/s"_s;
        const qint64 left = std::max<qint64>(0, batch.total - batch.transferred);
        line += u" | ETA "_s + clock(qint64(std::ceil(double(left) / batch.speed)));
    }
    const QByteArray text = (u"\r\x1b[K"_s + line).toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), _out);
    std::fflush(_out);
    _barShown = true;
}

void CliOutput::completed(const FileTransfer& file, const QString& path) {
    if (_json) {
        Json event = fileEvent("completed", file.id());
        event["path"] = json::utf8(path);
        _event(event);
        return;
    }
    _line(u"Done: "_s + file.fileName() + u" -> "_s + path);
}

void CliOutput::failed(const FileTransfer& file, const QString& error) {
    if (_json) {
        Json event = fileEvent("failed", file.id());
        event["error"] = json::utf8(error);
        _event(event);
        return;
    }
    _line(u"Failed: "_s + file.fileName() + u": "_s + error);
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
        _event(event);
        return;
    }
    const QString what = QString::number(offer.fileCount()) +
                         (offer.fileCount() == 1 ? u" file ("_s : u" files ("_s) +
                         sizeText(offer.totalBytes()) + u')';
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
        _event(event);
        return;
    }
    _line(u"Claimed by "_s + claimer.name() + u" ("_s + claimer.ip() + u')');
}

void CliOutput::summary(const QString& text) {
    if (!_json) {
        _line(text);
    }
}

void CliOutput::done(bool ok) {
    if (_json) {
        Json event = Json::object();
        event["event"] = "done";
        event["ok"] = ok;
        _event(event);
        return;
    }
    _clearBar();
    std::fflush(_out);
}

void CliOutput::note(const QString& text) {
    if (!_json) {
        _line(text);
    }
}

void CliOutput::error(const QString& text) {
    _clearBar();
    std::fflush(_out);
    const QByteArray line = (u"kitewave-cli: "_s + text + u'\n').toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), _err);
    std::fflush(_err);
}

void CliOutput::hands(const ImageHands& found) {
    // "open", "fist", ...: the posture's name without its type.
    const auto postureName = [](HandPosture posture) {
        return toString(posture).section(u'.', 1);
    };
    if (_json) {
        Json list = Json::array();
        for (const StillHand& hand : found.hands) {
            Json points = Json::array();
            for (const QPointF& point : hand.landmarks) {
                points.push_back(Json::array(
                    {std::round(point.x() * 10) / 10, std::round(point.y() * 10) / 10}));
            }
            list.push_back(Json{{"landmarks", std::move(points)},
                                {"openness", std::round(hand.openness * 1000) / 1000},
                                {"posture", json::utf8(postureName(hand.posture))}});
        }
        Json event = Json::object();
        event["image"] = json::utf8(found.image);
        event["width"] = found.width;
        event["height"] = found.height;
        event["hands"] = std::move(list);
        _event(event);
        return;
    }
    _line(found.image + u" ("_s + QString::number(found.width) + u'x' +
          QString::number(found.height) + u"): "_s + QString::number(found.hands.size()) +
          (found.hands.size() == 1 ? u" hand"_s : u" hands"_s));
    for (qsizetype i = 0; i < found.hands.size(); ++i) {
        const StillHand& hand = found.hands.at(i);
        _line(u"  hand "_s + QString::number(i + 1) + u": "_s + postureName(hand.posture) +
              u", openness "_s + QString::number(hand.openness, 'f', 2));
        QStringList points;
        for (qsizetype p = 0; p < hand.landmarks.size(); ++p) {
            const QPointF& point = hand.landmarks.at(p);
            points.append(QString::number(p) + u":("_s + QString::number(point.x(), 'f', 0) + u',' +
                          QString::number(point.y(), 'f', 0) + u')');
        }
        _line(u"    "_s + points.join(u' '));
    }
}
