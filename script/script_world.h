#pragma once
// The interface through which the level scripts act on the world without knowing the `Viewer`.
// The level-script player holds a pointer to it (the `ViewerWorld` that `main` builds beside the
// `Viewer`); natives that need the world do nothing while that pointer is empty.
namespace duskward {

class ScriptWorld {
public:
    virtual ~ScriptWorld() = default;
};

} // namespace duskward
