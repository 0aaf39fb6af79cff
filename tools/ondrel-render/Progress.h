// A one-line progress bar on standard error, redrawn in place.
#pragma once

#include <cstdint>

namespace ondrel::render {

class ProgressBar {
  public:
    // Draws nothing unless inEnabled.
    ProgressBar(bool inEnabled, int64_t inTotalFrames, int inSampleRate);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Input frames rendered so far.
    void update(int64_t inDoneFrames);
    // Frames of ring-out rendered after the input.
    void updateTail(int64_t inTailFrames);
    // Clears the line.
    void finish();

  private:
    bool mEnabled;
    bool mDrawn = false;
    int64_t mTotalFrames;
    int mSampleRate;
    int mLastPermille = -1;
    int64_t mLastTailTenths = -1;
    double mLastDraw = -1e9; // seconds on the steady clock
};

} // namespace ondrel::render
