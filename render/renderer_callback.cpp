/*
 * Turns what bgfx reports into a log line, a screenshot file or nothing at all. `screenShot`
 * passes the pixels to `writeScreenshotBmp`, which checks the sizes before it touches the disk,
 * then writes the header from `bmpHeader` and the rows to a side file that replaces the target
 * once complete. For a fatal error, `describeRendererFatal` makes the line to log and
 * `rendererFatalIsRecoverable` decides whether `fatal` returns to bgfx or ends the process. The
 * trace, profiler, shader cache and capture hooks have empty or refusing bodies.
 */
#include "render/renderer_callback.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/platform.h"
#include "app/play_log.h"
#include "common/files.h"
#include "render/renderer.h"

namespace duskward {
namespace {

constexpr std::uint32_t kBmpHeaderSize = 54;

// The names of bgfx's fatal codes, in the order of bgfx::Fatal::Enum.
constexpr std::array<const char*, bgfx::Fatal::Count> kFatalNames = {
    "debug check", "invalid shader", "unable to initialize", "unable to create texture", "device lost",
};

// BMP fields are little-endian, so the low byte goes first: 0x1234 is stored as 34 12. Shifting
// makes this independent of the host's byte order, and bits above the low 16 are dropped.
void putU16(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void putU32(std::uint8_t* at, std::uint32_t value)
{
    putU16(at, value & 0xFFFFu);
    putU16(at + 2, value >> 16);
}

// The caller must ensure that `imageSize` plus the header fits in 32 bits. A 2 x 2 picture has 16
// image bytes and so a file size field of 70.
std::array<std::uint8_t, kBmpHeaderSize> bmpHeader(std::uint32_t width, std::uint32_t height, std::uint32_t imageSize)
{
    std::array<std::uint8_t, kBmpHeaderSize> header{};
    header[0] = 'B';
    header[1] = 'M';
    putU32(&header[2], imageSize + kBmpHeaderSize);
    putU32(&header[10], kBmpHeaderSize);
    putU32(&header[14], 40); // info header size
    putU32(&header[18], width);
    putU32(&header[22], height); // positive: rows bottom-up
    putU16(&header[26], 1);      // planes
    putU16(&header[28], 32);     // bits per pixel
    // compression, resolutions and colour counts stay 0
    putU32(&header[34], imageSize);
    return header;
}

} // namespace

bool writeScreenshotBmp(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
                        const void* data, std::uint64_t size, bool yflip)
{
    // The width is widened before multiplying; in 32 bits a width of 0x40000000 would give a row
    // of 0 bytes.
    const std::uint64_t rowBytes = std::uint64_t{width} * 4;
    const std::uint64_t imageSize = rowBytes * height;
    if (path.empty())
        return false;
    if (imageSize + kBmpHeaderSize > std::numeric_limits<std::uint32_t>::max())
        return false;
    // With a zero side no pixel is read, so missing data is accepted and the file is the header
    // alone. The test also keeps `height - 1` below from wrapping.
    if (height > 0 && width > 0) {
        if (data == nullptr || pitch < rowBytes)
            return false;
        // The last row needs its pixels but not its padding: width 2, height 3 and pitch 16 need 2
        // x 16 + 8 = 40 bytes, not 48.
        if (std::uint64_t{height - 1} * pitch + rowBytes > size)
            return false;
    }

    const std::string partial = path + ".part";
    // Declared outside the block because the stream must be closed before the file is renamed or
    // removed.
    bool written = false;
    {
        std::ofstream out(utf8Path(partial), std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        const auto header = bmpHeader(width, height, static_cast<std::uint32_t>(imageSize));
        out.write(reinterpret_cast<const char*>(header.data()), header.size());
        std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
        const auto* source = static_cast<const std::uint8_t*>(data);
        for (std::uint32_t i = 0; i < height && out; ++i) {
            // For top-down data of height 3 the source rows are taken as 2, 1, 0; bottom-up data
            // is taken in order.
            const std::uint32_t sourceRow = yflip ? i : height - 1 - i;
            const std::uint8_t* from = source + std::uint64_t{sourceRow} * pitch;
            for (std::size_t b = 0; b < row.size(); b += 4) {
                row[b] = from[b];
                row[b + 1] = from[b + 1];
                row[b + 2] = from[b + 2];
                row[b + 3] = 0xFF;
            }
            out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
        }
        // Buffered bytes may reach the disk only here or in the close, so both results count
        // before the file is called written.
        out.flush();
        written = static_cast<bool>(out);
        out.close();
        written = written && !out.fail();
    }
    if (written && replaceFile(partial, path))
        return true;
    // Reached when writing or replacing failed. The error code overload keeps a failed removal
    // from throwing.
    std::error_code error;
    std::filesystem::remove(utf8Path(partial), error);
    return false;
}

std::string describeRendererFatal(bgfx::Fatal::Enum code, const char* text)
{
    // The unsigned index lets one comparison catch every value outside the table. Code 1 with the
    // text "bad" gives "renderer fatal error 1 (invalid shader): bad".
    const auto index = static_cast<std::size_t>(code);
    const char* name = index < kFatalNames.size() ? kFatalNames[index] : "unknown";
    std::string line = "renderer fatal error " + std::to_string(static_cast<unsigned>(code)) + " (" + name + ")";
    if (text != nullptr && *text != '\0') {
        line += ": ";
        line += text;
    }
    return line;
}

bool rendererFatalIsRecoverable(bgfx::Fatal::Enum code)
{
    return code == bgfx::Fatal::DebugCheck;
}

void RendererCallback::fatal(const char*, std::uint16_t, bgfx::Fatal::Enum code, const char* text)
{
    const std::string line = describeRendererFatal(code, text);
    // Logged before the branch, as the program may end while the error box is still up.
    writeLogLine(line);
    if (rendererFatalIsRecoverable(code)) {
        std::fprintf(stderr, "%s\n", line.c_str());
        return;
    }
    // bgfx cannot go on, and its own state is broken: the program ends after the box (or at a
    // signal while it is up) without running destructors that could reach into it.
    constexpr int kFatalExitCode = 1;
    showErrorBox(kRendererMessageTitle, line, kFatalExitCode); // also on standard error
    // `_Exit` need not flush the C streams, so their pending output is written first.
    std::fflush(nullptr);
    std::_Exit(kFatalExitCode);
}

void RendererCallback::traceVargs(const char*, std::uint16_t, const char*, va_list) {}

void RendererCallback::profilerBegin(const char*, std::uint32_t, const char*, std::uint16_t) {}

void RendererCallback::profilerBeginLiteral(const char*, std::uint32_t, const char*, std::uint16_t) {}

void RendererCallback::profilerEnd() {}

std::uint32_t RendererCallback::cacheReadSize(std::uint64_t)
{
    return 0;
}

bool RendererCallback::cacheRead(std::uint64_t, void*, std::uint32_t)
{
    return false;
}

void RendererCallback::cacheWrite(std::uint64_t, const void*, std::uint32_t) {}

void RendererCallback::screenShot(const char* filePath, std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
                                  const void* data, std::uint32_t size, bool yflip)
{
    // Building a `std::string` from a null pointer is undefined, so a null path is dropped here.
    if (filePath != nullptr)
        writeScreenshotBmp(filePath, width, height, pitch, data, size, yflip);
}

void RendererCallback::captureBegin(std::uint32_t, std::uint32_t, std::uint32_t, bgfx::TextureFormat::Enum, bool) {}

void RendererCallback::captureEnd() {}

void RendererCallback::captureFrame(const void*, std::uint32_t) {}

} // namespace duskward
