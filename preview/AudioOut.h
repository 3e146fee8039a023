#pragma once

#include <QByteArray>

#include <cstdint>

// The preview's audio output, on SDL2_mixer. Stream handles are 45 or more;
// a failed stream comes back as 0, a device that cannot open as false:
// nothing here throws. Freeing or pausing 0, a handle that failed or one
// already freed is harmless. Only one stream sounds at a time.
namespace AudioOut {

// The first stream handle; handles below it mean failure to the callers.
inline constexpr std::uint32_t kFirstHandle = 45;

// Version of the mixer library loaded at run time: major << 24 | minor << 16 | patch.
std::uint32_t GetVersion();

// Opens the default output device at the given rate, closing first whatever an
// earlier call opened (its streams are released). False when no device works.
bool Init(int frequency);

// A stream of the given file (a name in the local 8-bit encoding); 0 when the
// output is not open or the file cannot be read as audio.
std::uint32_t StreamCreateFile(const QByteArray &fileName);
// Stops and releases a stream.
void StreamFree(std::uint32_t handle);
// Plays a stream once from its start and returns at once; the sound goes on
// in the background, replacing any other stream that was sounding.
void ChannelPlay(std::uint32_t handle);
// Pauses the stream if it is the one sounding.
void ChannelPause(std::uint32_t handle);

} // namespace AudioOut
