// The renderer memo and its probing process; see RendererMemo.h.
#include "platform/sdl/RendererMemo.h"

#include "platform/core/Log.h"
#include "platform/sdl/SdlSystem.h"
#include "platform/sdl/SdlWindow.h"

#include <SDL.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

// Carries one small record, a video driver name and a GL renderer string, from a live SDL renderer
// through a text file to the decision to skip OpenGL. The spawning side starts this same program
// again; the child makes a renderer, asks GL for its name and writes the file, while the parent
// polls the process id until the child is collected. The two processes share nothing in memory,
// only the file. Formatting and parsing are a pair, so a change to one needs the same change in
// the other.
extern char** environ;

namespace tavrin::sdl {

std::string glRendererOf(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0 || !info.name)
        return {};
    const std::string name = info.name;
    // Tests the prefix only, so "opengl", "opengles" and "opengles2" all pass while "software"
    // gives an empty string.
    if (name.rfind("opengl", 0) != 0)
        return {};
    using GetString = const unsigned char* (*)(unsigned int);
    // Looked up at run time through SDL, so this code needs no link to a GL library; the lookup
    // needs the renderer's context.
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString)
        return {};
    constexpr unsigned int kGlRenderer = 0x1F01;
    const unsigned char* text = getString(kGlRenderer);
    return text ? reinterpret_cast<const char*>(text) : "";
}

std::string formatRendererMemo(const RendererMemo& memo) {
    return memo.videoDriver + "\n" + memo.glRenderer + "\n";
}

std::optional<RendererMemo> parseRendererMemo(std::string_view text) {
    // Exactly two lines, each ended; a driver name has no spaces.
    const auto first = text.find('\n');
    // A newline at position 0 means an empty driver name, which could never match a running
    // driver.
    if (first == std::string_view::npos || first == 0) return std::nullopt;
    const auto second = text.find('\n', first + 1);
    // For "x11\nllvmpipe\n" the newlines are at 3 and 12 and the size is 13, so it passes. An
    // empty second line passes too: "x11\n\n" is a valid memo.
    if (second == std::string_view::npos || second + 1 != text.size()) return std::nullopt;
    RendererMemo memo{std::string(text.substr(0, first)), std::string(text.substr(first + 1, second - first - 1))};
    for (char c : memo.videoDriver)
        if (c == ' ' || c == '\t' || c == '\r') return std::nullopt;
    if (memo.glRenderer.find('\r') != std::string::npos) return std::nullopt;
    return memo;
}

std::optional<RendererMemo> readRendererMemo(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    // A real memo is two short lines; anything larger is refused before parsing.
    if (s.size() > 4096) return std::nullopt;
    return parseRendererMemo(s);
}

bool writeRendererMemo(const std::filesystem::path& file, const RendererMemo& memo) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::filesystem::path part = file;
    // The process id keeps two processes that write at the same time from sharing a part file.
    part += ".part" + std::to_string(::getpid());
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << formatRendererMemo(memo);
        // Flushing here brings a full disk to light before the rename, so a cut file never
        // replaces a good memo.
        if (!out.flush()) {
            log::warning("renderer memo: cannot write " + part.string());
            std::filesystem::remove(part, ec);
            return false;
        }
    }
    std::filesystem::rename(part, file, ec);
    if (ec) {
        log::warning("renderer memo: cannot write " + file.string() + ": " + ec.message());
        std::filesystem::remove(part, ec);
        return false;
    }
    return true;
}

bool memoSaysSoftwareGl(const std::optional<RendererMemo>& memo, std::string_view videoDriver) {
    // The driver must match because the GL answer belongs to it: a memo from "x11" says nothing
    // for a start on "wayland".
    return memo && !videoDriver.empty() && memo->videoDriver == videoDriver && isSoftwareGl(memo->glRenderer);
}

int probeRendererInto(const std::filesystem::path& file) {
    SdlSystem system(SdlSystem::Parts{true, false});
    if (!system.videoReady()) return 1;
    const char* driver = SDL_GetCurrentVideoDriver();
    SDL_Window* window = SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
    if (!window) return 1;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    // A null renderer is passed on purpose: it gives an empty GL string, and the memo then records
    // that no accelerated renderer could be made. The string must be read before the renderer is
    // destroyed.
    RendererMemo memo{driver ? driver : "", glRendererOf(renderer)};
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    if (memo.videoDriver.empty()) return 1;
    return writeRendererMemo(file, memo) ? 0 : 1;
}

int startRendererProbe(const std::filesystem::path& file) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return 0;
    // Nothing of the probe reaches the game's terminal or pipes (a caller
    // reading the game's output to its end would wait for the probe too).
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    // The child opens this link before its image is replaced, so it still names the running
    // program, wherever that was started from.
    const std::string self = "/proc/self/exe", target = file.string();
    const char* argv[] = {"tavrin", "--probe-renderer", target.c_str(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        log::warning("renderer memo: cannot start the probe: " + std::string(std::strerror(rc)));
        return 0;
    }
    return static_cast<int>(pid);
}

bool reapProbe(int pid) {
    if (pid <= 0) return true;
    int status = 0;
    const pid_t r = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    // Zero means still running. An error also counts as ended, so a caller that polls until true
    // cannot loop forever on a process that is already collected.
    return r != 0;
}

} // namespace tavrin::sdl
