#include "preview/AudioOut.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <map>

namespace AudioOut {

namespace {

// Samples per mixing buffer: about 46 ms at 44100 Hz.
constexpr int kBufferSamples = 2048;

bool g_audioUp = false; // SDL's audio subsystem is initialised
bool g_deviceOpen = false;
std::map<std::uint32_t, Mix_Music *> g_streams;
std::uint32_t g_nextHandle = kFirstHandle;
std::uint32_t g_sounding = 0; // the stream last started, while it exists

Mix_Music *Find(std::uint32_t handle)
{
    const auto it = g_streams.find(handle);
    return it == g_streams.end() ? nullptr : it->second;
}

void CloseAll()
{
    for (const auto &[handle, music] : g_streams)
        Mix_FreeMusic(music);
    g_streams.clear();
    g_sounding = 0;
    if (g_deviceOpen) {
        Mix_CloseAudio();
        g_deviceOpen = false;
    }
    if (g_audioUp) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_audioUp = false;
    }
}

} // namespace

std::uint32_t GetVersion()
{
    const SDL_version *v = Mix_Linked_Version();
    return std::uint32_t(v->major) << 24 | std::uint32_t(v->minor) << 16 | std::uint32_t(v->patch);
}

bool Init(int frequency)
{
    CloseAll();
    // SIGTERM, SIGINT and SIGHUP are the program's own: SDL would swallow them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL picks the driver here, so SDL_AUDIODRIVER is read anew on every call.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    g_audioUp = true;
    // A missing MP3 decoder shows up later as a stream that cannot be made.
    Mix_Init(MIX_INIT_MP3);
    // No changes allowed: SDL converts to this format if the device differs.
    if (Mix_OpenAudioDevice(frequency, AUDIO_S16SYS, 2, kBufferSamples, nullptr, 0) != 0)
        return false;
    g_deviceOpen = true;
    return true;
}

std::uint32_t StreamCreateFile(const QByteArray &fileName)
{
    // A name with a NUL in it would open some other file.
    if (!g_deviceOpen || fileName.isEmpty() || fileName.contains('\0'))
        return 0;
    Mix_Music *music = Mix_LoadMUS(fileName.constData());
    if (!music)
        return 0;
    const std::uint32_t handle = g_nextHandle;
    g_nextHandle = g_nextHandle == UINT32_MAX ? kFirstHandle : g_nextHandle + 1;
    g_streams[handle] = music;
    return handle;
}

void StreamFree(std::uint32_t handle)
{
    const auto it = g_streams.find(handle);
    if (it == g_streams.end())
        return;
    // Halts the music first when it is the one playing or paused.
    Mix_FreeMusic(it->second);
    g_streams.erase(it);
    if (g_sounding == handle)
        g_sounding = 0;
}

void ChannelPlay(std::uint32_t handle)
{
    Mix_Music *music = Find(handle);
    if (!music)
        return;
    // Starts from the top and clears a pause left by the stream before it.
    if (Mix_PlayMusic(music, 0) == 0)
        g_sounding = handle;
}

void ChannelPause(std::uint32_t handle)
{
    if (handle != 0 && handle == g_sounding)
        Mix_PauseMusic();
}

} // namespace AudioOut
