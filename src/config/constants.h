#pragma once

#include <QString>

#include <chrono>

// Ports, names and limits of the transfer protocol.
namespace Protocol {

inline constexpr quint16 kTransferPort = 53318;
inline const QString kName = QStringLiteral("kitewave-v1");

} // namespace Protocol

namespace ClientLimits {

// A kept-alive connection left idle longer than this is not used again: the
// receiver closes one idle for PeerLimits::kKeepAliveIdle (5 s), and a request
// sent just as it does so would be lost.
inline constexpr std::chrono::milliseconds kMaxReuseIdle{3000};

} // namespace ClientLimits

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

// A request head is one small write right after connecting (or after the last
// response); 10 s covers a congested Wi-Fi link, and a silent or trickling
// connection cannot hold its slot for longer.
inline constexpr std::chrono::seconds kHeadTimeout{10};
// A request body held in memory (at most 16 MiB: an announcement of 100,000
// files) arrives in full within a minute even at 2 Mbit/s; uploads stream to
// disk and may pause for kIdleTimeout instead.
inline constexpr std::chrono::seconds kBufferedBodyTimeout{60};
// A sender keeps one connection for a batch and sends its requests back to
// back; a kept-alive connection idle this long between requests is closed (a
// paused upload is inside its body, and a new request opens a new connection).
inline constexpr std::chrono::seconds kKeepAliveIdle{5};
// One sender needs an upload, a control request, a portal socket and a probe
// at the same time; 16 leaves room for clients that upload in parallel.
inline constexpr int kMaxConnectionsPerPeer = 16;
// 32 senders at once with room to spare, while sockets plus the temporary
// files of uploads stay well under a desktop's usual 1,024 open files.
inline constexpr int kMaxConnections = 256;
// A burst of every allowed connection fits in the listen queue.
inline constexpr int kListenBacklog = kMaxConnections;

// An announced session with no upload open and none started for this long is
// forgotten. A sender may pause files before their turn, and one paused in
// the middle of its upload may stay silent for an hour (kIdleTimeout), so a
// batch whose remaining files are paused is allowed the same hour.
inline constexpr std::chrono::minutes kSessionExpiry{60};
// The largest batch a sender announces at once.
inline constexpr qsizetype kMaxFilesPerAnnouncement = 100'000;
// Announced and not yet uploaded, per peer address: a full batch plus an
// abandoned one that has not expired yet (the server holds about 500 bytes
// per file).
inline constexpr qint64 kMaxPendingFilesPerPeer = 2 * kMaxFilesPerAnnouncement;
// The same over all peers: five full batches, or 32 senders with 15,000 files
// each; the whole receiver then holds about 370 MB for them.
inline constexpr qint64 kMaxPendingFiles = 500'000;

} // namespace PeerLimits

// The desktop program: its window and tray icon, the hand-over between its
// starts, and the rating prompt.
namespace DesktopShell {

inline const QString kWindowTitle = QStringLiteral("Kitewave - Fast Nearby File Share");
inline constexpr int kWindowWidth = 1000;
inline constexpr int kWindowHeight = 680;
inline constexpr int kWindowMinimumWidth = 720;
inline constexpr int kWindowMinimumHeight = 520;
inline const QString kTrayToolTip = QStringLiteral("Kitewave - Ready to share");

// A later start hands its files to the running program and waits this long
// for it to take them (the running one may itself be starting up). The
// running one drops a connection that has said nothing for as long.
inline constexpr std::chrono::milliseconds kHandOverTimeout{5000};
// A hand-over is one line of JSON with a list of paths; a longer one is
// dropped unread.
inline constexpr qint64 kMaxHandOverBytes = 4 * 1024 * 1024;

// The rating prompt opens this long after the transfer that earned it, so
// the transfer screen has settled first.
inline constexpr std::chrono::milliseconds kRatePromptDelay{600};
// Prompts after the second one (at every fifth transfer) wait this long
// after the last prompt: 72 hours.
inline constexpr qint64 kRatePromptIntervalMs = 72LL * 60 * 60 * 1000;

} // namespace DesktopShell

// Where feedback goes, the project page and the companion app's store page.
// Each can be overridden by a text setting of the given key in the program's
// settings ($XDG_CONFIG_HOME/Kitewave/kitewave.ini), e.g. by a build that
// ships under another name.
namespace ProjectLinks {

inline const QString kFeedbackMailKey = QStringLiteral("links/feedback_mail");
inline const QString kFeedbackMail = QStringLiteral("feedback@kitewave.app");
inline const QString kProjectPageKey = QStringLiteral("links/project_page");
inline const QString kProjectPage = QStringLiteral("https://kitewave.app");
inline const QString kLeafmoorStorePageKey = QStringLiteral("links/leafmoor_store_page");
inline const QString kLeafmoorStorePage = QStringLiteral("https://leafmoor.app");

} // namespace ProjectLinks

// Drawing QR codes and reading them from camera frames and pictures.
namespace QrCodes {

// Light modules around a drawn code on every side: the four the QR standard
// asks for, so phone cameras find the code even on a dark background.
inline constexpr int kQuietZoneModules = 4;
// Pixels per module when the caller asks for no particular size.
inline constexpr int kDefaultModulePixels = 8;
// A picture larger than this on either side is read at this size: codes in
// photos stay readable, and a huge file does not hold a worker for seconds.
inline constexpr int kMaxPictureSide = 2048;

// The frame size asked of a webcam: enough for a code held at arm's length,
// small enough to read every frame well within the frame period.
inline constexpr int kCameraFrameWidth = 640;
inline constexpr int kCameraFrameHeight = 480;
// At most one frame read per period, so a camera that answers at once
// (or a scripted one) does not spin a worker.
inline constexpr std::chrono::milliseconds kCameraFramePeriod{33};
// A camera that opened but has delivered no frame after this long counts as
// no camera: the sheet offers typing and pictures instead.
inline constexpr std::chrono::milliseconds kFirstFrameTimeout{3000};
// Consecutive failed reads after which a live camera counts as gone, and the
// pause after each.
inline constexpr int kMaxFailedReads = 30;
inline constexpr std::chrono::milliseconds kFailedReadPause{80};

} // namespace QrCodes

namespace HomeScreenLimits {

// Entries of the home screen's strip of recent files, newest first.
inline constexpr qsizetype kRecentFiles = 10;

} // namespace HomeScreenLimits

namespace DoctorLimits {

// The network doctor runs nft and iptables to read the firewall: each gets
// this long before it is killed and its answer counted as unreadable.
inline constexpr std::chrono::milliseconds kCommandTimeout{3000};
// ... and this much of its output is read (a ruleset of thousands of rules).
inline constexpr qsizetype kMaxCommandOutput = 8 * 1024 * 1024;
// How deep jumps between firewall chains are followed before the rule set
// is judged unreadable (a loop, or too deep to be sure).
inline constexpr int kMaxChainDepth = 16;
// kitewave-cli doctor listens this long by default: the first sweep of a /24
// starts after 350 ms and ends within about 2 s when nothing answers; receivers
// announce themselves every 1.5 s.
inline constexpr int kDefaultSeconds = 4;

} // namespace DoctorLimits
