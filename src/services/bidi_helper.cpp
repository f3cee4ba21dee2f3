/*
 * Removes direction marks and bidi embedding and isolate controls from file names, and wraps
 * display text in a left-to-right isolate pair.
 */
#include "services/bidi_helper.h"

#include <QRegularExpression>

QString BidiHelper::sanitizeFileName(const QString& text) {
    static const QRegularExpression marks(
        QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    QString cleaned = text;
    cleaned.remove(marks);
    return cleaned.trimmed();
}

QString BidiHelper::isolate(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    return QChar(0x2066) + text + QChar(0x2069);
}
