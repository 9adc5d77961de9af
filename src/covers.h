#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The cover presets and the stored cover values that name them.
namespace covers {

// Stored cover values that name a preset begin with this; any other value is an image path.
inline constexpr std::string_view STORED_PREFIX = "velmora:cover:";

// A solid colour when both colours are equal (angle 0); otherwise a linear gradient at `angle` degrees
// from `color_a` (position 0) to `color_b` (position 1). Colours are 0xRRGGBB.
struct CoverPreset {
  std::string_view id;    // stable, lower-case; part of stored values
  std::string_view name;  // Brazilian Portuguese label
  uint32_t color_a;
  uint32_t color_b;
  float angle;

  bool operator==(const CoverPreset&) const = default;
};

// In display order.
inline constexpr std::array<CoverPreset, 40> PRESETS{{
    {"coral", "Coral", 0xe84c50, 0xe84c50, 0},
    {"gold", "Amarelo", 0xf8b750, 0xf8b750, 0},
    {"blue", "Azul", 0x2091bb, 0x2091bb, 0},
    {"cream", "Creme", 0xffeddf, 0xffeddf, 0},
    {"mint", "Menta", 0x36b5bc, 0xc6b1a9, 180},
    {"pink", "Rosa", 0xff2e86, 0xff2e86, 0},
    {"sunset", "Pôr do sol", 0xc97956, 0xf21d25, 135},
    {"dawn", "Amanhecer", 0xdc9c89, 0x9fd3e0, 135},
    {"ocean", "Oceano", 0x23769e, 0xeab3d1, 160},
    {"lavender", "Lavanda", 0x654cb9, 0xd44261, 145},
    {"slate", "Ardósia", 0x394055, 0x9ec3c8, 135},
    {"neutral", "Cinza", 0x454545, 0xa7a7a7, 135},
    {"green", "Verde", 0x58a56b, 0x58a56b, 0},
    {"forest", "Verde floresta", 0x24634b, 0x24634b, 0},
    {"sage", "Sálvia", 0xa6b99a, 0xa6b99a, 0},
    {"lime", "Lima", 0xb8cf5a, 0xb8cf5a, 0},
    {"purple", "Roxo", 0x8055c9, 0x8055c9, 0},
    {"lilac", "Lilás", 0xc4a7e7, 0xc4a7e7, 0},
    {"plum", "Ameixa", 0x78466d, 0x78466d, 0},
    {"indigo", "Índigo", 0x4c5ba6, 0x4c5ba6, 0},
    {"sky", "Azul céu", 0x8fc9e8, 0x8fc9e8, 0},
    {"turquoise", "Turquesa", 0x49b8a8, 0x49b8a8, 0},
    {"orange", "Laranja", 0xed934c, 0xed934c, 0},
    {"terracotta", "Terracota", 0xbd7056, 0xbd7056, 0},
    {"rose", "Rosa suave", 0xe8b2c0, 0xe8b2c0, 0},
    {"sand", "Areia", 0xd7c4a5, 0xd7c4a5, 0},
    {"meadow", "Prado", 0x2f806b, 0xc5dfa0, 135},
    {"matcha", "Matcha", 0x7b9b68, 0xe3e9be, 180},
    {"aurora", "Aurora", 0x48bda4, 0x8b68cc, 135},
    {"violet-mist", "Névoa violeta", 0x8c69c8, 0xe1c7ed, 160},
    {"amethyst", "Ametista", 0x523886, 0xb885c8, 135},
    {"berry", "Frutas vermelhas", 0x76478b, 0xf49cba, 145},
    {"twilight", "Crepúsculo", 0x3c5293, 0xc39bd9, 135},
    {"glacier", "Geleira", 0x5ba4c7, 0xd2eced, 180},
    {"lagoon", "Lagoa", 0x247d93, 0x98ded0, 135},
    {"peach", "Pêssego", 0xf3a27b, 0xffe1ba, 160},
    {"honey", "Mel", 0xd99d40, 0xf9e7a2, 135},
    {"rosewater", "Água de rosas", 0xd798ad, 0xf6ddce, 180},
    {"copper", "Cobre", 0x965b51, 0xe4b68e, 145},
    {"moonlight", "Luar", 0x5b6174, 0xd4d2e3, 135},
}};

// "velmora:cover:" followed by the preset's id.
std::string stored_value(const CoverPreset& preset);

// The preset a stored cover value names; none without the prefix or for an unknown id (case-sensitive).
std::optional<CoverPreset> preset(std::string_view stored);

}  // namespace covers
