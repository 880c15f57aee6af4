#pragma once
// Private to the readers of data/: a game path from a folder and a file name.
#include <string>
#include <string_view>

namespace duskward {

// The folder and the name joined with a backslash (the path layer maps it on every system); no
// separator is added when the folder is empty or already ends with one.
inline std::string joinDataPath(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '\\';
    path += name;
    return path;
}

} // namespace duskward
