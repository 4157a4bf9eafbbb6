#pragma once
// Decor: the root of every visible object. A decor has a placement in its
// parent's space, an origin, a depth among its siblings, a visibility, a
// tempo, and owns a tree of named children. Screens own one root decor (the
// stage); scripts reach decors by "/"-separated paths below it.
//
// Transforms: every frame operation receives the transform from its
// decor's parent space to the screen (identity for the root). A decor's own
// content is placed with (that) o (local transform with origin), its
// children with (that) o (local transform): the origin moves only the
// content.
//
// Tree changes never delete a decor directly: a removed child is torn down,
// suspended and kept in its parent's removed set until the tree is purged,
// so a decor may remove itself or its siblings from inside an update, a
// message or an operation.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "decor/DirtyRegionGrid.h"
#include "graphics/Rect.h"
#include "graphics/Transform2D.h"
#include "script/values/CommandValue.h"
#include "script/vm/ScriptHost.h"

class PixelBuffer;
class NodeOperation;
struct DecorConstruction;
class Decor;

// Orders the children of a decor for drawing: by depth, and among equal
// depths by the rank the parent gave each child when it placed it.
struct DecorDepthLess {
  bool operator()(const Decor* a, const Decor* b) const noexcept;
};

// Where a child stands in its parent's bounds index (see DecorChildOrder):
// its rectangle, and the buckets that hold it or its place among those
// waiting to be put in buckets.
struct DecorIndexPlace {
  static constexpr uint32_t kNone = UINT32_MAX;
  uint32_t waiting = kNone;
  uint8_t count = 0;
  RectI bounds;
  // The last query that reported the child (one report per query).
  uint64_t seen = 0;
  uint64_t keys[4] = {};
  uint32_t positions[4] = {};
};

// The children of one decor, indexed by the screen rectangles their
// subtrees cover: a grid of square buckets at several sizes (32, 128, 512,
// ... pixels), each child in the buckets of the smallest size at which it
// spans at most two buckets each way. A query visits only the buckets that
// the rectangles asked about touch. Children join the buckets at the next
// query, so that a walk that indexes every child does not pay for buckets
// the next walk would throw away (a parent that moves every frame).
class DecorBoundsIndex {
 public:
  bool Contains(const Decor* d) const;
  // Indexes d under bounds (not empty); d must not be indexed.
  void Insert(Decor* d, const RectI& bounds);
  // Nothing when d is not indexed.
  void Remove(Decor* d);
  void Clear();
  // Appends each indexed child whose bounds meet one of rects, once.
  void Query(const std::vector<RectI>& rects, std::vector<Decor*>& out);
  // A rectangle holding the bounds of every child indexed since the last
  // Clear (it does not shrink when one leaves).
  const RectI& Extent() const { return extent_; }
  size_t Size() const { return size_; }

 private:
  struct Item {
    RectI bounds;
    Decor* decor;
  };
  static constexpr int kLevels = 15;
  static int Shift(int level) { return 5 + 2 * level; }
  static uint64_t Key(int level, int64_t cx, int64_t cy);
  // Puts the waiting children in their buckets.
  void Flush();
  void Report(const std::vector<Item>& bucket, const std::vector<RectI>& rects, std::vector<Decor*>& out);

  std::unordered_map<uint64_t, std::vector<Item>> buckets_;
  std::vector<Decor*> waiting_;
  // Items and buckets at each size.
  size_t levelItems_[kLevels] = {};
  size_t levelBuckets_[kLevels] = {};
  size_t size_ = 0;
  RectI extent_;
  uint64_t stamp_ = 0;
};

// The children of a decor in drawing order (ascending depth, equal depths
// in placement order): a balanced tree, so that placing, moving and
// removing a child costs O(log n) however many siblings it has. Iterators
// stay valid while other children come and go.
//
// Beside the order, what the frame needs to visit only the children where
// something happens: lists (in no order; a child joins and leaves one in
// O(1)) of the children that wait for a repaint, that hold a decor whose
// class is not plain, that were given regions this frame, that the
// collection must visit and that the assignment must visit; and an index of
// the screen rectangles of the children the assignment may pass by unless
// a rectangle it hands out meets them.
class DecorChildOrder {
 public:
  using Set = std::set<Decor*, DecorDepthLess>;
  using const_iterator = Set::const_iterator;
  using iterator = Set::const_iterator;
  using const_reverse_iterator = Set::const_reverse_iterator;
  using reverse_iterator = Set::const_reverse_iterator;
  using value_type = Decor*;
  using size_type = size_t;

