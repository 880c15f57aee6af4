#include "app/folder_dialog.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

namespace duskward {
namespace {

// The event queue of SDL, started for one test.
class ChooseFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }
};

TEST_F(ChooseFolder, GivesNothingWhenQuitArrivesOrTheDialogCannotOpen)
{
    // The dialog itself cannot be clicked here: with no dialog program it fails at once, and
    // where one opens, the quit event ends the wait. Both give an empty result.
    SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "zenity");
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    ASSERT_TRUE(SDL_PushEvent(&quit));
    EXPECT_EQ(chooseFolder("Where is the game?"), "");
}

} // namespace
} // namespace duskward
