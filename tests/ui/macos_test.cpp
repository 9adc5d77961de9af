// The desktop integration on the headless backend: the request flags, the status item's tray
// options and lifetime, the clipboard's three flavours and its limits, and the window calls, which
// must leave a window without a system window alone.

#include "src/macos.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "gui/div.h"
#include "gui/test/test_platform.h"

namespace {

using namespace std::chrono_literals;

struct Blank {
  gui::AnyElement render(gui::Window&, gui::Context<Blank>&) { return gui::div().id("blank"); }
};

// The request functions take no app or window, so a flag set in one test stays set for the next
// one in the same process. Taking both and dropping the results gives a test a known start.
void clear_requests() {
  (void)macos::take_show();
  (void)macos::take_toggle();
}

TEST(MacosRequests, ManySetsBeforeOneTakeCountOnceAndEachFlagIsItsOwn) {
  clear_requests();
  struct Case {
    int clicks;
    int shows;
  };
  // Three clicks followed by one take must leave nothing for a second take, so the request is a
  // flag and not a counter. The {2, 1} case has both flags set at once and checks that taking the
  // show request leaves the toggle in place.
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{3, 0}, Case{0, 2}, Case{2, 1}}) {
    for (int i = 0; i < c.clicks; ++i) macos::clicked();
    for (int i = 0; i < c.shows; ++i) macos::request_show();
    // The tick takes the show request first, then the toggle.
    EXPECT_EQ(macos::take_show(), c.shows > 0) << c.clicks << " clicks, " << c.shows << " shows";
    EXPECT_EQ(macos::take_toggle(), c.clicks > 0) << c.clicks << " clicks, " << c.shows << " shows";
    // Taken means cleared: the next tick sees nothing.
    EXPECT_FALSE(macos::take_show());
    EXPECT_FALSE(macos::take_toggle());
  }
}

TEST(MacosStatusItem, OffersTheStatusImageTooltipAndFallbackTitleAndClicksToggle) {
  clear_requests();
  gui::test::TestAppContext cx;
  // Held in an optional so the test can end the item's life at a chosen line with reset().
  std::optional<macos::StatusItem> item = macos::StatusItem::new_(cx.app());
  ASSERT_TRUE(item->in_tray());
  auto& tray = cx.platform().tray_icon();
  ASSERT_TRUE(tray.has_value());
  EXPECT_EQ(tray->tooltip, "Velmora \u2014 mostrar/ocultar notas");
  EXPECT_EQ(tray->title, "VL");
  EXPECT_FALSE(tray->icon_is_template);
  EXPECT_NE(tray->icon_png.find("<svg"), std::string::npos) << "the embedded status drawing";

  // Two clicks before a take collapse into one toggle, and a click must not raise the show
  // request.
  tray->on_click();
  tray->on_click();
  EXPECT_TRUE(macos::take_toggle());
  EXPECT_FALSE(macos::take_toggle());
  EXPECT_FALSE(macos::take_show());

  // Moving the item keeps the one icon; dropping it takes the icon out of the tray.
  macos::StatusItem moved = std::move(*item);
  // This destroys the moved-from item. Its destructor must not touch the tray, because the icon
  // now belongs to `moved`; the icon goes when `gone` ends its scope below.
  item.reset();
  EXPECT_TRUE(cx.platform().tray_icon().has_value());
  { macos::StatusItem gone = std::move(moved); }
  EXPECT_FALSE(cx.platform().tray_icon().has_value());
}

// The calls below use values that differ from the test window's own state, so a call that reached
// the window would show up in the expectations. For example, pinning would set always_on_top, and
// 0.4 or 0.3 would replace the opacity of 1.0.
TEST(MacosWindow, AWindowWithoutASystemWindowIsLeftAloneAndNeverMinimised) {
  gui::test::TestAppContext cx;
  std::optional<gui::Entity<Blank>> view;
  gui::Window& window = cx.open_window({400, 300}, [&](gui::Window&, gui::App& app) {
    view = app.new_entity<Blank>([](gui::Context<Blank>&) { return Blank{}; });
    return gui::AnyView(*view);
  });
  // A cast to a reference throws when the type is wrong, so the test cannot go on with some other
  // platform window.
  auto& test_window = dynamic_cast<gui::test::TestWindow&>(window.platform_window());
  // Minimised and inactive first: visible(window, true) would otherwise have nothing to restore or
  // activate, and the later checks would pass without proving anything.
  test_window.minimize();
  test_window.set_active(false);

  EXPECT_EQ(macos::native(window), nullptr);
  macos::configure(window, true, 0.4f);
  macos::set_pinned(window, true);
  macos::opacity(window, 0.3f);
  macos::appearance(window, false);
  macos::visible(window, false);
  EXPECT_TRUE(test_window.is_visible());
  macos::visible(window, true);
  EXPECT_FALSE(test_window.is_active());
  EXPECT_FALSE(macos::is_minimized(window)) << "no system window, so no minimised state";
  gui::MouseDownEvent press;
  press.click_count = 1;
  macos::start_drag(press, window, cx.app());
  // Lets work that start_drag may have queued run before the window moves are counted.
  cx.advance_clock(10ms);

  EXPECT_FALSE(test_window.always_on_top());
  EXPECT_EQ(test_window.opacity(), 1.0f);
  EXPECT_EQ(test_window.window_moves(), 0);
}

