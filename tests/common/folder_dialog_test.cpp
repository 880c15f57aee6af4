/*
 * Checks how the answer of a folder dialog travels from the callback to the code waiting for it. A
 * test turns a shared FolderDialogAnswer into a raw handle, passes the handle to the callback
 * once, and reads the folder after the wait reports Answered. The callback mostly runs on a second
 * thread, so the done flag is what tells the waiter that the folder text is complete. The event
 * queue of SDL is the other input of the wait, and DialogEvents decides whether a quit ends it. On
 * Windows the real dialog is shown too, with a helper answering it.
 */
#include "common/folder_dialog.h"

#include "common/folder_dialog_wait.h"
#include "common/files.h"
#include "kit/folder_dialog_answer.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace duskward {
namespace {

// The event queue of SDL, started for one test.
class EventsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }

    static void pushQuit()
    {
        SDL_Event quit{};
        quit.type = SDL_EVENT_QUIT;
        // SDL_PushEvent copies the event into the queue, so the local may go out of scope while it
        // is still pending.
        ASSERT_TRUE(SDL_PushEvent(&quit));
    }
    static void pushUserEvent()
    {
        SDL_Event user{};
        user.type = SDL_EVENT_USER;
        ASSERT_TRUE(SDL_PushEvent(&user));
    }
};

TEST(FolderDialogCallback, StoresTheFirstChosenFolderOnly)
{
    struct Case {
        const char* what;
        std::vector<const char*> list; // empty: no list at all (the dialog failed)
        const char* expected;
    };
    const Case cases[] = {
        {"one folder", {"/home/me/Gloamfen", nullptr}, "/home/me/Gloamfen"},
        {"several folders", {"C:\\Games\\A", "C:\\Games\\B", nullptr}, "C:\\Games\\A"},
        {"non-ASCII", {"/home/me/Jeux \xC3\xA9t\xC3\xA9", nullptr}, "/home/me/Jeux \xC3\xA9t\xC3\xA9"},
        {"cancelled", {nullptr}, ""},
        {"failed", {}, ""},
    };
    for (const Case& c : cases) {
        auto answer = std::make_shared<FolderDialogAnswer>();
        // The weak pointer shows whether the handle's share was released: once answer is reset
        // below, only a share still held through the handle could keep the object alive.
        std::weak_ptr<FolderDialogAnswer> watch = answer;
        // SDL reports failure with a null list and a cancelled dialog with a list whose first
        // entry is null. Both must still set done, with an empty folder, or a waiter would go on
        // waiting.
        folderDialogCallback(makeFolderDialogHandle(answer), c.list.empty() ? nullptr : c.list.data(), -1);
        EXPECT_TRUE(answer->done.load()) << c.what;
        EXPECT_EQ(answer->folder, c.expected) << c.what;
        answer.reset();
        EXPECT_TRUE(watch.expired()) << c.what << ": the callback must let go of its reference";
    }
}

TEST_F(EventsTest, AQuitEventEndsTheWait)
{
    // Nothing sets this flag, so the quit alone can end the wait. The user events on both sides
    // show that one before the quit is skipped and one after it is still drained.
    std::atomic<bool> done{false};
    pushUserEvent();
    pushQuit();
    pushUserEvent();
    EXPECT_EQ(waitForDialogAnswer(done, DialogEvents::DropUntilQuit), DialogWaitEnd::Quit);
    // Every pending event was drained, quit or not.
    SDL_Event event;
    EXPECT_FALSE(SDL_PollEvent(&event));
}

TEST_F(EventsTest, AnAnswerAlreadyGivenEndsTheWaitAtOnceAndLeavesEventsQueued)
{
    // With done set beforehand, the wait has to return before it touches the queue, even in the
    // mode that drops events.
    std::atomic<bool> done{true};
    pushUserEvent();
    EXPECT_EQ(waitForDialogAnswer(done, DialogEvents::DropUntilQuit), DialogWaitEnd::Answered);
    SDL_Event event;
    ASSERT_TRUE(SDL_PollEvent(&event));
    EXPECT_EQ(event.type, SDL_EVENT_USER);
}

TEST_F(EventsTest, OtherEventsDoNotEndTheWait)
{
    auto answer = std::make_shared<FolderDialogAnswer>();
    void* handle = makeFolderDialogHandle(answer);
    for (int i = 0; i < 5; ++i)
        pushUserEvent();
    const char* list[] = {"/chosen", nullptr};
    // The lambda captures by reference, so handle, list and answer must outlive the thread. The 60
    // ms delay leaves time for the five queued events to be met before an answer exists.
    std::thread dialog([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        folderDialogCallback(handle, list, -1);
    });
    EXPECT_EQ(waitForDialogAnswer(answer->done, DialogEvents::DropUntilQuit), DialogWaitEnd::Answered);
    dialog.join();
    EXPECT_EQ(answer->folder, "/chosen");
}

