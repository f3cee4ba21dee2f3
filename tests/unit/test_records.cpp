// Unit tests for the value records: NearbyDevice, FileTransfer (with
// TransferStatus) and AirGrabSession, including their JSON forms.

#include "models/air_session.h"
#include "models/device.h"
#include "models/json.h"
#include "models/transfer.h"
#include "test_env.h"

#include <QDateTime>
#include <QSet>
#include <QTest>
#include <QTimeZone>

#include <chrono>
#include <functional>
#include <limits>

// Lets TransferStatus serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(TransferStatus)

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Largest timestamp magnitude, in milliseconds, that the tables below expect AirGrabSession to
// read back exactly. One more in either direction is rejected.
constexpr qint64 kMaxTimestampMs = 8'640'000'000'000'000;

// Collects the keys in the object's iteration order. Comparing the result with an ordered list
// therefore checks member order as well as member names.
QStringList keysOf(const Json& object) {
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.append(json::text(it.key()));
    }
    return keys;
}

QString textOf(const Json& value) {
    return json::text(value.get<std::string>());
}

Json parsed(const QByteArray& text) {
    return json::parse(text);
}

// Wraps text in U+2066 and U+2069, the marks formattedSpeed puts around its result.
QString isolated(const QString& text) {
    return QChar(0x2066) + text + QChar(0x2069);
}

// Sets every field, including all four direct-link ones, so toJson writes 11 members and
// hasDirectCredentials holds.
NearbyDevice fullDevice() {
    return NearbyDevice(u"a1b2c3d4"_s, u"Living room"_s, u"192.168.1.20"_s, 53318, u"linux"_s,
                        NearbyDevice::kDefaultServiceId, {}, u"wifi_direct"_s,
                        u"02:11:22:33:44:55"_s, u"DIRECT-kw-a1b2"_s, u"s3cret-pass"_s,
                        u"192.168.49.1"_s);
}

// Builds a local-time QDateTime, so these dates follow the zone set in initTestCase.
QDateTime localTime(int year, int month, int day, int h, int m, int s, int ms) {
    return QDateTime(QDate(year, month, day), QTime(h, m, s, ms));
}

} // namespace

class TestRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    // NearbyDevice: reading
    void deviceFromEmptyObjectUsesDefaults();
    void deviceFromJsonReadsEveryMember();
    void deviceNullMembersCountAsMissing();
    void deviceReadIgnoresUnknownKeys();
    void devicePortAcceptsAnyNumber_data();
    void devicePortAcceptsAnyNumber();
    void deviceReadRejectsWrongTypes_data();
    void deviceReadRejectsWrongTypes();
    void deviceNameIsSanitised_data();
    void deviceNameIsSanitised();

    // NearbyDevice: writing and round trip
    void deviceToJsonWithoutDirectLinkFields();
    void deviceToJsonWithAllFields();
    void deviceToJsonWritesOnlyPresentDirectLinkFields();
    void deviceJsonRoundTrip();

    // NearbyDevice: identity and derived properties
    void deviceEqualityAndHashUseIdOnly();
    void deviceHasLanIp_data();
    void deviceHasLanIp();
    void deviceIsWifiDirect_data();
    void deviceIsWifiDirect();
    void deviceHasDirectCredentials_data();
    void deviceHasDirectCredentials();
    void deviceCopyWithReplacesGivenFields();
    void deviceCopyWithKeepsServiceIdAndCannotClearOptionals();
    void deviceToString();

    // FileTransfer and TransferStatus
    void transferStatusFinalityAndText_data();
    void transferStatusFinalityAndText();
    void transferProgress_data();
    void transferProgress();
    void transferFormattedSpeed_data();
    void transferFormattedSpeed();
    void transferCopyWithKeepsIdentity();
    void transferCopyWithCannotClearOptionals();
    void transferToJsonMemberOrderAndNulls();
    void transferToJsonWithAllFields();
    void transferToJsonStatusOrdinal_data();
    void transferToJsonStatusOrdinal();
    void transferCreatedAtIsWrittenAsLocalTime();

    // AirGrabSession
    void airFromEmptyObjectUsesDefaults();
    void airNullSenderReadsAsEmptySender();
    void airWithoutExpiryLastsTwentySeconds();
    void airExpiry_data();
    void airExpiry();
    void airExpiresAtMsRoundTrip_data();
    void airExpiresAtMsRoundTrip();
    void airExpiresAtMsIsTruncated_data();
    void airExpiresAtMsIsTruncated();
    void airCountsAreTruncated();
    void airReadRejectsWrongTypes_data();
    void airReadRejectsWrongTypes();
    void airToJsonMemberOrder();
    void airJsonRoundTrip();
    void airCopyWith();

    // Parsing text from peers
    void jsonDepthIsBounded_data();
    void jsonDepthIsBounded();
};

// Runs once before every other test. The expected createdAt text and the read-back checks depend
// on the zone it sets.
void TestRecords::initTestCase() {
    // A local zone away from UTC, with a half-hour offset, so that mix-ups
    // between local time and UTC show. A POSIX rule needs no zone database.
    qputenv("TZ", "KWT-5:30");
    // Makes the C library reread TZ before any local-time conversion happens.
    tzset();
    const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0);
    // 5 * 3600 + 30 * 60 is 19800 seconds. If the zone did not take effect, the run only warns and
    // goes on in the system zone.
    if (epoch.offsetFromUtc() != 5 * 3600 + 30 * 60) {
        qWarning("local zone override not in effect; running with the system zone");
    }
}

// ---------------------------------------------------------------------------
// NearbyDevice: reading

// Every member of a device read from an object without usable members.
static void checkDeviceDefaults(const NearbyDevice& d) {
    // The defaults: an empty id and ip, name "Unknown", port 53318, type "unknown", the default
    // service id and "lan". All four direct-link fields are absent.
    QCOMPARE(d.id(), QString());
    QCOMPARE(d.name(), u"Unknown"_s);
    QCOMPARE(d.ip(), QString());
    QCOMPARE(d.port(), 53318);
    QCOMPARE(d.deviceType(), u"unknown"_s);
    QCOMPARE(d.serviceId(), u"com.quartzhollow.kitewave"_s);
    QCOMPARE(d.connectionType(), u"lan"_s);
    QVERIFY(!d.p2pDeviceAddress().has_value());
    QVERIFY(!d.p2pSsid().has_value());
    QVERIFY(!d.p2pPassphrase().has_value());
    QVERIFY(!d.p2pGoIp().has_value());
}

void TestRecords::deviceFromEmptyObjectUsesDefaults() {
    // lastSeen is not taken from the object. It is set while reading, so it must fall between the
    // two clock readings.
    const QDateTime before = QDateTime::currentDateTime();
    const NearbyDevice d = NearbyDevice::fromJson(Json::object());
    const QDateTime after = QDateTime::currentDateTime();

    checkDeviceDefaults(d);
    QVERIFY(!d.hasLanIp());
    QVERIFY(!d.isWifiDirect());
    QVERIFY(!d.hasDirectCredentials());
    QVERIFY(d.lastSeen() >= before);
    QVERIFY(d.lastSeen() <= after);
}