  const_iterator begin() const { return set_.begin(); }
  const_iterator end() const { return set_.end(); }
  const_reverse_iterator rbegin() const { return set_.rbegin(); }
  const_reverse_iterator rend() const { return set_.rend(); }
  bool empty() const { return set_.empty(); }
  size_t size() const { return set_.size(); }
  Decor* front() const { return *set_.begin(); }
  Decor* back() const { return *set_.rbegin(); }

  enum List : int {
    // Every child whose subtree waits for a repaint (treePending_), and
    // some whose mark was cleared since.
    kPending,
    // The children that are not plain or hold one that is not.
    kSpecial,
    // Every child with regions in its subtree this frame (regionsInTree_),
    // and some whose regions were cleared since.
    kRegioned,
    // The children the collection must visit (the others are plain,
    // unchanged and hold no opaque decor).
    kCollect,
    // The children the assignment must visit whatever the rectangles (the
    // others are plain and unchanged: visited only where a rectangle meets
    // their bounds in the index).
    kAssign,
    kListCount
  };

 private:
  friend class Decor;
  Set& Edit() {
    flatValid_ = false;
    return set_;
  }
  // The same order in one block, for walks that visit many children. It is
  // made again only when asked for after a change of the order: walks that
  // visit few children never ask.
  const std::vector<Decor*>& Flat() const;

  bool InList(List list, const Decor* d) const;
  void ListAdd(List list, Decor* d);
  void ListRemove(List list, Decor* d);
  // Empties the list (each member's place is forgotten).
  void ListClear(List list);
  const std::vector<Decor*>& Items(List list) const { return lists_[list]; }
  // The members of list a and of list b (none when negative), each once,
  // in no order.
  void Gather(std::vector<Decor*>& out, List a, int b) const;
  // Puts children of this order (each once) in drawing order, or the
  // reverse: a sort when they are few, else a pass over the whole order.
  void Arrange(std::vector<Decor*>& v, bool frontFirst) const;
  // The members of list a and list b (none when negative) in drawing order,
  // or the reverse.
  void Ordered(std::vector<Decor*>& out, List a, int b, bool frontFirst) const;

  // A child linked to the parent joins the lists that describe it; one
  // unlinked leaves them all (and the index).
  void Track(Decor* d);
  void Untrack(Decor* d);
  // Every child leaves the lists and the index (all are about to be
  // unlinked; each is untracked again as it goes).
  void UntrackAll();
  // What the frame learnt of child d no longer holds (it or its subtree
  // changed): both walks visit it again.
  void Forget(Decor* d);
  // Makes the lists and the index describe children reached through t: when
  // t differs from the transform they were made under, every child is to
  // be visited again. (Until the first call the two visit lists and the
  // index stay empty: nothing is known of any child.)
  void Prepare(const Transform2D& t);
  // The children the assignment visits for rects, front first: those it
  // cannot pass by and those whose bounds meet a rectangle.
  void AssignVisits(const std::vector<RectI>& rects, std::vector<Decor*>& out);
  // After the assignment visited d: it may be passed by from now on when
  // skip (its subtree covering bounds), else it is visited every time.
  void SetAssignSkip(Decor* d, bool skip, const RectI& bounds);

  Set set_;
  mutable std::vector<Decor*> flat_;
  mutable bool flatValid_ = true;
  std::vector<Decor*> lists_[kListCount];
  DecorBoundsIndex index_;
  bool summaryTValid_ = false;
  Transform2D summaryT_;
};

// Source-file ids of the decor library's reports.
enum : int {
  kSourceDecorTree = 20036,
  kSourcePictureLoad = 20058,
  kSourceDecorRelation = 20557,
};

// The tint property of a painting decor (the Color operations reach it).
class ColorProperty {
 public:
  virtual ~ColorProperty() = default;
  virtual uint32_t GetColor() const = 0;
  virtual void SetColor(uint32_t argb) = 0;
};

