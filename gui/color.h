// Colours: straight-alpha RGBA (each channel 0..1) and HSLA, with conversions both ways.
#pragma once

#include <cstdint>

namespace gui {

struct Hsla;

struct Rgba {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 0;

  Hsla to_hsla() const;
  Rgba with_alpha(float alpha) const { return {r, g, b, alpha}; }
  // Source-over composition of `over` on top of this colour.
  Rgba blend(Rgba over) const;
  bool is_transparent() const { return a <= 0; }
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct Hsla {
  float h = 0;  // 0..1, a fraction of the full turn
  float s = 0;
  float l = 0;
  float a = 0;

  Rgba to_rgba() const;
  Hsla with_alpha(float alpha) const { return {h, s, l, alpha}; }
  Hsla opacity(float factor) const { return {h, s, l, a * factor}; }
  friend bool operator==(const Hsla&, const Hsla&) = default;
};

// 0xRRGGBB, opaque. In the header, so that a view's colour constants fold where they are written.
constexpr Rgba rgb(std::uint32_t hex) {
  return {((hex >> 16) & 0xff) / 255.0f, ((hex >> 8) & 0xff) / 255.0f, (hex & 0xff) / 255.0f, 1};
}
// 0xRRGGBBAA.
constexpr Rgba rgba(std::uint32_t hex) {
  return {((hex >> 24) & 0xff) / 255.0f, ((hex >> 16) & 0xff) / 255.0f, ((hex >> 8) & 0xff) / 255.0f,
          (hex & 0xff) / 255.0f};
}
// Hue in degrees 0..360, saturation and lightness 0..1 (the HSL notation of the style sheets).
Hsla hsla(float hue_degrees, float saturation, float lightness, float alpha);

inline constexpr Rgba TRANSPARENT{0, 0, 0, 0};
inline constexpr Rgba BLACK{0, 0, 0, 1};
inline constexpr Rgba WHITE{1, 1, 1, 1};

}  // namespace gui
