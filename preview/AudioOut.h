#pragma once

#include <QByteArray>

#include <cstdint>

// The preview's audio output, on SDL2_mixer. Stream handles are 45 or more;
// a failed stream comes back as 0. Freeing or pausing 0, or a handle that
// failed, is harmless.
namespace AudioOut {

// Version of the mixer library loaded at run time: major << 24 | minor << 16 | patch.
std::uint32_t GetVersion();
// Version the program was compiled against, in the same form.
std::uint32_t CompiledVersion();

// Opens the default output device at the given rate. False when no device works.
bool Init(int frequency);

// A stream playing the given file (a name in the local 8-bit encoding); 0 on failure.
std::uint32_t StreamCreateFile(const QByteArray &fileName);
// Stops and releases a stream.
void StreamFree(std::uint32_t handle);
// Plays a stream once from its start, returning at once.
void ChannelPlay(std::uint32_t handle, bool restart);
// Pauses a playing stream.
void ChannelPause(std::uint32_t handle);

} // namespace AudioOut
