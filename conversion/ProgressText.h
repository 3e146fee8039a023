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
