#pragma once

#include <Qt>

// A row's job state beside the result cell's text, which stays the result alone.
inline constexpr int kPhaseRole = Qt::UserRole + 1;
inline constexpr int kPercentRole = Qt::UserRole + 2;
inline constexpr int kReasonRole = Qt::UserRole + 3;
inline constexpr int kDetailsRole = Qt::UserRole + 4;
