/*
 * Fills the settings from build-time constants and the SDL_mixer headers' version; fields not set
 * here keep their defaults.
 */
#include "shell/Settings.h"

#include "DecoderMarkers.h"

#include <SDL_mixer.h>

TSettings TSettings::CompiledIn()
{
    TSettings s;
    s.SiteBase = QStringLiteral(WAVELARK_SITE_BASE);
    s.PublisherUrl = QStringLiteral(WAVELARK_PUBLISHER_URL);
    s.DecoderMarkers = kDecoderMarkers;
    s.AudioMajor = SDL_MIXER_MAJOR_VERSION;
    s.AudioMinor = SDL_MIXER_MINOR_VERSION;
    return s;
}
