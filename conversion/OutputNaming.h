#pragma once

#include <QString>

#include <functional>

// True when something that is not a folder stands at `path` (a dangling
// symbolic link included): writing there could replace or follow it.
bool PathTaken(const QString &path);

// The full path of an MP3 file for `name` in `outputDir` that `taken` says is
// free: the name trimmed, every character a portable file name may not hold
// replaced by "_", its last ending replaced by ".mp3", or by "(n).mp3" with the
// lowest free n from 1 to `maxNumber`. Empty when every candidate is taken.
inline constexpr int kMaxOutputNumber = 100000;
QString MakeOutputPath(const QString &outputDir, const QString &name,
                       const std::function<bool(const QString &)> &taken = PathTaken,
                       int maxNumber = kMaxOutputNumber);
