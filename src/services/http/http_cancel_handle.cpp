#include "services/http/http_cancel_handle.h"

#include <utility>

void HttpCancelHandle::cancel() {
    _cancelled = true;
    // Taken out first: aborting may end the request, which then unbinds.
    if (auto abort = std::exchange(_abort, nullptr)) {
        abort();
    }
}

quint64 HttpCancelHandle::bind(std::function<void()> abort) {
    _abort = std::move(abort);
    return ++_ticket;
}

void HttpCancelHandle::unbind(quint64 ticket) {
    if (ticket == _ticket) {
        _abort = nullptr;
    }
}
