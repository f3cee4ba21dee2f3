#pragma once

#include <sys/resource.h>

#include <csignal>

// Lowers the process's file size limit while it lives, so that writing a file
// fails part-way even for root. Child processes inherit it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &_saved);
        _previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = _saved;
        lowered.rlim_cur = bytes;
        _active = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_saved);
        std::signal(SIGXFSZ, _previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return _active; }

private:
    rlimit _saved{};
    void (*_previousHandler)(int) = SIG_DFL;
    bool _active = false;
};
