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

namespace JsonLimits {

// Arrays and objects nested in one message from a peer: the deepest message of
// the protocol nests 3 levels; far deeper text only serves to exhaust the stack.
inline constexpr int kMaxDepth = 32;

} // namespace JsonLimits

// Limits that keep a hostile or broken peer from taking the receiver down.
namespace PeerLimits {

// One portal message is a drag position with a file name (under 1 KiB); a
// larger frame or message closes that socket before it is held in memory.
inline constexpr qint64 kMaxPortalFrame = 64 * 1024;
inline constexpr qint64 kMaxPortalMessage = 64 * 1024;

} // namespace PeerLimits
