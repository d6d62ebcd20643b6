#pragma once

/// Whether a factor replaces the zoom or multiplies it.
enum class ZoomMode { Relative, Absolute };

inline constexpr double ZoomInStep = 1.25;
inline constexpr double ZoomOutStep = 0.8;
inline constexpr double LargestZoom = 16.0;
