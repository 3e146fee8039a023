#pragma once

#include "conversion/OutputNaming.h"
#include "pagefetch/HttpClient.h"

#include <QString>

#include <array>
#include <cstdint>

// The values the main window is built with. The program always uses
// TSettings::CompiledIn(); tests point a window at a local site, a fake decoder
// or shorter time-outs.
struct TSettings {
    // "http://" and the site's host, in small letters.
    QString SiteBase;
    // Fixed text of the first status panel.
    QString PublisherUrl;
    // Folder of the decoder, ending in "/"; empty: the program's own folder.
    QString DecoderDir;
    // Expected bytes at kDecoderMarkerOffsets of the decoder file.
    std::array<std::uint8_t, 4> DecoderMarkers{};
    // HTTP: longest wait for a connection, and for the next byte of a transfer.
    int ConnectTimeoutSec = HttpClient::kDefaultConnectSec;
    int StallTimeoutSec = HttpClient::kDefaultStallSec;
    // Jobs that may run at once, which the decoders' threads add up to; 0:
    // one per CPU this process may use.
    int JobSlots = 0;
    // Highest n tried in "name(n).mp3" before a job has no output name.
    int MaxOutputNumber = kMaxOutputNumber;
    // Audio library major and minor version the program expects.
    int AudioMajor = 0;
    int AudioMinor = 0;
    // The bus that notifications and the launcher's progress go to; empty:
    // the session bus.
    QString BusAddress;

    static TSettings CompiledIn();
};
