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

namespace CliTimes {

// kitewave-cli send --to NAME: once a device of that name has answered, how
// long the search goes on for others of the same name (every device answers
// each of the search's bursts, which follow each other within a second).
inline constexpr std::chrono::milliseconds kPeerNameSettle{1200};

} // namespace CliTimes
