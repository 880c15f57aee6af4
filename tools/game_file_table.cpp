// game_file_table: makes the launcher's table of the game's files.
//
//   game_file_table scan <table.txt> <English copy> [<Spanish copy>] [--skip <path>]...
//       Reads every file of good copies of the game and writes the table's data file. With both
//       copies, a file found in both with the same contents gets mask 3, a file whose contents
//       differ gets two rows (1 for the English copy, then 2 for the Spanish one), a file found in
//       one copy only gets that copy's mask. With one copy every row gets mask 3. The store's own
//       files ("goggame-*" in the top folder) and the folders UserData and Update are left out, as
//       is every path that starts with a --skip path.
//
//   game_file_table source <out.cpp> [<table.txt>]
//       Checks a data file and writes the C++ source of the table that the launcher is built
//       with; without a data file the table is empty. Run by the build.
//
// The data file has one row per line, "<path>|<size>|<CRC-32 as 8 hex digits>|<mask>", sorted by
// path compared byte by byte with ASCII capitals made small (two rows of one path: mask 1 first).
// Paths are relative to the game folder with '/' between folders, printable ASCII without '|'.
// Lines that are empty or start with '#' are ignored.
#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Row {
    std::string path;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    int mask = 3;
};

std::string lowered(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The table's order: paths without case (byte by byte), then mask 1 before mask 2.
bool tableOrder(const Row& a, const Row& b)
{
    const std::string la = lowered(a.path), lb = lowered(b.path);
    if (la != lb)
        return la < lb;
    if (a.path != b.path)
        return a.path < b.path;
    return a.mask < b.mask;
}

bool validPath(const std::string& path)
{
    if (path.empty() || path.front() == '/' || path.back() == '/')
        return false;
    for (char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7E || c == '|' || c == '\\' || c == '"')
            return false;
    }
    return true;
}

std::optional<std::uint32_t> crcOfFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<char> block(1 << 20);
    uLong crc = crc32(0L, Z_NULL, 0);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::streamsize got = in.gcount();
        if (got > 0)
            crc = crc32(crc, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(got));
    }
    if (in.bad())
        return std::nullopt;
    return static_cast<std::uint32_t>(crc);
}

bool skipped(const std::string& path, const std::vector<std::string>& skips)
{
    const std::string top = path.substr(0, path.find('/'));
    if (path.find('/') == std::string::npos && path.rfind("goggame-", 0) == 0)
        return true;
    if (top == "UserData" || top == "Update")
        return true;
    for (const std::string& s : skips)
        if (path.rfind(s, 0) == 0)
            return true;
    return false;
}

// Every regular file of a copy, by its table path.
bool scanCopy(const fs::path& root, const std::vector<std::string>& skips, std::map<std::string, Row>& out)
{
    std::error_code ec;
    if (!fs::is_directory(root / "levels", ec)) {
        std::fprintf(stderr, "game_file_table: '%s' holds no levels folder\n", root.string().c_str());
        return false;
    }
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file())
            continue;
        const std::string path = fs::relative(it->path(), root).generic_string();
        if (skipped(path, skips))
            continue;
        if (!validPath(path)) {
            std::fprintf(stderr, "game_file_table: path not usable in the table: '%s'\n", path.c_str());
            return false;
        }
        const std::optional<std::uint32_t> crc = crcOfFile(it->path());
        if (!crc) {
            std::fprintf(stderr, "game_file_table: cannot read '%s'\n", it->path().string().c_str());
            return false;
        }
        out[path] = Row{path, it->file_size(), *crc, 3};
    }
    if (ec) {
        std::fprintf(stderr, "game_file_table: cannot read the folder '%s'\n", root.string().c_str());
        return false;
    }
    return true;
}

bool writeText(const std::string& path, const std::string& text)
{
    std::ifstream old(path, std::ios::binary);
    if (old && std::string((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>()) == text)
        return true; // unchanged: keep the time stamp, so nothing is rebuilt
    old.close();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "game_file_table: cannot write '%s'\n", path.c_str());
        return false;
    }
    return true;
}

