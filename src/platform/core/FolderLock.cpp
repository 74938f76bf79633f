// The data folder lock; see FolderLock.h.
#include "platform/core/FolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tavrin {

// Takes an exclusive, non-blocking flock on a file in the folder and hands the open descriptor to
// an object, whose destructor closes it.
FolderLock::~FolderLock() {
    ::close(fd_); // drops the lock
}

std::unique_ptr<FolderLock> FolderLock::acquire(const std::filesystem::path& folder,
                                                std::string& problem, bool& heldElsewhere) {
    heldElsewhere = false;
    std::error_code ec;
    // A folder that cannot be made shows up as a failed open below.
    std::filesystem::create_directories(folder, ec);
    const auto file = folder / "tavrin.lock";
    // O_CLOEXEC keeps a program started with exec from inheriting the descriptor, which would hold
    // the lock after this object is gone.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem = "cannot open " + file.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close may change errno, so the lock's error is saved first.
        const int error = errno;
        ::close(fd);
        heldElsewhere = error == EWOULDBLOCK;
        problem = heldElsewhere ? "the folder " + folder.string() + " is in use by another game"
                                : "cannot lock " + file.string() + ": " + std::strerror(error);
        return nullptr;
    }
    return std::unique_ptr<FolderLock>(new FolderLock(fd, file));
}

} // namespace tavrin