TEST_F(EventsTest, KeptEventsStayQueuedInOrderAndAQuitDoesNotEndTheWait)
{
    auto answer = std::make_shared<FolderDialogAnswer>();
    void* handle = makeFolderDialogHandle(answer);
    // The quit is already queued when the wait starts, so ending with Answered shows that
    // KeepQueued does not act on it.
    pushUserEvent();
    pushQuit();
    pushUserEvent();
    const char* list[] = {"/kept", nullptr};
    std::thread dialog([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        folderDialogCallback(handle, list, -1);
    });
    EXPECT_EQ(waitForDialogAnswer(answer->done, DialogEvents::KeepQueued), DialogWaitEnd::Answered);
    dialog.join();
    EXPECT_EQ(answer->folder, "/kept");

    std::vector<Uint32> types;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        types.push_back(event.type);
    EXPECT_EQ(types, (std::vector<Uint32>{SDL_EVENT_USER, SDL_EVENT_QUIT, SDL_EVENT_USER}));
}

// Adds only a suite name of its own, by which a test filter can pick these cases.
class ConcurrentFolderDialog : public EventsTest {};

TEST_F(ConcurrentFolderDialog, AnAnswerFromAnotherThreadIsCompleteWhenTheWaitEnds)
{
    for (int round = 0; round < 50; ++round) {
        auto answer = std::make_shared<FolderDialogAnswer>();
        void* handle = makeFolderDialogHandle(answer);
        // The 200 extra characters push the text past the small buffer inside common std::string
        // implementations, so storing it takes an allocation and a longer copy. A done flag raised
        // before the copy ended would then have a chance to show.
        const std::string chosen = "/games/folder number " + std::to_string(round) + std::string(200, 'x');
        const char* list[] = {chosen.c_str(), nullptr};
        std::thread dialog([&] { folderDialogCallback(handle, list, -1); });
        EXPECT_EQ(waitForDialogAnswer(answer->done, DialogEvents::DropUntilQuit), DialogWaitEnd::Answered);
        // Read before the join on purpose: the thread may still be running, so only the order of
        // writing folder and then done makes this comparison valid.
        EXPECT_EQ(answer->folder, chosen);
        dialog.join();
    }
}

TEST_F(ConcurrentFolderDialog, AnAnswerAfterTheWaitEndedByQuitWritesIntoLiveStorage)
{
    auto answer = std::make_shared<FolderDialogAnswer>();
    std::weak_ptr<FolderDialogAnswer> watch = answer;
    void* handle = makeFolderDialogHandle(answer);
    pushQuit();
    EXPECT_EQ(waitForDialogAnswer(answer->done, DialogEvents::DropUntilQuit), DialogWaitEnd::Quit);
    answer.reset(); // the waiting side has returned and let go
    // The handle owns a share of its own, which keeps the storage alive for the late callback.
    // That callback releases it, so the object is gone after the join.
    EXPECT_FALSE(watch.expired());

    const char* list[] = {"/answered/late", nullptr};
    std::thread dialog([&] { folderDialogCallback(handle, list, -1); });
    dialog.join();
    EXPECT_TRUE(watch.expired());
}

#ifdef _WIN32
// SDL's folder dialog on Windows (the shell's folder browser, shown from a thread of SDL's own), as
// the game asks for its folder: no owner and no start folder, so it opens on the desktop. The
// UTF-8 title reaches it as wide text and the chosen folder comes back as a path.
class SdlFolderDialog : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }
};

TEST_F(SdlFolderDialog, ShowsTheTitleAndGivesTheChosenFolder)
{
    const std::string title = "O\xC3\xB9 est le jeu ?";
    std::string chosen;
    {
        // The helper has to exist before the dialog opens, because the call below returns only
        // when the wait is over.
        kit::FolderDialogAnswer answer(title, true);
        chosen = showOpenFolderDialog(nullptr, "", title, DialogEvents::DropUntilQuit);
        EXPECT_TRUE(answer.found());
    }
    ASSERT_FALSE(chosen.empty());
    // With an error_code, a path that cannot be examined gives false instead of throwing.
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_directory(utf8Path(chosen), ec)) << chosen;
}

TEST_F(SdlFolderDialog, CancellingGivesNothing)
{
    kit::FolderDialogAnswer answer("Game data", false);
    EXPECT_EQ(showOpenFolderDialog(nullptr, "", "Game data", DialogEvents::DropUntilQuit), "");
    // An empty result could also come from a dialog that failed, so the helper must confirm that
    // it met the dialog.
    EXPECT_TRUE(answer.found());
}
#endif

} // namespace
} // namespace duskward
