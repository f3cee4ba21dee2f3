#pragma once

#include "config/constants.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

// JSON value that keeps members in insertion order: the wire forms of the
// records list their members in a fixed order.
using Json = nlohmann::ordered_json;

// A member is present with a value of the wrong JSON type (or a number that
// the field cannot hold). Readers of peer messages treat it as malformed.
class JsonTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text nested deeper than json::kMaxDepth arrays and objects. Peers' messages
// that nest this deep are refused before they are parsed.
class JsonDepthError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json {

// How deep arrays and objects may nest in text that json::parse accepts.
inline constexpr int kMaxDepth = JsonLimits::kMaxDepth;

std::string utf8(const QString& text);
QString text(const std::string& utf8);

// Parses compact or pretty JSON text; malformed text throws Json::parse_error
// (a std::exception), text nested deeper than kMaxDepth throws JsonDepthError
// (checked first, in one pass without recursion: a value that deep could not
// be copied or read without overflowing the stack).
Json parse(QByteArrayView bytes);
QByteArray dump(const Json& value);

// Throws JsonTypeError unless the value is an object.
const Json& requireObject(const Json& value, const char* what);

// Field readers: no value when the key is missing or null, JsonTypeError
// when the value has another JSON type.
std::optional<QString> optString(const Json& object, const char* key);
// Any JSON number, truncated toward zero; JsonTypeError when the truncated
// value lies outside [min, max] (or is not finite).
std::optional<qint64> optTruncated(const Json& object, const char* key, qint64 min, qint64 max);

} // namespace json
