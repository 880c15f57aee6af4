/*
 * Turns the text of the movie list into a map: readMovieList loads the whole file, cuts it at line
 * feeds and hands each line to readMovieLine, which adds at most one entry.
 */
#include "audio/movie_list.h"

#include "common/decimal_text.h"
#include "common/files.h"

#include <string_view>
#include <vector>

namespace duskward {
namespace {

constexpr const char* kMovieListFile = "MOVIES.TXT";

void readMovieLine(std::string_view line, MovieList& list)
{
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos)
        return;
    std::string_view name = line.substr(comma + 1);
    // Without a second comma, find gives npos and substr keeps the whole rest.
    name = name.substr(0, name.find(','));
    while (!name.empty() && isBlank(name.back()))
        name.remove_suffix(1);
    if (name.empty() || !isSafeGameName(name))
        return;
    list[parseDecimal32(line.substr(0, comma))] = std::string(name);
}

} // namespace

MovieList readMovieList(const std::string& dataFolder)
{
    std::string path = dataFolder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    path += kMovieListFile;
    std::vector<std::uint8_t> bytes;
    MovieList list;
    if (!readDataFile(path, bytes))
        return list;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        readMovieLine(text.substr(start, end - start), list);
        // After a last line without a line feed this is one past the size, which ends the loop.
        start = end + 1;
    }
    return list;
}

} // namespace duskward
