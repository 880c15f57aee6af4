#pragma once
// The game's list of movies, "MOVIES.TXT" in the game folder: which file plays for each movie
// number that the game and its level scripts ask for.
//
// Plain text, not scrambled, one movie per line: a number, a comma and the file's base name
// (played from the "movies" folder with ".bik" appended), optionally followed by another comma and
// text that the game does not use, such as "12,INTRO ,x". The list is untrusted: numbers saturate
// at the ends of the 32-bit range and a name that could leave the game folder is skipped.
#include <cstdint>
#include <map>
#include <string>

namespace duskward {

// Movie number -> file base name.
using MovieList = std::map<std::int32_t, std::string>;

// Reads "MOVIES.TXT" of the game folder; empty when it cannot be read. Lines end with a line feed
// (a carriage return before it is dropped with the name's trailing blanks). A line without a comma
// or with an empty name gives nothing; the number is the decimal value at the line's start (0 when
// there is none); a later line with the same number replaces the earlier name.
MovieList readMovieList(const std::string& dataFolder);

} // namespace duskward
