/*
 * Generates synthetic gesture strokes for decoder measurements, driven by one seeded TRandom so
 * that a seed always reproduces the same stroke. SynthesiseStroke perturbs each key centre, joins
 * the points with bowed quadratic segments traversed at minimum-jerk speed, and samples them on an
 * 8 to 12 ms event clock that carries across segments and pauses. SynthesiseHumanStroke instead
 * perturbs the start, inner and end aims separately, then sums overlapping minimum-jerk
 * submovements into one position. Its THumanOptions are written and read as "name value" lines
 * through a single table of names and member pointers, so FormatHumanOptions output parses back to
 * the same options.
 */
#include "bench/decoder/StrokeSynth.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>

namespace glidra::synth {

namespace {

// Adds a fixed odd step to x and mixes the sum, so successive calls from one seed give the
// successive words that fill the generator's four-word state.
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Callers pass k between 1 and 63 (here 7 and 45), since a shift by 64 would be undefined.
uint64_t Rotate(uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

} // namespace

TRandom::TRandom(uint64_t seed) {
  for (uint64_t& s : State) s = SplitMix(seed);
}

uint64_t TRandom::Next() { // xoshiro256**
  // The result is taken from State[1] before the state is stirred, so the first call already
  // depends on the seeded state.
  const uint64_t result = Rotate(State[1] * 5, 7) * 9;
  const uint64_t t = State[1] << 17;
  State[2] ^= State[0];
  State[3] ^= State[1];
  State[1] ^= State[2];
  State[0] ^= State[3];
  State[2] ^= t;
  State[3] = Rotate(State[3], 45);
  return result;
}

double TRandom::Uniform() {
  // Keeps the top 53 bits and scales them by 2^-53, so every value is a multiple of 2^-53; the
  // largest, 2^53 - 1, gives just under 1.
  return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

double TRandom::Normal() { // Box-Muller
  // u lies in (0, 1], which keeps log(u) finite; only the cosine half of the pair is used, so two
  // uniforms are spent per normal.
  const double u = 1 - Uniform();
  const double v = Uniform();
  return std::sqrt(-2 * std::log(u)) * std::cos(2 * std::numbers::pi * v);
}

TGlidraPath SynthesiseStroke(const std::vector<TPathPoint>& centres, double keyWidth,
                             const TSynthOptions& options, TRandom& random) {
  TGlidraPath path;
  if (centres.empty()) return path;
  // Converts the noise to pixels: for example, Noise 0.15 with 60-pixel keys gives a 9-pixel
  // deviation per axis.
  const double spread = options.Noise * keyWidth;
  std::vector<TPathPoint> via;
  for (const TPathPoint& c : centres)
    via.push_back({c.X + spread * random.Normal(), c.Y + spread * random.Normal(), 0});

  double time = 0;
  // Rounds to whole pixels and drops a point whose pixel equals the last one, as a window reports
  // only changed positions; the point takes the current value of time.
  const auto add = [&](double x, double y) {
    const TPathPoint p{std::round(x), std::round(y), time};
    if (!path.Points.empty() && path.Points.back().X == p.X && path.Points.back().Y == p.Y) return;
    path.Points.push_back(p);
  };
  add(via[0].X, via[0].Y);
  // nextEvent is never reset between segments, so the sampling clock runs on across via points;
  // only a pause restarts it.
  double nextEvent = random.Uniform(0.008, 0.012);
  for (size_t i = 1; i < via.size(); ++i) {
    const TPathPoint a = via[i - 1], b = via[i];
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double chord = std::hypot(dx, dy);
    // The control point of a quadratic curve whose midpoint lies `bow` off the chord.
    const double bow = options.Bow * spread * random.Normal();
    // Unit normal to the chord; a zero-length chord gets no normal, so the control point sits at
    // the midpoint and the segment stays a point.
    const double nx = chord > 0 ? -dy / chord : 0, ny = chord > 0 ? dx / chord : 0;
    // A quadratic curve at u = 0.5 is a/4 + control/2 + b/4, so pushing the control point 2·bow
    // off the midpoint puts the curve's midpoint exactly bow off the chord.
    const TPathPoint control{(a.X + b.X) / 2 + 2 * bow * nx, (a.Y + b.Y) / 2 + 2 * bow * ny, 0};
    // Duration is chord length over a drawn speed, at least 20 ms: a 300-pixel chord at 1000 px/s
    // takes 0.3 s.
    const double duration =
        std::max(0.02, chord / random.Uniform(options.MinSpeed, options.MaxSpeed));
    const double start = time;
    for (; nextEvent <= start + duration; nextEvent += random.Uniform(0.008, 0.012)) {
      // Minimum-jerk progress: slow at the via points, fastest in between.
      const double tau = (nextEvent - start) / duration;
      // 10τ³ − 15τ⁴ + 6τ⁵: τ 0.25 gives u ≈ 0.104 and τ 0.5 gives 0.5, so the samples bunch near
      // the via points.
      const double u = tau * tau * tau * (10 - 15 * tau + 6 * tau * tau);
      time = nextEvent;
      add((1 - u) * (1 - u) * a.X + 2 * u * (1 - u) * control.X + u * u * b.X,
          (1 - u) * (1 - u) * a.Y + 2 * u * (1 - u) * control.Y + u * u * b.Y);
    }
    // Each segment ends exactly on b, stamped with the segment's end time, even when no event
    // falls on it.
    time = start + duration;
    add(b.X, b.Y);
    // Pauses happen only at inner via points; no events fall during a pause, and the next one
    // comes 8 to 12 ms after it.
    if (i + 1 < via.size() && random.Uniform() < options.PauseChance) {
      time += random.Uniform(options.MinPause, options.MaxPause);
      nextEvent = time + random.Uniform(0.008, 0.012);
    }
  }
  path.Count = static_cast<int32_t>(path.Points.size());
  return path;
}

namespace {

// Pairs a parameter's text name with its member, so one table drives both formatting and parsing.
struct TParameter {
  const char* Name;
  double THumanOptions::*Field;
};

// The order here is the order of the lines FormatHumanOptions writes.
constexpr TParameter HumanParameters[] = {
    {"start_mean_x", &THumanOptions::StartMeanX},
    {"start_sd_x", &THumanOptions::StartSdX},
    {"start_mean_y", &THumanOptions::StartMeanY},
    {"start_sd_y", &THumanOptions::StartSdY},
    {"end_along_mean", &THumanOptions::EndAlongMean},
    {"end_along_sd", &THumanOptions::EndAlongSd},
    {"end_lift_chance", &THumanOptions::EndLiftChance},
    {"end_lift_sd", &THumanOptions::EndLiftSd},
    {"end_mean_x", &THumanOptions::EndMeanX},
    {"end_sd_x", &THumanOptions::EndSdX},
    {"end_mean_y", &THumanOptions::EndMeanY},
    {"end_sd_y", &THumanOptions::EndSdY},
    {"inner_sd", &THumanOptions::InnerSd},
    {"inner_wide_chance", &THumanOptions::InnerWideChance},
    {"inner_wide_sd", &THumanOptions::InnerWideSd},
    {"min_overlap", &THumanOptions::MinOverlap},
    {"max_overlap", &THumanOptions::MaxOverlap},
    {"bow_sd", &THumanOptions::BowSd},
    {"base_time", &THumanOptions::BaseTime},
    {"per_key_time", &THumanOptions::PerKeyTime},
    {"tempo_sd", &THumanOptions::TempoSd},
    {"pause_chance", &THumanOptions::PauseChance},
    {"max_pause", &THumanOptions::MaxPause},
    {"min_interval", &THumanOptions::MinInterval},
    {"max_interval", &THumanOptions::MaxInterval},
    {"jitter", &THumanOptions::Jitter},
};

// Minimum-jerk progress of a movement at fraction tau of its time (clamped to [0, 1]).
double MinimumJerk(double tau) {
  // With the clamp, a move that is over contributes its full displacement and one not yet started
  // contributes nothing.
  tau = std::clamp(tau, 0.0, 1.0);
  return tau * tau * tau * (10 - 15 * tau + 6 * tau * tau);
}

} // namespace

std::string FormatHumanOptions(const THumanOptions& options) {
  std::string text;
  char line[80];
  for (const TParameter& p : HumanParameters) {
    // %.17g prints enough digits for from_chars in ParseHumanOptions to read back the same double.
    std::snprintf(line, sizeof line, "%s %.17g\n", p.Name, options.*p.Field);
    text += line;
  }
  return text;
}

// Parameters not named in the text keep their defaults, and a later line for the same name
// overrides an earlier one.
THumanOptions ParseHumanOptions(std::string_view text) {
  THumanOptions options;
  int number = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // Moving past the newline ends the loop after a last line that has none, because at then
    // exceeds text.size().
    at = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank and '#' lines are skipped but still counted, so error line numbers match the text.
    if (line.empty() || line.front() == '#') continue;
    const size_t space = line.find(' ');
    // Without a space the whole line is the name, so "jitter" alone fails with "no value for
    // jitter"; a doubled space leaves a leading blank that from_chars rejects.
    const std::string_view name = line.substr(0, space);
    const TParameter* found = nullptr;
    for (const TParameter& p : HumanParameters)
      if (name == p.Name) found = &p;
    const auto fail = [&](const std::string& what) {
      throw std::runtime_error("line " + std::to_string(number) + ": " + what);
    };
    if (!found) fail("unknown parameter \"" + std::string(name) + "\"");
    if (space == std::string_view::npos) fail("no value for " + std::string(name));
    const std::string_view value = line.substr(space + 1);
    double v = 0;
    const auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), v);
    // The value must be the whole rest of the line, finite, and within [-10, 10]: "1e3" and "0.5x"
    // are both refused.
    if (error != std::errc() || ptr != value.data() + value.size() || !std::isfinite(v) ||
        v < -10 || v > 10)
      fail("bad value \"" + std::string(value) + "\" for " + std::string(name));
    options.*found->Field = v;
  }
  // Checked after every line is read, on defaults and overrides together: a positive MinInterval
  // keeps the sampling loop moving forward, and MaxOverlap below 1 keeps each move starting after
  // the one before it.
  if (options.MinInterval <= 0 || options.MaxInterval < options.MinInterval ||
      options.MaxOverlap < options.MinOverlap || options.MaxOverlap >= 1)
    throw std::runtime_error("sampling intervals or overlaps out of order");
  return options;
}

