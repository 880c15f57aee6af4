// Storing the level's creatures and objects into the progress state when the hero leaves the
// level, and giving them back when it is entered again (data/progress_state.h packs them).
#include "data/progress_state.h"

#include "data/level_file.h"
#include "world/viewer.h"

namespace duskward {

// Creatures and objects sharing a slot overwrite each other in list order: the last one wins.
void Viewer::storeActors()
{
    if (!levelLoaded)
        return;
    for (LevelActor& actor : level.actors)
        if (isProgressSlot(actor.progressSlot))
            scripts.progress.actors[static_cast<std::size_t>(actor.progressSlot)] = packActorProgress(actor);
}

void Viewer::storeObjects()
{
    if (!levelLoaded)
        return;
    for (const LevelObject& object : level.objects)
        if (isProgressSlot(object.progressSlot))
            scripts.progress.objects[static_cast<std::size_t>(object.progressSlot)] = packObjectProgress(object);
}

void Viewer::restoreActors()
{
    if (!levelLoaded)
        return;
    for (LevelActor& actor : level.actors)
        if (isProgressSlot(actor.progressSlot))
            unpackActorProgress(scripts.progress.actors[static_cast<std::size_t>(actor.progressSlot)], actor);
}

void Viewer::restoreObjects()
{
    if (!levelLoaded)
        return;
    for (LevelObject& object : level.objects)
        if (isProgressSlot(object.progressSlot))
            unpackObjectProgress(scripts.progress.objects[static_cast<std::size_t>(object.progressSlot)], object);
}

} // namespace duskward
