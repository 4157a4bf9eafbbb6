// The decor tree and its frame.
//
// A small scene (an opaque background, three large alpha pictures and
// twenty small ones) in which one 64 x 64 picture moves each frame: the
// frame painted through the dirty-region grid beside a full DrawAll of the
// same tree (Ratios reports moving_vs_full and unchanged_vs_full).
//
// A crowd of n small pictures under one parent: attaching them (BM_Attach
// with depths in no order, BM_AttachRepeating with depths 0..49 in turn),
// deleting the tree (BM_Delete), a frame where nothing changed
// (BM_FrameUnchanged) and a frame where one of them moved
// (BM_FrameMoveOne), among 10,000 and among 100,000; a frame where a group
// of 10,000 moves (BM_FrameGroupMove).
//
// Before timing, each scene is checked once against independent results:
// the order of the children against a plain stable sort of (depth, order of
// placement) kept beside the tree through attaches, re-depths, moves below a
// sibling, renames and removals; the dirty-region frames against a full
// redraw of the same tree into a fresh buffer, pixel for pixel. After
// every timed loop: the moving picture moved once a frame, the pictures the
// loop painted are a full redraw of the tree as it is then (the frames'
// picture brought up to date before the loop, the full DrawAll's blanked),
// every attach left its crowd under the parent and every deletion deleted
// every picture; a frame where nothing changed has nothing else to show
// (support/Checks.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "decor/DecorScreenFrame.h"
#include "decor/ImageBase.h"
#include "graphics/PixelBuffer.h"
#include "support/Checks.h"
#include "support/ShortMode.h"

namespace {

constexpr int32_t kW = 800, kH = 600;

PixelBuffer* Picture(int32_t w, int32_t h, bool alpha, uint32_t seed) {
  PixelBuffer* b = new PixelBuffer;
  b->Create(w, h);
  b->SetHasAlpha(alpha);
  uint32_t s = seed;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      s = s * 1103515245u + 12345u;
      const uint32_t a = alpha ? static_cast<uint32_t>((x * 3 + y) & 0xFF) : 0xFFu;
      b->Row(y)[x] = a << 24 | (s >> 8 & 0xFFFFFFu);
    }
  }
  return b;
}

[[noreturn]] void CheckFailed(const char* what, const std::string& detail) {
  std::fprintf(stderr, "check: %s FAILED: %s\n", what, detail.c_str());
  std::exit(1);
}

void CheckOk(const char* what) { std::fprintf(stderr, "check: %s ok\n", what); }

// The first differing pixel of two buffers of the same size, or "".
std::string FirstDifference(const PixelBuffer& a, const PixelBuffer& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return "sizes differ";
  for (int32_t y = 0; y < a.Height(); ++y) {
    for (int32_t x = 0; x < a.Width(); ++x) {
      if (a.Row(y)[x] == b.Row(y)[x]) continue;
      char text[96];
      std::snprintf(text, sizeof text, "pixel (%d, %d): %08x, full redraw %08x", x, y, a.Row(y)[x], b.Row(y)[x]);
      return text;
    }
  }
  return "";
}

// A full redraw of root's tree into a fresh buffer (no commit).
void FullRedraw(Decor& root, PixelBuffer& out) {
  out.CreateFilled(kW, kH, 0);
  const RectI clip(0, 0, kW, kH);
  root.DrawAll(out, Transform2D(), &clip);
}

// ---- The small scene ----

class Scene {
 public:
  Scene() {
    target_.CreateFilled(kW, kH, 0);
    full_.CreateFilled(kW, kH, 0);
    grid_.Init(8, 8, kW, kH);
    root_.Setup();
    root_.SetVisible(true, false);
    Add("bg", 0, 0, -100, Picture(kW, kH, false, 1));
    Add("large1", 40, 30, 0, Picture(420, 320, true, 2));
    Add("large2", 330, 200, 1, Picture(440, 360, true, 3));
    Add("large3", 150, 120, 2, Picture(380, 300, true, 4));
    for (int i = 0; i < 20; ++i)
      Add("small" + std::to_string(i), 30 + (i % 5) * 150, 40 + (i / 5) * 130, 3, Picture(48, 48, true, 10 + i));
    mover_ = Add("mover", 100, 100, 4, Picture(64, 64, true, 99));
    RenderDirtyFrame(root_, grid_, target_, nullptr, true);
  }

