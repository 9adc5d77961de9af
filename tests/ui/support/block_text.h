#pragma once

#include <string>
#include <vector>

#include "src/blocks.h"

namespace ui_test {

// A block as one line: its kind, then each span's text, a marked span between its marks in brackets
// (b bold, i italic, s strike, u underline, c code, "@" and the link) and "[]": "ol3|a[b]bold[]" is
// a numbered block 3 holding a plain "a" and a bold "bold".
inline std::string describe(const blocks::Block& block) {
  using blocks::Kind;
  std::string out;
  const Kind& kind = block.kind;
  if (kind.is<Kind::Paragraph>()) out = "p";
  if (const auto* h = kind.get<Kind::Heading>()) out = "h" + std::to_string(h->level);
  if (kind.is<Kind::Bullet>()) out = "ul";
  if (const auto* n = kind.get<Kind::Numbered>()) out = "ol" + std::to_string(n->number);
  if (const auto* t = kind.get<Kind::Task>()) out = t->checked ? "task+" : "task-";
  if (kind.is<Kind::Quote>()) out = "quote";
  if (const auto* c = kind.get<Kind::Code>()) out = "code:" + c->language;
  if (kind.is<Kind::Divider>()) out = "hr";
  if (kind.is<Kind::Source>()) out = "src";
  out += "|";
  for (const blocks::Span& span : block.spans()) {
    if (span.range.start == span.range.end) continue;
    const blocks::Marks& m = span.marks;
    std::string marks;
    if (m.bold) marks += "b";
    if (m.italic) marks += "i";
    if (m.strike) marks += "s";
    if (m.underline) marks += "u";
    if (m.code) marks += "c";
    if (m.link) marks += "@" + *m.link;
    if (!marks.empty()) out += "[" + marks + "]";
    out += block.text().substr(span.range.start, span.range.end - span.range.start);
    if (!marks.empty()) out += "[]";
  }
  return out;
}

inline std::vector<std::string> describe(const std::vector<blocks::Block>& list) {
  std::vector<std::string> out;
  for (const blocks::Block& block : list) out.push_back(describe(block));
  return out;
}

}  // namespace ui_test
