#pragma once

class QQmlEngine;

// Makes the QML module Kitewave, with its C++ singletons, importable in
// `engine`. The module's type registration lives in a static library, from
// which the linker keeps it only when something refers to it: this does.
void prepareQmlEngine(QQmlEngine& engine);
