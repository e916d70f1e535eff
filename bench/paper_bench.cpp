// Compositing and display of a paper.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "document/Paper.h"
#include "pixel/ColorOps.h"

namespace tintara {
namespace {

// 4096 × 4096 pixels of 32 bits each, so one full layer store is 64 MiB (67,108,864 bytes), the
// size BM_MemcpyEightLayers copies.
constexpr int kSide = 4096;

// A paper with `layers` normal layers; `full` of them hold noisy pixels everywhere (layer 0
// only when all are full).
struct Picture {
  TPaper paper;
  // Declared after paper, so paper is already constructed when flow is built from it; swapping the
  // two members would hand flow an unconstructed paper.
  TFlowImage flow{paper};
  Picture(int layers, int full) {
    paper.NewPaper("bench", flow, false, false, 72, {kSide, kSide});
    TMTC noise(kSide, kSide);
    // The fixed seed gives every run and every benchmark the same noise.
    uint32_t x = 7;
    for (int y = 0; y < kSide; ++y) {
      uint32_t* row = noise.Row32(y);
      // OR-ing in bit 30 keeps the top byte at 0x40 or more, so no noise pixel is fully
      // transparent.
      for (int i = 0; i < kSide; ++i) row[i] = (x = x * 1664525u + 1013904223u) | 0x40000000u;
    }
    // With Picture(8, 8), layers 0 to 7 all get noise; with Picture(2, 1), layer 0 stays as
    // NewPaper made it and only layer 1 gets noise.
    if (full >= layers) paper.Layer(0)->pixels->WriteRect(noise, {0, 0}, 255, noise.Bounds());
    for (int k = 1; k < layers; ++k) {
      // The index AddLayer returns is used, not k, to reach the new layer.
      const int32_t i = paper.AddLayer(k, {kSide, kSide}, true, 200, kModeNormal);
      if (k <= full) paper.Layer(i)->pixels->WriteRect(noise, {0, 0}, 255, noise.Bounds());
    }
  }
};

void BM_Recomposite8Full(benchmark::State& state) {
  Picture pic(8, 8);  // all eight layers hold pixels everywhere
  for (auto _ : state) pic.paper.Recomposite(pic.paper.Composite().Bounds(), false);
  // Each iteration composites 4096 × 4096 × 8 = 134,217,728 pixel-layers, about 134.2 of these
  // units; kIsRate divides the total by the elapsed time.
  state.counters["Mpixel*layer/s"] = benchmark::Counter(
      double(kSide) * kSide * 8 * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Recomposite8Full)->Unit(benchmark::kMillisecond);

void BM_Recomposite24Sparse(benchmark::State& state) {
  // Twenty-three layers hold no pixels, so this times the per-layer overhead; the rate counts
  // output pixels only, not pixels times layers.
  Picture pic(24, 0);  // every layer empty but the white base
  for (auto _ : state) pic.paper.Recomposite(pic.paper.Composite().Bounds(), false);
  state.counters["Mpixel/s"] = benchmark::Counter(double(kSide) * kSide * double(state.iterations()) / 1e6,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Recomposite24Sparse)->Unit(benchmark::kMillisecond);

void BM_MemcpyEightLayers(benchmark::State& state) {
  std::vector<uint8_t> a(size_t(kSide) * kSide * 4), b(a.size());
  for (auto _ : state) {
    for (int k = 0; k < 8; ++k) std::memcpy(b.data(), a.data(), a.size());
    // Keeps the eight copies from being dropped as dead stores.
    benchmark::DoNotOptimize(b.data());
  }
  state.counters["Mpixel*layer/s"] = benchmark::Counter(
      double(kSide) * kSide * 8 * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemcpyEightLayers)->Unit(benchmark::kMillisecond);

// Display frames of 1920 x 1080.
void Frames(benchmark::State& state) {
  // Call after the loop; the iteration count over time is frames per second.
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_View100(benchmark::State& state) {
  Picture pic(2, 1);
  pic.paper.SetPaperColorOn(false);  // the plain path does the pixel work at 100 %
  // The composite is rebuilt once, outside the timed loop, after the paper colour change.
  pic.paper.RecompositeAll(false);
  for (auto _ : state) {
    PaintSource s = pic.paper.PaintRect({0, 0, 1920, 1080}, 1920, 1080);
    benchmark::DoNotOptimize(s.kind);
  }
  Frames(state);
}
BENCHMARK(BM_View100)->Unit(benchmark::kMillisecond);

void BM_View33Antialiased(benchmark::State& state) {
  Picture pic(2, 1);
  pic.paper.Viewport().SetAntialiased(true);
  pic.paper.Viewport().SetZoomIndex(-4);  // 33 %
  // 2048 is kSide / 2, and 960, 540 is half of the 1920 × 1080 frame.
  pic.paper.Viewport().SetViewAnchor(2048, 2048);
  pic.paper.Viewport().SetViewOrigin(960, 540);
  for (auto _ : state) pic.paper.RefreshView(1920, 1080);
  Frames(state);
}
BENCHMARK(BM_View33Antialiased)->Unit(benchmark::kMillisecond);

void BM_View30Rotated(benchmark::State& state) {
  Picture pic(2, 1);
  pic.paper.Viewport().SetViewAngle(30);
  pic.paper.Viewport().SetShift(2048, 2048);
  for (auto _ : state) pic.paper.RefreshView(1920, 1080);
  Frames(state);
}
BENCHMARK(BM_View30Rotated)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tintara
