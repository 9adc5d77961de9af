/*
 * Turns a typed keystroke and the path of contexts around the focus into an ordered list of
 * bindings. Context strings become KeyContext entries, and predicate strings become a tree of
 * ContextPredicate nodes, built once when a binding is made. On input, Keymap filters by
 * keystroke, asks each predicate how deep in the path it holds, and sorts by that depth. The
 * lookups return pointers into the keymap's own vector, so they last only until its bindings are
 * added to or cleared.
 */
#include "gui/keymap.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace gui {

namespace {

// How many parsed contexts a thread keeps: views declare a handful of distinct ones.
constexpr std::size_t PARSED_CONTEXTS_KEPT = 16;

Result<KeyContext> parse_key_context(std::string_view source);

}  // namespace

// Every change goes through here, which is what keeps copies independent: a sole owner edits in
// place, while a shared vector is cloned before the edit.
KeyContext::Entries& KeyContext::own_entries() {
  if (!entries_)
    entries_ = std::make_shared<Entries>();
  else if (entries_.use_count() > 1)
    entries_ = std::make_shared<Entries>(*entries_);
  return *entries_;
}

Result<KeyContext> KeyContext::parse(std::string_view source) {
  struct Parsed {
    std::string source;
    KeyContext context;
  };
  // Replaced oldest first once full; only well-formed sources are kept.
  thread_local std::vector<Parsed> kept;
  // The slot to overwrite next. Slots fill from 0 to 15 in order, so once the list is full, slot 0
  // is the oldest and the index then walks round.
  thread_local std::size_t next = 0;
  // The returned copy shares its entries with the kept one; a caller that changes it gets its own
  // vector, so the kept context stays as parsed.
  for (const Parsed& p : kept)
    if (p.source == source) return p.context;
  auto parsed = parse_key_context(source);
  if (!parsed) return parsed;
  if (kept.size() < PARSED_CONTEXTS_KEPT) {
    kept.push_back({std::string(source), *parsed});
  } else {
    kept[next] = {std::string(source), *parsed};
    next = (next + 1) % PARSED_CONTEXTS_KEPT;
  }
  return parsed;
}

namespace {

Result<KeyContext> parse_key_context(std::string_view source) {
  KeyContext context;
  std::size_t i = 0;
  while (i < source.size()) {
    while (i < source.size() && std::isspace(static_cast<unsigned char>(source[i]))) ++i;
    std::size_t start = i;
    while (i < source.size() && !std::isspace(static_cast<unsigned char>(source[i]))) ++i;
    if (start == i) break;
    std::string_view word = source.substr(start, i - start);
    // Only the first "=" splits a word: "a=b=c" is key "a" with value "b=c", and "mode=" is a pair
    // with an empty value.
    auto eq = word.find('=');
    if (eq == std::string_view::npos) {
      context.add(std::string(word));
    } else if (eq == 0) {
      return fail("Missing key before \"=\" in key context \"" + std::string(source) + "\"");
    } else {
      context.set(std::string(word.substr(0, eq)), std::string(word.substr(eq + 1)));
    }
  }
  return context;
}

}  // namespace

// Matches the keys of pairs as well as bare identifiers, so "mode=full" contains "mode".
bool KeyContext::contains(std::string_view identifier) const {
  return entries_ &&
         std::any_of(entries_->begin(), entries_->end(), [&](auto& e) { return e.first == identifier; });
}

// Bare identifiers are passed over, and the earliest pair with the key wins. The view points into
// the shared entries, so it must not outlive them or a change to them.
std::optional<std::string_view> KeyContext::get(std::string_view key) const {
  if (!entries_) return std::nullopt;
  for (auto& e : *entries_)
    if (e.first == key && e.second) return std::string_view(*e.second);
  return std::nullopt;
}

namespace {

using PredicatePtr = std::shared_ptr<const ContextPredicate>;

// A small precedence-climbing parser. Binding strength, loosest first: ">", "||", "&&", "=="/"!=",
// then "!" and parentheses.
class PredicateParser {
 public:
  explicit PredicateParser(std::string_view s) : source_(s) {}

