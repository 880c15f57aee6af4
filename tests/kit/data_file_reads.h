#pragma once
// Records the paths of the files that readDataFile reads while a scope is open (through the
// observer of common/files.h): the tests that show a load reads each of its files once. One scope
// at a time; reads from any thread are recorded. Header only, so that the kit needs no engine
// library.
#include "common/files.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class DataFileReads {
public:
    DataFileReads()
    {
        clear();
        duskward::observeDataFileReads(&record);
    }
    ~DataFileReads() { duskward::observeDataFileReads(nullptr); }
    DataFileReads(const DataFileReads&) = delete;
    DataFileReads& operator=(const DataFileReads&) = delete;

    // The paths read so far, in order.
    std::vector<std::string> paths() const
    {
        const std::lock_guard lock(mutex());
        return recorded();
    }

    // How many reads named the path exactly.
    std::size_t count(std::string_view path) const
    {
        const std::vector<std::string> all = paths();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), path));
    }

    // How many reads named a path that ends with `ending` (a file name, say).
    std::size_t countEndingWith(std::string_view ending) const
    {
        const std::vector<std::string> all = paths();
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [&](const std::string& p) { return p.ends_with(ending); }));
    }

    void clear()
    {
        const std::lock_guard lock(mutex());
        recorded().clear();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& recorded()
    {
        static std::vector<std::string> paths;
        return paths;
    }
    static void record(const std::string& path)
    {
        const std::lock_guard lock(mutex());
        recorded().push_back(path);
    }
};

} // namespace kit