  void Move() {
    step_ = (step_ + 1) % 200;
    mover_->SetPosition(100 + step_ * 3, 100 + step_ * 2);
  }
  void DirtyFrame() { RenderDirtyFrame(root_, grid_, target_); }
  // Before a timed loop: the frames' picture brought up to date (the full
  // DrawAll's frames do not paint it), the full DrawAll's blanked.
  void Prepare() {
    RenderDirtyFrame(root_, grid_, target_, nullptr, true);
    full_.Fill(0);
  }
  int Step() const { return step_; }
  // "" when the frames' picture (or the full DrawAll's: full) is a full
  // redraw of the tree, else where it differs.
  std::string Differs(bool full) {
    PixelBuffer expected;
    FullRedraw(root_, expected);
    return FirstDifference(full ? full_ : target_, expected);
  }
  // The whole tree drawn. It leaves the frame bookkeeping to the
  // dirty-region frames: a commit without their collection would forget
  // where the moving picture was drawn, and the next of them would leave it
  // there.
  void FullFrame() {
    const RectI clip(0, 0, kW, kH);
    root_.DrawAll(full_, Transform2D(), &clip);
  }

  // Moving and unchanged frames through the grid give the full redraw's
  // pixels.
  void Check() {
    PixelBuffer expected;
    for (int frame = 0; frame < 30; ++frame) {
      if (frame % 3 != 2) Move();
      DirtyFrame();
      FullRedraw(root_, expected);
      const std::string diff = FirstDifference(target_, expected);
      if (!diff.empty()) CheckFailed("small scene frames", "frame " + std::to_string(frame) + ": " + diff);
    }
    CheckOk("small scene frames equal the full redraw");
  }

 private:
  ImageBase* Add(const std::string& name, int32_t x, int32_t y, int32_t depth, PixelBuffer* bitmap) {
    ImageBase* d = new ImageBase(x, y, depth, Path(""), 1, false);
    root_.AttachAt(name, d);
    d->SetBitmap(bitmap);
    d->SetVisible(true, false);
    return d;
  }

  Node root_{0, 0, 0};
  DirtyRegionGrid grid_;
  PixelBuffer target_, full_;
  ImageBase* mover_ = nullptr;
  int step_ = 0;
};

Scene& GetScene() {
  static Scene scene;
  return scene;
}

// After a timed loop that started at step start and moved moves times: the
// steps, and the picture it painted (the full DrawAll's where full).
template <class Stage>
void CheckMoves(benchmark::State& state, const char* what, Stage& s, int start, int steps, int64_t moves, bool full) {
  const int want = static_cast<int>((start + moves) % steps);
  CheckAfterTiming(state, what, s.Step() == want,
                   "the picture moved to step " + std::to_string(s.Step()) + ", not " + std::to_string(want) +
                       " (the timed loop skipped its work)");
  const std::string detail = s.Differs(full);
  CheckAfterTiming(state, what, detail.empty(), detail);
}

void FullDrawAll(benchmark::State& state) {
  Scene& s = GetScene();
  s.Prepare();
  const int start = s.Step();
  for (auto _ : state) {
    s.Move();
    s.FullFrame();
    benchmark::ClobberMemory();
  }
  CheckMoves(state, "full DrawAll frames", s, start, 200, state.iterations(), true);
  SetMemoryFloor(state, 4.0 * kW * kH);
}
BENCHMARK(FullDrawAll)->Unit(benchmark::kMicrosecond);

void DirtyFrameMoving(benchmark::State& state) {
  Scene& s = GetScene();
  s.Prepare();
  const int start = s.Step();
  for (auto _ : state) {
    s.Move();
    s.DirtyFrame();
    benchmark::ClobberMemory();
  }
  CheckMoves(state, "moving dirty-region frames", s, start, 200, state.iterations(), false);
}
BENCHMARK(DirtyFrameMoving)->Unit(benchmark::kMicrosecond);

