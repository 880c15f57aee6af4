#pragma once
// The table of files that the launcher stores inside itself: its cover and banner pictures and
// the two Inter fonts. launcherMain hands it to setProgramEmbeddedFiles before the GUI is set up.
#include "common/embedded_files.h"

namespace duskward {

const EmbeddedFileSet& launcherEmbeddedFiles();

} // namespace duskward
