#pragma once

#include "services/hands/frame_source.h"

#include <QCoroTask>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class OneShotEvent;

// A camera watched for QR codes. `start` opens the first camera of the frame
// source and reads frames on worker threads; every frame goes to `onFrame`
// (for the preview) and, while no reading is under way, to the QR reader on a
// worker: at most one reading at a time, frames that come meanwhile are only
// shown. A frame whose codes hold a text (the first non-empty one) gives
// `onText`. `stop` ends the reading; the camera is released as soon as the
// read in progress returns. A camera that does not open, or delivers no frame
// within QrCodes::kFirstFrameTimeout, or stops delivering, gives
// `onUnavailable` and is released the same way.
//
// Everything is called on the event loop; the callbacks too, and only for
// the current start: after `stop` (or a later `start`) none of an earlier
// start's callbacks runs. A later start waits until the earlier camera is
// released, so the device is never opened twice.
class QrCamera : public std::enable_shared_from_this<QrCamera> {
public:
    explicit QrCamera(std::shared_ptr<FrameSource> source);

    void start();
    void stop();

    // The frames read since the last start, and the readings begun on them.
    int framesRead() const { return _framesRead; }
    int readingsStarted() const { return _readingsStarted; }

    std::function<void()> onLive;
    std::function<void(const QImage& frame)> onFrame;
    std::function<void(const QString& text)> onText;
    std::function<void()> onUnavailable;

private:
    bool _isCurrent(quint64 generation) const { return generation == _generation; }
    QCoro::Task<> _run(quint64 generation, std::shared_ptr<OneShotEvent> earlier,
                       std::shared_ptr<OneShotEvent> released);
    QCoro::Task<> _read(QImage frame, quint64 generation);
    void _giveUp(quint64 generation);

    std::shared_ptr<FrameSource> _source;
    quint64 _generation = 0;
    bool _live = false;
    bool _reading = false;
    int _framesRead = 0;
    int _readingsStarted = 0;
    // Completed once the camera of the latest start is released.
    std::shared_ptr<OneShotEvent> _released;
};
