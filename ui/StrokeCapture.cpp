// TEMPORARY stub until the capture logic lands.
#include "ui/StrokeCapture.h"

#include <chrono>

namespace glidra {

int64_t TSteadyClock::NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TStrokeCapture::TStrokeCapture(TGlidra& engine, TKeyOutput& output, TMillisecondClock& clock,
                               std::function<void()> repaint)
    : Engine(engine), Output(output), Clock(clock), Repaint(std::move(repaint)) {}

void TStrokeCapture::MouseDown(TMouseButton, int32_t, int32_t) {}
void TStrokeCapture::MouseMove(int32_t, int32_t) {}
void TStrokeCapture::MouseUp() {}
void TStrokeCapture::ClearPath() {}

} // namespace glidra
