// Paths implementation.
#include "platform/core/Paths.h"

#include "platform/core/Clock.h"
#include "platform/core/Log.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <unistd.h>

namespace tavrin::paths {
namespace fs = std::filesystem;
namespace {

// Guards the three folders below. An empty path means "not settled yet", so passing an empty path
// to a setter makes the next getter work the folder out again.
std::mutex mutex;
fs::path packagedDir;
fs::path dataDir;
fs::path stateDir;

} // namespace

// Follows the /proc/self/exe link that Linux keeps for the running process, and falls back to the
// current folder when the link cannot be read.
fs::path executableDir() {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return fs::current_path();
    }
    return exe.parent_path();
}

fs::path packaged() {
    std::lock_guard lock(mutex);
    if (!packagedDir.empty()) {
        return packagedDir;
    }
    // A variable that is set but empty counts as unset. The answer is cached, so later changes to
    // the environment have no effect.
    if (const char* env = std::getenv("TAVRIN_ASSETS"); env && *env) {
        packagedDir = env;
        return packagedDir;
    }
    // Runs with the mutex held, and std::mutex is not recursive: neither helper called here may
    // call back into packaged() or a setter.
    packagedDir = packagedNear(executableDir());
    return packagedDir;
}

// For an exeDir of /opt/games the candidates are /opt/games/assets, /opt/assets and
// /opt/share/games/tavrin/assets, tried in that order.
fs::path packagedNear(const fs::path& exeDir) {
    const fs::path candidates[] = {exeDir / "assets", exeDir.parent_path() / "assets",
                                   exeDir.parent_path() / "share" / "games" / "tavrin" / "assets"};
    for (const auto& dir : candidates) {
        std::error_code ec;
        if (fs::is_directory(dir, ec)) {
            return dir;
        }
    }
    return candidates[0];
}

// Works only from its arguments and creates nothing. With no variable, home "/home/p" and
// homeRelative ".local/share" it gives /home/p/.local/share/tavrin.
fs::path xdgFolder(const char* variable, const char* home, const fs::path& homeRelative,
                   const fs::path& fallback) {
    if (variable && *variable) {
        return fs::path(variable) / "tavrin";
    }
    if (home && *home) {
        return fs::path(home) / homeRelative / "tavrin";
    }
    return fallback;
}

void setPackaged(const fs::path& dir) {
    std::lock_guard lock(mutex);
    packagedDir = dir;
}

fs::path data() {
    std::lock_guard lock(mutex);
    if (dataDir.empty()) {
        dataDir = xdgFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"),
                            fs::path(".local") / "share", fs::current_path() / "tavrin-data");
    }
    std::error_code ec;
    // Repeated on each call, so a folder deleted while the game runs comes back. An error is
    // dropped here and the path is returned regardless.
    fs::create_directories(dataDir, ec);
    return dataDir;
}

void setData(const fs::path& dir) {
    std::lock_guard lock(mutex);
    dataDir = dir;
}

fs::path state() {
    std::lock_guard lock(mutex);
    if (stateDir.empty()) {
        stateDir = xdgFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"),
                             fs::path(".local") / "state", fs::current_path() / "tavrin-state");
    }
    std::error_code ec;
    fs::create_directories(stateDir, ec);
    return stateDir;
}

void setState(const fs::path& dir) {
    std::lock_guard lock(mutex);
    stateDir = dir;
}

namespace {

// Looks at the last marker only, and needs text before it and nothing but digits after it:
// "club.db.tmp4821" matches, while "club.tmp", ".tmp12" and "a.tmp12.bak" do not.
bool endsWithDigitsAfter(const std::string& name, const std::string& marker) {
    const auto at = name.rfind(marker);
    if (at == std::string::npos || at == 0)
        return false;
    const auto digits = name.substr(at + marker.size());
    return !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

std::vector<std::string> removeLeftoverTemporaries(const fs::path& folder) {
    std::vector<std::string> removed;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const std::string name = it->path().filename().string();
        const bool leftover = endsWithDigitsAfter(name, ".tmp") ||
                              endsWithDigitsAfter(name, ".download-") ||
                              (name.size() > 9 && name.ends_with(".prev.tmp"));
        if (!leftover)
            continue;
        // Kept apart from ec, which controls the loop, so one file that cannot be removed does not
        // end the scan.
        std::error_code removeError;
        if (fs::remove(it->path(), removeError)) {
            log::line("removed the left-over temporary file " + it->path().string());
            removed.push_back(name);
        }
    }
    return removed;
}

// Only picks a free name; moving the file there is left to the caller.
fs::path datedAside(const fs::path& file, std::string_view mark) {
    DateTime t = calendar::now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.date.year, t.date.month, t.date.day,
                  t.hour, t.minute, t.second);
    fs::path base = file;
    base += "." + std::string(mark) + "-" + stamp;
    fs::path out = base;
    std::error_code ec;
    for (int n = 2; fs::exists(out, ec); ++n) {
        // Starts again from base each round, so the suffixes go "-2", "-3" and do not pile up as
        // "-2-3".
        out = base;
        out += "-" + std::to_string(n);
    }
    return out;
}

bool writeFileAtomic(const fs::path& target, const void* bytes, std::size_t size) {
    std::error_code ec;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
    }
    std::random_device rd;
    fs::path temp = target;
    // The temporary file sits beside the target because a rename cannot cross file systems. The
    // suffix must stay ".tmp" plus digits, or removeLeftoverTemporaries will not recognise it
    // after a crash.
    temp += ".tmp" + std::to_string(rd() % 1000000);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        log::error("Cannot write " + temp.string());
        return false;
    }
    const char* p = static_cast<const char*>(bytes);
    std::size_t left = size;
    bool ok = true;
    // One write may take fewer bytes than asked: if 4096 of 10000 are taken, the next round offers
    // the remaining 5904. A size of zero skips the loop and yields an empty file.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Must come before the rename; otherwise a power cut could leave the target's name on contents
    // that never reached the disk.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
    }
    // Closes after a failed write too, so the descriptor is not leaked, and counts a close error
    // as a failed write.
    if (::close(fd) != 0) {
        ok = false;
    }
    if (ok) {
        fs::rename(temp, target, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(temp, ec);
        log::error("Cannot replace " + target.string());
        return false;
    }
    // Make the rename itself durable.
    if (target.has_parent_path()) {
        // The new name is an entry of the folder, so the folder needs its own flush. Failing to
        // open it does not change the result, as the target is already replaced.
        int dfd = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    return true;
}

bool syncToDisk(const fs::path& fileOrFolder) {
    std::error_code ec;
    const bool folder = fs::is_directory(fileOrFolder, ec);
    int fd = ::open(fileOrFolder.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0) {
        log::error("Cannot open " + fileOrFolder.string() + " to flush it to disk");
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        log::error("Cannot flush " + fileOrFolder.string() + " to disk");
    }
    return ok;
}

// An empty file succeeds with an empty out; a file that cannot be opened leaves out as it was.
bool readFile(const fs::path& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return static_cast<bool>(in) || in.eof();
}

} // namespace tavrin::paths
