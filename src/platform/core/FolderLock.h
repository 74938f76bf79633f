// One game process per data folder. Two processes on one folder would each
// rewrite the preference file from memory and write the club file at the
// same time; the second one is refused before it touches anything. The lock
// is an advisory lock (flock) on "<folder>/tavrin.lock", held for the life of
// the object; the system drops it when the process ends in any way, a kill
// included, so a crashed game never leaves the folder locked.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace tavrin {

class FolderLock {
public:
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // The lock on `folder` (created when missing), or nullptr when another
    // process (or another lock in this one) holds it; `problem` then says
    // why: held elsewhere, or the lock file cannot be made.
    static std::unique_ptr<FolderLock> acquire(const std::filesystem::path& folder,
                                               std::string& problem, bool& heldElsewhere);

    const std::filesystem::path& file() const { return file_; }

private:
    FolderLock(int fd, std::filesystem::path file) : fd_(fd), file_(std::move(file)) {}
    int fd_;
    std::filesystem::path file_;
};

} // namespace tavrin
