// Entry of the launcher: SDL's entry glue calls main with the process arguments.
#include "launcher/launcher_main.h"

#include <SDL3/SDL_main.h>

int main(int argc, char** argv)
{
    return duskward::launcherMain(argc, argv);
}
