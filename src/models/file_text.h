#pragma once

#include <QString>

#include <utility>

// The texts of file sizes and names that records and screens show. Pure text:
// no file system (FileHandler adds that).
class FileText {
public:
    // "0 B", "1.5 KB", "2.0 MB", "1.0 GB", wrapped in left-to-right isolation.
    static QString formatFileSize(qint64 bytes);
    // The same text without the isolation marks, for plain-text messages.
    static QString fileSizeText(qint64 bytes);
    // Splits at the last "." unless it is the first character or missing:
    // "archive.tar.gz" -> {"archive.tar", ".gz"}, ".bashrc" -> {".bashrc", ""}.
    static std::pair<QString, QString> splitExtension(const QString& name);
};
