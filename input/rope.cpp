#include "input/rope.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#include "base/utf8.h"

namespace input::rope {
namespace {

// Leaves hold about a kilobyte: small enough that an edit copies little, large enough that a 2 MB
// text needs only a few levels of 16-way nodes.
constexpr size_t kMaxLeafBytes = 1024;
constexpr size_t kMinLeafBytes = 256;
constexpr size_t kMaxChildren = 16;
constexpr size_t kMinChildren = 4;

bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

size_t floor_boundary(std::string_view text, size_t index) {
  index = std::min(index, text.size());
  while (index > 0 && index < text.size() && is_continuation(text[index])) --index;
  return index;
}

size_t ceil_boundary(std::string_view text, size_t index) {
  while (index < text.size() && is_continuation(text[index])) ++index;
  return std::min(index, text.size());
}

}  // namespace

struct Node {
  Summary summary;
  size_t height = 0;  // 0 for a leaf
  std::string text;
  std::vector<NodePtr> children;

  bool is_leaf() const { return height == 0; }
};

namespace {

NodePtr make_leaf(std::string text) {
  auto node = std::make_shared<Node>();
  node->summary = Summary::of(text);
  node->text = std::move(text);
  return node;
}

NodePtr make_internal(std::vector<NodePtr> children) {
  auto node = std::make_shared<Node>();
  node->height = children.front()->height + 1;
  for (const auto& child : children) node->summary += child->summary;
  node->children = std::move(children);
  return node;
}

bool underfull(const NodePtr& node) {
  return node->is_leaf() ? node->text.size() < kMinLeafBytes : node->children.size() < kMinChildren;
}

// Cuts a text into leaves of nearly equal size, each at most kMaxLeafBytes, at character boundaries.
std::vector<NodePtr> leaves_of(std::string text) {
  if (text.size() <= kMaxLeafBytes) return {make_leaf(std::move(text))};
  const size_t pieces = (text.size() + kMaxLeafBytes - 1) / kMaxLeafBytes;
  std::vector<NodePtr> leaves;
  leaves.reserve(pieces + 1);
  size_t start = 0;
  for (size_t i = 1; i <= pieces && start < text.size(); ++i) {
    size_t end = i == pieces ? text.size() : floor_boundary(text, text.size() * i / pieces);
    if (end <= start) end = ceil_boundary(text, start + 1);
    leaves.push_back(make_leaf(text.substr(start, end - start)));
    start = end;
  }
  return leaves;
}

// Groups same-height nodes into parents of nearly equal size, each at most kMaxChildren.
std::vector<NodePtr> parents_of(std::vector<NodePtr> children) {
  if (children.size() <= kMaxChildren) return {make_internal(std::move(children))};
  const size_t groups = (children.size() + kMaxChildren - 1) / kMaxChildren;
  std::vector<NodePtr> parents;
  parents.reserve(groups);
  size_t start = 0;
  for (size_t i = 1; i <= groups; ++i) {
    const size_t end = children.size() * i / groups;
    parents.push_back(make_internal({children.begin() + start, children.begin() + end}));
    start = end;
  }
  return parents;
}

NodePtr root_of(std::vector<NodePtr> nodes) {
  while (nodes.size() > 1) nodes = parents_of(std::move(nodes));
  return nodes.front();
}

void fix_underfull(std::vector<NodePtr>& nodes);

// Joins two neighbours of one height into one node, or two when they do not fit in one.
std::vector<NodePtr> merge(const NodePtr& left, const NodePtr& right) {
  if (left->is_leaf()) return leaves_of(left->text + right->text);
  std::vector<NodePtr> children = left->children;
  children.insert(children.end(), right->children.begin(), right->children.end());
  fix_underfull(children);
  return parents_of(std::move(children));
}

// Merges every underfull node with a neighbour; merged halves are never underfull again.
void fix_underfull(std::vector<NodePtr>& nodes) {
  size_t i = 0;
  while (nodes.size() > 1 && i < nodes.size()) {
    if (!underfull(nodes[i])) {
      ++i;
      continue;
    }
    const size_t first = i + 1 < nodes.size() ? i : i - 1;
    auto merged = merge(nodes[first], nodes[first + 1]);
    nodes.erase(nodes.begin() + first, nodes.begin() + first + 2);
    nodes.insert(nodes.begin() + first, merged.begin(), merged.end());
    i = first;
    if (merged.size() > 1) i += merged.size();
  }
}

// Inserts into `node` and returns the nodes of the same height that replace it.
std::vector<NodePtr> insert_into(const Node& node, size_t offset, std::string_view text) {
  if (node.is_leaf()) {
    std::string joined;
    joined.reserve(node.text.size() + text.size());
    joined.append(node.text, 0, offset).append(text).append(node.text, offset);
    return leaves_of(std::move(joined));
  }
  size_t index = 0;
  size_t before = 0;
  while (index + 1 < node.children.size() && offset > before + node.children[index]->summary.bytes) {
    before += node.children[index]->summary.bytes;
    ++index;
  }
  auto parts = insert_into(*node.children[index], offset - before, text);
  std::vector<NodePtr> children;
  children.reserve(node.children.size() + parts.size());
  children.insert(children.end(), node.children.begin(), node.children.begin() + index);
  children.insert(children.end(), parts.begin(), parts.end());
  children.insert(children.end(), node.children.begin() + index + 1, node.children.end());
  return parents_of(std::move(children));
}

// Removes start..end (relative, non-empty, inside the node); null when nothing is left. The result may be
// underfull; its parent merges it.
NodePtr remove_from(const NodePtr& node, size_t start, size_t end) {
  if (node->is_leaf()) {
    std::string text = node->text;
    text.erase(start, end - start);
    return text.empty() ? nullptr : make_leaf(std::move(text));
  }
  std::vector<NodePtr> children;
  children.reserve(node->children.size());
  size_t position = 0;
  for (const auto& child : node->children) {
    const size_t child_end = position + child->summary.bytes;
    if (child_end <= start || position >= end) {
      children.push_back(child);
    } else if (start > position || end < child_end) {
      auto rest =
          remove_from(child, std::max(start, position) - position, std::min(end, child_end) - position);
      if (rest) children.push_back(std::move(rest));
    }
    position = child_end;
  }
  if (children.empty()) return nullptr;
  fix_underfull(children);
  return make_internal(std::move(children));
}

// The leaf holding byte `offset` and where it starts. An offset on a boundary between two leaves
// belongs to the right one, except for the very end, which belongs to the last leaf.
struct LeafAt {
  const Node* leaf;
  size_t start;
};

LeafAt leaf_at(const Node* node, size_t offset) {
  size_t start = 0;
  while (!node->is_leaf()) {
    size_t index = 0;
    const size_t last = node->children.size() - 1;
    while (index < last && offset >= node->children[index]->summary.bytes) {
      offset -= node->children[index]->summary.bytes;
      start += node->children[index]->summary.bytes;
      ++index;
    }
    node = node->children[index].get();
  }
  return {node, start};
}

// The node behind `slot`, copied first when another tree shares it, so that it may be edited in place.
Node& own(NodePtr& slot) {
  if (slot.use_count() != 1) {
    slot = std::make_shared<Node>(*slot);
  } else {
    // Reads another thread made through a copy it has since dropped come before these writes.
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  return const_cast<Node&>(*slot);
}

// The nodes from the root down to the leaf an edit at `offset` touches, each owned by this tree alone,
// with the leaf's start. `towards_left` picks the left leaf when the offset falls between two, as an
// insertion does.
struct OwnedPath {
  // Every internal node has at least kMinChildren children, so no tree that fits in memory is deeper.
  static constexpr size_t kMaxDepth = 40;
  std::array<Node*, kMaxDepth> nodes;  // root first, leaf last
  size_t depth = 0;
  size_t leaf_start = 0;

  Node& leaf() const { return *nodes[depth - 1]; }
};

OwnedPath own_path(NodePtr& root, size_t offset, bool towards_left) {
  OwnedPath path;
  Node* node = &own(root);
  path.nodes[path.depth++] = node;
  while (!node->is_leaf()) {
    size_t index = 0;
    const size_t last = node->children.size() - 1;
    for (; index < last; ++index) {
      const size_t bytes = node->children[index]->summary.bytes;
      if (towards_left ? offset <= bytes : offset < bytes) break;
      offset -= bytes;
      path.leaf_start += bytes;
    }
    node = &own(node->children[index]);
    path.nodes[path.depth++] = node;
  }
  return path;
}

// Adds (or with `subtract`, takes away) `change` from every node on the path.
void apply_to_path(const OwnedPath& path, const Summary& change, bool subtract) {
  for (size_t level = 0; level < path.depth; ++level) {
    Summary& summary = path.nodes[level]->summary;
    if (subtract) {
      summary.bytes -= change.bytes;
      summary.utf16 -= change.utf16;
      summary.chars -= change.chars;
      summary.line_feeds -= change.line_feeds;
    } else {
      summary += change;
    }
  }
}

}  // namespace

Summary Summary::of(std::string_view text) {
  Summary summary;
  summary.bytes = text.size();
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++summary.chars;
    if (byte >= 0xF0) ++summary.utf16;  // a four-byte character takes a surrogate pair
    if (byte == '\n') ++summary.line_feeds;
  }
  summary.utf16 += summary.chars;
  return summary;
}

Summary& Summary::operator+=(const Summary& other) {
  bytes += other.bytes;
  utf16 += other.utf16;
  chars += other.chars;
  line_feeds += other.line_feeds;
  return *this;
}

char32_t decode_at(std::string_view text, size_t index, size_t* length) {
  const utf8::CodePoint point = utf8::decode(text, index);
  if (length) *length = point.length;
  return point.value;
}

Rope::Rope() : root_(make_leaf({})) {}

Rope::Rope(std::string_view text) : root_(root_of(leaves_of(std::string(text)))) {}

Rope::Rope(NodePtr root) : root_(std::move(root)) {}

size_t Rope::length() const {
  return root_->summary.bytes;
}

const Summary& Rope::summary() const {
  return root_->summary;
}

size_t Rope::depth() const {
  return root_->height + 1;
}

size_t Rope::line_count() const {
  return root_->summary.line_feeds + 1;
}

size_t Rope::line_start(size_t row) const {
  if (row == 0) return 0;
  if (row >= line_count()) return length();
  // Find the row-th line feed; the line starts after it.
  size_t remaining = row;
  size_t position = 0;
  const Node* node = root_.get();
  while (!node->is_leaf()) {
    for (const auto& child : node->children) {
      if (child->summary.line_feeds < remaining) {
        remaining -= child->summary.line_feeds;
        position += child->summary.bytes;
      } else {
        node = child.get();
        break;
      }
    }
  }
  for (size_t i = 0; i < node->text.size(); ++i) {
    if (node->text[i] == '\n' && --remaining == 0) return position + i + 1;
  }
  return length();
}

namespace {

// What one lookup counts: a summary field and the same count over a leaf's prefix.
struct LineFeeds {
  static size_t of(const Summary& summary) { return summary.line_feeds; }
  static size_t count(std::string_view text) {
    size_t count = 0;
    for (const char c : text) count += c == '\n';
    return count;
  }
};
struct Utf16Units {
  static size_t of(const Summary& summary) { return summary.utf16; }
  static size_t count(std::string_view text) {
    size_t count = 0;
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      count += ((byte & 0xC0) != 0x80) + (byte >= 0xF0);
    }
    return count;
  }
};
struct CodePoints {
  static size_t of(const Summary& summary) { return summary.chars; }
  static size_t count(std::string_view text) {
    size_t count = 0;
    for (const char c : text) count += !is_continuation(c);
    return count;
  }
};

// Descends to the leaf holding `offset`, adding up the metric of everything before it, the leaf's
// prefix up to the offset included.
template <class Metric>
size_t count_before(const NodePtr& root, size_t offset) {
  size_t total = 0;
  const Node* node = root.get();
  while (!node->is_leaf()) {
    const Node* next = node->children.back().get();
    for (const auto& child : node->children) {
      if (offset <= child->summary.bytes) {
        next = child.get();
        break;
      }
      offset -= child->summary.bytes;
      total += Metric::of(child->summary);
    }
    node = next;
  }
  return total + Metric::count(std::string_view(node->text).substr(0, std::min(offset, node->text.size())));
}

}  // namespace

