// A quick estimate of how deep the HTML parser would nest the elements of a text, made before parsing
// it: the parser's cost grows with the square of that depth, and freeing its tree recurses through it.
// The scan follows the tokenizer closely enough not to miss tags (comments, raw text, quoted
// attribute values) and the tree builder's closing rules loosely, erring on the deep side: an end tag
// closes only what the parser would surely close, while elements the parser closes on its own (list
// items, paragraphs, cells) are closed where the common cases need it. Formatting elements closed by
// an enclosing block stay listed and are opened again before the next text or inline element, as
// the parser does: a list of them re-opened in block after block nests deeper each time.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "src/rich_clipboard.h"

namespace rich_clipboard {

namespace {

// The document, html and body levels above the first element of the body.
constexpr size_t kImplicitLevels = 3;

bool contains(std::initializer_list<std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_void(std::string_view name) {
  return contains({"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
                   "input", "keygen", "link", "meta", "param", "source", "track", "wbr"},
                  name);
}

// Elements the parser merges into the ones it makes itself, or never opens in a body.
bool is_merged(std::string_view name) {
  return contains({"html", "head", "body", "frameset"}, name);
}

// Elements whose content the tokenizer reads as text up to the matching end tag.
bool is_raw_text(std::string_view name) {
  return contains({"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"}, name);
}

// The parser's special elements: an end tag for an ordinary element does not close past them.
bool is_special(std::string_view name) {
  return contains({"address",
                   "applet",
                   "article",
                   "aside",
                   "blockquote",
                   "body",
                   "button",
                   "caption",
                   "center",
                   "colgroup",
                   "dd",
                   "details",
                   "dialog",
                   "dir",
                   "div",
                   "dl",
                   "dt",
                   "fieldset",
                   "figcaption",
                   "figure",
                   "footer",
                   "form",
                   "h1",
                   "h2",
                   "h3",
                   "h4",
                   "h5",
                   "h6",
                   "header",
                   "hgroup",
                   "html",
                   "iframe",
                   "li",
                   "listing",
                   "main",
                   "marquee",
                   "menu",
                   "nav",
                   "noembed",
                   "noframes",
                   "noscript",
                   "object",
                   "ol",
                   "p",
                   "plaintext",
                   "pre",
                   "script",
                   "section",
                   "select",
                   "style",
                   "summary",
                   "table",
                   "tbody",
                   "td",
                   "template",
                   "textarea",
                   "tfoot",
                   "th",
                   "thead",
                   "title",
                   "tr",
                   "ul",
                   "xmp",
                   "svg",
                   "math",
                   "foreignobject",
                   "desc",
                   "mi",
                   "mo",
                   "mn",
                   "ms",
                   "mtext",
                   "annotation-xml"},
                  name);
}

// Elements whose end tag closes everything opened inside them, up to a scope boundary.
bool closes_inner(std::string_view name) {
  return contains(
      {"address", "article", "aside",    "blockquote", "button", "center",  "details", "dialog",   "dir",
       "div",     "dl",      "fieldset", "figcaption", "figure", "footer",  "header",  "hgroup",   "listing",
       "main",    "menu",    "nav",      "ol",         "pre",    "section", "summary", "ul",       "li",
       "dd",      "dt",      "p",        "form",       "applet", "marquee", "object",  "table",    "tbody",
       "thead",   "tfoot",   "tr",       "td",         "th",     "caption", "select",  "template", "h1",
       "h2",      "h3",      "h4",       "h5",         "h6"},
      name);
}

bool is_scope_boundary(std::string_view name) {
  return contains({"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template", "svg",
                   "math", "foreignobject", "desc", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"},
                  name);
}

bool is_heading(std::string_view name) {
  return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

// Start tags that close an open paragraph.
bool closes_paragraph(std::string_view name) {
  return is_heading(name) ||
         contains({"address", "article", "aside", "blockquote", "center",     "details", "dialog",
                   "dir",     "div",     "dl",    "fieldset",   "figcaption", "figure",  "footer",
                   "header",  "hgroup",  "main",  "menu",       "nav",        "ol",      "p",
                   "section", "summary", "ul",    "pre",        "listing",    "form",    "table",
                   "li",      "dd",      "dt",    "xmp",        "plaintext"},
                  name);
}

bool is_formatting(std::string_view name) {
  return contains(
      {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"},
      name);
}

// Elements that put a marker on the list of formatting elements: those opened before it are not
// re-opened inside them.
bool sets_marker(std::string_view name) {
  return contains({"applet", "marquee", "object", "td", "th", "caption", "template"}, name);
}

// Start tags before which the parser does not re-open closed formatting elements.
bool leaves_formatting_closed(std::string_view name) {
  return closes_paragraph(name) ||
         contains({"table", "hr",     "html", "body",    "head", "frameset", "template", "title",
                   "style", "script", "meta", "link",    "base", "tbody",    "thead",    "tfoot",
                   "tr",    "td",     "th",   "caption", "col",  "colgroup"},
                  name);
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// An open element; `entry` names its place in the list of formatting elements (0: none).
struct Open {
  std::string name;
  uint64_t entry = 0;
};

// A formatting element the parser would re-open: its name and attribute text, and whether it is open.
struct Entry {
  std::string name;
  std::string attributes;
  uint64_t id = 0;
  bool on_stack = false;
};

class DepthScan {
 public:
  explicit DepthScan(std::string_view html) : html_(html) {}

  size_t run(size_t limit) {
    while (at_ < html_.size() && deepest_ <= limit) {
      const size_t open = html_.find('<', at_);
      if (open != at_ && !in_foreign()) reopen_formatting();
      if (open == std::string_view::npos) break;
      at_ = open + 1;
      if (at_ >= html_.size()) break;
      const char c = html_[at_];
      if (is_letter(c)) {
        start_tag();
      } else if (c == '/') {
        ++at_;
        if (at_ < html_.size() && is_letter(html_[at_]))
          end_tag();
        else
          skip_past('>');
      } else if (c == '!') {
        markup_declaration();
      } else if (c == '?') {
        skip_past('>');
      }
    }
    return deepest_;
  }

 private:
  std::string read_name() {
    std::string name;
    while (at_ < html_.size() && !is_space(html_[at_]) && html_[at_] != '/' && html_[at_] != '>') {
      char c = html_[at_++];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      name += c;
    }
    return name;
  }

  // Skips the attributes of a tag; true when the tag ended with "/>", false when it ended with ">"
  // or with the text (the tokenizer then drops the tag).
  bool skip_attributes(bool& complete) {
    complete = false;
    bool self_closing = false;
    while (at_ < html_.size()) {
      const char c = html_[at_];
      if (c == '>') {
        ++at_;
        complete = true;
        return self_closing;
      }
      self_closing = false;
      if (is_space(c)) {
        ++at_;
      } else if (c == '/') {
        ++at_;
        self_closing = true;
      } else {
        // An attribute name, then an optional value.
        ++at_;
        while (at_ < html_.size() && !is_space(html_[at_]) && html_[at_] != '/' && html_[at_] != '>' &&
               html_[at_] != '=')
          ++at_;
        size_t probe = at_;
        while (probe < html_.size() && is_space(html_[probe])) ++probe;
        if (probe >= html_.size() || html_[probe] != '=') continue;
        at_ = probe + 1;
        while (at_ < html_.size() && is_space(html_[at_])) ++at_;
        if (at_ >= html_.size()) break;
        const char quote = html_[at_];
        if (quote == '"' || quote == '\'') {
          const size_t close = html_.find(quote, at_ + 1);
          at_ = close == std::string_view::npos ? html_.size() : close + 1;
        } else {
          while (at_ < html_.size() && !is_space(html_[at_]) && html_[at_] != '>') ++at_;
        }
      }
    }
    return false;
  }

  void skip_past(char c) {
    const size_t found = html_.find(c, at_);
    at_ = found == std::string_view::npos ? html_.size() : found + 1;
  }

  void markup_declaration() {
    if (html_.substr(at_, 3) == "!--") {
      at_ += 3;
      // "<!-->" and "<!--->" are empty comments.
      if (html_.substr(at_, 1) == ">") {
        ++at_;
        return;
      }
      if (html_.substr(at_, 2) == "->") {
        at_ += 2;
        return;
      }
      for (size_t from = at_;;) {
        const size_t dashes = html_.find("--", from);
        if (dashes == std::string_view::npos) {
          at_ = html_.size();
          return;
        }
        if (html_.substr(dashes + 2, 1) == ">") {
          at_ = dashes + 3;
          return;
        }
        if (html_.substr(dashes + 2, 2) == "!>") {
          at_ = dashes + 4;
          return;
        }
        from = dashes + 1;
      }
    }
    skip_past('>');
  }

  static bool opens_foreign(std::string_view name) { return name == "svg" || name == "math"; }
  bool in_foreign() const { return foreign_open_ > 0; }

  void push(std::string name, uint64_t entry = 0) {
    if (opens_foreign(name)) ++foreign_open_;
    stack_.push_back({std::move(name), entry});
    deepest_ = std::max(deepest_, stack_.size() + kImplicitLevels);
  }

  void pop_to(size_t size) {
    while (stack_.size() > size) {
      const Open& top = stack_.back();
      if (opens_foreign(top.name)) --foreign_open_;
      if (top.entry != 0) {
        if (Entry* entry = find_entry(top.entry); entry && entry->on_stack) {
          entry->on_stack = false;
          ++detached_;
        }
      }
      const bool marker = sets_marker(top.name);
      stack_.pop_back();
      if (marker) clear_to_marker();
    }
  }

  // ---- the list of formatting elements ----

  Entry* find_entry(uint64_t id) {
    for (size_t i = active_.size(); i-- > 0;)
      if (active_[i].id == id) return &active_[i];
    return nullptr;
  }

  size_t after_marker() const {
    for (size_t i = active_.size(); i-- > 0;)
      if (active_[i].id == 0) return i + 1;
    return 0;
  }

  void remove_entry(size_t index) {
    if (!active_[index].on_stack) --detached_;
    active_.erase(active_.begin() + static_cast<ptrdiff_t>(index));
  }

  void clear_to_marker() {
    while (!active_.empty()) {
      const bool marker = active_.back().id == 0;
      remove_entry(active_.size() - 1);
      if (marker) break;
    }
  }

  // Opens every listed formatting element that an enclosing element closed, in list order.
  void reopen_formatting() {
    if (detached_ == 0) return;
    for (size_t i = after_marker(); i < active_.size(); ++i) {
      if (active_[i].on_stack) continue;
      active_[i].on_stack = true;
      --detached_;
      push(active_[i].name, active_[i].id);
    }
  }

  void open_formatting(const std::string& name, std::string_view attributes) {
    // At most three equal entries since the last marker: a fourth replaces the earliest.
    size_t equal = 0, earliest = active_.size();
    for (size_t i = after_marker(); i < active_.size(); ++i) {
      if (active_[i].name != name || active_[i].attributes != attributes) continue;
      if (equal++ == 0) earliest = i;
    }
    if (equal >= 3) remove_entry(earliest);
    const uint64_t id = next_id_++;
    active_.push_back({name, std::string(attributes), id, true});
    push(name, id);
  }

  // The end tag of a formatting element; false when no such element is listed.
  bool close_formatting(std::string_view name) {
    size_t index = active_.size();
    for (size_t i = active_.size(); i-- > after_marker();)
      if (active_[i].name == name) {
        index = i;
        break;
      }
    if (index == active_.size()) return false;
    if (!active_[index].on_stack) {
      remove_entry(index);
      return true;
    }
    const uint64_t id = active_[index].id;
    for (size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].entry == id) {
        pop_to(i);
        if (Entry* entry = find_entry(id)) remove_entry(static_cast<size_t>(entry - active_.data()));
        return true;
      }
      // With a block inside it the parser moves elements around instead; the depth stays.
      if (is_special(stack_[i].name)) return true;
    }
    return true;
  }

  // Pops down to and including the innermost `name` above the innermost boundary that `stops` names.
  template <class Stops>
  bool close_open(std::string_view name, Stops stops) {
    for (size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].name == name || (is_heading(name) && is_heading(stack_[i].name))) {
        pop_to(i);
        return true;
      }
      if (stops(stack_[i].name)) return false;
    }
    return false;
  }

  void start_tag() {
    const std::string name = read_name();
    bool complete = false;
    const size_t attributes_start = at_;
    const bool self_closing = skip_attributes(complete);
    if (!complete) return;
    const std::string_view attributes = html_.substr(attributes_start, at_ - 1 - attributes_start);
    const bool foreign = in_foreign();
    if (!foreign) {
      if (closes_paragraph(name))
        close_open("p", [](std::string_view n) { return is_scope_boundary(n) || n == "button"; });
      if (name == "li")
        close_open("li", [](std::string_view n) {
          return is_special(n) && n != "address" && n != "div" && n != "p";
        });
      if (name == "dd" || name == "dt") {
        close_open("dd", [](std::string_view n) {
          return is_special(n) && n != "address" && n != "div" && n != "p";
        });
        close_open("dt", [](std::string_view n) {
          return is_special(n) && n != "address" && n != "div" && n != "p";
        });
      }
      if (is_heading(name) && !stack_.empty() && is_heading(stack_.back().name)) pop_to(stack_.size() - 1);
      if (name == "option" || name == "optgroup")
        if (!stack_.empty() && stack_.back().name == "option") pop_to(stack_.size() - 1);
      if (name == "td" || name == "th" || name == "tr") {
        close_open("td", [](std::string_view n) { return n == "tr" || n == "table" || n == "html"; });
        close_open("th", [](std::string_view n) { return n == "tr" || n == "table" || n == "html"; });
      }
      if (name == "tr") close_open("tr", [](std::string_view n) { return n == "table" || n == "html"; });
      // The parser adds the table body and row a cell or a row needs.
      const std::string_view top = stack_.empty() ? std::string_view() : std::string_view(stack_.back().name);
      if ((name == "td" || name == "th" || name == "tr") && top == "table") push("tbody");
      if ((name == "td" || name == "th") &&
          (top == "table" || top == "tbody" || top == "thead" || top == "tfoot"))
        push("tr");
      if (name == "plaintext") {
        at_ = html_.size();
        return;
      }
    }
    if (!foreign && !leaves_formatting_closed(name)) {
      // A link inside a link closes the outer one first.
      if (name == "a") close_formatting("a");
      reopen_formatting();
    }
    if (is_void(name) || is_merged(name) || (foreign && self_closing)) return;
    if (!foreign && is_formatting(name)) {
      open_formatting(name, attributes);
      return;
    }
    push(name);
    if (!foreign && sets_marker(name)) active_.push_back({"", "", 0, true});
    if (!foreign && is_raw_text(name)) skip_raw_text(name);
  }

  // Moves to the end tag that ends the raw text of element `name` (its name in any case, followed by
  // a blank, "/" or ">"), or to the end of the text.
  void skip_raw_text(const std::string& name) {
    const std::string close = "</" + name;
    for (size_t i = html_.find("</", at_); i != std::string_view::npos; i = html_.find("</", i + 1)) {
      if (i + close.size() > html_.size()) break;
      bool same = true;
      for (size_t k = 2; k < close.size() && same; ++k) {
        char c = html_[i + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        same = c == close[k];
      }
      const size_t after = i + close.size();
      if (same &&
          (after == html_.size() || is_space(html_[after]) || html_[after] == '/' || html_[after] == '>')) {
        at_ = i;
        return;
      }
    }
    at_ = html_.size();
  }

  void end_tag() {
    const std::string name = read_name();
    bool complete = false;
    skip_attributes(complete);
    if (!complete || is_merged(name)) return;
    if (closes_inner(name)) {
      if (name == "li")
        close_open(name, [](std::string_view n) { return is_scope_boundary(n) || n == "ul" || n == "ol"; });
      else
        close_open(name, is_scope_boundary);
    } else if (in_foreign() || !is_formatting(name) || !close_formatting(name)) {
      close_open(name, is_special);
    }
  }

  std::string_view html_;
  size_t at_ = 0;
  std::vector<Open> stack_;
  // The formatting elements to re-open, a marker (id 0) at each cell, caption and object; how many of
  // them are not open now.
  std::vector<Entry> active_;
  size_t detached_ = 0;
  uint64_t next_id_ = 1;
  // How many svg and math elements are open: inside them tags close themselves and no text is raw.
  size_t foreign_open_ = 0;
  size_t deepest_ = kImplicitLevels;
};

}  // namespace

size_t nesting_depth(std::string_view html, size_t limit) {
  return DepthScan(html).run(limit);
}

}  // namespace rich_clipboard