// Each member is given a non-default value, so a member read into the wrong field shows. The
// derived checks also hold: a non-empty ip, a "hotspot" connection and both credentials present.
void TestRecords::deviceFromJsonReadsEveryMember() {
    const NearbyDevice d = NearbyDevice::fromJson(parsed(R"({
        "id": "0badc0de", "name": "Kitchen laptop", "ip": "10.0.0.7", "port": 40000,
        "deviceType": "windows", "serviceId": "org.example.other",
        "connectionType": "hotspot", "p2pDeviceAddress": "aa:bb:cc:dd:ee:ff",
        "p2pSsid": "DIRECT-xy", "p2pPassphrase": "pw12345678", "p2pGoIp": "192.168.49.1"
    })"));

    QCOMPARE(d.id(), u"0badc0de"_s);
    QCOMPARE(d.name(), u"Kitchen laptop"_s);
    QCOMPARE(d.ip(), u"10.0.0.7"_s);
    QCOMPARE(d.port(), 40000);
    QCOMPARE(d.deviceType(), u"windows"_s);
    QCOMPARE(d.serviceId(), u"org.example.other"_s);
    QCOMPARE(d.connectionType(), u"hotspot"_s);
    QCOMPARE(d.p2pDeviceAddress().value_or(QString()), u"aa:bb:cc:dd:ee:ff"_s);
    QCOMPARE(d.p2pSsid().value_or(QString()), u"DIRECT-xy"_s);
    QCOMPARE(d.p2pPassphrase().value_or(QString()), u"pw12345678"_s);
    QCOMPARE(d.p2pGoIp().value_or(QString()), u"192.168.49.1"_s);
    QVERIFY(d.hasLanIp());
    QVERIFY(d.isWifiDirect());
    QVERIFY(d.hasDirectCredentials());
}

// An explicit null in every member gives the same record as the empty object, with no type error.
void TestRecords::deviceNullMembersCountAsMissing() {
    const NearbyDevice d = NearbyDevice::fromJson(parsed(R"({
        "id": null, "name": null, "ip": null, "port": null, "deviceType": null,
        "serviceId": null, "connectionType": null, "p2pDeviceAddress": null,
        "p2pSsid": null, "p2pPassphrase": null, "p2pGoIp": null
    })"));

    checkDeviceDefaults(d);
}

void TestRecords::deviceReadIgnoresUnknownKeys() {
    const NearbyDevice d = NearbyDevice::fromJson(
        parsed(R"({"id": "cafe0001", "lastSeen": "yesterday", "extra": {"a": [1, 2]}, "v": 9})"));
    QCOMPARE(d.id(), u"cafe0001"_s);
    // The unknown keys, and the text "lastSeen", are neither rejected nor kept. The written form
    // still has only the 7 base members.
    QCOMPARE(d.toJson().size(), size_t(7));
}

// Reals are truncated toward zero, so -0.9 reads as 0. Both int bounds are accepted, as integers
// and as reals.
void TestRecords::devicePortAcceptsAnyNumber_data() {
    QTest::addColumn<QByteArray>("port");
    QTest::addColumn<int>("expected");

    QTest::newRow("integer") << QByteArray("8080") << 8080;
    QTest::newRow("real truncated") << QByteArray("53318.9") << 53318;
    QTest::newRow("real with exponent") << QByteArray("5.3318e4") << 53318;
    QTest::newRow("negative real toward zero") << QByteArray("-0.9") << 0;
    QTest::newRow("largest int") << QByteArray("2147483647") << std::numeric_limits<int>::max();
    QTest::newRow("largest int, real")
        << QByteArray("2147483647.9") << std::numeric_limits<int>::max();
    QTest::newRow("smallest int") << QByteArray("-2147483648") << std::numeric_limits<int>::min();
}

void TestRecords::devicePortAcceptsAnyNumber() {
    QFETCH(QByteArray, port);
    QFETCH(int, expected);
    // The number is pasted into the text as written, so the parser sees the real and exponent
    // forms and not a converted value.
    const NearbyDevice d = NearbyDevice::fromJson(parsed("{\"port\": " + port + '}'));
    QCOMPARE(d.port(), expected);
}

// Each row holds one member of the wrong type or out of int range, or has a root that is not an
// object. 2147483648 is one past the largest int and -2147483649 one below the smallest.
void TestRecords::deviceReadRejectsWrongTypes_data() {
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("id number") << QByteArray(R"({"id": 42})");
    QTest::newRow("name number") << QByteArray(R"({"name": 7})");
    QTest::newRow("name object") << QByteArray(R"({"name": {"first": "A"}})");
    QTest::newRow("ip bool") << QByteArray(R"({"ip": true})");
    QTest::newRow("port string") << QByteArray(R"({"port": "53318"})");
    QTest::newRow("port bool") << QByteArray(R"({"port": false})");
    QTest::newRow("port huge real") << QByteArray(R"({"port": 1e300})");
    QTest::newRow("port huge negative real") << QByteArray(R"({"port": -1e300})");
    QTest::newRow("port above int") << QByteArray(R"({"port": 2147483648})");
    QTest::newRow("port real above int") << QByteArray(R"({"port": 2147483648.0})");
    QTest::newRow("port below int") << QByteArray(R"({"port": -2147483649})");
    QTest::newRow("port above int64") << QByteArray(R"({"port": 18446744073709551615})");
    QTest::newRow("deviceType array") << QByteArray(R"({"deviceType": ["linux"]})");
    QTest::newRow("serviceId object") << QByteArray(R"({"serviceId": {}})");
    QTest::newRow("connectionType number") << QByteArray(R"({"connectionType": 1})");
    QTest::newRow("p2pDeviceAddress array") << QByteArray(R"({"p2pDeviceAddress": []})");
    QTest::newRow("p2pSsid number") << QByteArray(R"({"p2pSsid": 12345})");
    QTest::newRow("p2pPassphrase bool") << QByteArray(R"({"p2pPassphrase": true})");
    QTest::newRow("p2pGoIp number") << QByteArray(R"({"p2pGoIp": 3232248065})");
    // Three valid members do not save the record: one bad member fails the whole read.
    QTest::newRow("valid members, one bad")
        << QByteArray(R"({"id": "a1b2c3d4", "name": "Ok", "ip": "10.0.0.2", "port": "80"})");
    QTest::newRow("not an object: array") << QByteArray(R"([{"id": "a1b2c3d4"}])");
    QTest::newRow("not an object: string") << QByteArray(R"("a1b2c3d4")");
    QTest::newRow("not an object: number") << QByteArray("53318");
    QTest::newRow("not an object: null") << QByteArray("null");
}

void TestRecords::deviceReadRejectsWrongTypes() {
    QFETCH(QByteArray, text);
    const Json value = parsed(text);
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, NearbyDevice::fromJson(value));
}

// The rows expect the listed direction marks, C0 and C1 controls and DEL to be dropped, and outer
// spaces to be trimmed. Inner spaces and right-to-left letters are kept.
void TestRecords::deviceNameIsSanitised_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    const QChar lrm(0x200E), rlm(0x200F), rle(0x202B), rlo(0x202E), lri(0x2066), rli(0x2067),
        pdi(0x2069);
    QTest::newRow("plain") << u"Desk PC"_s << u"Desk PC"_s;
    // A name that cleans down to nothing stays empty. It does not fall back to the "Unknown" used
    // for a missing name.
    QTest::newRow("only controls and spaces")
        << QString(u"  "_s + lrm + rlm + u' ' + rle + rlo + lri + rli + pdi + u"  "_s) << QString();
    QTest::newRow("only spaces") << u"   "_s << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("isolated and padded")
        << QString(u"  "_s + lri + u"Alice"_s + pdi + u' ') << u"Alice"_s;
    // Dropping the override joins the text on both sides into "photognp.exe".
    QTest::newRow("override inside")
        << QString(u"photo"_s + rlo + u"gnp.exe"_s) << u"photognp.exe"_s;
    QTest::newRow("inner spaces kept") << u" Bob  phone "_s << u"Bob  phone"_s;
    QTest::newRow("right-to-left letters kept")
        << QString(rlm + u"\u05D3\u05E0\u05D9"_s) << u"\u05D3\u05E0\u05D9"_s;
    // A line break or an escape sequence would forge lines in logs and terminals.
    QTest::newRow("line breaks and escapes")
        << u"Alice\n[HttpServer] ok\u001B[2J\r"_s << u"Alice[HttpServer] ok[2J"_s;
    // U+0085 and U+009B are C1 controls and U+007F is DEL. All three vanish, leaving "Bob" next to
    // " phone".
    QTest::newRow("C1 and DEL") << u"Bob\u0085\u009B\u007F phone"_s << u"Bob phone"_s;
    QTest::newRow("only control characters") << u"\t\u0000\u0007\u0090"_s << QString();
}

