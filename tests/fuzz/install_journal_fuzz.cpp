// The updater's installation journal (Update/"install.journal"), read back from a file as the
// launcher reads it at start-up to undo an interrupted installation. Only reading: undoing moves
// files named by the journal. An accepted journal names a backup folder and only plain file
// names, each once, and marks as moved aside only files that existed.
#include "launcher/updater_private.h"

#include "fuzz_check.h"
#include "kit/temp_folder.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>

using namespace duskward;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const kit::TempFolder folder;
    const auto path = folder.write(std::string(installJournalName), std::span<const std::uint8_t>(data, size));
    InstallJournal journal;
    if (!readInstallJournal(path, journal))
        return 0;
    FUZZ_CHECK(!journal.backupFolder.empty());
    std::set<std::string> names;
    for (const JournalFile& file : journal.files) {
        FUZZ_CHECK(!file.name.empty() && file.name != "." && file.name != "..");
        FUZZ_CHECK(file.name.find_first_of("/\\:") == std::string::npos);
        FUZZ_CHECK(names.insert(file.name).second);
        FUZZ_CHECK(!file.movedAside || file.existed);
    }
    return 0;
}
