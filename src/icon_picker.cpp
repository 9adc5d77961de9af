// The picker's model: its fields, the rebuild of the grid lines from the catalogues, the random pick.
#include "src/icon_picker.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "src/icon_catalog.h"
#include "src/store.h"
#include "src/uuid.h"
#include "tarvic-ui/src/input.h"

namespace icon_picker {
namespace {

using input::state::InputEvent;
using input::state::InputState;

constexpr std::string_view kPlaceholder = "Filtrar…";
constexpr std::string_view kRecentHeading = "Recentes";
constexpr std::string_view kIconsHeading = "Ícones";
constexpr std::string_view kRaisedHand = "\u270B";
constexpr std::string_view kSvgSuffix = ".svg";

struct Synonym {
  std::string_view query;
  std::string_view term;
};
// Queries are compared after folding, so these keys must be lower case and unaccented: "Coração"
// arrives as "coracao".
constexpr std::array<Synonym, 7> kSynonyms{{{"coracao", "heart"},
                                            {"pasta", "folder"},
                                            {"estrela", "star"},
                                            {"casa", "home"},
                                            {"pessoa", "user"},
                                            {"livro", "book"},
                                            {"nota", "page"}}};

// A base form compared without U+FE0F: the catalogue writes "✋️" beside "✋🏽", and the
// plain hand must give way to its toned variant all the same.
std::string tone_key(std::string_view emoji) {
  std::string key = base(emoji);
  constexpr std::string_view kVariationSelector = "\xEF\xB8\x8F";
  for (std::size_t at = key.find(kVariationSelector); at != std::string::npos;
       at = key.find(kVariationSelector, at))
    key.erase(at, kVariationSelector.size());
  return key;
}

// The catalogue's base forms, and per skin tone the base forms that have a variant of that tone:
// computed once, since every keystroke filters the whole catalogue.
struct ToneTables {
  // Runs parallel to icon_catalog::emojis(): the same index means the same entry.
  std::vector<std::string> bases;
  // Indexed by tone, with slot 0 left empty. The views point into `bases`, whose strings must not
  // change or move once these sets are filled.
  std::array<std::unordered_set<std::string_view>, 6> toned;
};

const ToneTables& tone_tables() {
  static const ToneTables tables = [] {
    ToneTables t;
    const auto& entries = icon_catalog::emojis();
    t.bases.reserve(entries.size());
    for (const auto& entry : entries) t.bases.push_back(tone_key(entry.value));
    // A second pass, because the views may be taken only when `bases` is complete. Returning the
    // tables keeps them valid, since moving a vector leaves its elements where they are.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const unsigned tone = entries[i].tone;
      if (tone >= 1 && tone <= 5) t.toned[tone].insert(t.bases[i]);
    }
    return t;
  }();
  return tables;
}

// Decides whether an entry shows under the picked tone. Variants of another tone, mixed ones
// included, are dropped. An untoned entry stays unless its base form has a variant of the picked
// tone: with tone 3 picked, "✋️" is hidden in favour of "✋🏽". Apart from ALL_TONES, `picked` must
// be below 6 because it indexes `toned`.
bool passes_tone(unsigned picked, std::size_t index, const icon_catalog::Emoji& entry, const ToneTables& t) {
  if (picked == ALL_TONES || entry.tone == picked) return true;
  if (entry.tone != 0) return false;
  if (picked == 0) return true;
  return !t.toned[picked].contains(t.bases[index]);
}

}  // namespace

const std::array<Category, CATEGORY_COUNT> CATEGORIES{{
    {"Pessoas e emoções", "emoji"},
    {"Pessoas e corpo", "hand-brake"},
    {"Animais e natureza", "leaf"},
    {"Comidas e bebidas", "apple"},
    {"Viagens e lugares", "airplane"},
    {"Atividades", "soccer-ball"},
    {"Objetos", "light-bulb"},
    {"Símbolos", "check-circle"},
    {"Bandeiras", "white-flag"},
}};

// Copies the text without its skin-tone modifiers. Stepping by single bytes is enough, since F0
// cannot occur inside another UTF-8 character. Variation selectors are kept; tone_key removes
// those.
std::string base(std::string_view emoji) {
  // The modifiers U+1F3FB..U+1F3FF are F0 9F 8F BB..BF in UTF-8.
  std::string out;
  out.reserve(emoji.size());
  for (std::size_t i = 0; i < emoji.size();) {
    // The length test comes first so that a sequence cut short at the end is copied and nothing
    // past the text is read.
    if (i + 3 < emoji.size() && static_cast<unsigned char>(emoji[i]) == 0xF0 &&
        static_cast<unsigned char>(emoji[i + 1]) == 0x9F &&
        static_cast<unsigned char>(emoji[i + 2]) == 0x8F &&
        static_cast<unsigned char>(emoji[i + 3]) >= 0xBB &&
        static_cast<unsigned char>(emoji[i + 3]) <= 0xBF) {
      i += 4;
      continue;
    }
    out.push_back(emoji[i]);
    ++i;
  }
  return out;
}