void TestRecords::deviceNameIsSanitised() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    Json value = Json::object();
    // The name is put into the object as a JSON string, so the cleaning runs inside fromJson.
    value["name"] = json::utf8(name);
    QCOMPARE(NearbyDevice::fromJson(value).name(), expected);
}

// ---------------------------------------------------------------------------
// NearbyDevice: writing and round trip

void TestRecords::deviceToJsonWithoutDirectLinkFields() {
    // Leaves service id, lastSeen, connection type and the direct-link fields at their constructor
    // defaults.
    const NearbyDevice d(u"a1b2c3d4"_s, u"Desk"_s, u"192.168.1.20"_s, 53318, u"linux"_s);
    const Json out = d.toJson();

    // Absent direct-link fields are left out of the object, not written as null, so only 7 keys
    // appear.
    QCOMPARE(keysOf(out), QStringList({u"id"_s, u"name"_s, u"ip"_s, u"port"_s, u"deviceType"_s,
                                       u"serviceId"_s, u"connectionType"_s}));
    QCOMPARE(textOf(out["id"]), u"a1b2c3d4"_s);
    QCOMPARE(textOf(out["name"]), u"Desk"_s);
    QCOMPARE(textOf(out["ip"]), u"192.168.1.20"_s);
    // The port must be written as a JSON integer, not a real.
    QVERIFY(out["port"].is_number_integer());
    QCOMPARE(out["port"].get<int>(), 53318);
    QCOMPARE(textOf(out["deviceType"]), u"linux"_s);
    QCOMPARE(textOf(out["serviceId"]), u"com.quartzhollow.kitewave"_s);
    QCOMPARE(textOf(out["connectionType"]), u"lan"_s);
}

void TestRecords::deviceToJsonWithAllFields() {
    const Json out = fullDevice().toJson();
    QCOMPARE(keysOf(out), QStringList({u"id"_s, u"name"_s, u"ip"_s, u"port"_s, u"deviceType"_s,
                                       u"serviceId"_s, u"connectionType"_s, u"p2pDeviceAddress"_s,
                                       u"p2pSsid"_s, u"p2pPassphrase"_s, u"p2pGoIp"_s}));
    QCOMPARE(textOf(out["connectionType"]), u"wifi_direct"_s);
    QCOMPARE(textOf(out["p2pDeviceAddress"]), u"02:11:22:33:44:55"_s);
    QCOMPARE(textOf(out["p2pSsid"]), u"DIRECT-kw-a1b2"_s);
    QCOMPARE(textOf(out["p2pPassphrase"]), u"s3cret-pass"_s);
    QCOMPARE(textOf(out["p2pGoIp"]), u"192.168.49.1"_s);
}

void TestRecords::deviceToJsonWritesOnlyPresentDirectLinkFields() {
    // An empty text is present, and written; an absent one is left out.
    const NearbyDevice d(u"a1b2c3d4"_s, u"Desk"_s, QString(), 53318, u"linux"_s,
                         NearbyDevice::kDefaultServiceId, {}, u"hotspot"_s, std::nullopt,
                         u"DIRECT-only"_s, QString(), std::nullopt);
    const Json out = d.toJson();
    // p2pDeviceAddress and p2pGoIp are absent and missing from the keys. The present but empty
    // passphrase is kept in its place.
    QCOMPARE(keysOf(out),
             QStringList({u"id"_s, u"name"_s, u"ip"_s, u"port"_s, u"deviceType"_s, u"serviceId"_s,
                          u"connectionType"_s, u"p2pSsid"_s, u"p2pPassphrase"_s}));
    QCOMPARE(textOf(out["p2pPassphrase"]), QString());
    QCOMPARE(textOf(out["ip"]), QString());
}

// lastSeen is not part of the JSON form, so the copy read back gets the time of reading instead of
// longAgo.
void TestRecords::deviceJsonRoundTrip() {
    const QDateTime longAgo = localTime(2020, 1, 1, 12, 0, 0, 0);
    const NearbyDevice plain(u"a1b2c3d4"_s, u"Desk"_s, u"192.168.1.20"_s, 40123, u"linux"_s,
                             u"org.example.svc"_s, longAgo);

    // Through the text form, as the record travels on the wire.
    const QDateTime before = QDateTime::currentDateTime();
    const NearbyDevice back = NearbyDevice::fromJson(json::parse(json::dump(plain.toJson())));
    QCOMPARE(plain.toJson().size(), size_t(7));
    // Equality looks only at the id, so the field-by-field checks that follow are what prove the
    // round trip.
    QCOMPARE(back, plain);
    QCOMPARE(back.name(), plain.name());
    QCOMPARE(back.ip(), plain.ip());
    QCOMPARE(back.port(), plain.port());
    QCOMPARE(back.deviceType(), plain.deviceType());
    QCOMPARE(back.serviceId(), plain.serviceId());
    QCOMPARE(back.connectionType(), plain.connectionType());
    QVERIFY(!back.p2pSsid().has_value());
    QVERIFY(back.lastSeen() >= before);

    const NearbyDevice full = fullDevice();
    const NearbyDevice fullBack = NearbyDevice::fromJson(full.toJson());
    QCOMPARE(fullBack, full);
    // Equal dumps mean every member, its value and its order survive the round trip.
    QCOMPARE(json::dump(fullBack.toJson()), json::dump(full.toJson()));
}

// ---------------------------------------------------------------------------
// NearbyDevice: identity and derived properties

void TestRecords::deviceEqualityAndHashUseIdOnly() {
    // sameId differs from a in every field but the id. otherId differs only in its last id
    // character.
    const NearbyDevice a(u"a1b2c3d4"_s, u"Desk"_s, u"192.168.1.20"_s, 53318);
    const NearbyDevice sameId(u"a1b2c3d4"_s, u"Renamed"_s, u"10.0.0.9"_s, 1234, u"android"_s,
                              u"org.example.svc"_s, localTime(2001, 1, 1, 0, 0, 0, 0), u"hotspot"_s,
                              u"x"_s, u"y"_s, u"z"_s, u"w"_s);
    const NearbyDevice otherId(u"a1b2c3d5"_s, u"Desk"_s, u"192.168.1.20"_s, 53318);

    QVERIFY(a == sameId);
    QVERIFY(!(a != sameId));
    QCOMPARE(qHash(a), qHash(sameId));
    QCOMPARE(qHash(a, 17), qHash(sameId, 17));
    QCOMPARE(std::hash<NearbyDevice>()(a), std::hash<NearbyDevice>()(sameId));
    QVERIFY(a != otherId);

    // The two records sharing an id collapse into one entry. A lookup by id alone, with every
    // other field empty, finds it.
    QSet<NearbyDevice> registry{a, sameId, otherId};
    QCOMPARE(registry.size(), 2);
    QVERIFY(registry.contains(NearbyDevice(u"a1b2c3d4"_s, QString(), QString(), 0)));
}

void TestRecords::deviceHasLanIp_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("expected");

    QTest::newRow("empty") << QString() << false;
    QTest::newRow("unspecified") << u"0.0.0.0"_s << false;
    QTest::newRow("private") << u"192.168.1.20"_s << true;
    QTest::newRow("loopback") << u"127.0.0.1"_s << true;
    QTest::newRow("broadcast") << u"255.255.255.255"_s << true;
    QTest::newRow("any other text") << u"not-an-address"_s << true;
}

