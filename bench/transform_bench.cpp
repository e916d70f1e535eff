// Free rotation and scaling of a 4000 x 4000 layer, beside OpenCV's warpAffine (bilinear) and
// resize (area) on the same pixels when OpenCV is there. Rates are in pixels written (rotation)
// or read (scaling) per second of wall time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "document/LayerTransforms.h"

#ifdef TINTARA_BENCH_OPENCV
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace tintara {
namespace {

constexpr int32_t kSide = 4000;

// Noisy opaque-ish pixels over the whole store; the same words feed the peer.
struct Source {
  std::vector<uint32_t> words;
  CLayerData layer{0, false};
  Source() : words(size_t(kSide) * kSide) {
    uint32_t x = 7;
    for (uint32_t& w : words) w = (x = x * 1664525u + 1013904223u) | 0x40000000u;
    layer.CreatePixels(kSide, kSide, kModeNormal);
    layer.viewWidth = layer.viewHeight = kSide;
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t i = 0; i < kSide; ++i) layer.pixels->SetPixel(i, y, words[size_t(y) * kSide + i]);
  }
};

Source& Shared() {
  static Source s;
  return s;
}

void Rate(benchmark::State& state, double pixels) {
  state.counters["Mpixel/s"] =
      benchmark::Counter(pixels * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_RotatedCopy30(benchmark::State& state) {
  Source& s = Shared();
  int64_t out = 0;
  for (auto _ : state) {
    std::unique_ptr<CLayerData> n = RotatedCopy(kSide, kSide, s.layer, 30.0f);
    out = int64_t(n->pixels->Width()) * n->pixels->Height();
    benchmark::DoNotOptimize(n.get());
  }
  Rate(state, double(out));
}
BENCHMARK(BM_RotatedCopy30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScaledCopyHalf(benchmark::State& state) {
  Source& s = Shared();
  for (auto _ : state)
    benchmark::DoNotOptimize(ScaledCopy(kSide, kSide, s.layer, kSide / 2, kSide / 2).get());
  Rate(state, double(kSide) * kSide);  // source pixels read
}
BENCHMARK(BM_ScaledCopyHalf)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef TINTARA_BENCH_OPENCV
// One thread, as ours runs: the rates compare the resampling, not the core count.
cv::Mat SourceMat() {
  cv::setNumThreads(1);
  return cv::Mat(kSide, kSide, CV_8UC4, Shared().words.data());
}

void BM_OpenCvWarpAffine30(benchmark::State& state) {
  const cv::Mat src = SourceMat();
  // The same turn about the centre into a store as large as ours.
  const cv::Size size(5470, 5470);
  cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(kSide / 2.0f, kSide / 2.0f), -30.0, 1.0);
  m.at<double>(0, 2) += (size.width - kSide) / 2.0;
  m.at<double>(1, 2) += (size.height - kSide) / 2.0;
  cv::Mat dst;
  for (auto _ : state) {
    cv::warpAffine(src, dst, m, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255, 0));
    benchmark::DoNotOptimize(dst.data);
  }
  Rate(state, double(size.width) * size.height);
}
BENCHMARK(BM_OpenCvWarpAffine30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvResizeAreaHalf(benchmark::State& state) {
  const cv::Mat src = SourceMat();
  cv::Mat dst;
  for (auto _ : state) {
    cv::resize(src, dst, cv::Size(kSide / 2, kSide / 2), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(dst.data);
  }
  Rate(state, double(kSide) * kSide);
}
BENCHMARK(BM_OpenCvResizeAreaHalf)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
}  // namespace tintara