TGlidraPath SynthesiseHumanStroke(const std::vector<TPathPoint>& centres, double keyWidth,
                                  double keyHeight, const THumanOptions& o, TRandom& random) {
  TGlidraPath path;
  if (centres.empty()) return path;
  const size_t letters = centres.size();
  // The aim points: where the finger lands, the inner letters, where it lifts.
  std::vector<TPathPoint> aim(centres);
  // The landing point is offset in key widths across and key heights down, with a mean and a
  // deviation per axis.
  aim[0].X += keyWidth * (o.StartMeanX + o.StartSdX * random.Normal());
  aim[0].Y += keyHeight * (o.StartMeanY + o.StartSdY * random.Normal());
  for (size_t i = 1; i + 1 < letters; ++i) {
    // Each inner letter draws either the wide or the normal deviation, in key widths, applied
    // equally to both axes.
    const double sd = keyWidth * (random.Uniform() < o.InnerWideChance ? o.InnerWideSd : o.InnerSd);
    aim[i].X += sd * random.Normal();
    aim[i].Y += sd * random.Normal();
  }
  if (letters > 1) {
    // The direction of the final approach comes from the unperturbed previous centre, so it does
    // not depend on the inner noise.
    const TPathPoint& a = centres[letters - 2];
    TPathPoint& b = aim[letters - 1];
    const double dx = b.X - a.X, dy = b.Y - a.Y, chord = std::hypot(dx, dy);
    // With chance EndLiftChance, the end's shift along the final direction uses EndLiftSd instead
    // of EndAlongSd.
    const double sd = random.Uniform() < o.EndLiftChance ? o.EndLiftSd : o.EndAlongSd;
    const double along = keyWidth * (o.EndAlongMean + sd * random.Normal());
    if (chord > 0) {
      b.X += along * dx / chord;
      b.Y += along * dy / chord;
    }
    b.X += keyWidth * (o.EndMeanX + o.EndSdX * random.Normal());
    b.Y += keyHeight * (o.EndMeanY + o.EndSdY * random.Normal());
  }

  // The submovements: start time, duration, and a bow across the chord.
  struct TMove {
    double Start, Duration, DX, DY, BowX, BowY;
  };
  std::vector<TMove> moves;
  // One lognormal tempo per stroke scales every duration: a normal draw of 1 with TempoSd 0.2
  // gives ×e^0.2 ≈ 1.22.
  const double tempo = std::exp(o.TempoSd * random.Normal());
  double start = 0;
  for (size_t i = 1; i < letters; ++i) {
    const double dx = aim[i].X - aim[i - 1].X, dy = aim[i].Y - aim[i - 1].Y;
    const double chord = std::hypot(dx, dy);
    // For example, BaseTime 0.1 and PerKeyTime 0.05 over a chord of 3 key widths give (0.1 + 0.15)
    // × tempo seconds.
    const double duration = (o.BaseTime + o.PerKeyTime * chord / keyWidth) * tempo;
    const double bow = keyWidth * o.BowSd * random.Normal();
    moves.push_back({start, duration, dx, dy, chord > 0 ? -dy / chord * bow : 0,
                     chord > 0 ? dx / chord * bow : 0});
    // A pause starts the next move after this one ends; otherwise the next starts early, e.g. a
    // duration of 0.2 with overlap 0.3 starts it 0.14 s in, while this one still runs.
    if (random.Uniform() < o.PauseChance)
      start += duration + random.Uniform(0, o.MaxPause);
    else
      start += duration * (1 - random.Uniform(o.MinOverlap, o.MaxOverlap));
  }
  // A one-letter word has no moves, so end is 0 and the stroke is the landing point alone.
  const double end = moves.empty() ? 0 : moves.back().Start + moves.back().Duration;

  // Sums the moves started by time onto aim[0]: each adds DX·u, DY·u plus a bow of 4u(1−u), which
  // is full at u = 0.5 and gone at the end, so after the last move the point lies on the last aim;
  // the break relies on starts being in ascending order.
  const auto add = [&](double time) {
    double x = aim[0].X, y = aim[0].Y;
    for (const TMove& m : moves) {
      if (time <= m.Start) break;
      const double u = MinimumJerk((time - m.Start) / m.Duration);
      x += m.DX * u + m.BowX * 4 * u * (1 - u);
      y += m.DY * u + m.BowY * 4 * u * (1 - u);
    }
    const TPathPoint p{std::round(x + o.Jitter * random.Normal()),
                       std::round(y + o.Jitter * random.Normal()), time};
    if (!path.Points.empty() && path.Points.back().X == p.X && path.Points.back().Y == p.Y) return;
    path.Points.push_back(p);
  };
  // A point at time 0 always exists; the end point is added separately, so the stroke ends on its
  // final position unless that pixel repeats the last one.
  add(0);
  for (double t = random.Uniform(o.MinInterval, o.MaxInterval); t < end;
       t += random.Uniform(o.MinInterval, o.MaxInterval))
    add(t);
  if (end > 0) add(end);
  path.Count = static_cast<int32_t>(path.Points.size());
  return path;
}

} // namespace glidra::synth
