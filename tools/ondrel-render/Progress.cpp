/*
 * Rewrites a single terminal line through carriage returns: a bar while the input renders, then a
 * seconds counter for the ring-out. Both share the time of the last draw, so they are throttled
 * together. A flag set by each draw tells finish() whether there is a line to blank.
 */
#include "Progress.h"

#include <chrono>
#include <cstdio>

namespace ondrel::render {

namespace {
constexpr int kBarWidth = 40;
constexpr int kLineWidth = 72;
constexpr double kRedrawSeconds = 0.1; // a terminal needs no more than ten frames a second

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

// A zero or negative (unknown) length turns off the ring-out counter too, as updateTail() tests
// the same flag.
ProgressBar::ProgressBar(bool inEnabled, int64_t inTotalFrames, int inSampleRate)
    : mEnabled(inEnabled && inTotalFrames > 0 && inSampleRate > 0), mTotalFrames(inTotalFrames),
      mSampleRate(inSampleRate)
{
}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::update(int64_t inDoneFrames)
{
    if (!mEnabled)
        return;
    const int permille = static_cast<int>(1000 * inDoneFrames / mTotalFrames);
    // Reaching 1000 skips the time limit, so the full bar shows even right after another draw.
    if (permille == mLastPermille || (permille < 1000 && now() - mLastDraw < kRedrawSeconds))
        return;
    mLastPermille = permille;
    mLastDraw = now();
    char bar[kBarWidth + 1];
    // Rounds down: 999 gives 39 cells, so the bar fills at 1000.
    const int filled = permille * kBarWidth / 1000;
    for (int i = 0; i < kBarWidth; ++i)
        bar[i] = i < filled ? '#' : '-';
    bar[kBarWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %5.1f%%  %.1f / %.1f s", bar, permille / 10.0,
                 static_cast<double>(inDoneFrames) / mSampleRate, static_cast<double>(mTotalFrames) / mSampleRate);
    std::fflush(stderr);
    mDrawn = true;
}

void ProgressBar::updateTail(int64_t inTailFrames)
{
    if (!mEnabled)
        return;
    const int64_t tenths = 10 * inTailFrames / mSampleRate;
    if (tenths == mLastTailTenths || now() - mLastDraw < kRedrawSeconds)
        return;
    mLastTailTenths = tenths;
    mLastDraw = now();
    // Blanks the longer bar first, or its end would stay visible.
    std::fprintf(stderr, "\r%-*s", kLineWidth, "");
    std::fprintf(stderr, "\rringing out: %.1f s", tenths / 10.0);
    std::fflush(stderr);
    mDrawn = true;
}

void ProgressBar::finish()
{
    if (!mDrawn)
        return;
    std::fprintf(stderr, "\r%-*s\r", kLineWidth, "");
    std::fflush(stderr);
    mDrawn = false;
}

} // namespace ondrel::render
