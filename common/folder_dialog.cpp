#include "common/folder_dialog.h"

#include "common/folder_dialog_wait.h"

#include <SDL3/SDL_dialog.h>
#include <SDL3/SDL_events.h>
#include <SDL3/SDL_properties.h>
#include <SDL3/SDL_timer.h>

namespace duskward {

void* makeFolderDialogHandle(const std::shared_ptr<FolderDialogAnswer>& answer)
{
    return new std::shared_ptr<FolderDialogAnswer>(answer);
}

void SDLCALL folderDialogCallback(void* userdata, const char* const* filelist, int filter)
{
    (void)filter;
    auto* handle = static_cast<std::shared_ptr<FolderDialogAnswer>*>(userdata);
    FolderDialogAnswer& answer = **handle;
    // A null list is a failure; a cancelled dialog gives an empty list or an empty name.
    if (filelist && filelist[0])
        answer.folder = filelist[0];
    answer.done.store(true, std::memory_order_release);
    delete handle;
}

DialogWaitEnd waitForDialogAnswer(const std::atomic<bool>& done, DialogEvents events)
{
    // SDL may deliver the answer only while events are pumped, so both ways pump.
    while (!done.load(std::memory_order_acquire)) {
        if (events == DialogEvents::KeepQueued) {
            SDL_PumpEvents();
        } else {
            SDL_Event event;
            bool quit = false;
            while (SDL_PollEvent(&event))
                quit = quit || event.type == SDL_EVENT_QUIT;
            if (quit)
                return DialogWaitEnd::Quit;
        }
        SDL_Delay(10);
    }
    return DialogWaitEnd::Answered;
}

std::string showOpenFolderDialog(SDL_Window* owner, const std::string& location, const std::string& title,
                                 DialogEvents events)
{
    const SDL_PropertiesID props = SDL_CreateProperties();
    if (!props)
        return {};
    if (owner)
        SDL_SetPointerProperty(props, SDL_PROP_FILE_DIALOG_WINDOW_POINTER, owner);
    if (!location.empty())
        SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_LOCATION_STRING, location.c_str());
    if (!title.empty())
        SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_TITLE_STRING, title.c_str());
    SDL_SetBooleanProperty(props, SDL_PROP_FILE_DIALOG_MANY_BOOLEAN, false);

    auto answer = std::make_shared<FolderDialogAnswer>();
    SDL_ShowFileDialogWithProperties(SDL_FILEDIALOG_OPENFOLDER, folderDialogCallback, makeFolderDialogHandle(answer),
                                     props);
    const DialogWaitEnd end = waitForDialogAnswer(answer->done, events);
    SDL_DestroyProperties(props);
    // After a quit the dialog may still answer later and write into the answer; it is not read.
    if (end == DialogWaitEnd::Quit)
        return {};
    return answer->folder;
}

} // namespace duskward
