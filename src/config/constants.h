#pragma once

#include <QString>

#include <chrono>

// Ports, names and limits of the transfer protocol.
namespace Protocol {

inline constexpr quint16 kTransferPort = 53318;
inline const QString kName = QStringLiteral("kitewave-v1");

} // namespace Protocol

namespace ServerLimits {

// A paused sender keeps its upload connection open and silent this long.
inline constexpr std::chrono::seconds kIdleTimeout{3600};
// Request bodies held in memory (everything but uploads).
inline constexpr qsizetype kMaxBufferedBody = 16 * 1024 * 1024;
// A request head, up to and including its blank line.
inline constexpr qsizetype kMaxHead = 64 * 1024;

} // namespace ServerLimits

namespace ReceivedFiles {

// Longest file name (one path component) Linux file systems accept, in bytes
// of UTF-8; longer names from peers are shortened to fit.
inline constexpr qsizetype kMaxFileNameBytes = 255;
// A shortened name keeps its extension only while at least this many bytes
// of the name before it remain; a longer "extension" is cut like the rest.
inline constexpr qsizetype kMinStemBytes = 16;
// Hidden name of an upload in the download folder where the file system has
// no unnamed files; left over only by a program that was killed.
inline const QString kPartFilePrefix = QStringLiteral(".kitewave-part-");
// Random hidden names tried before giving up (they practically never meet).
inline constexpr int kPartFileNameAttempts = 16;

} // namespace ReceivedFiles

namespace CliTimes {

// kitewave-cli send --to NAME: once a device of that name has answered, how
// long the search goes on for others of the same name (every device answers
// each of the search's bursts, which follow each other within a second).
inline constexpr std::chrono::milliseconds kPeerNameSettle{1200};

} // namespace CliTimes