  Result<PredicatePtr> parse() {
    auto p = expression(0);
    if (!p) return p;
    skip_blanks();
    // Without this check, input such as "A )" would be accepted with its tail ignored.
    if (pos_ != source_.size()) return error("unexpected \"" + std::string(source_.substr(pos_)) + "\"");
    return p;
  }

 private:
  static constexpr int DESCENDANT = 1, OR = 2, AND = 3;

  std::unexpected<Error> error(std::string what) const {
    return fail("Invalid key context \"" + std::string(source_) + "\": " + what);
  }
  void skip_blanks() {
    while (pos_ < source_.size() && std::isspace(static_cast<unsigned char>(source_[pos_]))) ++pos_;
  }
  // Skips blanks even when the token is absent; pos_ moves past the token only on a match.
  bool take(std::string_view token) {
    skip_blanks();
    if (source_.substr(pos_, token.size()) != token) return false;
    pos_ += token.size();
    return true;
  }
  static bool identifier_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' || c == '.';
  }
  Result<std::string> identifier() {
    skip_blanks();
    std::size_t start = pos_;
    while (pos_ < source_.size() && identifier_char(source_[pos_])) ++pos_;
    if (start == pos_) return error("expected an identifier");
    return std::string(source_.substr(start, pos_ - start));
  }
  static PredicatePtr node(ContextPredicate::Kind kind, PredicatePtr a, PredicatePtr b) {
    auto p = std::make_shared<ContextPredicate>();
    p->kind = kind;
    p->a = std::move(a);
    p->b = std::move(b);
    return p;
  }

  Result<PredicatePtr> primary() {
    if (take("!")) {
      // Recursing into primary rather than expression keeps "!" off "&&" and "||": "!a && b"
      // negates only a. A comparison is itself read by primary, so "!mode == full" negates the
      // whole comparison.
      auto inner = primary();
      if (!inner) return inner;
      return node(ContextPredicate::Kind::Not, *inner, nullptr);
    }
    if (take("(")) {
      auto inner = expression(0);
      if (!inner) return inner;
      if (!take(")")) return error("expected \")\"");
      return inner;
    }
    auto name = identifier();
    if (!name) return std::unexpected(name.error());
    auto p = std::make_shared<ContextPredicate>();
    p->left = *name;
    if (take("==")) {
      p->kind = ContextPredicate::Kind::Equal;
    } else if (take("!=")) {
      p->kind = ContextPredicate::Kind::NotEqual;
    } else {
      p->kind = ContextPredicate::Kind::Identifier;
      return PredicatePtr(p);
    }
    auto value = identifier();
    if (!value) return std::unexpected(value.error());
    p->right = *value;
    return PredicatePtr(p);
  }

  Result<PredicatePtr> expression(int min_precedence) {
    auto left = primary();
    if (!left) return left;
    PredicatePtr result = *left;
    for (;;) {
      skip_blanks();
      int precedence;
      ContextPredicate::Kind kind;
      std::size_t width;
      auto rest = source_.substr(pos_);
      if (rest.starts_with(">")) {
        precedence = DESCENDANT, kind = ContextPredicate::Kind::Descendant, width = 1;
      } else if (rest.starts_with("||")) {
        precedence = OR, kind = ContextPredicate::Kind::Or, width = 2;
      } else if (rest.starts_with("&&")) {
        precedence = AND, kind = ContextPredicate::Kind::And, width = 2;
      } else {
        break;
      }
      // Leaves a looser operator to the caller. In "a && b || c" the right side of "&&" is read
      // with minimum 4, so it stops at "||" (2), and the outer loop then builds Or(And(a, b), c).
      if (precedence < min_precedence) break;
      pos_ += width;
      // The added 1 makes equal operators group to the left: "a > b > c" becomes (a > b) > c.
      auto right = expression(precedence + 1);
      if (!right) return right;
      result = node(kind, result, *right);
    }
    return result;
  }

  std::string_view source_;
  std::size_t pos_ = 0;
};

}  // namespace

Result<std::shared_ptr<const ContextPredicate>> ContextPredicate::parse(std::string_view source) {
  return PredicateParser(source).parse();
}

