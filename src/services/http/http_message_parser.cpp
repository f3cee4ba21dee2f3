/*
 * Wraps the C http_parser: its static callbacks find this object through the parser's data pointer
 * and build an HttpHead, lower-casing names and trimming values. A callback pauses the parser at
 * the end of the head and at the end of the message, so feed() returns early. The caller can then
 * read head(), set a body sink and feed the rest. State runs from head through body to complete or
 * failed; only reset() starts over, and fail() keeps the first error it was given.
 */
#include "services/http/http_message_parser.h"

#include <http_parser.h>

namespace {

// The data pointer is set in reset(), so this holds for every callback.
HttpMessageParser* self(http_parser* p) {
    return static_cast<HttpMessageParser*>(p->data);
}

} // namespace

QByteArray HttpHead::header(QByteArrayView lowerName) const {
    // A linear scan; stored names are lower-case, so a mixed-case name never matches.
    for (const auto& [name, value] : headers) {
        if (name == lowerName) {
            return value;
        }
    }
    return {};
}

HttpMessageParser::HttpMessageParser(Kind kind)
    : _kind(kind)
    , _parser(std::make_unique<http_parser>()) {
    reset();
}

HttpMessageParser::~HttpMessageParser() = default;

void HttpMessageParser::reset() {
    http_parser_init(_parser.get(), _kind == Kind::request ? HTTP_REQUEST : HTTP_RESPONSE);
    // Set again after each init so self() in the callbacks always finds this object.
    _parser->data = this;
    _state = State::head;
    _head = HttpHead();
    _inValue = false;
    // Dropping the sink keeps a new message from writing into the previous message's consumer.
    _bodySink = nullptr;
    _bodyBytes = 0;
    _error.clear();
}

void HttpMessageParser::fail(QByteArray error) {
    // Only the first failure is kept, so onBody's "body consumer stopped" is not replaced by the
    // parser's own callback error.
    if (_state != State::failed) {
        _state = State::failed;
        _error = std::move(error);
    }
}

qsizetype HttpMessageParser::feed(QByteArrayView data) {
    // An empty feed is skipped because a zero-length execute tells http_parser the stream ended;
    // finish() makes that call on purpose.
    if (_state == State::complete || _state == State::failed || data.isEmpty()) {
        return 0;
    }
    // Resume where the last call paused (after the head).
    http_parser_pause(_parser.get(), 0);
    // This can be fewer than data.size() when a callback paused; the caller keeps the rest for the
    // next feed().
    const size_t used = http_parser_execute(_parser.get(), &settings(), data.data(),
                                            static_cast<size_t>(data.size()));
    const auto error = HTTP_PARSER_ERRNO(_parser.get());
    // HPE_PAUSED is the normal stop after a head or a message, not an error.
    if (error != HPE_OK && error != HPE_PAUSED) {
        fail(http_errno_description(error));
        return static_cast<qsizetype>(used);
    }
    return static_cast<qsizetype>(used);
}

void HttpMessageParser::finish() {
    if (_state == State::complete || _state == State::failed) {
        return;
    }
    // A close with not one byte of a message read is reported apart from a message cut short.
    if (_state == State::head && _head.method.isEmpty() && _head.status == 0 &&
        _parser->nread == 0) {
        // Nothing of a message had arrived: a clean close between messages.
        fail("connection closed");
        return;
    }
    http_parser_pause(_parser.get(), 0);
    // A zero-length call signals the end of the stream, which completes a body that runs until the
    // close.
    http_parser_execute(_parser.get(), &settings(), nullptr, 0);
    const auto error = HTTP_PARSER_ERRNO(_parser.get());
    if (_state != State::complete) {
        fail(error != HPE_OK ? QByteArray(http_errno_description(error))
                             : QByteArray("connection closed before the message was complete"));
    }
}

int HttpMessageParser::onUrl(http_parser* p, const char* at, size_t length) {
    self(p)->_head.target.append(at, static_cast<qsizetype>(length));
    return 0;
}

int HttpMessageParser::onHeaderField(http_parser* p, const char* at, size_t length) {
    HttpMessageParser* s = self(p);
    // A name may arrive in several pieces; a new one starts after a value.
    if (s->_inValue || s->_head.headers.isEmpty()) {
        s->_head.headers.append({QByteArray(), QByteArray()});
        s->_inValue = false;
    }
    s->_head.headers.last().first.append(QByteArray(at, static_cast<qsizetype>(length)).toLower());
    return 0;
}

int HttpMessageParser::onHeaderValue(http_parser* p, const char* at, size_t length) {
    HttpMessageParser* s = self(p);
    s->_inValue = true;
    // Guards against a value piece arriving with no header started.
    if (!s->_head.headers.isEmpty()) {
        s->_head.headers.last().second.append(at, static_cast<qsizetype>(length));
    }
    return 0;
}

int HttpMessageParser::onHeadersComplete(http_parser* p) {
    HttpMessageParser* s = self(p);
    HttpHead& head = s->_head;
    if (s->_kind == Kind::request) {
        head.method = http_method_str(static_cast<http_method>(p->method));
    } else {
        head.status = static_cast<int>(p->status_code);
    }
    for (auto& [name, value] : head.headers) {
        value = value.trimmed();
    }
    // Without the flag contentLength stays empty, not zero, so callers can tell "no length" from a
    // length of 0.
    if ((p->flags & F_CONTENTLENGTH) != 0) {
        head.contentLength = p->content_length;
    }
    head.chunked = (p->flags & F_CHUNKED) != 0;
    head.keepAlive = http_should_keep_alive(p) != 0;
    head.upgrade = p->upgrade != 0;
    s->_state = State::body;
    // Let the caller look at the head before any body byte is parsed.
    http_parser_pause(p, 1);
    return 0;
}

int HttpMessageParser::onBody(http_parser* p, const char* at, size_t length) {
    HttpMessageParser* s = self(p);
    // Counted even without a sink, when the bytes are dropped.
    s->_bodyBytes += length;
    if (s->_bodySink && !s->_bodySink(QByteArrayView(at, static_cast<qsizetype>(length)))) {
        s->fail("body consumer stopped");
        // A non-zero return makes http_parser stop with a callback error, which feed() would
        // report if fail() had not already set the message.
        return 1;
    }
    return 0;
}

int HttpMessageParser::onMessageComplete(http_parser* p) {
    HttpMessageParser* s = self(p);
    s->_state = State::complete;
    // Leave whatever follows (a pipelined request) unparsed.
    http_parser_pause(p, 1);
    return 0;
}

const http_parser_settings& HttpMessageParser::settings() {
    // Built once and shared by every parser; no callback keeps state in the settings.
    static const http_parser_settings instance = [] {
        http_parser_settings s{};
        s.on_url = &HttpMessageParser::onUrl;
        s.on_header_field = &HttpMessageParser::onHeaderField;
        s.on_header_value = &HttpMessageParser::onHeaderValue;
        s.on_headers_complete = &HttpMessageParser::onHeadersComplete;
        s.on_body = &HttpMessageParser::onBody;
        s.on_message_complete = &HttpMessageParser::onMessageComplete;
        return s;
    }();
    return instance;
}
