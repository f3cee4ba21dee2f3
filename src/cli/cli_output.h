#pragma once

#include "models/air_session.h"
#include "models/device.h"
#include "models/json.h"
#include "models/transfer.h"
#include "services/hands/still_hands.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>

#include <cstdio>
#include <optional>

// The hands found in one still image.
struct ImageHands {
    QString image;
    int width = 0;
    int height = 0;
    QList<StillHand> hands;
};

// Everything kitewave-cli prints. With --json every event is one JSON object
// on its own line of stdout, "event" first; otherwise the same events are
// short lines for people, and on a terminal the progress of a batch is one
// line redrawn in place. Errors always go to stderr as one line.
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

    void ready(const NearbyDevice& local, const QString& downloadFolder);
    void found(const NearbyDevice& device);
    void lost(const QString& id);
    void batch(const std::optional<QString>& sessionId, const QList<FileTransfer>& files,
               bool incoming, const QString& peerName);
    // At most one line per file every 100 ms; the last bytes of a file always show.
    void progress(const FileTransfer& file, qint64 bytes, qint64 total, double speed,
                  const BatchTotals& batch);
    void completed(const FileTransfer& file, const QString& path);
    void failed(const FileTransfer& file, const QString& error);
    void cancelled(const FileTransfer& file);
    void offer(const AirGrabSession& offer, bool own);
    void claimed(const QString& token, const NearbyDevice& claimer);
    void hands(const ImageHands& found);
    // People only: one closing line for a batch.
    void summary(const QString& text);
    void done(bool ok);
    // People only: a line of information.
    void note(const QString& text);
    void error(const QString& text);

    // A byte count for a terminal: the program's own wording, without the
    // isolation marks that keep it readable inside right-to-left text.
    static QString sizeText(qint64 bytes);

    static constexpr qint64 kProgressIntervalMs = 100;

private:
    void _event(const Json& event);
    void _line(const QString& text);
    void _drawBar(const FileTransfer& file, qint64 bytes, qint64 total, const BatchTotals& batch);
    void _clearBar();

    bool _json;
    bool _terminal;
    std::FILE* _out;
    std::FILE* _err;
    bool _barShown = false;
    QElapsedTimer _clock;
    QHash<QString, qint64> _lastProgressMs;
};
