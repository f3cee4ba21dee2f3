#pragma once

class QQmlEngine;

// Makes the QML module Kitewave importable by name in `engine`, and lets its
// C++ singletons hand tasks to QML (`.then(...)`).
void prepareQmlEngine(QQmlEngine& engine);
