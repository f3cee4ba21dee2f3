#pragma once

#include "models/air_session.h"
#include "models/device.h"
#include "models/json.h"
#include "models/transfer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

struct DoctorReport;
struct ImageHands;

// Everything kitewave-cli prints. With --json every event is one JSON object
// on its own line of stdout, "event" first; otherwise the same events are
// short lines for people, and on a terminal the progress of a batch is one
// line redrawn in place, as wide as the terminal. Errors always go to stderr.
// Text that may come from a peer (names, file names, error texts) cannot
// reach the terminal as control characters: people's lines show them as
// \xHH, JSON escapes them.
class CliOutput {
public:
    // Byte counts of the whole batch, for the progress line.
    struct BatchTotals {
        qint64 transferred = 0;
        qint64 total = 0;
        double speed = 0.0;
    };

    CliOutput(bool json, bool terminal, std::FILE* out = stdout, std::FILE* err = stderr);

    bool isJson() const { return _json; }

    // `connectionText` is the kitewave:// text of this device; with `drawQr`
    // a terminal also gets it as a QR code.
    void ready(const NearbyDevice& local, const QString& downloadFolder,
               const QString& connectionText, bool drawQr);
    void found(const NearbyDevice& device);
    void lost(const NearbyDevice& device);
    // `peer` is the sender of an incoming batch, the receiver of an outgoing one.
    void batch(const std::optional<QString>& sessionId, const QList<FileTransfer>& files,
               bool incoming, const NearbyDevice& peer);
    // At most one line per file every 100 ms; the last bytes of a file always show.
    void progress(const FileTransfer& file, qint64 bytes, qint64 total, double speed,
                  const BatchTotals& batch);
    void completed(const FileTransfer& file, const QString& path);
    // `error` as the transfer reported it; `reason` what happened, in words
    // for the user (the error itself when nothing better is known).
    void failed(const FileTransfer& file, const QString& error, const QString& reason);
    void cancelled(const FileTransfer& file);
    void offer(const AirGrabSession& offer, bool own);
    void claimed(const QString& token, const NearbyDevice& claimer);
    void hands(const ImageHands& found);
    // The name command: this device's display name.
    void displayName(const QString& name);
    // The network doctor's report: its text, or one "report" event with the
    // report's members (checkedAt, checks).
    void doctorReport(const DoctorReport& report);
    // A peer named by several devices: an error listing them.
    void ambiguous(const QString& peer, const QList<NearbyDevice>& devices);
    // People only: one closing line for a batch.
    void summary(const QString& text);
    // The last event. When not ok, "reason" is `reason`, or else the first
    // failure or error reported.
    void done(bool ok, const QString& reason = {});
    // People only: a line of information.
    void note(const QString& text);
    void error(const QString& text);
    // Something left out that the command goes on without.
    void warning(const QString& text);

    // `text` with every control character (C0, DEL, C1) shown as \xHH.
    static QString visible(const QString& text);
    // Columns a terminal gives `text` (wide East Asian letters take two,
    // combining marks none).
    static int displayWidth(const QString& text);
    // The width of the terminal `stream` writes to; else $COLUMNS; else 80.
    static int terminalColumns(std::FILE* stream);

    static constexpr qint64 kProgressIntervalMs = 100;

private:
    void _event(Json event);
    void _line(const QString& text);
    void _errorLine(const QString& text);
    void _write(std::FILE* stream, const QByteArray& bytes);
    void _drawBar(const FileTransfer& file, qint64 bytes, qint64 total, const BatchTotals& batch);
    void _clearBar();
    void _noteProblem(const QString& text);

    bool _json;
    bool _terminal;
    std::FILE* _out;
    std::FILE* _err;
    bool _barShown = false;
    QElapsedTimer _clock;
    QHash<QString, qint64> _lastProgressMs;
    // The first failure or error of the run, for "done".
    QString _firstProblem;
};
