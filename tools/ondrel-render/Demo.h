// --demo: a short synthetic test signal rendered through every model and processor.
#pragma once

#include "ondrel/IOndrelEngine.h"

#include <string>
#include <vector>

namespace ondrel::render {

inline constexpr int kDemoSampleRate = 48000;

// Interleaved stereo at kDemoSampleRate: four plucked notes, a drum hit and a noise hit,
// about two and a half seconds, peaking near -6 dBFS. The same every time.
std::vector<float> demoSignal();

// Writes DIR/dry.wav (the signal), one DIR/<name>.wav per model and per processor, and
// DIR/demo.txt (one line per file: name, a tab, the settings). Creates DIR if needed.
// Prints a line per file unless inQuiet. Throws FileError.
void runDemo(IOndrelEngine& engine, const std::string& dir, bool inFloatSamples, bool inQuiet);

} // namespace ondrel::render
