#pragma once

#include <QString>

#include <array>
#include <cstdint>

struct TCommandLine;

// What a batch without a window is run with; the program's own are the
// window's compiled-in settings.
struct ConsoleSettings {
    // "http://" and the site's host, in small letters.
    QString siteBase;
    // The decoder's file.
    QString decoder;
    std::array<std::uint8_t, 4> decoderMarkers{};
    int connectTimeoutSec = 30;
    int stallTimeoutSec = 60;
    // Jobs at once; 0: one per CPU this process may use.
    int jobSlots = 0;
    int maxOutputNumber = 100000;
};

// `wavelark --convert --output DIR SOURCE...`: the window's batch with no
// window. Each MP3's path goes to standard output in row order; failures,
// notes and the progress go to standard error in the window's words. Needs
// a QCoreApplication (no display) with the translations installed. Returns
// the exit status: 0 all converted, 1 any failed, 2 a usage error, 128 + N
// after the termination signal N.
int RunConsoleBatch(const TCommandLine &line, const ConsoleSettings &settings);

// The exit statuses besides 128 + a signal's number.
inline constexpr int kExitConverted = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitSignalBase = 128;
