#pragma once
// Private to common/paths.cpp and its tests: the order in which the store's registry keys are
// tried, apart from the registry itself.
#include <functional>
#include <optional>
#include <string>

namespace duskward {

// The segment between "SOFTWARE\" (or "SOFTWARE\WOW6432Node\") and "\Games\" of the key that the
// store's installer writes: the installer names it after the store's web domain.
inline constexpr const char* kStoreRegistryKey = "GOG.com";
inline constexpr const char* kStoreGameId = "4031998275";

// The key paths under HKEY_LOCAL_MACHINE, in the order they are tried: the 32-bit view's first.
std::string storeKeyPath(bool wow6432);

// The first value that `readValue` (key path -> the REG_SZ value `path`, or nothing) gives for the
// keys in their order, cut at its first zero byte; empty when none gives one.
std::string firstStoreInstallPath(const std::function<std::optional<std::string>(const std::string& key)>& readValue);

} // namespace duskward
