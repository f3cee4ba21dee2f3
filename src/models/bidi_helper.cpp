#include "models/bidi_helper.h"

namespace {

// Marks that reorder text, and control characters, which have no business in
// a name shown on screen or used as a file name (a line break or an escape
// sequence would forge log lines and terminal output).
bool isRemoved(char16_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString BidiHelper::sanitizeFileName(const QString& text) {
    QString cleaned;
    cleaned.reserve(text.size());
    for (const QChar c : text) {
        if (!isRemoved(c.unicode())) {
            cleaned.append(c);
        }
    }
    return cleaned.trimmed();
}

QString BidiHelper::isolate(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    return QChar(0x2066) + text + QChar(0x2069);
}
