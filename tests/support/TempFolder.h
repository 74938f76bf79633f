// A folder of its own for a test: a random name under the system's temporary
// folder, made at once and removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace tavrin::test {

class TempFolder {
public:
    // `prefix` says whose folder it is ("tavrin-data-" and a random number).
    explicit TempFolder(const std::string& prefix = "tavrin-data-") {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace tavrin::test
