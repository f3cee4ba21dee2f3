#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <functional>
#include <memory>
#include <optional>

struct http_parser;
struct http_parser_settings;

// The head of one HTTP/1.1 request or response.
struct HttpHead {
    QByteArray method; // requests: "GET", "POST", ...
    QByteArray target; // requests: the request target, e.g. "/api/v1/upload?x=1"
    int status = 0;    // responses
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased, in order
    std::optional<quint64> contentLength;
    bool chunked = false;
    bool keepAlive = false;
    bool upgrade = false;

    // The first header of that (lower-case) name, or a null array.
    QByteArray header(QByteArrayView lowerName) const;
};

// Incremental HTTP/1.1 parser on http_parser, for the server (requests) and the
// client (responses). It stops after the head and after each complete message,
// so the caller can act (asynchronously) before feeding what follows; bytes not
// consumed stay with the caller.
class HttpMessageParser {
public:
    enum class Kind { request, response };
    enum class State { head, body, complete, failed };

    // Body bytes, delivered as they are parsed. Returning false stops parsing
    // with an error.
    using BodySink = std::function<bool(QByteArrayView chunk)>;

    explicit HttpMessageParser(Kind kind);
    ~HttpMessageParser();
    HttpMessageParser(const HttpMessageParser&) = delete;
    HttpMessageParser& operator=(const HttpMessageParser&) = delete;

    // Parses as much of `data` as the current step allows and returns how many
    // bytes were used: up to the end of the head, or of the message.
    qsizetype feed(QByteArrayView data);
    // The peer closed its side. A body delimited by the close ends here; a
    // message cut short becomes a failure.
    void finish();

    // After the head: where the body goes. Without a sink it is discarded.
    void setBodySink(BodySink sink) { _bodySink = std::move(sink); }
    // After a complete message: ready for the next one on the same connection.
    void reset();

    State state() const { return _state; }
    const HttpHead& head() const { return _head; }
    quint64 bodyBytes() const { return _bodyBytes; }
    QByteArray error() const { return _error; }

private:
    static const http_parser_settings& settings();
    static int onUrl(http_parser* p, const char* at, size_t length);
    static int onHeaderField(http_parser* p, const char* at, size_t length);
    static int onHeaderValue(http_parser* p, const char* at, size_t length);
    static int onHeadersComplete(http_parser* p);
    static int onBody(http_parser* p, const char* at, size_t length);
    static int onMessageComplete(http_parser* p);

    void fail(QByteArray error);

    Kind _kind;
    std::unique_ptr<http_parser> _parser;
    State _state = State::head;
    HttpHead _head;
    bool _inValue = false;
    BodySink _bodySink;
    quint64 _bodyBytes = 0;
    QByteArray _error;
};