int scan(int argc, char** argv)
{
    std::vector<std::string> copies, skips;
    std::string outPath;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--skip") == 0 && i + 1 < argc)
            skips.push_back(argv[++i]);
        else if (outPath.empty())
            outPath = argv[i];
        else
            copies.push_back(argv[i]);
    }
    if (outPath.empty() || copies.empty() || copies.size() > 2) {
        std::fprintf(stderr, "usage: game_file_table scan <table.txt> <English copy> [<Spanish copy>] [--skip <path>]...\n");
        return 2;
    }
    std::map<std::string, Row> english, spanish;
    if (!scanCopy(copies[0], skips, english) || (copies.size() == 2 && !scanCopy(copies[1], skips, spanish)))
        return 1;

    std::vector<Row> rows;
    if (copies.size() == 1) {
        for (auto& [path, row] : english)
            rows.push_back(row);
    } else {
        for (auto& [path, row] : english) {
            const auto other = spanish.find(path);
            if (other != spanish.end() && other->second.size == row.size && other->second.crc == row.crc) {
                rows.push_back(row);
            } else {
                rows.push_back(Row{path, row.size, row.crc, 1});
                if (other != spanish.end())
                    rows.push_back(Row{path, other->second.size, other->second.crc, 2});
            }
        }
        for (auto& [path, row] : spanish)
            if (english.find(path) == english.end())
                rows.push_back(Row{path, row.size, row.crc, 2});
    }
    std::sort(rows.begin(), rows.end(), tableOrder);

    std::string text = "# Game file table: path|size|CRC-32|edition mask (1 English, 2 Spanish, 3 both)\n";
    char line[64];
    for (const Row& r : rows) {
        if (r.size > UINT32_MAX) {
            std::fprintf(stderr, "game_file_table: '%s' is larger than 4 GiB\n", r.path.c_str());
            return 1;
        }
        std::snprintf(line, sizeof line, "|%" PRIu64 "|%08X|%d\n", r.size, static_cast<unsigned>(r.crc), r.mask);
        text += r.path + line;
    }
    return writeText(outPath, text) ? 0 : 1;
}

// One row of the data file; false (with a message) when it is malformed.
bool parseRow(const std::string& line, int number, Row& row)
{
    std::vector<std::string> fields;
    std::stringstream ss(line);
    for (std::string f; std::getline(ss, f, '|');)
        fields.push_back(f);
    auto digits = [](const std::string& s, const char* set) {
        return !s.empty() && s.find_first_not_of(set) == std::string::npos;
    };
    if (fields.size() != 4 || !validPath(fields[0]) || !digits(fields[1], "0123456789") || fields[1].size() > 10 ||
        fields[2].size() != 8 || !digits(fields[2], "0123456789ABCDEFabcdef") ||
        (fields[3] != "1" && fields[3] != "2" && fields[3] != "3")) {
        std::fprintf(stderr, "game_file_table: line %d is not 'path|size|CRC|mask': %s\n", number, line.c_str());
        return false;
    }
    const unsigned long long size = std::strtoull(fields[1].c_str(), nullptr, 10);
    if (size > UINT32_MAX) {
        std::fprintf(stderr, "game_file_table: line %d: size too large\n", number);
        return false;
    }
    row = Row{fields[0], size, static_cast<std::uint32_t>(std::strtoul(fields[2].c_str(), nullptr, 16)), fields[3][0] - '0'};
    return true;
}

int source(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: game_file_table source <out.cpp> [<table.txt>]\n");
        return 2;
    }
    std::vector<Row> rows;
    if (argc == 4) {
        std::ifstream in(argv[3], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "game_file_table: cannot read '%s'\n", argv[3]);
            return 1;
        }
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty() || line[0] == '#')
                continue;
            Row row;
            if (!parseRow(line, number, row))
                return 1;
            if (!rows.empty()) {
                const Row& prev = rows.back();
                const bool pair = prev.path == row.path && prev.mask == 1 && row.mask == 2;
                if (!tableOrder(prev, row) || (lowered(prev.path) == lowered(row.path) && !pair)) {
                    std::fprintf(stderr, "game_file_table: line %d is out of order or repeats a path\n", number);
                    return 1;
                }
            }
            rows.push_back(row);
        }
    }

    std::string text = "// Generated by game_file_table. Do not edit.\n#include \"launcher/game_file_table.h\"\n\n"
                       "namespace duskward {\n\n"
                       "extern const GameFileEntry kGameFileRows[];\nextern const int kGameFileRowCount;\n\n"
                       "const GameFileEntry kGameFileRows[] = {\n";
    char line[96];
    for (const Row& r : rows) {
        std::snprintf(line, sizeof line, "\", %" PRIu64 "u, 0x%08Xu, %d},\n", r.size, static_cast<unsigned>(r.crc), r.mask);
        text += "    {\"" + r.path + line;
    }
    if (rows.empty())
        text += "    {nullptr, 0u, 0u, 0}, // no table: nothing is checked\n";
    text += "};\nconst int kGameFileRowCount = " + std::to_string(rows.size()) + ";\n\n} // namespace duskward\n";
    return writeText(argv[2], text) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "scan") == 0)
        return scan(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "source") == 0)
        return source(argc, argv);
    std::fprintf(stderr, "usage: game_file_table scan <table.txt> <English copy> [<Spanish copy>] [--skip <path>]...\n"
                         "       game_file_table source <out.cpp> [<table.txt>]\n");
    return 2;
}
