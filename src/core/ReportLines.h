// The line numbers that the engine's reports carry, in one table. A report's box text
// shows hosts and users the file and the line of the failed check, and a user quoting it
// back must name the same check in every build: so these are fixed numbers, not
// __LINE__, and stay as they are when the code around a check moves. Each number is also
// part of its report's scrambling key.
#pragma once

namespace core {

// AlignedMemory.cpp: an aligned allocation failed.
inline constexpr int kAllocationFailureLine = 12;

// OndrelEngine.cpp: reset() without a state block; a sample rate <= 0 or above the
// largest supported.
inline constexpr int kResetWithoutStateLine = 48;
inline constexpr int kSampleRateLine = 59;
inline constexpr int kMaxSampleRateLine = 60;

// OndrelEngine.cpp, the two methods of each delay model. Control method from L: missing
// state L, state index L+1, channel count L+2, frame count L+3. Audio method from A:
// missing state A, state index A+1, coinciding arrays A+2, channel count A+3, frame
// count A+4.
inline constexpr int kCleanControlLine = 99;
inline constexpr int kCleanAudioLine = 115;
inline constexpr int kDigitalControlLine = 133;
inline constexpr int kDigitalAudioLine = 149;
inline constexpr int kEchorecControlLine = 167;
inline constexpr int kEchorecAudioLine = 183;
inline constexpr int kBbdControlLine = 201;
inline constexpr int kBbdAudioLine = 218;
inline constexpr int kLofiControlLine = 235;
inline constexpr int kLofiAudioLine = 252;
inline constexpr int kTapeControlLine = 271;
inline constexpr int kTapeAudioLine = 288;

// OndrelEngine.cpp, the processors' methods from I: instance I, channel count I+1,
// frame count I+2.
inline constexpr int kChorusInstanceLine = 305;
inline constexpr int kPitchShiftInstanceLine = 315;
inline constexpr int kDetuneInstanceLine = 325;
inline constexpr int kFlangerInstanceLine = 335;

// Chorus.cpp: a preset outside the table.
inline constexpr int kChorusPresetLine = 309;

} // namespace core
