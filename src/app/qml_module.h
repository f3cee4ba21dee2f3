#pragma once

class QQmlEngine;

// Makes the QML module Kitewave importable by name in `engine`, lets its C++
// singletons hand tasks to QML (`.then(...)`) and installs the image providers
// its screens use (image://qr/).
void prepareQmlEngine(QQmlEngine& engine);