void TestRecords::deviceHasLanIp() {
    QFETCH(QString, ip);
    QFETCH(bool, expected);
    QCOMPARE(NearbyDevice(u"a1b2c3d4"_s, u"Desk"_s, ip, 53318).hasLanIp(), expected);
    // The free function isKnownIpv4 must agree with hasLanIp on every row.
    QCOMPARE(isKnownIpv4(ip), expected);
}

void TestRecords::deviceIsWifiDirect_data() {
    QTest::addColumn<QString>("connectionType");
    QTest::addColumn<bool>("expected");

    // Only "wifi_direct" and "hotspot", in that exact case, count as a direct link.
    QTest::newRow("lan") << u"lan"_s << false;
    QTest::newRow("wifi_direct") << u"wifi_direct"_s << true;
    QTest::newRow("hotspot") << u"hotspot"_s << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("other case") << u"WIFI_DIRECT"_s << false;
}

void TestRecords::deviceIsWifiDirect() {
    QFETCH(QString, connectionType);
    QFETCH(bool, expected);
    const NearbyDevice d(u"a1b2c3d4"_s, u"Desk"_s, QString(), 53318, u"linux"_s,
                         NearbyDevice::kDefaultServiceId, {}, connectionType);
    QCOMPARE(d.isWifiDirect(), expected);
}

void TestRecords::deviceHasDirectCredentials_data() {
    // A null text in the table stands for an absent field.
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<QString>("passphrase");
    QTest::addColumn<bool>("expected");

    const QString absent;
    const QString empty = u""_s;
    // Guards that u""_s is not null. Otherwise "empty" and "absent" rows would both turn into
    // nullopt and test the same case.
    QVERIFY(!empty.isNull());
    QTest::newRow("both set") << u"DIRECT-ab"_s << u"pw12345678"_s << true;
    QTest::newRow("empty passphrase") << u"DIRECT-ab"_s << empty << false;
    QTest::newRow("no passphrase") << u"DIRECT-ab"_s << absent << false;
    QTest::newRow("empty network name") << empty << u"pw12345678"_s << false;
    QTest::newRow("no network name") << absent << u"pw12345678"_s << false;
    QTest::newRow("both empty") << empty << empty << false;
    QTest::newRow("neither") << absent << absent << false;
}

void TestRecords::deviceHasDirectCredentials() {
    QFETCH(QString, ssid);
    QFETCH(QString, passphrase);
    QFETCH(bool, expected);
    // Turns the table's null text into an absent field and any other text, empty included, into a
    // present one.
    const auto optional = [](const QString& text) {
        return text.isNull() ? std::nullopt : std::optional<QString>(text);
    };
    const NearbyDevice d(u"a1b2c3d4"_s, u"Desk"_s, QString(), 53318, u"linux"_s,
                         NearbyDevice::kDefaultServiceId, {}, u"wifi_direct"_s, std::nullopt,
                         optional(ssid), optional(passphrase));
    QCOMPARE(d.p2pSsid().has_value(), !ssid.isNull());
    QCOMPARE(d.p2pPassphrase().has_value(), !passphrase.isNull());
    // Credentials need both fields present and non-empty. Presence alone, as in "both empty", is
    // not enough.
    QCOMPARE(d.hasDirectCredentials(), expected);
}

void TestRecords::deviceCopyWithReplacesGivenFields() {
    const NearbyDevice original = fullDevice();
    const QDateTime seen = localTime(2024, 6, 1, 9, 30, 0, 0);

    // Only the fields set in Changes are replaced; the rest come from the original.
    NearbyDevice::Changes changes;
    changes.name = u"Bedroom"_s;
    changes.ip = u"10.1.2.3"_s;
    changes.lastSeen = seen;
    changes.p2pGoIp = u"192.168.49.7"_s;
    const NearbyDevice copy = original.copyWith(changes);

    QCOMPARE(copy.name(), u"Bedroom"_s);
    QCOMPARE(copy.ip(), u"10.1.2.3"_s);
    QCOMPARE(copy.lastSeen(), seen);
    QCOMPARE(copy.p2pGoIp().value_or(QString()), u"192.168.49.7"_s);
    // Not given: kept.
    QCOMPARE(copy.id(), original.id());
    QCOMPARE(copy.port(), original.port());
    QCOMPARE(copy.deviceType(), original.deviceType());
    QCOMPARE(copy.connectionType(), original.connectionType());
    QCOMPARE(copy.p2pDeviceAddress(), original.p2pDeviceAddress());
    QCOMPARE(copy.p2pSsid(), original.p2pSsid());
    QCOMPARE(copy.p2pPassphrase(), original.p2pPassphrase());
    // The source record is unchanged.
    QCOMPARE(original.name(), u"Living room"_s);
    QCOMPARE(original.p2pGoIp().value_or(QString()), u"192.168.49.1"_s);

    NearbyDevice::Changes everything;
    everything.id = u"ffff0000"_s;
    everything.port = 1;
    everything.deviceType = u"macos"_s;
    everything.connectionType = u"lan"_s;
    everything.p2pDeviceAddress = u"m"_s;
    everything.p2pSsid = u"s"_s;
    // An empty QString assigned here is a given value, so the copy has a present but empty
    // passphrase.
    everything.p2pPassphrase = QString();
    const NearbyDevice other = original.copyWith(everything);
    QCOMPARE(other.id(), u"ffff0000"_s);
    QVERIFY(other != original);
    QCOMPARE(other.port(), 1);
    QCOMPARE(other.deviceType(), u"macos"_s);
    // Setting connectionType to "lan" turns isWifiDirect off even though the direct-link fields
    // are still set.
    QVERIFY(!other.isWifiDirect());
    QCOMPARE(other.p2pDeviceAddress().value_or(QString()), u"m"_s);
    QCOMPARE(other.p2pSsid().value_or(QString()), u"s"_s);
    QVERIFY(other.p2pPassphrase().has_value());
    QVERIFY(!other.hasDirectCredentials());
}

void TestRecords::deviceCopyWithKeepsServiceIdAndCannotClearOptionals() {
    const NearbyDevice original(u"a1b2c3d4"_s, u"Desk"_s, u"10.0.0.2"_s, 53318, u"linux"_s,
                                u"org.example.svc"_s, {}, u"hotspot"_s, u"addr"_s, u"ssid"_s,
                                u"pass"_s, u"goip"_s);
    NearbyDevice::Changes changes;
    // nullopt here means "not given", so it cannot clear a field. The copy keeps all four values
    // and writes the same JSON as the original.
    changes.p2pDeviceAddress = std::nullopt;
    changes.p2pSsid = std::nullopt;
    changes.p2pPassphrase = std::nullopt;
    changes.p2pGoIp = std::nullopt;
    const NearbyDevice copy = original.copyWith(changes);

    QCOMPARE(copy.serviceId(), u"org.example.svc"_s);
    QCOMPARE(copy.lastSeen(), original.lastSeen());
    QCOMPARE(copy.p2pDeviceAddress().value_or(QString()), u"addr"_s);
    QCOMPARE(copy.p2pSsid().value_or(QString()), u"ssid"_s);
    QCOMPARE(copy.p2pPassphrase().value_or(QString()), u"pass"_s);
    QCOMPARE(copy.p2pGoIp().value_or(QString()), u"goip"_s);
    QCOMPARE(json::dump(copy.toJson()), json::dump(original.toJson()));
}

// The format is "NearbyDevice(name, ip:port)". An empty ip leaves just ":53318".
void TestRecords::deviceToString() {
    QCOMPARE(NearbyDevice(u"a1b2c3d4"_s, u"Desk"_s, u"192.168.1.20"_s, 53318).toString(),
             u"NearbyDevice(Desk, 192.168.1.20:53318)"_s);
    QCOMPARE(NearbyDevice::fromJson(Json::object()).toString(), u"NearbyDevice(Unknown, :53318)"_s);
}

