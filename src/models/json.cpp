/*
 * Wraps nlohmann's ordered JSON with the text conversions and guarded readers the records use.
 * Incoming text first passes a flat bracket-counting scan that rejects nesting deeper than
 * kMaxDepth, so the parser never builds such a value. dump writes compact text. Record readers
 * call requireObject and then optString or optTruncated for each member; these treat missing and
 * null alike as absent and raise JsonTypeError for wrong types or out-of-range numbers.
 */
#include "models/json.h"

#include <QByteArray>

#include <cmath>

namespace json {

std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // The explicit length keeps embedded NUL bytes instead of stopping at the first one.
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

QString text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

namespace {

// Throws JsonDepthError when arrays and objects nest deeper than kMaxDepth.
// Brackets inside texts do not count; malformed text is left to the parser.
void checkDepth(QByteArrayView bytes) {
    int depth = 0;
    bool inText = false;
    bool escaped = false;
    // A quote toggles inText. Inside a text a backslash consumes the next character, so an escaped
    // quote does not close the text and brackets inside strings never count.
    for (const char c : bytes) {
        if (inText) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inText = false;
            }
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            // Only open nesting counts: closed brackets count down again, so sibling arrays do not
            // add up, and the bracket that would make depth kMaxDepth + 1 throws.
            if (++depth > kMaxDepth) {
                throw JsonDepthError("JSON nested deeper than " + std::to_string(kMaxDepth) +
                                     " levels");
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth > 0 guard ignores stray closing brackets so the counter never goes
            // negative; the parser reports such text as malformed.
            --depth;
        }
    }
}

} // namespace

Json parse(QByteArrayView bytes) {
    // The scan must run before parsing, so a too-deep value is refused before any tree is built.
    checkDepth(bytes);
    return Json::parse(bytes.begin(), bytes.end());
}

QByteArray dump(const Json& value) {
    // Invalid UTF-8 cannot come from QString, but replace rather than throw.
    const std::string out = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return {out.data(), static_cast<qsizetype>(out.size())};
}

const Json& requireObject(const Json& value, const char* what) {
    if (!value.is_object()) {
        throw JsonTypeError(std::string(what) + " must be a JSON object");
    }
    return value;
}

namespace {

const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    // Null counts as missing, so a peer may send null for any optional member.
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

[[noreturn]] void wrongType(const char* key, const char* expected) {
    throw JsonTypeError(std::string("\"") + key + "\" must be a " + expected);
}

} // namespace

std::optional<QString> optString(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        wrongType(key, "string");
    }
    return text(value->get_ref<const std::string&>());
}

std::optional<qint64> optTruncated(const Json& object, const char* key, qint64 min, qint64 max) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // Signed integers are compared directly against [min, max].
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        const auto n = value->get<qint64>();
        if (n >= min && n <= max) {
            return n;
        }
    } else if (value->is_number_unsigned()) {
        const auto n = value->get<quint64>();
        // n <= max is tested in unsigned arithmetic before any cast, so the cast to qint64 cannot
        // wrap; 2^64-1, for example, fails and is reported out of range.
        if (max >= 0 && n <= static_cast<quint64>(max) && static_cast<qint64>(n) >= min) {
            return static_cast<qint64>(n);
        }
    } else if (value->is_number_float()) {
        // Example: 3.9 truncates to 3 and -3.9 to -3; NaN and the infinities fail isfinite.
        const double t = std::trunc(value->get<double>());
        // The bounds are checked in double precision before converting, so the
        // conversion itself is always defined.
        // max + 1.0 is exact for the int and int64 bounds used by the records.
        if (std::isfinite(t) && t >= static_cast<double>(min) &&
            t < static_cast<double>(max) + 1.0) {
            return static_cast<qint64>(t);
        }
    } else {
        // Strings, booleans, arrays and objects end here.
        wrongType(key, "number");
    }
    // Reached by a number of any of the three kinds that falls outside the bounds.
    throw JsonTypeError(std::string("\"") + key + "\" is out of range");
}

} // namespace json