void DirtyFrameUnchanged(benchmark::State& state) {
  Scene& s = GetScene();
  s.Prepare();
  s.DirtyFrame();
  const int start = s.Step();
  for (auto _ : state) {
    s.DirtyFrame();
    benchmark::ClobberMemory();
  }
  CheckMoves(state, "unchanged dirty-region frames", s, start, 200, 0, false);
}
BENCHMARK(DirtyFrameUnchanged)->Unit(benchmark::kMicrosecond);

// The two ratios to the full redraw, measured side by side.
void Ratios(benchmark::State& state) {
  Scene& s = GetScene();
  using Clock = std::chrono::steady_clock;
  double full = 0, moving = 0, unchanged = 0;
  s.Prepare();
  const int start = s.Step();
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) {
      auto t0 = Clock::now();
      s.Move();
      s.FullFrame();
      auto t1 = Clock::now();
      s.Move();
      s.DirtyFrame();
      auto t2 = Clock::now();
      s.DirtyFrame();
      auto t3 = Clock::now();
      full += std::chrono::duration<double>(t1 - t0).count();
      moving += std::chrono::duration<double>(t2 - t1).count();
      unchanged += std::chrono::duration<double>(t3 - t2).count();
    }
  }
  CheckMoves(state, "dirty-region frames beside full DrawAlls", s, start, 200, state.iterations() * 40, false);
  state.counters["moving_vs_full"] = moving / full;
  state.counters["unchanged_vs_full"] = unchanged / full;
}
BENCHMARK(Ratios)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(10));

// ---- The crowd ----

constexpr int32_t kCrowdSide = 12;
// The crowd of the frames (a tenth in a short run).
const int32_t kCrowd = BenchSize(10000, 1000);
const int32_t kBigCrowd = BenchSize(100000, 3000);

// Depths with many equals, in no order.
int32_t CrowdDepth(int32_t i) { return static_cast<int32_t>((static_cast<uint32_t>(i) * 2654435761u >> 8) % 64u); }

// Depths 0..49 in turn: each picture goes among the equals placed 50
// pictures before it, far from the end of the order.
int32_t RepeatingDepth(int32_t i) { return i % 50; }

std::string CrowdName(int32_t i) { return "p" + std::to_string(i); }

// A picture that counts its deletions.
class CountedImage final : public ImageBase {
 public:
  using ImageBase::ImageBase;
  ~CountedImage() override { ++deleted; }
  static inline int64_t deleted = 0;
};

// n pictures of 12 x 12 spread over the screen, not yet attached (counted:
// pictures that count their deletions).
std::vector<ImageBase*> MakeCrowd(int32_t n, int32_t (*depthOf)(int32_t) = CrowdDepth, bool counted = false) {
  std::vector<ImageBase*> out;
  out.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t h = static_cast<uint32_t>(i) * 40503u + 17u;
    const int32_t x = static_cast<int32_t>(h % (kW - kCrowdSide)),
                  y = static_cast<int32_t>((h / 7u) % (kH - kCrowdSide));
    ImageBase* d = counted ? new CountedImage(x, y, depthOf(i), Path(""), 1, false)
                           : new ImageBase(x, y, depthOf(i), Path(""), 1, false);
    d->SetBitmap(Picture(kCrowdSide, kCrowdSide, true, static_cast<uint32_t>(i) + 5u));
    out.push_back(d);
  }
  return out;
}

void AttachCrowd(Decor& root, const std::vector<ImageBase*>& crowd) {
  for (size_t i = 0; i < crowd.size(); ++i) {
    root.AttachAt(CrowdName(static_cast<int32_t>(i)), crowd[i]);
    crowd[i]->SetVisible(true, false);
  }
}

// The plain model of a parent's order: names in drawing order, kept by the
// rules the tree documents (a child goes above its equals; a new depth
// places it above its new equals, the same depth brings it on top of them;
// moving below a sibling takes the sibling's depth and the place just
// below it; a removed child leaves).
struct OrderModel {
  struct Entry {
    std::string name;
    int32_t depth;
  };
  std::vector<Entry> order;

