/*
 * Checks the connection text that DirectP2pService writes for a QR code and the parser that reads
 * such texts back. writes compares buildQrPayload output with exact strings. parses flattens each
 * parse result into one line through describe, and also checks the try order from allLanIps and
 * that hasUsableLanIp agrees with the presence of ip. roundTrips feeds the writer's output
 * straight into the parser and expects the addresses, port and absent hotspot fields to survive.
 * Each test reads its rows from the matching _data slot through QFETCH, so column names and types
 * must agree between the two.
 */
#include "models/qr_payload.h"
#include "services/direct_p2p_service.h"

#include "test_env.h"

#include <QTest>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Prints an absent field as "-", so an expected line can tell an absent value from an empty one,
// which prints as nothing.
QString orDash(const std::optional<QString>& value) {
    return value ? *value : u"-"_s;
}

// One line per parse result, so a data row states the whole expected record.
QString describe(const std::optional<ParsedQrPayload>& payload) {
    // A text the parser rejects has no payload at all, shown as "none". A payload whose ip is
    // merely absent prints as "ip=-".
    if (!payload) {
        return u"none"_s;
    }
    // Alternatives are joined with commas, so an empty list prints as "alts=" and their order in
    // the record is part of the expected line.
    return u"ip=%1 alts=%2 port=%3 ssid=%4 pass=%5 p2pIp=%6"_s.arg(
        orDash(payload->ip), payload->alternativeIps.join(u','), QString::number(payload->port),
        orDash(payload->ssid), orDash(payload->pass), orDash(payload->p2pIp));
}

} // namespace

