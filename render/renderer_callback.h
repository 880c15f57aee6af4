#pragma once
// How bgfx reports to the renderer. Its working duty is the screenshot: `requestScreenshot` asks
// bgfx for the back buffer, and bgfx later hands the pixels to `RendererCallback::screenShot`,
// which writes them as an uncompressed 32-bit BMP file. A fatal error of bgfx is logged; unless it
// is only a failed debug check, the user is told and the program ends, since bgfx cannot go on.
#include <bgfx/bgfx.h>

#include <cstdarg>
#include <cstdint>
#include <string>

namespace duskward {

class RendererCallback final : public bgfx::CallbackI {
public:
    ~RendererCallback() override = default;

    void fatal(const char* filePath, std::uint16_t line, bgfx::Fatal::Enum code, const char* text) override;
    void traceVargs(const char* filePath, std::uint16_t line, const char* format, va_list args) override;
    void profilerBegin(const char* name, std::uint32_t abgr, const char* filePath, std::uint16_t line) override;
    void profilerBeginLiteral(const char* name, std::uint32_t abgr, const char* filePath,
                              std::uint16_t line) override;
    void profilerEnd() override;
    std::uint32_t cacheReadSize(std::uint64_t id) override; // 0: no shader cache
    bool cacheRead(std::uint64_t id, void* data, std::uint32_t size) override;
    void cacheWrite(std::uint64_t id, const void* data, std::uint32_t size) override;
    void screenShot(const char* filePath, std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
                    const void* data, std::uint32_t size, bool yflip) override;
    void captureBegin(std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
                      bgfx::TextureFormat::Enum format, bool yflip) override;
    void captureEnd() override;
    void captureFrame(const void* data, std::uint32_t size) override;
};

// Writes a screenshot as a BMP file: the 54-byte header, then the rows bottom row first, each
// width x 4 bytes as bgfx delivers them (blue, green, red, alpha) with alpha set to FF. The source
// rows are `pitch` bytes apart, top-down unless `yflip` says they are already bottom-up.
// Nothing is written when the data is missing, a row is wider than the pitch, the last row does
// not fit in `size` bytes or the picture is too large for a BMP file. The file is written beside
// the path and renamed over it when complete, so a failed write leaves no truncated file. True
// when the file was written.
bool writeScreenshotBmp(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
                        const void* data, std::uint64_t size, bool yflip);

// The line logged for a fatal error of bgfx.
std::string describeRendererFatal(bgfx::Fatal::Enum code, const char* text);

// Only a failed debug check lets bgfx go on.
bool rendererFatalIsRecoverable(bgfx::Fatal::Enum code);

} // namespace duskward