  size_t IndexOf(const std::string& name) const {
    for (size_t i = 0; i < order.size(); ++i)
      if (order[i].name == name) return i;
    return order.size();
  }
  void Place(Entry e) {
    size_t i = 0;
    while (i < order.size() && order[i].depth <= e.depth) ++i;
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(i), e);
  }
  void SetDepth(const std::string& name, int32_t depth) {
    const size_t i = IndexOf(name);
    const Entry e{name, depth};
    if (order[i].depth == depth) {
      // Already on top of its equals: nothing.
      if (i + 1 == order.size() || order[i + 1].depth > depth) return;
    }
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
    Place(e);
  }
  void PlaceBelow(const std::string& name, const std::string& sibling) {
    if (name == sibling) return;
    Entry e = order[IndexOf(name)];
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(IndexOf(name)));
    const size_t s = IndexOf(sibling);
    e.depth = order[s].depth;
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(s), e);
  }
  void Remove(const std::string& name) { order.erase(order.begin() + static_cast<std::ptrdiff_t>(IndexOf(name))); }
  void Rename(const std::string& from, const std::string& to) { order[IndexOf(from)].name = to; }
};

std::string OrderDifference(Node& root, const OrderModel& model) {
  std::vector<OrderModel::Entry> seen;
  for (Decor* d : root.ChildrenByDepth()) seen.push_back({root.GetChildName(d), d->GetDepth()});
  if (seen.size() != model.order.size())
    return std::to_string(seen.size()) + " children, model " + std::to_string(model.order.size());
  if (root.ChildrenByName().size() != seen.size()) return "name map and depth order differ in size";
  for (size_t i = 0; i < seen.size(); ++i) {
    if (seen[i].name != model.order[i].name)
      return "place " + std::to_string(i) + ": " + seen[i].name + ", model " + model.order[i].name;
    if (seen[i].depth != model.order[i].depth) return "depth of " + seen[i].name + " differs";
    if (root.FindChild(seen[i].name) == nullptr) return seen[i].name + " not found by name";
  }
  return "";
}

// The order through attaches, re-depths, moves below siblings, renames and
// removals, against the model; then deletion leaves nothing.
void CheckCrowdOrder() {
  const int32_t n = BenchSize(3000, 600);
  const int steps = BenchSize(4000, 800);
  auto root = std::make_unique<Node>(0, 0, 0);
  root->Setup();
  root->SetVisible(true, false);
  const std::vector<ImageBase*> crowd = MakeCrowd(n);
  AttachCrowd(*root, crowd);
  OrderModel model;
  // The model's own stable sort of (depth, order of placement).
  for (int32_t i = 0; i < n; ++i) model.order.push_back({CrowdName(i), CrowdDepth(i)});
  std::stable_sort(model.order.begin(), model.order.end(),
                   [](const OrderModel::Entry& a, const OrderModel::Entry& b) { return a.depth < b.depth; });
  std::string diff = OrderDifference(*root, model);
  if (!diff.empty()) CheckFailed("child order", "after attaching: " + diff);

  uint32_t s = 7;
  auto next = [&s](uint32_t mod) {
    s = s * 1103515245u + 12345u;
    return (s >> 8) % mod;
  };
  for (int step = 0; step < steps; ++step) {
    const std::string name = model.order[next(static_cast<uint32_t>(model.order.size()))].name;
    Decor* d = root->FindChild(name);
    switch (next(6)) {
      case 0:
      case 1: {
        const int32_t depth = static_cast<int32_t>(next(64));
        d->SetDepth(depth);
        model.SetDepth(name, depth);
        break;
      }
      case 2:
        d->SetDepth(d->GetDepth());
        model.SetDepth(name, model.order[model.IndexOf(name)].depth);
        break;
      case 3: {
        // Often the same sibling again: the ranks between two equals run
        // out and are spaced anew.
        const std::string sibling = step % 2 == 0 ? model.order[model.order.size() / 2].name
                                                  : model.order[next(static_cast<uint32_t>(model.order.size()))].name;
        static_cast<ImageBase*>(d)->MoveToSiblingDepth(sibling);
        model.PlaceBelow(name, sibling);
        break;
      }
      case 4: {
        const std::string to = name + "r";
        root->RenameChild(name, to);
        model.Rename(name, to);
        break;
      }
      default:
        if (model.order.size() > 100) {
          root->DeleteMatching(name);
          model.Remove(name);
        }
        break;
    }
    if (step % 97 == 0 || step == steps - 1) {
      diff = OrderDifference(*root, model);
      if (!diff.empty()) CheckFailed("child order", "step " + std::to_string(step) + ": " + diff);
    }
  }
  root->PurgeRemoved();
  root.reset();
  CheckOk("child order equals a plain sorted model");
}

