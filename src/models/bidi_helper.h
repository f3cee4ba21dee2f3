#pragma once

#include <QString>

// Keeps peer-supplied names and embedded numbers readable in right-to-left text.
class BidiHelper {
public:
    // Removes the bidirectional marks U+200E, U+200F, U+202A..U+202E and
    // U+2066..U+2069 and the control characters (U+0000..U+001F, U+007F and
    // U+0080..U+009F), then trims white space at both ends. May yield "".
    static QString sanitizeFileName(const QString& text);

    // Wraps text in LEFT-TO-RIGHT ISOLATE ... POP DIRECTIONAL ISOLATE; an empty
    // text stays empty.
    static QString isolate(const QString& text);
};