// ---------------------------------------------------------------------------
// FileTransfer and TransferStatus

void TestRecords::transferStatusFinalityAndText_data() {
    QTest::addColumn<TransferStatus>("status");
    QTest::addColumn<bool>("finalState");
    QTest::addColumn<QString>("text");

    // completed, failed and cancelled are final. The text form is "TransferStatus." followed by
    // the status name.
    QTest::newRow("pending") << TransferStatus::pending << false << u"TransferStatus.pending"_s;
    QTest::newRow("inProgress") << TransferStatus::inProgress << false
                                << u"TransferStatus.inProgress"_s;
    QTest::newRow("paused") << TransferStatus::paused << false << u"TransferStatus.paused"_s;
    QTest::newRow("completed") << TransferStatus::completed << true
                               << u"TransferStatus.completed"_s;
    QTest::newRow("failed") << TransferStatus::failed << true << u"TransferStatus.failed"_s;
    QTest::newRow("cancelled") << TransferStatus::cancelled << true
                               << u"TransferStatus.cancelled"_s;
}

void TestRecords::transferStatusFinalityAndText() {
    QFETCH(TransferStatus, status);
    QFETCH(bool, finalState);
    QFETCH(QString, text);
    QCOMPARE(isFinal(status), finalState);
    QCOMPARE(toString(status), text);
}

void TestRecords::transferProgress_data() {
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<qint64>("transferred");
    QTest::addColumn<TransferStatus>("status");
    QTest::addColumn<double>("expected");

    // A zero file size gives 0 progress even when bytes are reported, so there is no division by
    // zero.
    QTest::newRow("empty file, completed")
        << qint64(0) << qint64(0) << TransferStatus::completed << 0.0;
    QTest::newRow("empty file, bytes reported")
        << qint64(0) << qint64(10) << TransferStatus::inProgress << 0.0;
    QTest::newRow("not started") << qint64(100) << qint64(0) << TransferStatus::pending << 0.0;
    QTest::newRow("a quarter") << qint64(200) << qint64(50) << TransferStatus::inProgress << 0.25;
    QTest::newRow("done") << qint64(100) << qint64(100) << TransferStatus::completed << 1.0;
    // Progress is clamped to the range 0 to 1: 150 of 100 gives 1.0 and -10 gives 0.0.
    QTest::newRow("overshoot clamped")
        << qint64(100) << qint64(150) << TransferStatus::inProgress << 1.0;
    QTest::newRow("negative clamped")
        << qint64(100) << qint64(-10) << TransferStatus::inProgress << 0.0;
    // 2e9 of 8e9 is 0.25. Both values are past 32 bits, so the sizes must be kept in 64 bits.
    QTest::newRow("large file") << qint64(8'000'000'000) << qint64(2'000'000'000)
                                << TransferStatus::paused << 0.25;
}

void TestRecords::transferProgress() {
    QFETCH(qint64, fileSize);
    QFETCH(qint64, transferred);
    QFETCH(TransferStatus, status);
    QFETCH(double, expected);
    const FileTransfer t(u"f1"_s, u"a.bin"_s, fileSize, status, true, transferred);
    QCOMPARE(t.progress(), expected);
}

void TestRecords::transferFormattedSpeed_data() {
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("expected");

    // Below 1024 the speed is a whole number of B/s, rounded half up (512.5 gives 513). From 1024
    // it is KB/s and from 1048576 MB/s, both with one decimal. There is no unit past MB.
    QTest::newRow("zero") << 0.0 << u"0 B/s"_s;
    QTest::newRow("bytes rounded down") << 512.4 << u"512 B/s"_s;
    QTest::newRow("bytes rounded up") << 512.5 << u"513 B/s"_s;
    QTest::newRow("just below a KB") << 1023.0 << u"1023 B/s"_s;
    QTest::newRow("exactly 1024") << 1024.0 << u"1.0 KB/s"_s;
    QTest::newRow("1536") << 1536.0 << u"1.5 KB/s"_s;
    QTest::newRow("hundreds of KB") << 512.0 * 1024.0 << u"512.0 KB/s"_s;
    QTest::newRow("exactly 1048576") << 1048576.0 << u"1.0 MB/s"_s;
    QTest::newRow("3145728") << 3145728.0 << u"3.0 MB/s"_s;
    QTest::newRow("2.5 MB") << 2.5 * 1048576.0 << u"2.5 MB/s"_s;
    QTest::newRow("beyond a GB stays MB") << 2048.0 * 1048576.0 << u"2048.0 MB/s"_s;
}

void TestRecords::transferFormattedSpeed() {
    QFETCH(double, speed);
    QFETCH(QString, expected);
    // Only the speed matters here; it is the last constructor argument.
    const FileTransfer t(u"f1"_s, u"a.bin"_s, 10, TransferStatus::inProgress, false, 0,
                         std::nullopt, {}, std::nullopt, std::nullopt, speed);
    const QString text = t.formattedSpeed();
    // The result carries isolation marks at both ends around the formatted text.
    QCOMPARE(text, isolated(expected));
    QCOMPARE(text.front(), QChar(0x2066));
    QCOMPARE(text.back(), QChar(0x2069));
}

void TestRecords::transferCopyWithKeepsIdentity() {
    const QDateTime created = localTime(2024, 2, 29, 23, 59, 58, 999);
    // createdAt is the last millisecond before midnight on 29 February, so any shift or rounding
    // of it would show.
    const FileTransfer original(u"f7"_s, u"report.pdf"_s, 1000, TransferStatus::pending, true, 0,
                                std::nullopt, created);

    FileTransfer::Changes changes;
    changes.fileSize = 2000;
    changes.transferredBytes = 500;
    changes.status = TransferStatus::inProgress;
    changes.speed = 4096.0;
    changes.isIncoming = false;
    changes.filePath = u"/home/user/report.pdf"_s;
    const FileTransfer copy = original.copyWith(changes);

    QCOMPARE(copy.id(), u"f7"_s);
    QCOMPARE(copy.fileName(), u"report.pdf"_s);
    QCOMPARE(copy.createdAt(), created);
    QCOMPARE(copy.fileSize(), qint64(2000));
    QCOMPARE(copy.transferredBytes(), qint64(500));
    QCOMPARE(toString(copy.status()), toString(TransferStatus::inProgress));
    QCOMPARE(copy.speed(), 4096.0);
    QCOMPARE(copy.isIncoming(), false);
    QCOMPARE(copy.filePath().value_or(QString()), u"/home/user/report.pdf"_s);
    QVERIFY(!copy.savedPath().has_value());
    QVERIFY(!copy.errorMessage().has_value());
    // Progress is computed from the new sizes: 500 of 2000 gives 0.25.
    QCOMPARE(copy.progress(), 0.25);

    // An empty change set is a plain copy, and the source is untouched.
    const FileTransfer same = copy.copyWith({});
    QCOMPARE(json::dump(same.toJson()), json::dump(copy.toJson()));
    QCOMPARE(toString(original.status()), toString(TransferStatus::pending));
    QCOMPARE(original.transferredBytes(), qint64(0));
}