class TestQrPayload : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Columns follow the argument order of buildQrPayload. An empty std::optional in the id and
    // primary columns means "not given", which differs from an empty string in the id column.
    void writes_data() {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<std::optional<QString>>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("primary");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("expected");

        const std::optional<QString> none;
        // The primary address becomes the host and the others go to alts. The space in the name is
        // written as '+', and the keys come in the order alts, id, name.
        QTest::newRow("two addresses")
            << QStringList{u"192.168.1.20"_s, u"10.0.0.5"_s} << std::optional(u"3f2a9c1b"_s)
            << u"Office PC"_s << std::optional(u"192.168.1.20"_s) << 53318
            << u"kitewave://192.168.1.20:53318?alts=10.0.0.5&id=3f2a9c1b&name=Office+PC"_s;
        // Several alternatives are joined by a comma escaped as %2C. An absent id and an empty
        // name add no keys.
        QTest::newRow("three addresses, comma escaped")
            << QStringList{u"192.168.1.20"_s, u"10.0.0.5"_s, u"172.16.0.9"_s} << none << u""_s
            << std::optional(u"192.168.1.20"_s) << 53318
            << u"kitewave://192.168.1.20:53318?alts=10.0.0.5%2C172.16.0.9"_s;
        QTest::newRow("no address") << QStringList{} << std::optional(u"ab"_s) << u"Desk"_s << none
                                    << 53318 << u"kitewave://0.0.0.0:53318?id=ab&name=Desk"_s;
        // An empty id is dropped like an absent one. With no keys left, the text has no '?' at
        // all.
        QTest::newRow("no id, empty name, no query")
            << QStringList{u"192.168.1.20"_s} << std::optional(u""_s) << u""_s << none << 40000
            << u"kitewave://192.168.1.20:40000"_s;
        QTest::newRow("primary leads; blanks, zeros and repeats skipped")
            << QStringList{u" 10.0.0.5 "_s, u""_s, u"0.0.0.0"_s, u"192.168.1.20"_s, u"10.0.0.5"_s}
            << none << u""_s << std::optional(u"192.168.1.20"_s) << 53318
            << u"kitewave://192.168.1.20:53318?alts=10.0.0.5"_s;
        QTest::newRow("unusable primary")
            << QStringList{u"10.0.0.5"_s} << none << u""_s << std::optional(u"0.0.0.0"_s) << 53318
            << u"kitewave://10.0.0.5:53318"_s;
        // The name is UTF-8 percent-encoded with capital hex digits. A space becomes '+', the
        // characters & + = % / ? are escaped, and ~ _ . - stay as they are.
        QTest::newRow("name escaping")
            << QStringList{} << none << u"Ünï & C++ = 100%/ok?~_.-"_s << none << 53318
            << u"kitewave://0.0.0.0:53318?name=%C3%9Cn%C3%AF+%26+C%2B%2B+%3D+100%25%2Fok%3F~_.-"_s;
    }
    // The whole text is compared, so key order, escaping and the absence of a trailing '?' all
    // count.
    void writes() {
        QFETCH(QStringList, addresses);
        QFETCH(std::optional<QString>, id);
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, primary);
        QFETCH(int, port);
        QFETCH(QString, expected);
        QCOMPARE(DirectP2pService::buildQrPayload(addresses, id, name, primary, port), expected);
    }

    void parses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("tryOrder");

        // Each row gives a text, the describe() line expected for its parse, and the order
        // allLanIps must return. tryOrder defaults to empty for rows that give none.
        const auto row = [](const char* tag, const QString& text, const QString& expected,
                            const QStringList& tryOrder = {}) {
            QTest::newRow(tag) << text << expected << tryOrder;
        };
        // Suffix for payloads that carry no ssid, pass or p2pIp.
        const auto noHotspot = u" ssid=- pass=- p2pIp=-"_s;

        // Written texts and hand-made ones.
        row("written", u"kitewave://192.168.1.20:53318?alts=10.0.0.5&id=3f2a9c1b&name=Office+PC"_s,
            u"ip=192.168.1.20 alts=10.0.0.5 port=53318"_s + noHotspot,
            {u"192.168.1.20"_s, u"10.0.0.5"_s});
        // An escaped comma in alts splits just as a raw one does.
        row("alts escaped comma", u"kitewave://1.1.1.1:53318?alts=2.2.2.2%2C3.3.3.3"_s,
            u"ip=1.1.1.1 alts=2.2.2.2,3.3.3.3 port=53318"_s + noHotspot,
            {u"1.1.1.1"_s, u"2.2.2.2"_s, u"3.3.3.3"_s});
        row("alts raw comma, spaces, blanks, zeros",
            u"kitewave://1.1.1.1:5?alts=+2.2.2.2+,,0.0.0.0,3.3.3.3"_s,
            u"ip=1.1.1.1 alts=2.2.2.2,3.3.3.3 port=5"_s + noHotspot,
            {u"1.1.1.1"_s, u"2.2.2.2"_s, u"3.3.3.3"_s});
        // The record keeps alts exactly as written, repeats included. allLanIps puts the host
        // first and lists each address once.
        row("alts repeat themselves and the host",
            u"kitewave://1.1.1.1:53318?alts=2.2.2.2,1.1.1.1,2.2.2.2"_s,
            u"ip=1.1.1.1 alts=2.2.2.2,1.1.1.1,2.2.2.2 port=53318"_s + noHotspot,
            {u"1.1.1.1"_s, u"2.2.2.2"_s});
        row("host 0.0.0.0, no alts", u"kitewave://0.0.0.0:53318?id=ab"_s,
            u"ip=- alts= port=53318"_s + noHotspot);
        // Alternatives still count when the host is unusable, so the single alternative is the
        // only address tried.
        row("host 0.0.0.0 with alts", u"kitewave://0.0.0.0:53318?alts=2.2.2.2"_s,
            u"ip=- alts=2.2.2.2 port=53318"_s + noHotspot, {u"2.2.2.2"_s});
        // A missing, zero or empty port each fall back to 53318.
        row("no port", u"kitewave://1.1.1.1?name=x"_s, u"ip=1.1.1.1 alts= port=53318"_s + noHotspot,
            {u"1.1.1.1"_s});
        row("port 0", u"kitewave://1.1.1.1:0"_s, u"ip=1.1.1.1 alts= port=53318"_s + noHotspot,
            {u"1.1.1.1"_s});
        row("empty port", u"kitewave://1.1.1.1:/"_s, u"ip=1.1.1.1 alts= port=53318"_s + noHotspot,
            {u"1.1.1.1"_s});
        // Surrounding spaces and the newline are trimmed. The http scheme is read like the
        // connection scheme, and the path, query and fragment are ignored apart from the port
        // 8080.
        row("http with path", u"  http://1.1.1.1:8080/info?x=1#top \n"_s,
            u"ip=1.1.1.1 alts= port=8080"_s + noHotspot, {u"1.1.1.1"_s});
        row("http without port", u"http://1.1.1.1"_s, u"ip=1.1.1.1 alts= port=53318"_s + noHotspot,
            {u"1.1.1.1"_s});
        // p2pOnly=1 keeps the host out of the LAN addresses and, with no p2pIp given, makes it the
        // p2pIp. pass is percent-decoded, so %26 becomes '&'.
        row("p2pOnly with ssid, no p2pIp",
            u"kitewave://192.168.49.1:53318?p2pOnly=1&ssid=DIRECT-ab&pass=s3cr%26t"_s,
            u"ip=- alts= port=53318 ssid=DIRECT-ab pass=s3cr&t p2pIp=192.168.49.1"_s);
        // A value other than 1, here "true", leaves the host as a LAN address and adds nothing of
        // a hotspot.
        row("p2pOnly other than 1 keeps the host", u"kitewave://1.1.1.1?p2pOnly=true"_s,
            u"ip=1.1.1.1 alts= port=53318"_s + noHotspot, {u"1.1.1.1"_s});
        // An explicit p2pIp is kept while the host stays a LAN address. A pass that is not given
        // prints as "-".
        row("explicit p2pIp", u"kitewave://1.1.1.1?ssid=net&p2pIp=192.168.49.1"_s,
            u"ip=1.1.1.1 alts= port=53318 ssid=net pass=- p2pIp=192.168.49.1"_s, {u"1.1.1.1"_s});
        // An empty ssid counts as absent, so no hotspot field is filled in, not even p2pIp from
        // the host.
        row("empty ssid, no p2pIp", u"kitewave://1.1.1.1?ssid=&pass="_s,
            u"ip=1.1.1.1 alts= port=53318"_s + noHotspot, {u"1.1.1.1"_s});
        // An empty p2pIp also reads as absent, and the host is not put in its place even though an
        // ssid is given.
        row("empty p2pIp is not replaced", u"kitewave://1.1.1.1?ssid=net&p2pIp="_s,
            u"ip=1.1.1.1 alts= port=53318 ssid=net pass=- p2pIp=-"_s, {u"1.1.1.1"_s});
        // With an ssid and no p2pIp, the host also becomes p2pIp, as this expected line shows.
        row("first of repeated keys wins", u"kitewave://1.1.1.1?ssid=a&ssid=b"_s,
            u"ip=1.1.1.1 alts= port=53318 ssid=a pass=- p2pIp=1.1.1.1"_s, {u"1.1.1.1"_s});

        // Plain addresses.
        row("plain", u"  192.168.1.20 \t"_s, u"ip=192.168.1.20 alts= port=53318"_s + noHotspot,
            {u"192.168.1.20"_s});
        // Digits after the first ':' are the port, and the path after them is dropped.
        row("plain with port and path", u"192.168.1.20:8080/x"_s,
            u"ip=192.168.1.20 alts= port=8080"_s + noHotspot, {u"192.168.1.20"_s});
        // Without ":" the whole text is the address.
        row("plain with path", u"192.168.1.20/x"_s,
            u"ip=192.168.1.20/x alts= port=53318"_s + noHotspot, {u"192.168.1.20/x"_s});
        // A port that is not a number, or that is empty, leaves the default port but keeps the
        // host.
        row("plain, port not a number", u"192.168.1.20:abc"_s,
            u"ip=192.168.1.20 alts= port=53318"_s + noHotspot, {u"192.168.1.20"_s});
        row("plain, port missing", u"192.168.1.20:"_s,
            u"ip=192.168.1.20 alts= port=53318"_s + noHotspot, {u"192.168.1.20"_s});
        // The port is not range-checked: 70000 comes through unchanged.
        row("plain, port read as it stands", u"192.168.1.20:70000"_s,
            u"ip=192.168.1.20 alts= port=70000"_s + noHotspot, {u"192.168.1.20"_s});
        row("plain 0.0.0.0", u"0.0.0.0:53318"_s, u"ip=- alts= port=53318"_s + noHotspot);

        // Nothing to connect to.
        row("empty", u""_s, u"none"_s);
        row("blank", u" \n\t "_s, u"none"_s);
        row("colon only", u":53318"_s, u"none"_s);

        // Addresses are not checked: a name or garbage fails when it is tried.
        row("garbage", u"hello world"_s, u"ip=hello world alts= port=53318"_s + noHotspot,
            {u"hello world"_s});
        row("host name", u"desk.local:53318"_s, u"ip=desk.local alts= port=53318"_s + noHotspot,
            {u"desk.local"_s});
        // The scheme is not recognised, so the text splits at its first ':'. "https" becomes the
        // host, and the rest is not a number, which gives the default port.
        row("other scheme reads as a plain text", u"https://1.1.1.1:53318"_s,
            u"ip=https alts= port=53318"_s + noHotspot, {u"https"_s});
        // When the URI gives no host, or a port that is not a number, the same plain split
        // applies, so the scheme name becomes the host.
        row("a URI without host reads as a plain text", u"kitewave://:53318?alts=2.2.2.2"_s,
            u"ip=kitewave alts= port=53318"_s + noHotspot, {u"kitewave"_s});
        row("a URI with a bad port reads as a plain text", u"kitewave://1.1.1.1:abc"_s,
            u"ip=kitewave alts= port=53318"_s + noHotspot, {u"kitewave"_s});
        // The part before '@' is skipped, and only what follows it is the host.
        row("user information is not the host", u"kitewave://me@1.1.1.1:53318"_s,
            u"ip=1.1.1.1 alts= port=53318"_s + noHotspot, {u"1.1.1.1"_s});
        // The text is never read as JSON: nesting costs nothing.
        row("JSON nested 100,000 deep",
            QString(u"{\"a\":"_s.repeated(100'000) + u'1' + u"}"_s.repeated(100'000)),
            u"ip={\"a\" alts= port=53318"_s + noHotspot, {u"{\"a\""_s});
        row("alts and p2pIp kept as written",
            u"kitewave://1.1.1.1?alts=nas.local,2.2.2.2,,0.0.0.0&ssid=n&p2pIp=gw"_s,
            u"ip=1.1.1.1 alts=nas.local,2.2.2.2 port=53318 ssid=n pass=- p2pIp=gw"_s,
            {u"1.1.1.1"_s, u"nas.local"_s, u"2.2.2.2"_s});
    }
    void parses() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QStringList, tryOrder);
        const auto payload = DirectP2pService::parseQrPayload(text);
        QCOMPARE(describe(payload), expected);
        if (payload) {
            // For every payload the try order is checked too, and hasUsableLanIp must be true
            // exactly when ip is present.
            QCOMPARE(payload->allLanIps(), tryOrder);
            QCOMPARE(payload->hasUsableLanIp(), payload->ip.has_value());
        }
    }

    // What the receiver writes, the sender reads back: the same addresses in
    // the same order, the same port, and no hotspot.
    void roundTrips_data() {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<std::optional<QString>>("primary");
        QTest::addColumn<int>("port");
        QTest::addColumn<QStringList>("tryOrder");

        QTest::newRow("one") << QStringList{u"192.168.1.20"_s} << std::optional(u"192.168.1.20"_s)
                             << 53318 << QStringList{u"192.168.1.20"_s};
        // The primary moves ahead of the addresses listed before it, and the low port 1024 is
        // carried through.
        QTest::newRow("three, primary last in the list")
            << QStringList{u"10.0.0.5"_s, u"172.16.0.9"_s, u"192.168.1.20"_s}
            << std::optional(u"192.168.1.20"_s) << 1024
            << QStringList{u"192.168.1.20"_s, u"10.0.0.5"_s, u"172.16.0.9"_s};
        // Without a primary the first address leads. 65535 is the highest port.
        QTest::newRow("no primary")
            << QStringList{u"10.0.0.5"_s, u"10.0.0.6"_s} << std::optional<QString>() << 65535
            << QStringList{u"10.0.0.5"_s, u"10.0.0.6"_s};
        QTest::newRow("none") << QStringList{} << std::optional<QString>() << 53318
                              << QStringList{};
    }
    void roundTrips() {
        QFETCH(QStringList, addresses);
        QFETCH(std::optional<QString>, primary);
        QFETCH(int, port);
        QFETCH(QStringList, tryOrder);
        // A name full of separators must not leak into the other fields.
        const QString text = DirectP2pService::buildQrPayload(addresses, u"id&alts=9.9.9.9"_s,
                                                              u"A & B, ?#:/ = ü+"_s, primary, port);
        // The id hides an "alts=" key behind an '&'. It must stay escaped, so the try order below
        // holds only the written addresses, and the ':' and '/' in the name must not change the
        // port.
        const auto payload = DirectP2pService::parseQrPayload(text);
        // The written text is printed if it does not parse.
        QVERIFY2(payload.has_value(), qPrintable(text));
        QCOMPARE(payload->allLanIps(), tryOrder);
        QCOMPARE(payload->hasUsableLanIp(), !tryOrder.isEmpty());
        QCOMPARE(payload->port, port);
        // The writer adds no hotspot keys, so all three fields must read back as absent.
        QVERIFY(!payload->ssid && !payload->pass && !payload->p2pIp);
    }
};

KITEWAVE_TEST_MAIN(TestQrPayload)
#include "test_qr_payload.moc"
