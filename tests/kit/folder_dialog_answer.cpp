/*
 * Starts a thread that polls the windows of this process for the wanted title, then drives the
 * dialog with window messages. The constructor returns at once, so the caller can go on to open
 * the dialog, which usually blocks it. The thread shares a State with the object: stop flows in,
 * found and owner flow out, all atomic. The destructor joins the thread, so the object has to
 * outlive the dialog.
 */
#include "kit/folder_dialog_answer.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "common/files.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace kit {
namespace {

struct Search {
    std::wstring text;
    HWND found = nullptr;
};

bool hasText(HWND window, const std::wstring& wanted)
{
    // The buffer holds 255 characters and a terminator, so a longer wanted text can never match.
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return wanted == text;
}

// A shown top-level window of this process whose caption, or the text of one of its children, is
// the title.
HWND findDialog(const std::wstring& title)
{
    Search search{title, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(parameter);
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            // TRUE asks for the next window; FALSE, once a match is stored, ends the enumeration.
            if (pid != GetCurrentProcessId() || !IsWindowVisible(window))
                return TRUE;
            // Children are searched only when the caption differs, as some dialogs show the title
            // as a text inside them.
            Search inside{search.text, nullptr};
            if (!hasText(window, search.text))
                EnumChildWindows(
                    window,
                    [](HWND child, LPARAM parameter) -> BOOL {
                        auto& inside = *reinterpret_cast<Search*>(parameter);
                        if (!hasText(child, inside.text))
                            return TRUE;
                        inside.found = child;
                        return FALSE;
                    },
                    reinterpret_cast<LPARAM>(&inside));
            if (!hasText(window, search.text) && !inside.found)
                return TRUE;
            search.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND findChildOfClass(HWND window, const wchar_t* className)
{
    Search search{className, nullptr};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM parameter) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(parameter);
            wchar_t name[64] = {};
            GetClassNameW(child, name, 64);
            if (search.text != name)
                return TRUE;
            search.found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

struct FolderDialogAnswer::State {
    std::atomic<bool> stop{false};
    std::atomic<bool> found{false};
    std::atomic<HWND> owner{nullptr};
    std::thread thread;
};

FolderDialogAnswer::FolderDialogAnswer(const std::string& title, bool confirm) : state_(std::make_shared<State>())
{
    using namespace std::chrono_literals;
    // The thread holds a plain pointer to the state, which stays valid because the destructor
    // joins before state_ is released.
    state_->thread = std::thread([state = state_.get(), wanted = duskward::utf8ToWide(title), confirm] {
        // Bounds the search, so a dialog that never opens ends the thread with found still false.
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!state->stop && std::chrono::steady_clock::now() < end) {
            const HWND dialog = findDialog(wanted);
            if (!dialog) {
                std::this_thread::sleep_for(50ms);
                continue;
            }
            // Stored before found, so a caller that sees found as true also reads the final owner.
            state->owner = GetWindow(dialog, GW_OWNER);
            state->found = true;
            std::this_thread::sleep_for(500ms); // let it finish opening its folder
            if (confirm)
                if (const HWND name = findChildOfClass(dialog, L"Edit"))
                    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"."));
            const int button = confirm ? IDOK : IDCANCEL;
            // Posted, not sent: the thread goes on at once and can watch whether the window
            // closes.
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            // Waits up to 100 times 50 ms, about 5 seconds, before falling back to Cancel.
            for (int i = 0; i < 100 && IsWindow(dialog); ++i)
                std::this_thread::sleep_for(50ms);
            if (IsWindow(dialog))
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return;
        }
    });
}

FolderDialogAnswer::~FolderDialogAnswer()
{
    // The flag is read only while searching. Once a dialog is found, the join waits for the whole
    // answer, including the pauses.
    state_->stop = true;
    state_->thread.join();
}

bool FolderDialogAnswer::found() const
{
    return state_->found;
}

void* FolderDialogAnswer::owner() const
{
    return state_->owner.load();
}

} // namespace kit

#endif
