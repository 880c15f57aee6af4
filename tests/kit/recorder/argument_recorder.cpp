// argument_recorder: a stand-in for a Windows program that the code under test starts (the game
// program, the system's tools). It records the program path and the arguments that the C runtime
// split its command line into, each as UTF-8 ended by a zero byte, in the file "arguments" of its
// own folder (written whole, then renamed), and writes the same bytes to its standard output. While
// a file "hold" exists in its folder it first waits for a file "go". Its exit code is the number
// of arguments.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.pop_back();
    return out;
}

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    wchar_t self[32768] = {};
    const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
    std::wstring folder(self, length);
    folder.resize(folder.find_last_of(L"\\/") + 1);

    if (exists(folder + L"hold"))
        while (!exists(folder + L"go"))
            Sleep(20);

    std::string record;
    for (int i = 0; i < argc; ++i) {
        record += utf8(argv[i]);
        record.push_back('\0');
    }
    std::fwrite(record.data(), 1, record.size(), stdout);
    std::fflush(stdout);

    const std::wstring part = folder + L"arguments.part";
    if (FILE* f = _wfopen(part.c_str(), L"wb")) {
        std::fwrite(record.data(), 1, record.size(), f);
        std::fclose(f);
        MoveFileExW(part.c_str(), (folder + L"arguments").c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    return argc - 1;
}