size_t Rope::line_of_offset(size_t offset) const {
  return count_before<LineFeeds>(root_, std::min(offset, length()));
}

size_t Rope::offset_to_utf16(size_t offset) const {
  return count_before<Utf16Units>(root_, std::min(offset, length()));
}

size_t Rope::offset_to_char_index(size_t offset) const {
  return count_before<CodePoints>(root_, std::min(offset, length()));
}

size_t Rope::offset_from_utf16(size_t utf16) const {
  if (utf16 >= root_->summary.utf16) return length();
  size_t position = 0;
  const Node* node = root_.get();
  while (!node->is_leaf()) {
    for (const auto& child : node->children) {
      if (utf16 >= child->summary.utf16) {
        utf16 -= child->summary.utf16;
        position += child->summary.bytes;
      } else {
        node = child.get();
        break;
      }
    }
  }
  size_t i = 0;
  while (i < node->text.size()) {
    const size_t units = static_cast<unsigned char>(node->text[i]) >= 0xF0 ? 2 : 1;
    if (units > utf16) break;
    utf16 -= units;
    i = ceil_boundary(node->text, i + 1);
  }
  return position + i;
}

size_t Rope::offset_from_char_index(size_t index) const {
  if (index >= root_->summary.chars) return length();
  size_t position = 0;
  const Node* node = root_.get();
  while (!node->is_leaf()) {
    for (const auto& child : node->children) {
      if (index >= child->summary.chars) {
        index -= child->summary.chars;
        position += child->summary.bytes;
      } else {
        node = child.get();
        break;
      }
    }
  }
  size_t i = 0;
  for (; i < node->text.size() && index > 0; --index) i = ceil_boundary(node->text, i + 1);
  return position + i;
}