std::string tone_glyph(unsigned tone) {
  std::string glyph(kRaisedHand);
  if (tone >= 1 && tone <= 5) {
    glyph += "\xF0\x9F\x8F";
    // Tone 1 gives BB (U+1F3FB) and tone 5 gives BF (U+1F3FF).
    glyph.push_back(static_cast<char>(0xBA + tone));
  }
  return glyph;
}

std::string tone_label(unsigned tone) {
  return tone == ALL_TONES ? std::string("Todos") : tone_glyph(tone);
}

// Only a whole folded query is translated: "casa" gives "home", while "cas" comes back as it is.
// The result may be a view of the argument, so it must not outlive that text.
std::string_view icon_term(std::string_view query) {
  for (const Synonym& synonym : kSynonyms)
    if (synonym.query == query) return synonym.term;
  return query;
}

// Cutting at the last slash lets stored values and bare asset paths share this code:
// "iconoir/regular/light-bulb.svg" gives "light bulb".
std::string icon_label(std::string_view value_or_path) {
  const std::size_t slash = value_or_path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? value_or_path : value_or_path.substr(slash + 1);
  if (name.ends_with(kSvgSuffix)) name.remove_suffix(kSvgSuffix.size());
  std::string label(name);
  std::replace(label.begin(), label.end(), '-', ' ');
  return label;
}

std::size_t columns_for(float viewport_width) {
  const float width = std::min(viewport_width - GRID_WIDTH_MARGIN, GRID_MAX_WIDTH);
  const float fitting = std::floor(width / CELL_MIN_WIDTH);
  // Written as a negation so that NaN also takes the minimum. Negative widths end here too, before
  // the cast to an unsigned type, which would be undefined for them.
  if (!(fitting > static_cast<float>(MIN_COLUMNS))) return MIN_COLUMNS;
  return static_cast<std::size_t>(fitting);
}

float grid_height(float viewport_height, bool tone_open) {
  float height = viewport_height - GRID_HEIGHT_MARGIN;
  // The open tone row takes its height from the grid, until the minimum applies.
  if (tone_open) height -= TONE_ROW_HEIGHT;
  return std::clamp(height, GRID_MIN_HEIGHT, GRID_MAX_HEIGHT);
}

// Reduces 16 random bytes to an index below `count`, which must not be 0 because it is the
// divisor. The version and variant bits are fixed first, as in a version 4 UUID, so a byte 6 of FF
// counts as 4F and a byte 8 of FF as BF.
std::size_t random_index(std::span<const std::uint8_t, 16> random, std::size_t count) {
  std::array<std::uint8_t, 16> bytes{};
  std::copy(random.begin(), random.end(), bytes.begin());
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // The 128-bit number, big-endian, reduced byte by byte; the remainder stays below count, so
  // remainder * 256 cannot overflow for any count below 2^56.
  std::uint64_t remainder = 0;
  // With count 10, a remainder of 3 followed by byte 7 gives 775 % 10 = 5.
  for (std::uint8_t byte : bytes) remainder = (remainder * 256 + byte) % count;
  return static_cast<std::size_t>(remainder);
}

IconPicker IconPicker::new_(std::vector<std::string> recent, gui::Window& window, Cx& cx) {
  auto state = tarvic_ui::input::single_line(window, cx.app());
  state.update(cx.app(), [&](InputState& s, gui::Context<InputState>& scx) {
    s.set_placeholder(std::string(kPlaceholder), window, scx);
  });
  IconPicker picker(state, cx.weak_entity());
  picker.recent = std::move(recent);
  // The callback gets the live picker as `self`; it must not capture the local `picker`, which is
  // gone once this function returns.
  picker.search_subscription_ = cx.subscribe<InputEvent>(
      state, [](IconPicker& self, gui::Entity<InputState>, const InputEvent& event, Cx& ecx) {
        if (!std::holds_alternative<InputEvent::Change>(event.value)) return;
        self.rebuild(ecx);
        ecx.notify();
      });
  // Fills the grid for the first showing, so it has to follow the assignment of `recent`.
  picker.rebuild(cx);
  return picker;
}

// Prepares the picker for a new value: its prefix selects the tab, and an emoji or no value at all
// selects the emoji tab. The category filter, the search and the tone row are cleared, but the
// picked tone and the recent list stay.
void IconPicker::reset(std::optional<std::string> value, gui::Window& window, Cx& cx) {
  if (value && value->starts_with(store::kIconSvgPrefix))
    tab = Tab::Icons;
  else if (value && value->starts_with(store::kIconImagePrefix))
    tab = Tab::Upload;
  else
    tab = Tab::Emoji;
  current = std::move(value);
  category.reset();
  tone_open = false;
  hover_label.clear();
  // An empty field stays as it is: its change would only rebuild the grid a second time.
  if (!search.read(cx.app()).text().empty())
    search.update(cx.app(),
                  [&](InputState& s, gui::Context<InputState>& scx) { s.set_value("", window, scx); });
  // Needed even when the field was cleared above, since a new tab or category raises no input
  // event.
  rebuild(cx);
  cx.notify();
}

void IconPicker::set_recent(std::vector<std::string> list, Cx& cx) {
  recent = std::move(list);
  rebuild(cx);
  cx.notify();
}

