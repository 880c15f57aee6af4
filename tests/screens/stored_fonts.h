#pragma once
// The game program's stored files for the tests of the tools panel: the two Inter fonts with the
// glyph ranges that include the bullet, as app/embedded_files_table.cpp makes them.
#include "common/embedded_files.h"

namespace screenstest {

const duskward::EmbeddedFileSet& storedFonts();

} // namespace screenstest
