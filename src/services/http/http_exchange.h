#pragma once

#include "models/json.h"
#include "services/http/http_message_parser.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QString>
#include <QUrlQuery>

// One request as the server sees it. The body is filled only for requests whose
// body is buffered; streamed bodies go to an HttpBodySink instead.
struct HttpRequest {
    HttpHead head;
    QString path;
    QUrlQuery query;
    QByteArray body;
    QHostAddress peerAddress;

    const QByteArray& method() const { return head.method; }
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType; // empty: the default plain-text type
    QByteArray body;

    // Compact JSON with the JSON content type.
    static HttpResponse json(int status, const Json& value);
    // The same JSON text with the default plain-text type.
    static HttpResponse plainJson(int status, const Json& value);
    static HttpResponse text(int status, const QByteArray& text);

    // The whole response as it goes on the wire; without the body (but with
    // its length) when it answers a HEAD request.
    QByteArray serialize(bool keepAlive, bool headOnly = false) const;
};

// Receives a request body chunk by chunk as it arrives (uploads).
class HttpBodySink {
public:
    virtual ~HttpBodySink() = default;
    // false stops the body; the connection then answers with fail().
    virtual bool write(QByteArrayView chunk) = 0;
    // The whole body arrived.
    virtual QCoro::Task<HttpResponse> finish() = 0;
    // The body was cut short, or write() refused a chunk.
    virtual QCoro::Task<HttpResponse> fail(QString error) = 0;
};

// What a server connection asks of the application for each request.
class HttpRequestHandler {
public:
    struct Start {
        std::optional<HttpResponse> response; // answer now, without reading the body
        std::unique_ptr<HttpBodySink> sink;   // stream the body here
    };

    virtual ~HttpRequestHandler() = default;
    // The head has arrived. Neither a response nor a sink: buffer the body,
    // then call handle().
    virtual Start begin(const HttpRequest& request) = 0;
    virtual QCoro::Task<HttpResponse> handle(HttpRequest request) = 0;
};
