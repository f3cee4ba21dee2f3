import QtQuick
import Kitewave

// The settings screen as it opens: the title, the display name, dark mode and
// the language chips.
KitewaveApp {
    initialRoute: "/settings"
}