Chunk Rope::chunk_at(size_t offset) const {
  return ChunkCursor(*this, offset).chunk();
}

bool Rope::is_char_boundary(size_t offset) const {
  if (offset >= length()) return offset == length();
  const LeafAt found = leaf_at(root_.get(), offset);
  return !is_continuation(found.leaf->text[offset - found.start]);
}

std::optional<CodePoint> Rope::char_at(size_t offset) const {
  if (offset >= length()) return std::nullopt;
  const LeafAt found = leaf_at(root_.get(), offset);
  const std::string_view text = found.leaf->text;
  const size_t index = floor_boundary(text, offset - found.start);
  CodePoint point;
  point.offset = found.start + index;
  point.value = decode_at(text, index, &point.length);
  return point;
}

std::string Rope::to_string() const {
  return text_in({0, length()});
}

std::string Rope::text_in(Range range) const {
  range = clamp(range);
  std::string out;
  out.reserve(range.length());
  if (range.empty()) return out;
  ChunkCursor cursor(*this, range.start);
  do {
    const Chunk chunk = cursor.chunk();
    if (chunk.start >= range.end) break;
    const size_t from = std::max(range.start, chunk.start) - chunk.start;
    const size_t to = std::min(range.end, chunk.start + chunk.text.size()) - chunk.start;
    out.append(chunk.text.substr(from, to - from));
  } while (cursor.next());
  return out;
}

