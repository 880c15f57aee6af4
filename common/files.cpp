/*
 * Loads and stores whole files, and maps game-style paths onto the disk. A game file passes
 * through resolveGamePath, then readFileBytes, then gunzipBuffer when its first two bytes are the
 * gzip magic. Each stage builds its result in a local vector and hands it over by a move. Writing
 * goes to a temporary file that replaceFile then puts in place. The one piece of state shared
 * between calls is the read observer, an atomic pointer.
 */
#include "common/files.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <limits>
#include <new>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <io.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace duskward {
namespace {

// Most output that one inflate call may produce; a buffer of this size sits on the stack.
constexpr std::size_t kInflateStep = 65536;

// Atomic so that it can be set while another thread is reading files; null means no observer.
std::atomic<DataFileReadObserver> gReadObserver{nullptr};

#ifndef _WIN32
// Folds only A to Z, whatever the locale. Bytes from 0x80 up must match exactly, so accented UTF-8
// letters that differ in case count as different.
bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Does not follow a symbolic link, so a link whose target is gone still counts as existing. An
// error gives false.
bool existsAsSpelt(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}

// The entry of `folder` whose name equals `name` apart from ASCII letter case; of several, the
// one that sorts first, so the choice does not depend on the listing order. Empty when none.
std::string findIgnoringCase(const std::string& folder, const std::string& name)
{
    std::string best;
    std::error_code ec;
    // An empty folder stands for a relative path, so the current directory is listed. With the
    // error_code forms an unreadable folder yields no entries instead of throwing.
    std::filesystem::directory_iterator it(folder.empty() ? std::string(".") : folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (equalsIgnoringCase(entry, name) && (best.empty() || entry < best))
            best = std::move(entry);
    }
    return best;
}
#endif

} // namespace