void TestRecords::transferCopyWithCannotClearOptionals() {
    // A failed record with an error message, a saved path and a source path all set.
    const FileTransfer failed(u"f1"_s, u"a.bin"_s, 10, TransferStatus::failed, true, 3,
                              u"Disk full"_s, {}, u"/tmp/a.bin"_s, u"/src/a.bin"_s);
    FileTransfer::Changes changes;
    changes.status = TransferStatus::pending;
    // As with NearbyDevice, nullopt cannot clear these fields. Only the status changes, and the
    // old error and both paths carry over.
    changes.errorMessage = std::nullopt;
    changes.savedPath = std::nullopt;
    changes.filePath = std::nullopt;
    const FileTransfer retried = failed.copyWith(changes);

    QCOMPARE(toString(retried.status()), toString(TransferStatus::pending));
    QCOMPARE(retried.errorMessage().value_or(QString()), u"Disk full"_s);
    QCOMPARE(retried.savedPath().value_or(QString()), u"/tmp/a.bin"_s);
    QCOMPARE(retried.filePath().value_or(QString()), u"/src/a.bin"_s);
}

void TestRecords::transferToJsonMemberOrderAndNulls() {
    const FileTransfer t(u"f1"_s, u"notes.txt"_s, 1234, TransferStatus::pending, true, 0,
                         std::nullopt, localTime(2024, 3, 5, 7, 8, 9, 45));
    const Json out = t.toJson();

    // All 11 members are written in a fixed order, and absent optionals appear as JSON null. A
    // device record leaves such fields out instead.
    QCOMPARE(keysOf(out),
             QStringList({u"id"_s, u"fileName"_s, u"fileSize"_s, u"transferredBytes"_s, u"status"_s,
                          u"errorMessage"_s, u"createdAt"_s, u"savedPath"_s, u"filePath"_s,
                          u"speed"_s, u"isIncoming"_s}));
    QCOMPARE(textOf(out["id"]), u"f1"_s);
    QCOMPARE(textOf(out["fileName"]), u"notes.txt"_s);
    QVERIFY(out["fileSize"].is_number_integer());
    QCOMPARE(out["fileSize"].get<qint64>(), qint64(1234));
    QVERIFY(out["transferredBytes"].is_number_integer());
    QCOMPARE(out["transferredBytes"].get<qint64>(), qint64(0));
    QVERIFY(out["status"].is_number_integer());
    QVERIFY(out["errorMessage"].is_null());
    // createdAt is written as local time with three-digit milliseconds; 45 ms becomes ".045".
    QCOMPARE(textOf(out["createdAt"]), u"2024-03-05T07:08:09.045"_s);
    QVERIFY(out["savedPath"].is_null());
    QVERIFY(out["filePath"].is_null());
    // The speed is written as a real even when it is 0.
    QVERIFY(out["speed"].is_number_float());
    QCOMPARE(out["speed"].get<double>(), 0.0);
    QVERIFY(out["isIncoming"].is_boolean());
    QCOMPARE(out["isIncoming"].get<bool>(), true);
}