class Decor : public DecorObject {
 public:
  Decor(int32_t x, int32_t y, int32_t depth);
  // Copies every setting; the copy has no parent, no children and nothing
  // removed (classes with built-in children copy those themselves).
  Decor(const Decor& other);
  Decor& operator=(const Decor&) = delete;

  // ---- The virtual operations, in their order. ----
  // Rebuilds generated content; 1 when a picture cannot be read.
  virtual int32_t Rebuild() = 0;
  ~Decor() override;
  // Prepares the runtime state when the decor goes live.
  virtual void Setup() = 0;
  virtual void Teardown() = 0;
  virtual void Dispose() = 0;
  virtual Decor* Clone() const = 0;
  virtual void PurgeRemoved() = 0;
  virtual void Update(int32_t ms) = 0;
  virtual void PropagateTransform(const Transform2D& t) = 0;
  virtual void DrawAll(PixelBuffer& target, const Transform2D& t, const RectI* clip);
  virtual void DrawRegions(PixelBuffer& target, const Transform2D& t);
  void OnMessage(const CommandValue& message) override = 0;
  void ApplyOperation(NodeOperation& operation) override = 0;
  virtual void Suspend();
  virtual void Resume();
  void Lock() override {}
  void Unlock() override {}
  virtual int32_t GetTypeId() const = 0;
  // What the decor was built with, for tools that show a Create command's
  // prototype: here the x, y and depth every 2D decor is constructed with.
  virtual void DescribeConstruction(DecorConstruction& out) const;
  virtual void GetSize(int32_t* width, int32_t* height) = 0;
  virtual void GetBounds(RectI* r) = 0;
  virtual void GetContentRect(RectI* r) = 0;
  virtual bool HasVisibleContent(const Transform2D& t) = 0;
  virtual bool IsOccluder(const Transform2D& t) = 0;
  virtual bool IsOperationRunning(int32_t kind) = 0;
  virtual uint32_t GetRestOperationTime(int32_t kind) = 0;
  virtual bool HitTestSelf(double x, double y, const Transform2D& t, bool force) = 0;
  virtual bool HitTest(double x, double y, const Transform2D& t, bool force);
  virtual bool HitTestPath(double x, double y, const Transform2D& t, bool force, std::string* path);
  virtual void CollectDirtyRegions(DirtyRegionGrid& grid, const Transform2D& t, const RectI* clip);
  virtual void CollectAreaRects(std::vector<RectI>& out, const Transform2D& t, const RectI* clip);
  virtual void CommitFrame();
  virtual void AssignDrawRegions(const Transform2D& t, std::vector<RectI>& rects, const RectI* clip);
  virtual bool QueryChildDependentArea(RectI* r) = 0;
  virtual void OnShow() {}
  virtual void OnHide() {}
  virtual void OnEnter(int32_t value) { (void)value; }
  virtual void OnEntered(int32_t value) { (void)value; }
  virtual void OnEffectBegin() {}
  virtual void OnEffectEnd() {}
  virtual bool IsScriptObject() const { return false; }
  virtual bool IsControl() const { return false; }
  virtual bool Is3D() const { return false; }
  SamplingProperty* GetSamplingTarget() override = 0;
  BlendProperty* GetBlendTarget() override = 0;
  FlipProperty* GetFlipTarget() override = 0;
  virtual ColorProperty* GetColorTarget() = 0;
  virtual Transform2D* GetLocalTransform(Transform2D* out);
  virtual Transform2D* GetLocalTransformWithOrigin(Transform2D* out);
  virtual void LocalToGlobal(double* point, Decor* from);
  virtual void GetChildSpaceTransform(Transform2D* out, Decor* child);
  virtual void AccumulateOpacity(double* acc, Decor* from);
  // The transform from a child's parent space into this decor's parent
  // space: the local transform, unless the decor places its children
  // differently (a sub-stage's front and back placements). Used where the
  // old areas of children are saved.
  virtual Transform2D* GetChildLocalTransform(Transform2D* out, Decor* child) {
    (void)child;
    return GetLocalTransform(out);
  }
  ScriptHost* GetHostRaw() override { return host_; }
  virtual ScriptHost* GetHostForChildren() { return host_; }
  virtual ScriptHost* GetScriptHost();
  virtual void LoadScripts();
  virtual void UnloadScripts();
  virtual void Reserved56(int32_t value) = 0;
  virtual void OnUpdate(int32_t ms) = 0;
  virtual void Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) = 0;
  virtual void ComputeDirtyBounds(const Transform2D& t, const RectI* clip) = 0;
  virtual void CollectOwnDirty(DirtyRegionGrid& grid, const Transform2D& t, const RectI* clip);
  virtual void CollectChildrenDirty(DirtyRegionGrid& grid, const Transform2D& t, const RectI* clip);
  virtual void SaveOldArea(const RectI* clip);

  // ---- Shared bodies of the pure operations. ----
  void TeardownChildren();
  void DisposeBase();
  void PurgeRemovedBase();
  void UpdateWithTempo(int32_t ms);
  void UpdateChildren(int32_t ms);
  void PropagateTransformToChildren(const Transform2D& t);
  // The state of a decor going live: created, invisible, nothing pending,
  // the subtree marked dirty.
  void ResetState();

  // ---- Properties. Setters of what is drawn save the children's old
  // areas, store, then mark the subtree dirty; an equal value does nothing.
  void GetPosition(double& x, double& y) override;
  void SetPosition(double x, double y) override;
  void GetScale(double* sx, double* sy) const;
  // Below owner mode 500 a negative scale becomes 0.
  void SetScale(double sx, double sy);
  void GetRotation(double* degrees) const { *degrees = placement_.rotation; }
  void SetRotation(double degrees);
  void GetOpacity(double* opacity) const { *opacity = placement_.opacity; }
  // Clamped to 0..1.
  void SetOpacity(double opacity);
  void GetOrigin(double* ox, double* oy) const;
  // Children keep their place relative to the content (while the first
  // propagation flag is set).
  void SetOrigin(double ox, double oy);
  int32_t GetDepth() override { return depth_; }
  // A new depth reorders the decor among its siblings; the same depth
  // brings it on top of its equals.
  void SetDepth(int32_t depth) override;
  // Takes the depth of the named sibling and stands just below it.
  void MoveToSiblingDepth(const std::string& name);
  void GetTempo(double* tempo) const { *tempo = tempo_; }
  // A negative tempo is stored as 0.
  void SetTempo(double tempo);
  double GetGlobalTempo() const;
  void SetFollowTempo(bool follow) { followsTempo_ = follow; }
  bool FollowsTempo() const { return followsTempo_; }
  void SetHeading(double heading) { heading_ = heading; }
  double GetHeading() override { return heading_; }
  void SetEffectTransformOn(bool on);
  bool IsEffectTransformOn() const { return effectOn_; }
  void SetEffectTransform(const Transform2D& t);
  const Transform2D& GetEffectTransform() const { return effectTransform_; }
  void SetEnterExitActive(bool active) { effectRunning_ = active; }
  bool IsEnterExitActive() const { return effectRunning_; }
  // The four propagation flags: children follow the placement only while
  // all four are set. No repaint.
  void SetTransformFlags(bool a, bool b, bool c, bool d);
  bool HasAllTransformFlags() const;
  void GetGlobalTransform(Transform2D* out);
  void GetGlobalTransformWithOrigin(Transform2D* out);
  void GetGlobalPosition(double* x, double* y);
  int32_t GetHitMode() override { return hitMode_; }
  void SetHitMode(int32_t mode) override { hitMode_ = mode; }
  int32_t GetOwnerMode() const { return ownerMode_; }
  void SetOwnerMode(int32_t mode) { ownerMode_ = mode; }
  int32_t GetSubclassInteger() const { return subclassInteger_; }
  void SetSubclassInteger(int32_t value) { subclassInteger_ = value; }
  bool IsCreated() const { return created_; }
  bool IsSuspended() const { return suspended_; }
  bool IsVisible() const { return visible_; }
  bool IsEffectivelyVisible() const { return effectivelyVisible_; }
  bool IsDirty() const { return dirty_; }
  const RectI& GetPendingBounds() const { return pendingBounds_; }
  const RectI& GetOldBounds() const { return oldBounds_; }
  const std::vector<RectI>& GetPendingRects() const { return pendingRects_; }
  const RegionList& GetRegions() const { return regions_; }

  // ---- Visibility and the frame (the rest of the cycle). ----
  void SetVisible(bool visible, bool recursive);
  // Shows a hidden decor and calls its enter hooks; a visible one is left
  // alone.
  void ShowAndEnter();
  // Effectively visible and not fully transparent up to the root.
  bool IsVisibleForInput();
  void AssignDrawRegion(const Transform2D& t, const RectI& rect, const RectI* clip);
  void ClearDrawRegions();
  void GetTreeScreenBounds(RectI* acc);
  void CollectTreeBounds(RectI* acc, const Transform2D& t);
  void CollectTreeContentBounds(RectI* acc, const Transform2D& t);
  bool HasVisibleContentInTree(const Transform2D& t);
  void Invalidate() {
    dirty_ = true;
    MarkPending();
  }
  void InvalidateTree();
  bool NeedsRedraw();
  bool ChildNeedsRedraw();
  void AddPendingBounds(const RectI& r);
  // Whether this decor or one below it may have something to repaint (its
  // dirty mark, pending bounds or saved areas): false means NeedsRedraw is
  // false. Set upward whenever such a change is recorded, cleared by the
  // commit.
  bool IsTreePending() const { return treePending_; }

  // Whether the decor's class draws through the plain frame operations of
  // Decor and Node alone (no override of the transform pass, the commit,
  // the collection, the assignment or the painting of regions): the frame
  // may skip a subtree of such decors where nothing changed. A class opts
  // in by returning its own typeid from PlainFrameClass; a subclass that
  // does not repeat that is not plain.
  bool HasPlainFrame() const;
  // Decors below this one (not counting it) whose class is not plain.
  int32_t SpecialFrameDecorsBelow() const { return specialBelow_; }

  // ---- Hosts. ----
  // Stores the host; the children receive this decor's host for children.
  void SetScriptHostTree(ScriptHost* host);
  // The screen that receives input for this tree.
  void SetInputOwnerTree(ScriptHost* owner);
  ScriptHost* GetInputOwner() const { return inputOwner_; }

  // ---- The tree. ----
  // (Children are linked to the parent while they are in its name map and
  // depth order; removed and detached decors are unlinked.)
  bool IsLinkedToParent() const { return linked_; }
  // Attaches d under the decor named by all components but the last, with
  // the last as its name ("Internal Error" on a "*", a ".." above the root,
  // a missing parent or a taken name). Does not set it up or show it.
  void AttachAt(const std::string& path, Decor* d);
  // Unlinks the decor at the path (no "..", no wildcard) and hands it to the
  // caller; null when a component is missing.
  Decor* DetachByPath(const std::string& path);
  void RemoveChild(Decor* child);
  void RemoveAllChildren();
  void DeleteRemovedChildren();
  // Renames a child in place; both paths must name the same parent.
  void RenameChild(const std::string& oldPath, const std::string& newPath);
  // Makes the child at the path visible.
  void ShowChild(const std::string& path);
  // No "." or "..".
  Decor* FindChild(const std::string& path);
  // "." and ".." understood at the front of the path.
  Decor* FindByPath(const std::string& path) override;
  std::string GetChildName(const Decor* child) const;
  Decor* GetParent() const { return parent_; }
  void SetParentPointer(Decor* parent) { parent_ = parent; }
  std::string GetName() const;
  std::string GetFullPath() override;
  bool FindDescendantPath(const Decor* target, std::string* out) const;
  bool HasChild(const Decor* d) const;
  bool IsDescendant(const Decor* d) const;
  // The transform from the space of the decor at the path into this decor's
  // parent space.
  void GetPathTransform(const std::string& path, Transform2D* out);
  // The placement point of the decor at the path, in this decor's parent
  // space.
  void GetPathPosition(const std::string& path, double& x, double& y) override;
  // 1 d, 2 the decor owning the host above d, 3 the decor owning d's own
  // host, 4 the stage of d's screen.
  static Decor* GetRelatedObject(Decor* d, int32_t kind);
  Decor* GetRelatedObject(int32_t kind) override { return GetRelatedObject(this, kind); }
  Decor* GetDecor() override { return this; }

  // Group operations over a pattern relative to this decor (empty: this
  // decor).
  void ApplyToMatching(const std::string& pattern, NodeOperation& operation) override;
  void SendToMatching(const std::string& pattern, const CommandValue& message) override;
  void DeleteMatching(const std::string& pattern);
  uint32_t GetRestOperationTimeMatching(const std::string& pattern, int32_t kind) override;
  bool IsOperationRunningMatching(const std::string& pattern, int32_t kind) override;
  bool ExistsMatching(const std::string& pattern) override;
  // The path (relative to this decor) of the topmost decor under a point of
  // the screen.
  bool HitTestPath(double x, double y, std::string& path) override;

  // name -> rest-pattern of the entries a pattern resolves to on this decor.
  std::map<std::string, std::string> ResolvePattern(const std::string& pattern);

  // Children in drawing order (ascending depth, equal depths in placement
  // order) and by name.
  const DecorChildOrder& ChildrenByDepth() const { return childrenByDepth_; }
  const std::map<std::string, Decor*>& ChildrenByName() const { return childrenByName_; }
  const std::set<Decor*>& RemovedChildren() const { return removed_; }

 protected:
  // Calls fn on every child in name order; a child removed by an earlier
  // call is not visited, and the walk ends when the next child was removed.
  void ForEachChild(const std::function<void(Decor*)>& fn);
  void RemoveChildEntry(Decor* child);
  // RemoveAllChildren, but the children in tornDown are only suspended.
  void RemoveChildrenAfterTeardown(const std::set<Decor*>& tornDown);
  void SaveChildArea(Decor* child);
  void SetChildDepth(Decor* child, int32_t depth);
  void BringToTopOfDepth(Decor* child);
  void PlaceBelowSibling(Decor* child, Decor* sibling);
  void UpdateEffectiveVisibility();
  // The class whose frame operations are the plain ones (see HasPlainFrame);
  // typeid(void) for none.
  virtual const std::type_info& PlainFrameClass() const;
  // Records that this decor has something to repaint: the mark goes up to
  // the root (through linked parents), and what the frame remembered of
  // those subtrees is forgotten.
  void MarkPending();
  // Forgets what the frame remembered of this subtree and those above it
  // (a change that repaints nothing by itself).
  void ForgetFrameMemo();
  // Records that draw regions were assigned in this subtree: the mark goes
  // up to the root (through linked parents) as far as it is not yet set.
  void MarkRegionsInTree();
  // Whether the frame may answer for this subtree from what it remembered
  // (nothing waits there, every decor in it is plain, and it is reached
  // through the same transform).
  bool CanUseFrameMemo() const { return !treePending_ && specialBelow_ == 0 && HasPlainFrame(); }
  // The decors of a subtree that are not plain, counted into the ancestors
  // (sign +1 when it is linked, -1 when it leaves).
  void CountSpecialUp(int32_t delta);
  int32_t SpecialInSubtree() const { return specialBelow_ + (HasPlainFrame() ? 0 : 1); }
  // Whether the frame must visit this child: something waits there, or a
  // decor there is not plain.
  bool NeedsFrameVisit() const { return treePending_ || specialBelow_ != 0 || !HasPlainFrame(); }
  // Links a child that just entered the maps (counts, pending mark).
  void LinkChild(Decor* child);
  // Unlinks a child leaving the maps.
  void UnlinkChild(Decor* child);
  // Places a child after its equals (it must not be in the order).
  void InsertByDepth(Decor* child);
  void UnlinkFromDepthList(Decor* child);
  // Gives the children of one depth fresh, evenly spaced ranks (same order).
  void RespaceRanks(int32_t depth);
  // The protocol's first step, as a setter calls it.
  void BeginChange() { SaveOldArea(nullptr); }
  // Group dispatch: fn(decor) on every match, recursing with rests.
  void ForEachMatching(const std::string& pattern, const std::function<void(Decor*)>& fn);

  // The screen rectangle of r under t, rounded outward so that it holds
  // every pixel a kernel writes for content at r.
  static RectI MapOutward(const Transform2D& t, const RectI& r);
  // The part of that rectangle that content at r paints fully.
  static RectI MapInward(const Transform2D& t, const RectI& r);

  Placement2D placement_;
  Placement2D originPlacement_;
  Transform2D effectTransform_;
  int32_t hitMode_ = kHitDetail;

 private:
  int32_t ownerMode_ = 500;
  bool created_ = false;
  bool suspended_ = false;
  bool visible_ = false;
  bool effectOn_ = false;
  bool originUsed_ = false;
  bool propagation_[4] = {true, true, true, true};
  bool followsTempo_ = true;
  int32_t depth_ = 0;
  double tempo_ = 1.0;
  double tempoRemainder_ = 0.0;
  int32_t subclassInteger_ = 0;
  double heading_ = 0.0;
  bool effectRunning_ = false;
  bool effectivelyVisible_ = false;
  bool dirty_ = false;
  RectI pendingBounds_;
  RectI oldBounds_;
  std::vector<RectI> pendingRects_;
  RegionList regions_;
  ScriptHost* inputOwner_ = nullptr;
  ScriptHost* host_ = nullptr;
  Decor* parent_ = nullptr;
  std::map<std::string, Decor*> childrenByName_;
  DecorChildOrder childrenByDepth_;
  std::set<Decor*> removed_;
  // This decor's rank among the children of equal depth of its parent
  // (DecorDepthLess), the name it has there (valid while it is in the
  // parent's name map) and whether it is in the parent's depth order.
  int64_t depthRank_ = 0;
  std::string nameInParent_;
  bool inDepthOrder_ = false;
  // The next rank a child placed on top of its equals receives.
  int64_t nextRank_ = 0;
  bool linked_ = false;
  // See IsTreePending.
  bool treePending_ = true;
  // Draw regions are assigned to this decor or one below it this frame.
  bool regionsInTree_ = false;
  // -1 not yet known, 0 special, 1 plain.
  mutable int8_t plainFrame_ = -1;
  int32_t specialBelow_ = 0;
  // (Beside the marks above: the frame's walks read them together.)
  // The places in the parent's lists (kNoSlot: not there) and index (see
  // DecorChildOrder).
  static constexpr uint32_t kNoSlot = UINT32_MAX;
  uint32_t listSlots_[DecorChildOrder::kListCount] = {kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot};
  // Marks the children a pass over the order picks (DecorChildOrder::Arrange).
  uint64_t arrangeMark_ = 0;
  DecorIndexPlace indexPlace_;
  // What the last full collection and assignment found in this subtree,
  // under the transform they were given: whether an opaque decor is there,
  // and the screen rectangle its content covers. Valid while nothing in
  // the subtree changes (ForgetFrameMemo).
  struct FrameMemo {
    bool collectValid = false;
    bool coverInTree = false;
    bool assignValid = false;
    Transform2D collectT;
    Transform2D assignT;
    RectI assignBounds;
  };
  FrameMemo memo_;
  friend struct DecorDepthLess;
  friend class DecorChildOrder;
  friend class DecorBoundsIndex;
  // Counts removals and renames, so walks by name know when to look again.
  uint64_t treeEdits_ = 0;
};

inline bool DecorDepthLess::operator()(const Decor* a, const Decor* b) const noexcept {
  if (a->depth_ != b->depth_) return a->depth_ < b->depth_;
  return a->depthRank_ < b->depthRank_;
}

// A double shared by several decors that read it when they paint: a change
// of at least 2^-23 marks them all for repainting.
class SharedDecorValue {
 public:
  void SetValue(double v);
  double GetValue() const { return value_; }
  void Add(Decor* d) { decors_.push_back(d); }
  void Remove(Decor* d);
  size_t Count() const { return decors_.size(); }
  const std::vector<Decor*>& Decors() const { return decors_; }

 private:
  std::vector<Decor*> decors_;
  double value_ = 1.0;
};

// The fatal report of the tree: "Internal Error" with the decor tree's
// source id and the line.
[[noreturn]] void DecorTreeError(int line);
