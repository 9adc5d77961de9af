/*
 * Checks how the number field's step and jump actions appear in the global action registry, and
 * how the registry treats names and aliases. An action is looked up by its string name, built from
 * a JSON value and then compared by type. The registry is shared by the whole process, so the
 * field's actions must be registered before the lookups, and the entry added by the alias test
 * stays in place afterwards.
 */
#include "tarvic-ui/src/number_field.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

using namespace tarvic_ui::number_field;

TEST(NumberFieldActions, RegisteredWithTheirDocumentation) {
  ensure_registered();
  const auto& registry = gui::ActionRegistry::global();
  struct Case {
    const char* name;
    const char* doc;
  };
  const Case cases[] = {
      {"tarvic_ui_number_field::StepUp", "`↑` — soma um [`PASSO`]."},
      {"tarvic_ui_number_field::StepDown", "`↓` — subtrai um [`PASSO`]."},
      {"tarvic_ui_number_field::StepUpLarge", "`shift`+`↑` — soma um [`PASSO_GRANDE`]."},
      {"tarvic_ui_number_field::StepDownLarge", "`shift`+`↓` — subtrai um [`PASSO_GRANDE`]."},
      {"tarvic_ui_number_field::StepUpSmall", "`alt`+`↑` — soma um [`PASSO_PEQUENO`]."},
      {"tarvic_ui_number_field::StepDownSmall", "`alt`+`↓` — subtrai um [`PASSO_PEQUENO`]."},
      {"tarvic_ui_number_field::JumpToMax", "`End` — vai pro máximo, se ele existir."},
      {"tarvic_ui_number_field::JumpToMin", "`Home` — vai pro mínimo, se ele existir."},
  };
  const auto names = registry.names();
  for (const Case& c : cases) {
    EXPECT_NE(std::find(names.begin(), names.end(), c.name), names.end()) << c.name;
    const gui::ActionDocs* docs = registry.docs(c.name);
    ASSERT_NE(docs, nullptr) << c.name;
    EXPECT_EQ(docs->documentation, c.doc);
    EXPECT_TRUE(docs->deprecated_aliases.empty());
    EXPECT_TRUE(docs->deprecation_message.empty());
    // These actions carry no data, so null, an object with an unknown key and a bare number must
    // all build the same action.
    for (const auto& value :
         {nlohmann::ordered_json(), nlohmann::ordered_json::object({{"x", 1}}), nlohmann::ordered_json(3)}) {
      auto built = registry.build(c.name, value);
      // Stops the test on a failed build, since the next lines dereference the result.
      ASSERT_TRUE(built) << c.name;
      EXPECT_EQ((*built)->name(), c.name);
      EXPECT_TRUE((*built)->clone()->equals(**built));
    }
  }
  EXPECT_EQ(registry.docs("tarvic_ui_number_field::Nothing"), nullptr);
}

// Equality has to hold between separate instances and fail across types in both directions.
TEST(NumberFieldActions, EqualOnlyToTheSameType) {
  const StepUp up, other_up;
  const StepDown down;
  EXPECT_TRUE(up.equals(other_up));
  EXPECT_FALSE(up.equals(down));
  EXPECT_FALSE(down.equals(up));
}

// A throwaway action whose docs_test prefix keeps it apart from the field's own names.
struct Renamed : gui::UnitAction<Renamed> {
  static constexpr std::string_view NAME = "docs_test::Renamed";
};

TEST(ActionDocs, DeprecatedAliasesBuildTheAction) {
  auto& registry = gui::ActionRegistry::global();
  registry.add(
      "docs_test::Renamed", typeid(Renamed),
      [](const nlohmann::ordered_json&) -> Result<std::unique_ptr<gui::Action>> {
        return std::make_unique<Renamed>();
      },
      gui::ActionDocs{"Does a thing.", {"docs_test::Old"}, "Use docs_test::Renamed"});
  // The old name finds the builder, but the action it builds reports the current name.
  auto built = registry.build("docs_test::Old", nullptr);
  ASSERT_TRUE(built);
  EXPECT_EQ((*built)->name(), "docs_test::Renamed");
  EXPECT_EQ(registry.docs("docs_test::Renamed")->deprecation_message, "Use docs_test::Renamed");
}

}  // namespace