void TestRecords::transferToJsonWithAllFields() {
    const FileTransfer t(u"f2"_s, u"clip.mp4"_s, 6'000'000'000, TransferStatus::failed, false,
                         5'000'000'000, u"Connection lost"_s, localTime(2023, 12, 31, 0, 0, 0, 0),
                         u"/home/user/Downloads/clip.mp4"_s, u"/media/clip.mp4"_s, 1536.5);
    const Json out = t.toJson();

    // With every optional set, the object still has exactly 11 members.
    QCOMPARE(out.size(), size_t(11));
    // Sizes past 32 bits are written as exact integers.
    QCOMPARE(out["fileSize"].get<qint64>(), qint64(6'000'000'000));
    QCOMPARE(out["transferredBytes"].get<qint64>(), qint64(5'000'000'000));
    QCOMPARE(textOf(out["errorMessage"]), u"Connection lost"_s);
    QCOMPARE(textOf(out["createdAt"]), u"2023-12-31T00:00:00.000"_s);
    QCOMPARE(textOf(out["savedPath"]), u"/home/user/Downloads/clip.mp4"_s);
    QCOMPARE(textOf(out["filePath"]), u"/media/clip.mp4"_s);
    QCOMPARE(out["speed"].get<double>(), 1536.5);
    QCOMPARE(out["isIncoming"].get<bool>(), false);
}

void TestRecords::transferToJsonStatusOrdinal_data() {
    QTest::addColumn<TransferStatus>("status");
    QTest::addColumn<int>("ordinal");

    // The status is written as its position in declaration order, from 0 for pending to 5 for
    // cancelled.
    QTest::newRow("pending") << TransferStatus::pending << 0;
    QTest::newRow("inProgress") << TransferStatus::inProgress << 1;
    QTest::newRow("paused") << TransferStatus::paused << 2;
    QTest::newRow("completed") << TransferStatus::completed << 3;
    QTest::newRow("failed") << TransferStatus::failed << 4;
    QTest::newRow("cancelled") << TransferStatus::cancelled << 5;
}

void TestRecords::transferToJsonStatusOrdinal() {
    QFETCH(TransferStatus, status);
    QFETCH(int, ordinal);
    const FileTransfer t(u"f1"_s, u"a"_s, 1, status, true);
    QCOMPARE(t.toJson()["status"].get<int>(), ordinal);
}

void TestRecords::transferCreatedAtIsWrittenAsLocalTime() {
    // A timestamp held in UTC is written in local time, with no zone suffix.
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, QTimeZone::utc());
    const FileTransfer t(u"f1"_s, u"a"_s, 1, TransferStatus::completed, true, 1, std::nullopt, utc);
    const QString written = textOf(t.toJson()["createdAt"]);

    QCOMPARE(written, utc.toLocalTime().toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz"));
    // 23 characters is the length of "yyyy-MM-ddTHH:mm:ss.zzz" with no zone suffix.
    QCOMPARE(written.size(), qsizetype(23));
    QVERIFY(!written.endsWith(u'Z'));
    // Read back as local time, the text names the same instant to the millisecond.
    const QDateTime readBack = QDateTime::fromString(written, Qt::ISODateWithMs);
    QVERIFY(readBack.isValid());
    QCOMPARE(readBack.timeSpec(), Qt::LocalTime);
    QCOMPARE(readBack.toMSecsSinceEpoch(), qint64(1'700'000'000'123));
}

// ---------------------------------------------------------------------------
// AirGrabSession

void TestRecords::airFromEmptyObjectUsesDefaults() {
    // With no members, fileCount defaults to 1, previewName to "Files" and totalBytes to 0. The
    // sender gets the NearbyDevice defaults.
    const AirGrabSession s = AirGrabSession::fromJson(Json::object());
    QCOMPARE(s.token(), QString());
    QCOMPARE(s.sender().id(), QString());
    QCOMPARE(s.sender().name(), u"Unknown"_s);
    QCOMPARE(s.sender().ip(), QString());
    QCOMPARE(s.sender().port(), 53318);
    QCOMPARE(s.sender().connectionType(), u"lan"_s);
    QCOMPARE(s.fileCount(), 1);
    QCOMPARE(s.previewName(), u"Files"_s);
    QCOMPARE(s.totalBytes(), qint64(0));
}

// A null sender reads as the default device and gives no type error. The other nulls fall back to
// their defaults too.
void TestRecords::airNullSenderReadsAsEmptySender() {
    const AirGrabSession s = AirGrabSession::fromJson(parsed(
        R"({"token": "t1", "sender": null, "fileCount": null, "previewName": null,
            "totalBytes": null, "expiresAtMs": 1700000000000})"));
    QCOMPARE(s.token(), u"t1"_s);
    QCOMPARE(s.sender().id(), QString());
    QCOMPARE(s.sender().name(), u"Unknown"_s);
    QCOMPARE(s.sender().port(), 53318);
    QCOMPARE(s.fileCount(), 1);
    QCOMPARE(s.previewName(), u"Files"_s);
    QCOMPARE(s.totalBytes(), qint64(0));
}

// Without expiresAtMs, the expiry is set to 20000 ms after the time of reading.
void TestRecords::airWithoutExpiryLastsTwentySeconds() {
    const QDateTime before = QDateTime::currentDateTime();
    const AirGrabSession s = AirGrabSession::fromJson(parsed(R"({"token": "t1"})"));
    const QDateTime after = QDateTime::currentDateTime();

    QVERIFY(s.expiresAt() >= before.addMSecs(20'000));
    QVERIFY(s.expiresAt() <= after.addMSecs(20'000));
    QVERIFY(!s.isExpired(after));
    QVERIFY(s.remainingDuration(before) >= 20'000ms);
    QVERIFY(s.remainingDuration(after) <= 20'000ms);
    QVERIFY(s.isExpired(after.addMSecs(20'001)));
    // After expiry the remaining time is 0, never negative.
    QCOMPARE(s.remainingDuration(after.addMSecs(20'001)), 0ms);
}

void TestRecords::airExpiry_data() {
    QTest::addColumn<qint64>("nowOffsetMs");
    QTest::addColumn<bool>("expired");
    QTest::addColumn<qint64>("remainingMs");

    // The exact expiry moment is not yet expired and leaves 0 remaining. One millisecond later it
    // is expired.
    QTest::newRow("long before") << qint64(-15'000) << false << qint64(15'000);
    QTest::newRow("just before") << qint64(-1) << false << qint64(1);
    QTest::newRow("at the moment") << qint64(0) << false << qint64(0);
    QTest::newRow("just after") << qint64(1) << true << qint64(0);
    QTest::newRow("long after") << qint64(3'600'000) << true << qint64(0);
}

void TestRecords::airExpiry() {
    QFETCH(qint64, nowOffsetMs);
    QFETCH(bool, expired);
    QFETCH(qint64, remainingMs);

    const QDateTime expiresAt = localTime(2024, 5, 10, 14, 0, 0, 0);
    const AirGrabSession s(u"t1"_s, fullDevice(), 2, u"a.jpg"_s, 10, expiresAt);
    const QDateTime now = expiresAt.addMSecs(nowOffsetMs);
    QCOMPARE(s.isExpired(now), expired);
    QCOMPARE(s.remainingDuration(now).count(), remainingMs);
}

// Covers the epoch, times before it and both extremes. Each must be written as an integer and read
// back to the same milliseconds, in local time.
void TestRecords::airExpiresAtMsRoundTrip_data() {
    QTest::addColumn<qint64>("ms");

    QTest::newRow("recent") << qint64(1'700'000'000'123);
    QTest::newRow("epoch") << qint64(0);
    QTest::newRow("before the epoch") << qint64(-1'234'567);
    QTest::newRow("far future") << qint64(253'402'300'799'999);
    QTest::newRow("latest") << kMaxTimestampMs;
    QTest::newRow("earliest") << -kMaxTimestampMs;
}

void TestRecords::airExpiresAtMsRoundTrip() {
    QFETCH(qint64, ms);
    const AirGrabSession s(u"t1"_s, fullDevice(), 1, u"Files"_s, 0,
                           QDateTime::fromMSecsSinceEpoch(ms));
    const Json out = s.toJson();
    QVERIFY(out["expiresAtMs"].is_number_integer());
    QCOMPARE(out["expiresAtMs"].get<qint64>(), ms);

    const AirGrabSession back = AirGrabSession::fromJson(json::parse(json::dump(out)));
    QVERIFY(back.expiresAt().isValid());
    QCOMPARE(back.expiresAt().toMSecsSinceEpoch(), ms);
    QCOMPARE(back.expiresAt(), s.expiresAt());
    QCOMPARE(back.expiresAt().timeSpec(), Qt::LocalTime);
}

void TestRecords::airExpiresAtMsIsTruncated_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("expected");

    // Reals are truncated toward zero to whole milliseconds, and real forms of the extremes are
    // accepted.
    QTest::newRow("sub-millisecond lost")
        << QByteArray("1700000000000.9") << qint64(1'700'000'000'000);
    QTest::newRow("exponent form") << QByteArray("1.7e12") << qint64(1'700'000'000'000);
    QTest::newRow("negative toward zero") << QByteArray("-1500.7") << qint64(-1500);
    QTest::newRow("latest, integer") << QByteArray("8640000000000000") << kMaxTimestampMs;
    QTest::newRow("latest, real") << QByteArray("8.64e15") << kMaxTimestampMs;
    QTest::newRow("latest, real with fraction")
        << QByteArray("8640000000000000.5") << kMaxTimestampMs;
    QTest::newRow("earliest, integer") << QByteArray("-8640000000000000") << -kMaxTimestampMs;
    QTest::newRow("earliest, real") << QByteArray("-8.64e15") << -kMaxTimestampMs;
}

void TestRecords::airExpiresAtMsIsTruncated() {
    QFETCH(QByteArray, value);
    QFETCH(qint64, expected);
    const AirGrabSession s = AirGrabSession::fromJson(parsed("{\"expiresAtMs\": " + value + '}'));
    QVERIFY(s.expiresAt().isValid());
    QCOMPARE(s.expiresAt().toMSecsSinceEpoch(), expected);
}

void TestRecords::airCountsAreTruncated() {
    const AirGrabSession s = AirGrabSession::fromJson(
        parsed(R"({"fileCount": 3.99, "totalBytes": 1234.9, "expiresAtMs": 0})"));
    QCOMPARE(s.fileCount(), 3);
    QCOMPARE(s.totalBytes(), qint64(1234));

    // Integers beyond double precision are kept exactly.
    const AirGrabSession big = AirGrabSession::fromJson(
        parsed(R"({"totalBytes": 9007199254740993, "fileCount": 2147483647})"));
    QCOMPARE(big.totalBytes(), qint64(9'007'199'254'740'993));
    QCOMPARE(big.fileCount(), std::numeric_limits<int>::max());

    // -9223372036854775808.0 is exactly the smallest qint64, so it is accepted. The same magnitude
    // positive is one past the largest and is rejected below.
    const AirGrabSession smallest =
        AirGrabSession::fromJson(parsed(R"({"totalBytes": -9223372036854775808.0})"));
    QCOMPARE(smallest.totalBytes(), std::numeric_limits<qint64>::min());
}

// Wrong types and out-of-range counts are rejected. So are malformed senders, whose errors come
// from the device reader, and timestamps one past either extreme, as integer and as real.
void TestRecords::airReadRejectsWrongTypes_data() {
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("token number") << QByteArray(R"({"token": 5})");
    QTest::newRow("sender string") << QByteArray(R"({"sender": "a1b2c3d4"})");
    QTest::newRow("sender array") << QByteArray(R"({"sender": []})");
    QTest::newRow("sender with bad port") << QByteArray(R"({"sender": {"port": "53318"}})");
    QTest::newRow("sender with huge port") << QByteArray(R"({"sender": {"port": 1e300}})");
    QTest::newRow("sender with bad id") << QByteArray(R"({"sender": {"id": 1}})");
    QTest::newRow("fileCount string") << QByteArray(R"({"fileCount": "2"})");
    QTest::newRow("fileCount above int") << QByteArray(R"({"fileCount": 2147483648})");
    QTest::newRow("fileCount huge real") << QByteArray(R"({"fileCount": 1e300})");
    QTest::newRow("previewName number") << QByteArray(R"({"previewName": 3})");
    QTest::newRow("totalBytes bool") << QByteArray(R"({"totalBytes": true})");
    QTest::newRow("totalBytes huge real") << QByteArray(R"({"totalBytes": 1e300})");
    QTest::newRow("totalBytes above int64") << QByteArray(R"({"totalBytes": 9223372036854775808})");
    QTest::newRow("totalBytes real above int64")
        << QByteArray(R"({"totalBytes": 9223372036854775808.0})");
    QTest::newRow("expiresAtMs string") << QByteArray(R"({"expiresAtMs": "1700000000000"})");
    QTest::newRow("expiresAtMs object") << QByteArray(R"({"expiresAtMs": {}})");
    QTest::newRow("expiresAtMs just past latest")
        << QByteArray(R"({"expiresAtMs": 8640000000000001})");
    QTest::newRow("expiresAtMs just past latest, real")
        << QByteArray(R"({"expiresAtMs": 8.640000000000001e15})");
    QTest::newRow("expiresAtMs just past earliest")
        << QByteArray(R"({"expiresAtMs": -8640000000000001})");
    QTest::newRow("expiresAtMs 1e300") << QByteArray(R"({"expiresAtMs": 1e300})");
    QTest::newRow("expiresAtMs -1e300") << QByteArray(R"({"expiresAtMs": -1e300})");
    QTest::newRow("expiresAtMs above int64")
        << QByteArray(R"({"expiresAtMs": 18446744073709551615})");
    QTest::newRow("not an object: array") << QByteArray(R"([{"token": "t1"}])");
    QTest::newRow("not an object: null") << QByteArray("null");
    QTest::newRow("not an object: string") << QByteArray(R"("t1")");
}

void TestRecords::airReadRejectsWrongTypes() {
    QFETCH(QByteArray, text);
    const Json value = parsed(text);
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, AirGrabSession::fromJson(value));
}

void TestRecords::airToJsonMemberOrder() {
    const NearbyDevice sender = fullDevice();
    const AirGrabSession s(u"tok-123"_s, sender, 4, u"holiday.jpg"_s, 5'000'000'000,
                           QDateTime::fromMSecsSinceEpoch(1'700'000'000'456));
    const Json out = s.toJson();

    // The six members come in this order. The sender is nested as the full NearbyDevice form,
    // beginning with its id.
    QCOMPARE(keysOf(out), QStringList({u"token"_s, u"sender"_s, u"fileCount"_s, u"previewName"_s,
                                       u"totalBytes"_s, u"expiresAtMs"_s}));
    QCOMPARE(textOf(out["token"]), u"tok-123"_s);
    QVERIFY(out["sender"].is_object());
    QCOMPARE(json::dump(out["sender"]), json::dump(sender.toJson()));
    QCOMPARE(keysOf(out["sender"]).first(), u"id"_s);
    QVERIFY(out["fileCount"].is_number_integer());
    QCOMPARE(out["fileCount"].get<int>(), 4);
    QCOMPARE(textOf(out["previewName"]), u"holiday.jpg"_s);
    QVERIFY(out["totalBytes"].is_number_integer());
    QCOMPARE(out["totalBytes"].get<qint64>(), qint64(5'000'000'000));
    QCOMPARE(out["expiresAtMs"].get<qint64>(), qint64(1'700'000'000'456));
}

void TestRecords::airJsonRoundTrip() {
    const AirGrabSession s(u"tok-123"_s, fullDevice(), 4, u"holiday.jpg"_s, 5'000'000'000,
                           QDateTime::fromMSecsSinceEpoch(1'700'000'000'456));
    // The round trip goes through text, as the session would travel between peers.
    const AirGrabSession back = AirGrabSession::fromJson(json::parse(json::dump(s.toJson())));

    QCOMPARE(back.token(), s.token());
    QCOMPARE(back.sender(), s.sender());
    QCOMPARE(json::dump(back.sender().toJson()), json::dump(s.sender().toJson()));
    QCOMPARE(back.fileCount(), s.fileCount());
    QCOMPARE(back.previewName(), s.previewName());
    QCOMPARE(back.totalBytes(), s.totalBytes());
    QCOMPARE(back.expiresAt(), s.expiresAt());
    QCOMPARE(json::dump(back.toJson()), json::dump(s.toJson()));
}

void TestRecords::airCopyWith() {
    const QDateTime expiresAt = localTime(2024, 5, 10, 14, 0, 0, 0);
    const AirGrabSession s(u"tok-1"_s, fullDevice(), 3, u"a.txt"_s, 42, expiresAt);
    const NearbyDevice resolved(u"a1b2c3d4"_s, u"Living room"_s, u"192.168.1.99"_s, 40000);

    // Without a new expiry, the resolved sender replaces the old one and every other member is
    // kept.
    const AirGrabSession sameExpiry = s.copyWith(resolved);
    QCOMPARE(sameExpiry.sender().ip(), u"192.168.1.99"_s);
    QCOMPARE(sameExpiry.sender().port(), 40000);
    QCOMPARE(sameExpiry.token(), u"tok-1"_s);
    QCOMPARE(sameExpiry.fileCount(), 3);
    QCOMPARE(sameExpiry.previewName(), u"a.txt"_s);
    QCOMPARE(sameExpiry.totalBytes(), qint64(42));
    QCOMPARE(sameExpiry.expiresAt(), expiresAt);

    const QDateTime later = expiresAt.addSecs(30);
    // With a second argument, the expiry is replaced as well. The source session keeps its expiry
    // and its old sender address.
    const AirGrabSession extended = s.copyWith(resolved, later);
    QCOMPARE(extended.expiresAt(), later);
    QCOMPARE(extended.token(), u"tok-1"_s);
    QCOMPARE(s.expiresAt(), expiresAt);
    QCOMPARE(s.sender().ip(), u"192.168.1.20"_s);
}

KITEWAVE_TEST_MAIN(TestRecords)
#include "test_records.moc"

// ---------------------------------------------------------------------------
// Parsing text from peers

void TestRecords::jsonDepthIsBounded_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");

    // Builds depth copies of open, then inner, then depth copies of close: nested(2, "[", "]") is
    // "[[1]]".
    const auto nested = [](int depth, const QByteArray& open, const QByteArray& close,
                           const QByteArray& inner = "1") -> QByteArray {
        return open.repeated(depth) + inner + close.repeated(depth);
    };
    const int limit = json::kMaxDepth;
    // Text exactly at json::kMaxDepth is accepted; one level more is refused.
    QTest::newRow("arrays at the limit") << nested(limit, "[", "]") << true;
    QTest::newRow("arrays past the limit") << nested(limit + 1, "[", "]") << false;
    QTest::newRow("objects at the limit") << nested(limit, R"({"a":)", "}") << true;
    QTest::newRow("objects past the limit") << nested(limit + 1, R"({"a":)", "}") << false;
    // Each repeat opens an object and an array, two levels. So (limit + 1) / 2 + 1 repeats reach
    // at least limit + 2 levels.
    QTest::newRow("mixed past the limit")
        << nested((limit + 1) / 2 + 1, R"({"a":[)", "]}") << false;
    // The inner value is a JSON string full of brackets and an escaped quote. Depth counting must
    // skip string contents and escapes.
    QTest::newRow("brackets inside texts do not count")
        << nested(limit, "[", "]", R"("[[[[{{{{\"[[[[")") << true;
    QTest::newRow("100,000 arrays") << nested(100'000, "[", "]") << false;
    QTest::newRow("100,000 objects") << nested(100'000, R"({"a":)", "}") << false;
    // Openings that are never closed must still fail with JsonDepthError once past the limit, not
    // with another error.
    QTest::newRow("100,000 openings, never closed") << QByteArray(100'000, '[') << false;
    // 100,001 small arrays side by side reach only depth 2. Width is not limited.
    QTest::newRow("wide and shallow")
        << QByteArray("[" + QByteArray("[1],").repeated(100'000) + "[1]]") << true;
}

// Deeply nested text is refused before it is parsed: the parsed value could
// not be copied or read without deep recursion.
void TestRecords::jsonDepthIsBounded() {
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    if (accepted) {
        const Json value = json::parse(text);
        const Json copy = value; // a deep copy recurses
        QVERIFY(copy == value);
    } else {
        // Rejected text must throw JsonDepthError from parse itself.
        QVERIFY_THROWS_EXCEPTION(JsonDepthError, json::parse(text));
    }
}