Rope Rope::slice(Range range) const {
  range = clamp(range);
  Rope copy(*this);
  copy.remove({range.end, copy.length()});
  copy.remove({0, range.start});
  return copy;
}

Range Rope::clamp(Range range) const {
  Range clamped;
  clamped.end = std::min(range.end, length());
  clamped.start = std::min(range.start, clamped.end);
  if (!is_char_boundary(clamped.start)) clamped.start = char_at(clamped.start)->offset;
  if (range.end == range.start) {
    clamped.end = clamped.start;
  } else if (!is_char_boundary(clamped.end)) {
    clamped.end = char_at(clamped.end)->offset;
  }
  return clamped;
}

void Rope::insert(size_t offset, std::string_view text) {
  if (text.empty()) return;
  offset = std::min(offset, length());
  // A leaf that still has room takes the text in place; only the counts along its path change. Owning
  // the path first costs nothing when no copy shares it, and the copies are as good as the originals.
  // Leaves end on character boundaries, so the offset finds its boundary inside the leaf it falls in.
  const OwnedPath path = own_path(root_, offset, /*towards_left=*/true);
  Node& leaf = path.leaf();
  const size_t local = floor_boundary(leaf.text, offset - path.leaf_start);
  if (leaf.text.size() + text.size() <= kMaxLeafBytes) {
    leaf.text.insert(local, text);
    apply_to_path(path, Summary::of(text), /*subtract=*/false);
    return;
  }
  root_ = root_of(insert_into(*root_, path.leaf_start + local, text));
}