TEST(MacosClipboard, ARichCopyCarriesThreeFlavoursAndAPlainCopyOnlyText) {
  gui::test::TestAppContext cx;
  gui::App& app = cx.app();
  ASSERT_TRUE(macos::write_rich_clipboard("Título\nlinha", "<meta charset=\"utf-8\"><div><p>Título</p></div>",
                                          "# Título\n\nlinha", app));
  const auto item = cx.app().read_from_clipboard();
  ASSERT_TRUE(item.has_value());
  ASSERT_EQ(item->entries.size(), 3u) << "one item, three formats";
  EXPECT_EQ(item->entries[0].mime_type, "text/plain;charset=utf-8");
  EXPECT_EQ(item->entries[1].mime_type, "text/html");
  EXPECT_EQ(item->entries[2].mime_type, "application/x-app.velmora.markdown");
  // The framework's own plain-text reader (the text inputs' paste) gets the plain text too.
  EXPECT_EQ(item->text(), "Título\nlinha");

  EXPECT_EQ(macos::clipboard_string(macos::PLAIN_TEXT_TYPE, app).text, "Título\nlinha");
  EXPECT_EQ(macos::clipboard_string(macos::HTML_TYPE, app).text,
            "<meta charset=\"utf-8\"><div><p>Título</p></div>");
  EXPECT_EQ(macos::clipboard_string(macos::MARKDOWN_TYPE, app).text, "# Título\n\nlinha");
  // A type that is not on the clipboard gives None, which callers can tell apart from a text that
  // is present but empty.
  EXPECT_EQ(macos::clipboard_string("public.rtf", app).status, macos::ClipboardString::Status::None);

  // Absent flavours are skipped; a plain copy replaces the whole item.
  ASSERT_TRUE(macos::write_rich_clipboard("só texto", std::nullopt, "só", app));
  // The rich copy above did put HTML on the clipboard, so None here also shows that a new copy
  // does not merge with the old item.
  EXPECT_EQ(macos::clipboard_string(macos::HTML_TYPE, app).status, macos::ClipboardString::Status::None);
  ASSERT_TRUE(macos::write_plain_clipboard("código", app));
  EXPECT_EQ(macos::clipboard_string(macos::PLAIN_TEXT_TYPE, app).text, "código");
  EXPECT_EQ(macos::clipboard_string(macos::HTML_TYPE, app).status, macos::ClipboardString::Status::None);
  EXPECT_EQ(macos::clipboard_string(macos::MARKDOWN_TYPE, app).status, macos::ClipboardString::Status::None);
}

TEST(MacosClipboard, ReadsTheWholeTextRepairsOnlyInvalidUtf8AndRefusesTooMuch) {
  using Status = macos::ClipboardString::Status;
  struct Case {
    const char* what;
    std::string offered;
    Status status;
    std::string text;
  };
  // The limit counts bytes and is inclusive: a text of exactly this size is read, one more byte is
  // refused.
  const std::string limit(macos::MAX_CLIPBOARD_TEXT_BYTES, 'a');
  // The NUL case passes its length, 5 + 1 + 6 = 12, because a plain literal would end at the NUL.
  // In the repair case the lone ff becomes one U+FFFD (ef bf bd), and the cut-off pair e2 82
  // becomes one as well, not two. Those literals are split before the b, which would otherwise be
  // read as another hex digit of the escape.
  const Case cases[] = {
      {"a NUL keeps what follows", std::string("antes\0depois", 12), Status::Text,
       std::string("antes\0depois", 12)},
      {"invalid UTF-8 is repaired",
       "a\xff"
       "b\xe2\x82",
       Status::Text,
       "a\xef\xbf\xbd"
       "b\xef\xbf\xbd"},
      {"an empty text is text", "", Status::Text, ""},
      {"exactly the limit", limit, Status::Text, limit},
      {"one byte over the limit", limit + "a", Status::TooLarge, ""},
  };
  for (const Case& c : cases) {
    gui::test::TestAppContext cx;
    for (const char* mime : {"text/plain", "text/html", "application/x-app.velmora.markdown"}) {
      // Written straight to the platform with a single flavour, as another program might offer it.
      // The bare text/plain has no charset, unlike what our own copy writes, and must still be
      // found as plain text.
      ASSERT_TRUE(cx.platform().write_to_clipboard({{{mime, c.offered}}}));
      // The string_view makes this compare characters; two const char pointers would compare
      // addresses.
      const auto type = std::string_view(mime) == "text/plain"  ? macos::PLAIN_TEXT_TYPE
                        : std::string_view(mime) == "text/html" ? macos::HTML_TYPE
                                                                : macos::MARKDOWN_TYPE;
      const macos::ClipboardString read = macos::clipboard_string(type, cx.app());
      EXPECT_EQ(read.status, c.status) << c.what << " as " << mime;
      // A text that is too large comes back empty, never cut to the limit.
      EXPECT_EQ(read.text, c.text) << c.what << " as " << mime;
      EXPECT_EQ(read.too_large(), c.status == Status::TooLarge);
    }
  }
}

TEST(MacosClipboard, AWriteTheSystemRefusesIsReportedAndLeavesTheClipboardAsItWas) {
  gui::test::TestAppContext cx;
  ASSERT_TRUE(macos::write_plain_clipboard("antes", cx.app()));
  cx.platform().refuse_clipboard_writes(true);
  EXPECT_FALSE(macos::write_plain_clipboard("depois", cx.app()));
  EXPECT_FALSE(macos::write_rich_clipboard("depois", "<p>depois</p>", "depois", cx.app()));
  EXPECT_EQ(macos::clipboard_string(macos::PLAIN_TEXT_TYPE, cx.app()).text, "antes");
  // The refused rich write must not leave some of its flavours behind, so there is still no HTML
  // next to the old text.
  EXPECT_EQ(macos::clipboard_string(macos::HTML_TYPE, cx.app()).status, macos::ClipboardString::Status::None);
}

}  // namespace
