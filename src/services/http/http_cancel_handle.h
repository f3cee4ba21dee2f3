#pragma once

#include <QtGlobal>

#include <functional>

// Lets the owner of a request abort it while it is in flight. Shared between
// the code that starts the request and the code that may cancel it; a request
// binds itself to the handle while it runs. Cancelling is final: a request
// started with a cancelled handle fails at once as aborted.
class HttpCancelHandle {
public:
    // Aborts the request in flight, if any, and every later one on this handle.
    void cancel();
    bool isCancelled() const { return _cancelled; }

    // For the HTTP client: `abort` runs on cancel() while the request is bound.
    // bind() returns a ticket for unbind(), which leaves a newer binding alone.
    quint64 bind(std::function<void()> abort);
    void unbind(quint64 ticket);

private:
    bool _cancelled = false;
    quint64 _ticket = 0;
    std::function<void()> _abort;
};