// Attaching in repeating depth order gives the model's stable sort of
// (depth, order of placement).
void CheckRepeatingAttach() {
  const int32_t n = BenchSize(10000, 1000);
  auto root = std::make_unique<Node>(0, 0, 0);
  root->Setup();
  root->SetVisible(true, false);
  AttachCrowd(*root, MakeCrowd(n, RepeatingDepth));
  OrderModel model;
  for (int32_t i = 0; i < n; ++i) model.order.push_back({CrowdName(i), RepeatingDepth(i)});
  std::stable_sort(model.order.begin(), model.order.end(),
                   [](const OrderModel::Entry& a, const OrderModel::Entry& b) { return a.depth < b.depth; });
  const std::string diff = OrderDifference(*root, model);
  if (!diff.empty()) CheckFailed("repeating depths", diff);
  CheckOk("attaching at repeating depths gives the sorted order");
}

void AttachTimed(benchmark::State& state, int32_t (*depthOf)(int32_t)) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  int64_t attached = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto root = std::make_unique<Node>(0, 0, 0);
    root->Setup();
    root->SetVisible(true, false);
    const std::vector<ImageBase*> crowd = MakeCrowd(n, depthOf);
    state.ResumeTiming();
    AttachCrowd(*root, crowd);
    benchmark::ClobberMemory();
    state.PauseTiming();
    // Every picture is found under its name and in the depth order.
    const Decor* last = root->FindChild(CrowdName(n - 1));
    if (last == crowd.back() && static_cast<int32_t>(root->ChildrenByDepth().size()) == n) ++attached;
    root.reset();
    state.ResumeTiming();
  }
  CheckAfterTiming(state, "attaching a crowd", attached == state.iterations(),
                   std::to_string(attached) + " of " + std::to_string(state.iterations()) +
                       " attaches left the whole crowd under its parent (the timed loop skipped its work)");
}

void BM_Attach(benchmark::State& state) { AttachTimed(state, CrowdDepth); }
BENCHMARK(BM_Attach)->Arg(kCrowd)->Arg(2 * kCrowd)->Unit(benchmark::kMillisecond);

void BM_AttachRepeating(benchmark::State& state) { AttachTimed(state, RepeatingDepth); }
BENCHMARK(BM_AttachRepeating)->Arg(kCrowd)->Unit(benchmark::kMillisecond);

void BM_Delete(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const int64_t before = CountedImage::deleted;
  for (auto _ : state) {
    state.PauseTiming();
    auto root = std::make_unique<Node>(0, 0, 0);
    root->Setup();
    root->SetVisible(true, false);
    AttachCrowd(*root, MakeCrowd(n, CrowdDepth, true));
    state.ResumeTiming();
    root.reset();
    benchmark::ClobberMemory();
  }
  const int64_t deleted = CountedImage::deleted - before;
  CheckAfterTiming(state, "deleting a crowd", deleted == state.iterations() * n,
                   std::to_string(deleted) + " of " + std::to_string(state.iterations() * n) +
                       " pictures deleted (the timed loop skipped its work)");
}
BENCHMARK(BM_Delete)->Arg(kCrowd)->Arg(2 * kCrowd)->Unit(benchmark::kMillisecond);

// n pictures over an opaque background, one of them moving; or the n
// pictures in one group, the group moving (every picture is seen through a
// new transform each frame).
class Crowd {
 public:
  Crowd(int32_t n, bool grouped) {
    target_.CreateFilled(kW, kH, 0);
    grid_.Init(8, 8, kW, kH);
    root_.Setup();
    root_.SetVisible(true, false);
    ImageBase* bg = new ImageBase(0, 0, -100, Path(""), 1, false);
    root_.AttachAt("bg", bg);
    bg->SetBitmap(Picture(kW, kH, false, 1));
    bg->SetVisible(true, false);
    Decor* parent = &root_;
    if (grouped) {
      parent = new Node(0, 0, 0);
      root_.AttachAt("group", parent);
      parent->Setup();
      parent->SetVisible(true, false);
    }
    AttachCrowd(*parent, MakeCrowd(n));
    mover_ = grouped ? parent : parent->FindChild(CrowdName(n / 2));
    grouped_ = grouped;
    RenderDirtyFrame(root_, grid_, target_, nullptr, true);
  }

