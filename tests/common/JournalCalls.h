// A journal that keeps every operation a paper reports, with its layer and values, for tests
// that check what an operation says about itself.
#pragma once

#include <span>
#include <vector>

#include "document/PaperHost.h"

namespace tintara::test {

struct Call {
  PaperOp op;
  int32_t layer;
  std::vector<int32_t> values;
  bool operator==(const Call&) const = default;
};

struct CallJournal : IPaperJournal {
  std::vector<Call> calls;
  void Operation(PaperOp op, int32_t layer, std::span<const int32_t> v) override {
    calls.push_back({op, layer, {v.begin(), v.end()}});
  }
};

}  // namespace tintara::test
