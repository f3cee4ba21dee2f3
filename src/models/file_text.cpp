/*
 * Builds size texts in binary steps of 1024 with one decimal, and splits file names at their last
 * dot. formatFileSize is fileSizeText wrapped in isolation marks.
 */
#include "models/file_text.h"

#include "models/bidi_helper.h"

QString FileText::fileSizeText(qint64 bytes) {
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = kKiB * 1024;
    constexpr qint64 kGiB = kMiB * 1024;
    if (bytes < kKiB) {
        // Negative counts also land here, as in "-5 B".
        return QString::number(bytes) + u" B";
    }
    if (bytes < kMiB) {
        // Example: 1,536 bytes gives "1.5 KB". The cut is made on bytes, so 1,048,575 bytes prints
        // as "1024.0 KB".
        return QString::number(static_cast<double>(bytes) / kKiB, 'f', 1) + u" KB";
    }
    if (bytes < kGiB) {
        return QString::number(static_cast<double>(bytes) / kMiB, 'f', 1) + u" MB";
    }
    // GB is the top unit, so 5 TiB prints as "5120.0 GB".
    return QString::number(static_cast<double>(bytes) / kGiB, 'f', 1) + u" GB";
}

QString FileText::formatFileSize(qint64 bytes) {
    return BidiHelper::isolate(fileSizeText(bytes));
}

std::pair<QString, QString> FileText::splitExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at position 0 (a leading-dot name) and -1 (no dot) both keep the whole name with an
    // empty extension.
    if (dot <= 0) {
        return {name, QString()};
    }
    // The extension keeps its leading dot.
    return {name.left(dot), name.mid(dot)};
}
