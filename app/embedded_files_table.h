#pragma once
// The table of files that the game program stores inside itself: the two Inter fonts of the
// tools panel. main hands it to setProgramEmbeddedFiles before the GUI is set up.
#include "common/embedded_files.h"

namespace duskward {

const EmbeddedFileSet& duskwardEmbeddedFiles();

} // namespace duskward