  void Move() {
    step_ = (step_ + 1) % 100;
    if (grouped_) {
      mover_->SetPosition(step_ % 7, step_ % 5);
    } else {
      mover_->SetPosition(200 + step_ * 4, 150 + step_ * 3);
    }
  }
  void Frame(std::vector<RectI>* painted = nullptr) { RenderDirtyFrame(root_, grid_, target_, painted); }
  int Step() const { return step_; }
  // "" when the frames' picture is a full redraw of the tree, else where it
  // differs.
  std::string Differs(bool) {
    PixelBuffer expected;
    FullRedraw(root_, expected);
    return FirstDifference(target_, expected);
  }

  // Moving and unchanged frames give the full redraw's pixels, and an
  // unchanged frame paints nothing.
  void Check(const char* what) {
    PixelBuffer expected;
    std::vector<RectI> painted;
    for (int frame = 0; frame < 12; ++frame) {
      const bool moves = frame % 3 != 2;
      if (moves) Move();
      Frame(&painted);
      FullRedraw(root_, expected);
      std::string diff = FirstDifference(target_, expected);
      if (diff.empty() && !moves && !painted.empty()) diff = "an unchanged frame repainted";
      if (diff.empty() && moves && painted.empty()) diff = "a moving frame repainted nothing";
      if (!diff.empty()) CheckFailed(what, "frame " + std::to_string(frame) + ": " + diff);
    }
    CheckOk(what);
  }

 private:
  Node root_{0, 0, 0};
  DirtyRegionGrid grid_;
  PixelBuffer target_;
  Decor* mover_ = nullptr;
  bool grouped_ = false;
  int step_ = 0;
};

// The crowds of 10,000 and 100,000 stay built: the benchmarks of both run
// interleaved.
Crowd& GetCrowd(int32_t n, bool grouped = false) {
  static std::map<std::pair<int32_t, bool>, std::unique_ptr<Crowd>> crowds;
  std::unique_ptr<Crowd>& crowd = crowds[{n, grouped}];
  if (!crowd) crowd = std::make_unique<Crowd>(n, grouped);
  return *crowd;
}

void BM_FrameUnchanged(benchmark::State& state) {
  Crowd& c = GetCrowd(static_cast<int32_t>(state.range(0)));
  c.Frame();
  const int start = c.Step();
  for (auto _ : state) {
    c.Frame();
    benchmark::ClobberMemory();
  }
  CheckMoves(state, "unchanged crowd frames", c, start, 100, 0, false);
}
BENCHMARK(BM_FrameUnchanged)->Arg(kCrowd)->Arg(kBigCrowd)->Unit(benchmark::kMicrosecond);

void BM_FrameMoveOne(benchmark::State& state) {
  Crowd& c = GetCrowd(static_cast<int32_t>(state.range(0)));
  const int start = c.Step();
  for (auto _ : state) {
    c.Move();
    c.Frame();
    benchmark::ClobberMemory();
  }
  CheckMoves(state, "crowd frames where one picture moves", c, start, 100, state.iterations(), false);
}
BENCHMARK(BM_FrameMoveOne)->Arg(kCrowd)->Arg(kBigCrowd)->Unit(benchmark::kMicrosecond);

void BM_FrameGroupMove(benchmark::State& state) {
  Crowd& c = GetCrowd(static_cast<int32_t>(state.range(0)), true);
  const int start = c.Step();
  for (auto _ : state) {
    c.Move();
    c.Frame();
    benchmark::ClobberMemory();
  }
  CheckMoves(state, "crowd frames where the group moves", c, start, 100, state.iterations(), false);
}
BENCHMARK(BM_FrameGroupMove)->Arg(kCrowd)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  GetScene().Check();
  CheckCrowdOrder();
  CheckRepeatingAttach();
  GetCrowd(kCrowd).Check("crowd frames equal the full redraw");
  GetCrowd(kBigCrowd).Check("big crowd frames equal the full redraw");
  GetCrowd(kCrowd, true).Check("moving group frames equal the full redraw");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
