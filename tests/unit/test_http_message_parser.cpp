/*
 * Checks HttpMessageParser, which takes bytes through feed(), reports how many it used, and learns
 * of end of stream through finish(). The helper feedAll replays a wire in pieces of a chosen size.
 * It offers untaken bytes again with more appended, so each message is checked whole, byte by byte
 * and in odd splits. Cases cover fixed-length, chunked and close-delimited bodies, pipelined
 * leftovers, early end of stream, malformed heads and a body sink that refuses data.
 */
#include "services/http/http_message_parser.h"

#include "test_env.h"

#include <QTest>

// Feeds `wire` in pieces of `step` bytes (the whole at once for 0) and returns
// what was left unconsumed once the message completed or failed.
static QByteArray feedAll(HttpMessageParser& parser, const QByteArray& wire, qsizetype step,
                          QByteArray* body) {
    // The sink is installed before the first feed, so body bytes reach body as soon as the head is
    // done; returning true lets the parser go on.
    parser.setBodySink([body](QByteArrayView chunk) {
        body->append(chunk);
        return true;
    });
    QByteArray rest = wire;
    qsizetype offered = step == 0 ? rest.size() : std::min(step, rest.size());
    // The guard ends the loop when the parser takes nothing and no bytes are left to add, as with
    // a half head fed whole.
    for (int guard = 0; guard < 100000 && !rest.isEmpty(); ++guard) {
        if (parser.state() == HttpMessageParser::State::complete ||
            parser.state() == HttpMessageParser::State::failed) {
            break;
        }
        const qsizetype used = parser.feed(QByteArrayView(rest).first(offered));
        rest.remove(0, used);
        // When nothing was taken, the same bytes are offered again with one more step appended.
        // With step 7, an unfinished head is offered as 7, then 14, then 21 bytes, and after
        // progress the offer drops back to 7.
        offered =
            step == 0 ? rest.size() : std::min(used == 0 ? offered + step : step, rest.size());
    }
    return rest;
}

class TestHttpMessageParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Split anywhere, a request parses the same, and a pipelined request that
    // follows stays unconsumed for the next round.
    void requestsInAnyPieces_data() {
        QTest::addColumn<qsizetype>("step");
        QTest::newRow("whole") << qsizetype(0);
        QTest::newRow("byte by byte") << qsizetype(1);
        QTest::newRow("7 bytes") << qsizetype(7);
    }
    void requestsInAnyPieces() {
        QFETCH(qsizetype, step);
        // Content-Length 11 covers exactly "hello world", so the parser must stop there and leave
        // the GET unconsumed.
        const QByteArray first = "POST /api/v1/upload?sessionId=s&fileId=f HTTP/1.1\r\n"
                                 "Host: x\r\nContent-Length: 11\r\nX-File-Name: a%20b\r\n"
                                 "Expect: 100-continue\r\n\r\nhello world";
        const QByteArray second = "GET /api/v1/info HTTP/1.1\r\nHost: x\r\n\r\n";
        HttpMessageParser parser(HttpMessageParser::Kind::request);
        QByteArray body;
        const QByteArray rest = feedAll(parser, first + second, step, &body);
        QCOMPARE(parser.state(), HttpMessageParser::State::complete);
        QCOMPARE(parser.head().method, QByteArray("POST"));
        QCOMPARE(parser.head().target, QByteArray("/api/v1/upload?sessionId=s&fileId=f"));
        // The header is found by a lower-case name though it was sent as X-File-Name, and its
        // value stays percent-encoded.
        QCOMPARE(parser.head().header("x-file-name"), QByteArray("a%20b"));
        QCOMPARE(parser.head().header("expect"), QByteArray("100-continue"));
        QCOMPARE(parser.head().contentLength, std::optional<quint64>(11));
        // HTTP/1.1 without a Connection header is expected to be keep-alive.
        QVERIFY(parser.head().keepAlive);
        QCOMPARE(body, QByteArray("hello world"));
        QCOMPARE(rest, second);

        // reset() readies the parser for the next message on the same connection.
        parser.reset();
        QByteArray secondBody;
        QVERIFY(feedAll(parser, rest, step, &secondBody).isEmpty());
        QCOMPARE(parser.state(), HttpMessageParser::State::complete);
        QCOMPARE(parser.head().method, QByteArray("GET"));
        QVERIFY(secondBody.isEmpty());
    }

    // The caller sees the head before any body byte goes to a sink, so it can
    // choose where the body goes.
    void stopsAfterTheHead() {
        HttpMessageParser parser(HttpMessageParser::Kind::request);
        const QByteArray wire = "POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";
        // With no sink set, feed() takes only the head and waits in the body state with "abc"
        // unconsumed.
        const qsizetype used = parser.feed(wire);
        QCOMPARE(parser.state(), HttpMessageParser::State::body);
        QCOMPARE(parser.bodyBytes(), quint64(0));
        QByteArray body;
        parser.setBodySink([&body](QByteArrayView chunk) {
            body.append(chunk);
            return true;
        });
        QCOMPARE(parser.feed(QByteArrayView(wire).sliced(used)), wire.size() - used);
        QCOMPARE(parser.state(), HttpMessageParser::State::complete);
        QCOMPARE(body, QByteArray("abc"));
    }

    void chunkedAndCloseDelimitedResponses() {
        HttpMessageParser chunked(HttpMessageParser::Kind::response);
        QByteArray body;
        // Three-byte pieces split the size lines, the CRLFs and the data; the sink receives only
        // the data, without chunk framing.
        feedAll(chunked,
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
                3, &body);
        QCOMPARE(chunked.state(), HttpMessageParser::State::complete);
        QCOMPARE(chunked.head().status, 200);
        QVERIFY(chunked.head().chunked);
        QCOMPARE(body, QByteArray("hello world"));

        // Without a length the body runs until the server closes.
        HttpMessageParser untilClose(HttpMessageParser::Kind::response);
        QByteArray rest;
        // The body collects into rest here; every byte is taken, yet the state stays body until
        // finish() marks the end.
        feedAll(untilClose, "HTTP/1.0 200 OK\r\n\r\nall of it", 0, &rest);
        QCOMPARE(untilClose.state(), HttpMessageParser::State::body);
        untilClose.finish();
        QCOMPARE(untilClose.state(), HttpMessageParser::State::complete);
        QCOMPARE(rest, QByteArray("all of it"));
    }

    // A body cut short by the peer, or a head the peer never finished, is a
    // failure and never a complete message.
    void endOfStreamTooEarlyFails_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("short body")
            << QByteArray("POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
        QTest::newRow("half a head") << QByteArray("POST /x HTTP/1.1\r\nContent-Le");
        QTest::newRow("unfinished chunk")
            << QByteArray("POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab");
    }
    void endOfStreamTooEarlyFails() {
        QFETCH(QByteArray, wire);
        HttpMessageParser parser(HttpMessageParser::Kind::request);
        QByteArray body;
        feedAll(parser, wire, 0, &body);
        // Every row is still unfinished when finish() comes, so each must fail with an error text.
        parser.finish();
        QCOMPARE(parser.state(), HttpMessageParser::State::failed);
        QVERIFY(!parser.error().isEmpty());
    }

    void malformedAndOversizedHeadsFail_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("not http") << QByteArray("\x16\x03\x01 hello\r\n\r\n");
        QTest::newRow("bad header line") << QByteArray("GET / HTTP/1.1\r\nNo colon here\r\n\r\n");
        QTest::newRow("bad content length")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n");
        QTest::newRow("huge header")
            << QByteArray("GET / HTTP/1.1\r\nX: " + QByteArray(200 * 1024, 'a') + "\r\n\r\n");
    }
    void malformedAndOversizedHeadsFail() {
        QFETCH(QByteArray, wire);
        HttpMessageParser parser(HttpMessageParser::Kind::request);
        QByteArray body;
        // feedAll widens the offer by 4096 each time the parser takes nothing, so the 200 KiB
        // header line must make the parser fail rather than wait for the line's end.
        feedAll(parser, wire, 4096, &body);
        QCOMPARE(parser.state(), HttpMessageParser::State::failed);
    }

    void aSinkThatRefusesStopsTheBody() {
        HttpMessageParser parser(HttpMessageParser::Kind::request);
        const QByteArray wire = "POST /x HTTP/1.1\r\nContent-Length: 6\r\n\r\nabcdef";
        const qsizetype head = parser.feed(wire);
        // The sink is set after the head, so the first body chunk meets a sink that returns false,
        // and that alone must fail the parser.
        parser.setBodySink([](QByteArrayView) { return false; });
        parser.feed(QByteArrayView(wire).sliced(head));
        QCOMPARE(parser.state(), HttpMessageParser::State::failed);
    }
};

KITEWAVE_TEST_MAIN(TestHttpMessageParser)
#include "test_http_message_parser.moc"
