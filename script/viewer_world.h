#pragma once
// The `Viewer`'s side of `ScriptWorld`: what the level scripts' world operations do to the
// running game. `main` builds one beside the `Viewer` on its own stack and stores its address in
// the level-script player before the first frame; both live until `main` returns.
#include "script/script_world.h"

namespace duskward {

struct Viewer;

class ViewerWorld final : public ScriptWorld {
public:
    explicit ViewerWorld(Viewer& viewer) : viewer_(&viewer) {}

    Viewer& viewer() const { return *viewer_; }

private:
    Viewer* viewer_;
};

} // namespace duskward