#ifdef _WIN32
std::wstring utf8ToWide(std::string_view text)
{
    // The Windows call counts in int and fails on a zero length, so both cases are settled before
    // the cast.
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int size = static_cast<int>(text.size());
    // The first call has no output buffer and only measures; the second fills a string of that
    // length. As the input length is explicit, no terminating null is counted.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string wideToUtf8(std::wstring_view text)
{
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int size = static_cast<int>(text.size());
    // Measures, then fills, as above. The last two arguments must be null for CP_UTF8.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}
#endif

// On Windows through the system's conversions rather than the standard library's, which throw on
// bytes that are not UTF-8 (a name taken from a game file) and on names with a lone surrogate
// (which Windows allows): those become U+FFFD instead.
std::filesystem::path utf8Path(const std::string& path)
{
#ifdef _WIN32
    return std::filesystem::path(utf8ToWide(path));
#else
    // The char8_t string type is what tells std::filesystem that the bytes are UTF-8.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
#endif
}

std::string pathToUtf8(const std::filesystem::path& path)
{
#ifdef _WIN32
    return wideToUtf8(path.native());
#else
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
#endif
}

std::FILE* openFile(const std::string& path, const char* mode)
{
#ifdef _WIN32
    return _wfopen(utf8Path(path).c_str(), utf8ToWide(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& out)
{
    return readFileBytes(path, out, std::numeric_limits<std::uint64_t>::max());
}

bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& out, std::uint64_t maxBytes)
{
    std::vector<std::uint8_t> data;
    bool ok = false;
#ifdef _WIN32
    std::FILE* f = openFile(path, "rb");
    if (!f)
        return false;
    struct _stat64 st{};
    // The size is checked before anything is allocated. The bound includes max_size, so the cast
    // to size_t below cannot lose bits.
    if (_fstat64(_fileno(f), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG && st.st_size >= 0 &&
        static_cast<std::uint64_t>(st.st_size) <= std::min<std::uint64_t>(maxBytes, data.max_size())) {
        try {
            data.resize(static_cast<std::size_t>(st.st_size));
            std::size_t done = 0;
            while (done < data.size()) {
                const std::size_t got = std::fread(data.data() + done, 1, data.size() - done, f);
                if (got == 0)
                    break;
                done += got;
            }
            // A file that shrank after it was measured leaves `done` short and fails, rather than
            // returning a tail of zeros.
            ok = done == data.size() && !std::ferror(f);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    std::fclose(f);
#else
    // Opened without blocking, so that a named pipe in the way cannot stall the open; only a
    // regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        static_cast<std::uint64_t>(st.st_size) <= std::min<std::uint64_t>(maxBytes, data.max_size())) {
        // An allocation failure is caught here so that the descriptor is still closed below.
        try {
            data.resize(static_cast<std::size_t>(st.st_size));
            std::size_t done = 0;
            // Starts true so that an empty file, for which the loop does not run, succeeds.
            ok = true;
            while (done < data.size()) {
                const ssize_t got = ::read(fd, data.data() + done, data.size() - done);
                // A signal may interrupt the read before any byte arrives, so that case is
                // retried. Zero means the file ended before its measured size and fails like an
                // error.
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0) {
                    ok = false;
                    break;
                }
                done += static_cast<std::size_t>(got);
            }
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    ::close(fd);
#endif
    // The only assignment to `out`, so a failure leaves the caller's bytes alone.
    if (ok)
        out = std::move(data);
    return ok;
}

bool readDataFile(const std::string& path, std::vector<std::uint8_t>& out)
{
    std::vector<std::uint8_t> data;
    if (!readFileBytes(resolveGamePath(path), data))
        return false;
    // Loaded once, so the null test and the call use the same pointer even if the observer changes
    // meanwhile. It runs before inflating, so a file whose gzip data then fails is still reported.
    if (const DataFileReadObserver observer = gReadObserver.load())
        observer(path);
    if (data.size() >= 2 && data[0] == 0x1F && data[1] == 0x8B)
        return gunzipBuffer(data, out);
    out = std::move(data);
    return true;
}

std::uint64_t inflateLimit(std::uint64_t compressedSize)
{
    // With the ratio of 16 and the floor of 32 MiB, 1 MiB of input may give 32 MiB (16 is under
    // the floor) and 3 MiB may give 48 MiB.
    return limitForSize(compressedSize, kInflateRatio, kInflateFloor);
}

void observeDataFileReads(DataFileReadObserver observer)
{
    gReadObserver.store(observer);
}

bool gunzipBuffer(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& out)
{
    return gunzipBuffer(input, out, inflateLimit(input.size()));
}

bool gunzipBuffer(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& out,
                  std::uint64_t maxOutput)
{
    z_stream z{};
    // 31 is 15 + 16: the largest window, and gzip framing only, so bare deflate or zlib-wrapped
    // data is refused.
    if (inflateInit2(&z, 31) != Z_OK) {
        out.clear();
        return false;
    }
    // Inflated into a vector of our own, so that `out` is empty on failure and may be `input`.
    std::vector<std::uint8_t> result;
    const std::uint8_t* next = input.data();
    std::uint64_t remaining = input.size();
    bool ok = false;
    try {
        for (;;) {
            // Refilled only once zlib has used up the previous slice; doing it sooner would drop
            // unread input.
            if (z.avail_in == 0 && remaining > 0) {
                // zlib counts input in 32 bits: longer inputs go in slices.
                const auto slice = static_cast<uInt>(std::min<std::uint64_t>(remaining, UINT_MAX));
                z.next_in = const_cast<Bytef*>(next);
                z.avail_in = slice;
                next += slice;
                remaining -= slice;
            }
            std::uint8_t buffer[kInflateStep];
            z.next_out = buffer;
            z.avail_out = kInflateStep;
            // On a truncated stream the input runs out, inflate can make no progress and returns
            // Z_BUF_ERROR. That ends the loop with `ok` still false.
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END)
                break;
            const std::size_t produced = kInflateStep - z.avail_out;
            // Tested before the append, so `result` stays within `maxOutput`; output of exactly
            // that size passes.
            if (result.size() + produced > maxOutput)
                break;
            result.insert(result.end(), buffer, buffer + produced);
            if (rc == Z_STREAM_END) {
                ok = true;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    inflateEnd(&z);
    if (ok)
        out = std::move(result);
    else
        out.clear();
    return ok;
}

void descrambleText(std::vector<std::uint8_t>& data)
{
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Undoes an XOR with the low byte of the position, then swaps the top two bits with the
        // bottom two and keeps the middle four. For example 0x83 at index 2 gives x = 0x81, whose
        // parts 0x00, 0x02 and 0x40 join to 0x42.
        const unsigned x = data[i] ^ static_cast<unsigned>(i & 0xFF);
        data[i] = static_cast<std::uint8_t>((x & 0x3C) | (x >> 6) | ((x << 6) & 0xFF));
    }
}

std::string resolveGamePath(const std::string& path)
{
#ifdef _WIN32
    return path;
#else
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.empty() || existsAsSpelt(p))
        return p;
    std::string result;
    std::size_t pos = 0;
    if (p[0] == '/') {
        result.assign(1, '/');
        pos = 1;
    }
    bool lost = false; // a component was not found: the rest stays as spelt
    // Builds the path one component at a time, each looked up in the folder resolved so far. If
    // the disk holds "menu/menu2.dat", "MENU/Menu2.DAT" first becomes "menu", then "menu/", and
    // "Menu2.DAT" is searched there.
    for (;;) {
        std::size_t end = p.find('/', pos);
        const bool last = end == std::string::npos;
        if (last)
            end = p.size();
        std::string component = p.substr(pos, end - pos);
        // Empty components, from doubled or trailing slashes, and the dot names are copied without
        // a lookup.
        if (!lost && !component.empty() && component != "." && component != ".." &&
            !existsAsSpelt(result + component)) {
            std::string found = findIgnoringCase(result, component);
            if (found.empty())
                lost = true;
            else
                component = std::move(found);
        }
        result += component;
        if (last)
            break;
        result += '/';
        pos = end + 1;
    }
    return result;
#endif
}

bool isSafeGameName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\' || name.find(':') != std::string_view::npos)
        return false;
    // Splits at both separators on every system, because resolveGamePath turns backslashes into
    // slashes. Only a whole component counts: "a\..\b" is refused, "a..b" is not.
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes)
{
    const std::string temporary = path + ".tmp";
    std::FILE* f = openFile(temporary, "wb");
    if (!f)
        return false;
    // A full disk may only show at the flush or the close, so those are checked too.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The order matters: fflush hands the C library's buffer to the system, and only then can the
    // sync below push it to the disk.
    ok = ok && std::fflush(f) == 0;
#ifdef _WIN32
    ok = ok && _commit(_fileno(f)) == 0;
#else
    ok = ok && fsync(fileno(f)) == 0;
#endif
    // fclose stands first so that the file is closed even when an earlier step failed.
    ok = std::fclose(f) == 0 && ok;
    if (ok && replaceFile(temporary, path))
        return true;
    std::error_code ec;
    std::filesystem::remove(utf8Path(temporary), ec);
    return false;
}

bool replaceFile(const std::string& from, const std::string& to)
{
#ifdef _WIN32
    return MoveFileExW(utf8Path(from).c_str(), utf8Path(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != 0;
#else
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (!ec)
        return true;
    // rename cannot cross file systems; only that error leads to the copy, and other errors leave
    // `to` alone.
    if (ec != std::errc::cross_device_link)
        return false;
    // Another file system: copy, then drop the source.
    if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec) || ec)
        return false;
    // A source that cannot be removed is ignored, since `to` already has the new content.
    std::filesystem::remove(from, ec);
    return true;
#endif
}

} // namespace duskward