// Only announces the pick; `current` is not changed here.
void IconPicker::choose(std::optional<std::string> value, Cx& cx) {
  cx.emit(PickerEvent{PickerEvent::Pick{std::move(value)}});
}

// Recomputes all grid lines from the tab, search text, filters, recent list and column count, so
// it must run after a change to any of them. The upload tab gets no lines. Scrolling returns to
// the top because the old offset belonged to the old lines.
void IconPicker::rebuild(Cx& cx) {
  rows.clear();
  query = icon_catalog::fold(search.read(cx.app()).value());
  if (tab == Tab::Emoji)
    rebuild_emoji();
  else if (tab == Tab::Icons)
    rebuild_icons();
  scroll.set_offset({0, 0});
}

void IconPicker::rebuild_emoji() {
  const ToneTables& tables = tone_tables();
  if (query.empty() && !category) {
    std::vector<Choice> recents;
    // The recent list mixes emojis with prefixed icon values, and each tab picks out its own. An
    // emoji has no name here, so it serves as its own label.
    for (const std::string& value : recent)
      if (!value.starts_with(store::kIconPrefix)) recents.push_back({value, value});
    section(std::string(kRecentHeading), std::move(recents));
  }
  const auto& entries = icon_catalog::emojis();
  // Kept outside the category loop, so the catalogue is walked only once. Entries of categories
  // that are filtered out must still be stepped over, or the next category would start at the
  // wrong place.
  std::size_t index = 0;
  for (std::size_t c = 0; c < CATEGORY_COUNT; ++c) {
    std::vector<Choice> choices;
    // The catalogue is grouped by ascending category.
    for (; index < entries.size() && entries[index].category <= c; ++index) {
      const icon_catalog::Emoji& entry = entries[index];
      if (entry.category != c || (category && *category != c)) continue;
      if (!passes_tone(tone, index, entry, tables)) continue;
      // Searching the value as well lets an emoji pasted into the field find itself.
      if (!query.empty() && entry.search.find(query) == std::string::npos &&
          entry.value.find(query) == std::string::npos)
        continue;
      choices.push_back({entry.value, entry.name});
    }
    section(std::string(CATEGORIES[c].heading), std::move(choices));
  }
}

void IconPicker::rebuild_icons() {
  if (query.empty()) {
    std::vector<Choice> recents;
    for (const std::string& value : recent)
      if (value.starts_with(store::kIconSvgPrefix)) recents.push_back({value, icon_label(value)});
    section(std::string(kRecentHeading), std::move(recents));
  }
  std::string needle(icon_term(query));
  // Asset names use hyphens, so "light bulb" has to become "light-bulb". An empty needle is found
  // in every path and lists all icons.
  std::replace(needle.begin(), needle.end(), ' ', '-');
  std::vector<Choice> choices;
  for (std::string_view path : icon_catalog::icon_paths()) {
    if (path.find(needle) == std::string_view::npos) continue;
    std::string value(store::kIconSvgPrefix);
    value += path;
    choices.push_back({std::move(value), icon_label(path)});
  }
  section(std::string(kIconsHeading), std::move(choices));
}

// Appends a heading and its choices cut into lines: 20 choices in 8 columns give lines of 8, 8 and
// 4. An empty group adds nothing, not even its heading, so callers need not check.
void IconPicker::section(std::string heading, std::vector<Choice> choices) {
  if (choices.empty()) return;
  rows.push_back(Row{Row::Heading{std::move(heading)}});
  // At least 1, since a step of 0 would never end the loop.
  const std::size_t per_line = std::max<std::size_t>(columns, 1);
  for (std::size_t start = 0; start < choices.size(); start += per_line) {
    const std::size_t end = std::min(choices.size(), start + per_line);
    Row::Choices line;
    line.choices.assign(std::make_move_iterator(choices.begin() + static_cast<std::ptrdiff_t>(start)),
                        std::make_move_iterator(choices.begin() + static_cast<std::ptrdiff_t>(end)));
    rows.push_back(Row{std::move(line)});
  }
}

void IconPicker::random_pick(Cx& cx) {
  std::array<std::uint8_t, 16> random{};
  uuid::fill_random(random);
  pick_with(random, cx);
}

// Picks among the choices now in the grid, so the filters apply. A choice listed under both the
// recents and its category counts twice.
void IconPicker::pick_with(std::span<const std::uint8_t, 16> random, Cx& cx) {
  std::size_t count = 0;
  for (const Row& r : rows)
    if (const auto* line = std::get_if<Row::Choices>(&r.line)) count += line->choices.size();
  // Must come before random_index, which divides by the count.
  if (count == 0) return;
  std::size_t index = random_index(random, count);
  for (const Row& r : rows) {
    const auto* line = std::get_if<Row::Choices>(&r.line);
    if (!line) continue;
    if (index < line->choices.size()) {
      choose(line->choices[index].value, cx);
      return;
    }
    // Index 17 over lines of 8, 8 and 4 becomes 9, then 1, which is the second choice of the third
    // line.
    index -= line->choices.size();
  }
}

}  // namespace icon_picker
