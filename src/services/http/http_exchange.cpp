/*
 * Builds the server's responses: the factories fill status, content type and body, and serialize()
 * writes the status line, fixed CORS headers, the content headers, a Connection header and the
 * body. The reason phrase comes from http_parser's status table, with a fallback for codes it
 * lacks.
 */
#include "services/http/http_exchange.h"

#include <http_parser.h>

namespace {

// Reason phrases for the few statuses outside http_parser's table.
QByteArray reasonPhrase(int status) {
    switch (status) {
// Each HTTP_STATUS_MAP entry becomes a case that returns its third argument turned into a string
// literal.
#define KITEWAVE_STATUS_CASE(num, name, string)                                                    \
    case num:                                                                                      \
        return QByteArrayLiteral(#string);
        HTTP_STATUS_MAP(KITEWAVE_STATUS_CASE)
#undef KITEWAVE_STATUS_CASE
    case 499:
        return QByteArrayLiteral("Client Closed Request");
    default:
        // Any other code still gets a phrase, so the status line keeps its three parts, e.g.
        // "HTTP/1.1 599 Status".
        return QByteArrayLiteral("Status");
    }
}

} // namespace

HttpResponse HttpResponse::json(int status, const Json& value) {
    return {status, QByteArrayLiteral("application/json; charset=utf-8"), json::dump(value)};
}

HttpResponse HttpResponse::plainJson(int status, const Json& value) {
    // The content type stays empty, so serialize() falls back to the plain-text type.
    return {status, QByteArray(), json::dump(value)};
}

HttpResponse HttpResponse::text(int status, const QByteArray& text) {
    return {status, QByteArray(), text};
}

QByteArray HttpResponse::serialize(bool keepAlive, bool headOnly) const {
    QByteArray out;
    // 256 bytes is room for the status line and headers, so appending rarely reallocates.
    out.reserve(256 + body.size());
    out += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    out += "Access-Control-Allow-Origin: *\r\n"
           "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
           "Access-Control-Allow-Headers: *\r\n";
    // 1xx, 204 and 304 responses carry neither a body nor a length.
    const bool bodyAllowed = status >= 200 && status != 204 && status != 304;
    if (bodyAllowed) {
        out +=
            "Content-Type: " +
            (contentType.isEmpty() ? QByteArrayLiteral("text/plain; charset=utf-8") : contentType) +
            "\r\n";
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    // For HEAD the Content-Length stays in the head, but the body bytes are left out.
    if (bodyAllowed && !headOnly) {
        out += body;
    }
    return out;
}
