#pragma once
// Whether a Windows test program runs under Wine (the Windows test run on Linux). Tests that
// change the machine (its registry, its system folder) run only there; a few skip what Wine's
// drivers cannot do, saying so. Always false outside Windows.
namespace kit {

bool runningUnderWine();

} // namespace kit
