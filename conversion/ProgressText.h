#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// A byte count as "N Bytes", "x.xx KB" (from 1000) or "x.xx MB" (from
// 1,000,000), with the locale's decimal separator. Counts of 2 GiB and more
// are shown as they are.
QString FormatSize(std::int64_t bytes);

// What the status line shows after "Converting "NAME" ... " for a chunk of
// decoder output: the text between the first "size=" and the first "time="
// after it, lowered and trimmed, turned into a size when it reads as a
// positive whole number followed by "kb". Nothing when the markers are missing.
std::optional<QString> ProgressSizeText(const QString &chunk);

// The input's length that the decoder announces before its first progress
// line, "  Duration: HH:MM:SS.cc, ...", in seconds. Nothing when it is absent.
std::optional<double> DecoderDuration(const QString &output);

// How far a job is, 0 to 100: the last "time=HH:MM:SS.cc" of `chunk` against
// the input's length. Nothing without a length or a time.
std::optional<int> ProgressPercent(const QString &chunk, double duration);

// A download's percentage from the length the server announced; nothing when
// it announced none (-1) or an empty body.
std::optional<int> DownloadPercent(std::int64_t count, std::int64_t length);