void Rope::remove(Range range) {
  // A removal inside one leaf that leaves it full enough is made in place, its ends moved to
  // boundaries inside that leaf.
  if (range.start < range.end && range.end <= length()) {
    const OwnedPath path = own_path(root_, range.start, /*towards_left=*/false);
    Node& leaf = path.leaf();
    if (range.end <= path.leaf_start + leaf.text.size()) {
      const size_t from = floor_boundary(leaf.text, range.start - path.leaf_start);
      const size_t to = floor_boundary(leaf.text, range.end - path.leaf_start);
      if (from == to) return;
      if (root_->is_leaf() || leaf.text.size() - (to - from) >= kMinLeafBytes) {
        apply_to_path(path, Summary::of(std::string_view(leaf.text).substr(from, to - from)),
                      /*subtract=*/true);
        leaf.text.erase(from, to - from);
        return;
      }
    }
  }
  range = clamp(range);
  if (range.empty()) return;
  NodePtr root = remove_from(root_, range.start, range.end);
  if (!root) {
    root_ = make_leaf({});
    return;
  }
  while (!root->is_leaf() && root->children.size() == 1) root = root->children.front();
  root_ = std::move(root);
}

void Rope::replace(Range range, std::string_view text) {
  range = clamp(range);
  remove(range);
  insert(range.start, text);
}

ChunkCursor::ChunkCursor(const Rope& rope, size_t offset) : root_(rope.root_) {
  offset = std::min(offset, root_->summary.bytes);
  const Node* node = root_.get();
  while (!node->is_leaf()) {
    size_t index = 0;
    // An offset on a boundary between two children belongs to the right one (its start), except
    // for the very end, which belongs to the last leaf.
    while (index + 1 < node->children.size() && offset >= node->children[index]->summary.bytes) {
      offset -= node->children[index]->summary.bytes;
      leaf_start_ += node->children[index]->summary.bytes;
      ++index;
    }
    path_.push_back({node, index});
    node = node->children[index].get();
  }
  leaf_ = node;
}

Chunk ChunkCursor::chunk() const {
  return {leaf_->text, leaf_start_};
}

bool ChunkCursor::next() {
  size_t depth = path_.size();
  while (depth > 0 && path_[depth - 1].index + 1 >= path_[depth - 1].node->children.size()) --depth;
  if (depth == 0) return false;
  leaf_start_ += leaf_->text.size();
  path_.resize(depth);
  ++path_.back().index;
  const Node* node = path_.back().node->children[path_.back().index].get();
  while (!node->is_leaf()) {
    path_.push_back({node, 0});
    node = node->children.front().get();
  }
  leaf_ = node;
  return true;
}

bool ChunkCursor::prev() {
  size_t depth = path_.size();
  while (depth > 0 && path_[depth - 1].index == 0) --depth;
  if (depth == 0) return false;
  path_.resize(depth);
  --path_.back().index;
  const Node* node = path_.back().node->children[path_.back().index].get();
  while (!node->is_leaf()) {
    path_.push_back({node, node->children.size() - 1});
    node = node->children.back().get();
  }
  leaf_ = node;
  leaf_start_ -= leaf_->text.size();
  return true;
}

CharCursor::CharCursor(const Rope& rope, size_t offset)
    : chunks_(rope, offset), offset_(std::min(offset, rope.length())), length_(rope.length()) {}

std::optional<CodePoint> CharCursor::next() {
  if (offset_ >= length_) return std::nullopt;
  while (offset_ >= chunks_.chunk().start + chunks_.chunk().text.size()) {
    if (!chunks_.next()) return std::nullopt;
  }
  const Chunk chunk = chunks_.chunk();
  const size_t index = ceil_boundary(chunk.text, offset_ - chunk.start);
  CodePoint point;
  point.offset = chunk.start + index;
  point.value = decode_at(chunk.text, index, &point.length);
  offset_ = point.offset + point.length;
  return point;
}

std::optional<CodePoint> CharCursor::prev() {
  if (offset_ == 0) return std::nullopt;
  while (offset_ <= chunks_.chunk().start) {
    if (!chunks_.prev()) return std::nullopt;
  }
  const Chunk chunk = chunks_.chunk();
  size_t index = std::min(offset_ - chunk.start, chunk.text.size()) - 1;
  while (index > 0 && is_continuation(chunk.text[index])) --index;
  CodePoint point;
  point.offset = chunk.start + index;
  point.value = decode_at(chunk.text, index, &point.length);
  offset_ = point.offset;
  return point;
}

}  // namespace input::rope