bool ContextPredicate::eval(std::span<const KeyContext> path) const {
  // Keeps path.back() below from being called on an empty span; there even NotEqual is false, and
  // only a Not can hold.
  if (path.empty()) return kind == Kind::Not ? !a->eval(path) : false;
  switch (kind) {
    case Kind::Identifier:
      return path.back().contains(left);
    case Kind::Equal:
      return path.back().get(left) == std::optional<std::string_view>(right);
    case Kind::NotEqual:
      // Also true when the key is missing, since get then returns nullopt.
      return path.back().get(left) != std::optional<std::string_view>(right);
    case Kind::Not:
      return !a->eval(path);
    case Kind::And:
      return a->eval(path) && b->eval(path);
    case Kind::Or:
      return a->eval(path) || b->eval(path);
    case Kind::Descendant:
      if (!b->eval(path)) return false;
      // Starts one short of the full path, so a context is never its own ancestor. For
      // "BlockEditor > Input" on the path Root, BlockEditor, Input, the right side holds on all
      // three and the left on the first two.
      for (std::size_t n = path.size() - 1; n >= 1; --n)
        if (a->eval(path.first(n))) return true;
      return false;
  }
  return false;
}

std::size_t ContextPredicate::match_depth(std::span<const KeyContext> path) const {
  // Tries the longest prefix first: on the path Root, BlockEditor, Input, the predicate
  // "BlockEditor" fails at 3 and holds at 2, so the depth is 2.
  for (std::size_t n = path.size(); n >= 1; --n)
    if (eval(path.first(n))) return n;
  return 0;
}

Result<KeyBinding> KeyBinding::make(std::string_view keystroke, std::unique_ptr<Action> action,
                                    std::optional<std::string_view> context) {
  auto k = Keystroke::parse(keystroke);
  if (!k) return std::unexpected(k.error());
  KeyBinding binding;
  binding.keystroke = std::move(*k);
  binding.action = std::move(action);
  // An absent or empty context leaves the predicate null, which bindings_for_input treats as a
  // match at depth 0.
  if (context && !context->empty()) {
    auto predicate = ContextPredicate::parse(*context);
    if (!predicate) return std::unexpected(predicate.error());
    binding.context = std::move(*predicate);
  }
  return binding;
}

// The public constructor delegates through this, so it either receives a complete binding or does
// not return.
KeyBinding KeyBinding::checked(Result<KeyBinding> binding) {
  if (!binding) {
    std::fprintf(stderr, "%s\n", binding.error().message.c_str());
    std::abort();
  }
  return std::move(*binding);
}

void Keymap::add_bindings(std::vector<KeyBinding> bindings) {
  for (auto& b : bindings) bindings_.push_back(std::move(b));
}

std::vector<const KeyBinding*> Keymap::bindings_for_input(const Keystroke& typed,
                                                          std::span<const KeyContext> path) const {
  struct Match {
    std::size_t depth;
    std::size_t index;
  };
  std::vector<Match> matches;
  for (std::size_t i = 0; i < bindings_.size(); ++i) {
    auto& b = bindings_[i];
    if (!b.keystroke.matches(typed)) continue;
    if (!b.context) {
      matches.push_back({0, i});
      continue;
    }
    auto depth = b.context->match_depth(path);
    if (depth > 0) matches.push_back({depth, i});
  }
  // The index settles ties, so the order is fixed although std::sort is not stable. Depth and
  // index pairs (0, 5), (2, 1), (2, 3) come out as (2, 3), (2, 1), (0, 5).
  std::sort(matches.begin(), matches.end(), [](const Match& x, const Match& y) {
    return x.depth != y.depth ? x.depth > y.depth : x.index > y.index;
  });
  std::vector<const KeyBinding*> out;
  for (auto& m : matches) out.push_back(&bindings_[m.index]);
  return out;
}

// Walks the vector backwards to put later bindings first; contexts are not consulted, so a binding
// returned here may not apply at the current focus.
std::vector<const KeyBinding*> Keymap::bindings_for_action(const Action& action) const {
  std::vector<const KeyBinding*> out;
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
    if (it->action->equals(action)) out.push_back(&*it);
  return out;
}

}  // namespace gui
