// Entry of the game program.
#include <SDL3/SDL_main.h>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    return 0;
}
