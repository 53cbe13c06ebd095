// SDL2, opened when the player opens its window. Linked into the program, it
// and 23 libraries only it uses (PulseAudio, D-Bus, Wayland, libdecor,
// libsndfile, GBM, the X extensions and theirs) came into every start, the
// headless ones and --no-gui among them: each was loaded, initialised and
// searched for symbols before the core could start, about 5 ms. The calls
// the window makes are defined here and go to the library's own functions,
// looked up once; without the library each answers as SDL does when it
// cannot work (a subsystem that does not start, no window, no event), and
// the window's error names the library.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include "services/late_library.h"

namespace {

constexpr char kLibrary[] = "libSDL2-2.0.so.0";

void* SdlLibrary() {
    static void* const handle =
        ovix::mp::util::OpenLibraryAtFirstUse(kLibrary, "WINDOW", "no window can be opened");
    return handle;
}

// The library's function `name` of the type `Fn`, or null.
template <typename Fn>
Fn ResolveSdlCall(const char* name) {
    return reinterpret_cast<Fn>(
        ovix::mp::util::LibraryFunction(SdlLibrary(), kLibrary, "WINDOW", name));
}

}  // namespace

#define KESTROV_SDL_CALL(...) KESTROV_LATE_CALL(ResolveSdlCall, __VA_ARGS__)
#define KESTROV_SDL_VOID return

extern "C" {

KESTROV_SDL_CALL(int, SDL_InitSubSystem, (Uint32 flags), (flags), return -1)
KESTROV_SDL_CALL(void, SDL_QuitSubSystem, (Uint32 flags), (flags), KESTROV_SDL_VOID)
KESTROV_SDL_CALL(const char*, SDL_GetError, (void), (), return "libSDL2-2.0.so.0 cannot be opened")
KESTROV_SDL_CALL(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value),
                 return SDL_FALSE)
KESTROV_SDL_CALL(int, SDL_GL_SetAttribute, (SDL_GLattr attr, int value), (attr, value), return -1)
KESTROV_SDL_CALL(SDL_Window*, SDL_CreateWindow,
                 (const char* title, int x, int y, int w, int h, Uint32 flags),
                 (title, x, y, w, h, flags), return nullptr)
KESTROV_SDL_CALL(void, SDL_DestroyWindow, (SDL_Window * window), (window), KESTROV_SDL_VOID)
KESTROV_SDL_CALL(SDL_GLContext, SDL_GL_CreateContext, (SDL_Window * window), (window),
                 return nullptr)
KESTROV_SDL_CALL(void, SDL_GL_DeleteContext, (SDL_GLContext context), (context), KESTROV_SDL_VOID)
KESTROV_SDL_CALL(int, SDL_GL_MakeCurrent, (SDL_Window * window, SDL_GLContext context),
                 (window, context), return -1)
KESTROV_SDL_CALL(int, SDL_GL_SetSwapInterval, (int interval), (interval), return -1)
KESTROV_SDL_CALL(void, SDL_GL_SwapWindow, (SDL_Window * window), (window), KESTROV_SDL_VOID)
KESTROV_SDL_CALL(void, SDL_GL_GetDrawableSize, (SDL_Window * window, int* w, int* h),
                 (window, w, h), {
                     if (w != nullptr) *w = 0;
                     if (h != nullptr) *h = 0;
                     return;
                 })
KESTROV_SDL_CALL(SDL_bool, SDL_GetWindowWMInfo, (SDL_Window * window, SDL_SysWMinfo* info),
                 (window, info), return SDL_FALSE)
KESTROV_SDL_CALL(void, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h),
                 KESTROV_SDL_VOID)
KESTROV_SDL_CALL(void, SDL_ShowWindow, (SDL_Window * window), (window), KESTROV_SDL_VOID)
KESTROV_SDL_CALL(void, SDL_RestoreWindow, (SDL_Window * window), (window), KESTROV_SDL_VOID)
KESTROV_SDL_CALL(void, SDL_RaiseWindow, (SDL_Window * window), (window), KESTROV_SDL_VOID)
KESTROV_SDL_CALL(void, SDL_EnableScreenSaver, (void), (), KESTROV_SDL_VOID)
KESTROV_SDL_CALL(void, SDL_DisableScreenSaver, (void), (), KESTROV_SDL_VOID)
KESTROV_SDL_CALL(SDL_bool, SDL_HasClipboardText, (void), (), return SDL_FALSE)
KESTROV_SDL_CALL(char*, SDL_GetClipboardText, (void), (), return nullptr)
KESTROV_SDL_CALL(void, SDL_free, (void* mem), (mem), KESTROV_SDL_VOID)
KESTROV_SDL_CALL(void, SDL_StartTextInput, (void), (), KESTROV_SDL_VOID)
KESTROV_SDL_CALL(void, SDL_StopTextInput, (void), (), KESTROV_SDL_VOID)
KESTROV_SDL_CALL(int, SDL_PollEvent, (SDL_Event * event), (event), return 0)

}  // extern "C"
