// What the last start learnt about the machine's OpenGL, kept in a small file
// of the state folder. Making an OpenGL renderer only to find that it is
// drawn by the processor (llvmpipe and kin) costs a start tens of
// milliseconds and leaves the driver loaded for the rest of the session (60
// MB and more of a software GL's compiler); a start that finds the answer
// here goes straight to the game's software renderer. The answer is checked
// again after the first frame by a short-lived process of its own
// (`tavrin --probe-renderer FILE`), so a machine that gains a GPU driver draws
// with it from the next start on, and the game never loads that driver.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct SDL_Renderer;

namespace tavrin::sdl {

// The GL_RENDERER string of an OpenGL renderer of SDL's (its context is
// current while it is the last renderer made); empty for other renderers.
std::string glRendererOf(SDL_Renderer* renderer);

struct RendererMemo {
    std::string videoDriver; // SDL's name: "x11", "wayland", ...
    std::string glRenderer;  // GL_RENDERER; empty when no OpenGL renderer could be made
};

// The file's text: two lines, the video driver and the GL renderer.
std::string formatRendererMemo(const RendererMemo& memo);
// Nullopt for a text that is not two such lines (a missing, cut or foreign
// file: the start then probes as if there were none).
std::optional<RendererMemo> parseRendererMemo(std::string_view text);

std::optional<RendererMemo> readRendererMemo(const std::filesystem::path& file);
// Written beside the file and renamed over it, so a reader never sees half
// of one. False when the folder cannot be written (logged; nothing else
// depends on the memo).
bool writeRendererMemo(const std::filesystem::path& file, const RendererMemo& memo);

// True when the memo is about this video driver and says its OpenGL is drawn
// by the processor: the window then skips OpenGL.
bool memoSaysSoftwareGl(const std::optional<RendererMemo>& memo, std::string_view videoDriver);

// The probing process: makes a hidden window and an accelerated renderer,
// reads its GL renderer and writes the memo. Exit status 0 when the memo was
// written.
int probeRendererInto(const std::filesystem::path& file);

// Starts `tavrin --probe-renderer FILE` (this same program) in the
// background with its output discarded; the process id, or 0 when it could
// not be started. reapProbe() collects it without waiting: true once it ended.
int startRendererProbe(const std::filesystem::path& file);
bool reapProbe(int pid);

} // namespace tavrin::sdl
