// Helpers of the report's window tests: driving a window shown modally, checking where its
// controls sit, recording the topmost calls, and reading back what was written to disk.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/window_helpers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_geometry.h"
#include "ui/message_pump.h"

// Runs a window while it is shown modally in this thread: the actions run from the modal loop's
// own message dispatch, one after the other, each a little after the one before.
class ModalDriver {
public:
    ModalDriver() { Current() = this; }
    ~ModalDriver() {
        if (timer_) ::KillTimer(nullptr, timer_);
        Current() = nullptr;
    }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // Queues an action; the first runs once the message loop runs.
    void Then(std::function<void()> action) {
        actions_.push_back(std::move(action));
        if (!timer_) timer_ = ::SetTimer(nullptr, 0, 30, &Tick);
    }
    bool Done() const { return actions_.empty(); }

private:
    static ModalDriver*& Current() {
        static ModalDriver* current = nullptr;
        return current;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        ModalDriver* self = Current();
        if (!self || self->actions_.empty() || self->running_) return;
        self->running_ = true;  // an action that runs messages must not start the next one inside it
        auto action = std::move(self->actions_.front());
        self->actions_.pop_front();
        action();
        self->running_ = false;
        if (self->actions_.empty()) {
            ::KillTimer(nullptr, self->timer_);
            self->timer_ = 0;
        }
    }

    std::deque<std::function<void()>> actions_;
    UINT_PTR timer_ = 0;
    bool running_ = false;
};

// Lets messages run for about `ms` milliseconds.
inline void Pump(DWORD ms = 50) {
    const DWORD start = ::GetTickCount();
    do {
        ui::DoEvents();
        ::Sleep(1);
    } while (::GetTickCount() - start < ms);
}

// A control, the caption it should carry (nullptr: not checked) and its place in 96-DPI pixels
// of its window's client area.
struct PlacedControl {
    const char* name;
    HWND control;
    const char* caption;
    RECT place;
};

inline void ExpectPlaced(HWND window, const std::vector<PlacedControl>& controls) {
    for (const auto& c : controls) {
        const RECT got = PlaceIn(c.control, window);
        // One pixel of rounding at other DPIs.
        EXPECT_NEAR(got.left, c.place.left, 1) << c.name;
        EXPECT_NEAR(got.top, c.place.top, 1) << c.name;
        EXPECT_NEAR(got.right, c.place.right, 1) << c.name;
        EXPECT_NEAR(got.bottom, c.place.bottom, 1) << c.name;
        if (c.caption) {
            char text[64] = "";
            ::GetWindowTextA(c.control, text, sizeof text);
            EXPECT_STREQ(text, c.caption) << c.name;
        }
    }
}

// The program's SetTopMost, with a record of each call.
inline std::vector<std::pair<HWND, bool>>& TopMostCalls() {
    static std::vector<std::pair<HWND, bool>> calls;
    return calls;
}
inline void RecordTopMost(HWND window, bool on) {
    TopMostCalls().emplace_back(window, on);
    shell::SetTopMost(window, on);
}

inline std::string ReadText(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

inline bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The names in a folder, "." and ".." left out.
inline std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE find = ::FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (::FindNextFileA(find, &entry));
    ::FindClose(find);
    return names;
}
