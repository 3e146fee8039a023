#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Media fixtures, made with ffmpeg from generated sources. Each returns false
// (and prints ffmpeg's complaint) when the file could not be made.

// A lavfi sine source of `hz` for `seconds`.
QString Tone(double hz, double seconds);

// Runs ffmpeg quietly with `args`, overwriting its output; at most a minute.
bool RunFfmpeg(const QStringList &args);

// An FLV of a tone and a small FLV1 picture; the audio encoded with `audioCodec`
// ("libmp3lame", "aac", ...) at 44.1 kHz.
bool MakeFlv(const QString &path, const QString &audioCodec, double seconds, double hz = 440);

// A mono 64 kbit/s MP3 of the lavfi sources played one after the other.
bool MakeMp3(const QStringList &lavfiSources, const QString &path);
