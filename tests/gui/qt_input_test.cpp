/*
 * Sends Qt events and clipboard data through the Qt backend and checks what the framework
 * receives. Key and wheel events are translated by free functions and compared directly. Input
 * method events go to a real but hidden window, which forwards them to a recording handler; the
 * tests then compare its list of calls, so the number and order of calls matter as well as their
 * content. The last tests use a QtPlatform for the clipboard, the displays and the tray. Offscreen
 * Qt has to be started before any of this.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyleHints>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "gui/qt/input_translation.h"
#include "gui/qt/qt_platform.h"
#include "gui/qt/qt_window.h"
#include "tests/gui/support/qt_support.h"

namespace {

using namespace gui;
namespace support = testing_support;

TEST(QtInput, KeyEventsBecomeKeystrokes) {
  support::start_offscreen_qt();
  // An empty keystroke means that the event must yield none; key_char is the text the key would
  // type, if there is any.
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    std::optional<std::string> keystroke;
    std::optional<std::string> key_char;
  };
  // With Control held, Qt may deliver a control character as text, so the key name has to come
  // from the key code. Enter and backspace carry text too, yet have no key_char. A modifier
  // pressed alone gives no keystroke.
  const Case cases[] = {
      // Qt's Control is the primary command modifier, Meta is "ctrl".
      {Qt::Key_C, Qt::ControlModifier, "\x03", "cmd-c", std::nullopt},
      {Qt::Key_C, Qt::MetaModifier, "c", "ctrl-c", std::nullopt},
      {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "\x1a", "shift-cmd-z", std::nullopt},
      {Qt::Key_A, Qt::ShiftModifier, "A", "shift-a", "A"},
      {Qt::Key_A, Qt::NoModifier, "a", "a", "a"},
      {Qt::Key_Return, Qt::NoModifier, "\r", "enter", std::nullopt},
      {Qt::Key_Backspace, Qt::AltModifier, "\b", "alt-backspace", std::nullopt},
      {Qt::Key_Space, Qt::NoModifier, " ", "space", " "},
      {Qt::Key_Left, Qt::ShiftModifier, "", "shift-left", std::nullopt},
      {Qt::Key_PageDown, Qt::NoModifier, "", "pagedown", std::nullopt},
      {Qt::Key_F5, Qt::NoModifier, "", "f5", std::nullopt},
      {Qt::Key_BracketRight, Qt::ControlModifier, "]", "cmd-]", std::nullopt},
      {Qt::Key_Eacute, Qt::NoModifier, "é", "é", "é"},
      {Qt::Key_Shift, Qt::ShiftModifier, "", std::nullopt, std::nullopt},
      {Qt::Key_Control, Qt::ControlModifier, "", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keystroke.value_or("(none)"));
    const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
    const auto keystroke = qt::keystroke_from(event);
    // Fatal on a mismatch, so after the skip below both optionals are known to hold a value.
    ASSERT_EQ(keystroke.has_value(), c.keystroke.has_value());
    if (!keystroke) continue;
    EXPECT_EQ(keystroke->unparse(), *c.keystroke);
    EXPECT_EQ(keystroke->key_char, c.key_char);
  }
}

TEST(QtInput, AWheelNotchScrollsTheDesktopsLinesAndATouchpadItsPixels) {
  support::start_offscreen_qt();
  // Read from the style hints because the number of lines per notch is a desktop setting.
  const float lines = static_cast<float>(QGuiApplication::styleHints()->wheelScrollLines());
  // With one line per notch, a translation that ignored the setting would pass unnoticed.
  ASSERT_GT(lines, 1.0f);  // Qt's default is three
  const auto wheel = [](QPoint pixels, QPoint angle) {
    return qt::scroll_event_from(QWheelEvent(QPointF(10, 20), QPointF(10, 20), pixels, angle, Qt::NoButton,
                                             Qt::NoModifier, Qt::NoScrollPhase, false));
  };

  // Qt reports 120 angle units for a usual wheel notch, so -120 is one notch down. With three
  // lines per notch the delta is -3 lines, or -60 px at a line height of 20; an angle of 60 gives
  // 1.5 lines.
  const ScrollWheelEvent notch_down = wheel({}, {0, -120});
  EXPECT_FALSE(notch_down.delta.precise);
  EXPECT_EQ(notch_down.delta.delta, (Point{0, -lines}));
  EXPECT_EQ(notch_down.delta.pixel_delta(20).y, -20 * lines);
  EXPECT_EQ(notch_down.position, (Point{10, 20}));
  // A high-resolution wheel reports part of a notch.
  EXPECT_EQ(wheel({}, {60, 0}).delta.delta, (Point{lines / 2, 0}));

  // Both deltas are given and the pixel value wins: -7 is passed on and the angle of -56 is not
  // used.
  const ScrollWheelEvent touchpad = wheel({0, -7}, {0, -56});
  EXPECT_TRUE(touchpad.delta.precise);
  EXPECT_EQ(touchpad.delta.delta, (Point{0, -7}));
}

// Records what the window forwards from the input method, answering queries like an input.
class RecordingHandler final : public PlatformInputHandler {
 public:
  std::vector<std::string> calls;
  std::optional<Utf16Range> marked;
  // An empty range, that is a caret at unit 3. Replacement offsets and the cursor position query
  // are checked against it.
  Utf16Range selection{3, 3};

  std::optional<std::string> text_for_range(Utf16Range range, std::optional<Utf16Range>& adjusted) override {
    adjusted = range;
    return std::string("abc");
  }
  std::optional<Utf16Range> selected_text_range(bool) override { return selection; }
  std::optional<Utf16Range> marked_text_range() override { return marked; }
  void unmark_text() override { marked.reset(); }
  void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text) override {
    calls.push_back("replace " + describe(range) + " " + std::string(text));
    // Committed text ends the composition, so the mark is dropped.
    marked.reset();
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                      std::optional<Utf16Range> selected) override {
    calls.push_back("mark " + describe(range) + " " + std::string(text) + " " + describe(selected));
    // Empty text clears the mark. Otherwise the mark starts at the caret, unit 3, and its length
    // is counted in UTF-16 units by way of QString: "ni" gives 3..5, and an emoji outside the
    // basic plane counts as two.
    if (text.empty())
      marked.reset();
    else
      marked =
          Utf16Range{3, 3 + static_cast<std::size_t>(QString::fromUtf8(text.data(), text.size()).size())};
  }
  std::optional<Bounds> bounds_for_range(Utf16Range range) override {
    // Queries are logged in the same list as edits, so a test that compares the list would also
    // notice an unexpected bounds query.
    calls.push_back("bounds " + describe(range));
    return Bounds{{10, 20}, {5, 18}};
  }
  std::optional<std::size_t> character_index_for_point(Point) override { return std::nullopt; }

 private:
  static std::string describe(std::optional<Utf16Range> r) {
    return r ? std::to_string(r->start) + ".." + std::to_string(r->end) : "none";
  }
};

class QtInputMethod : public ::testing::Test {
 protected:
  void SetUp() override {
    support::start_offscreen_qt();
    WindowOptions options;
    // The window stays hidden; events are sent straight to its native object and need no focus.
    options.show = false;
    window = std::make_unique<qt::QtWindow>(options, support::qt_text_system_with_fonts(), nullptr);
    handler = std::make_shared<RecordingHandler>();
    // The fixture keeps its own shared pointer, so the calls can still be read while the window
    // uses the handler.
    window->set_input_handler(handler);
  }

  // sendEvent delivers before it returns, so the calls are recorded by the next line and the event
  // can live on the stack.
  void send(QInputMethodEvent& event) { QCoreApplication::sendEvent(&window->native(), &event); }

  std::unique_ptr<qt::QtWindow> window;
  std::shared_ptr<RecordingHandler> handler;
};

TEST_F(QtInputMethod, CompositionIsMarkedThenCommittedInUtf16) {
  // The attribute holds the cursor's start and length. The length of 1 does not widen the
  // selection: the handler is given 2..2.
  QInputMethodEvent compose("ni", {{QInputMethodEvent::Cursor, 2, 1}});
  send(compose);
  QInputMethodEvent longer("nih", {{QInputMethodEvent::Cursor, 1, 1}});
  send(longer);
  // The commit has no composition text. It must arrive as one replace call, without a separate
  // call to clear the mark.
  QInputMethodEvent commit;
  commit.setCommitString("你好😀");
  send(commit);
  EXPECT_EQ(handler->calls,
            (std::vector<std::string>{"mark none ni 2..2", "mark none nih 1..1", "replace none 你好😀"}));
}

TEST_F(QtInputMethod, EmptyEventWhileComposingCancels) {
  QInputMethodEvent compose("ka", {});
  send(compose);
  // Neither composition nor commit text is set. The handler gets an empty mark, which leaves two
  // spaces in the logged line.
  QInputMethodEvent cancel;
  send(cancel);
  EXPECT_EQ(handler->calls, (std::vector<std::string>{"mark none ka none", "mark none  none"}));
}

TEST_F(QtInputMethod, ReplacementCountsFromTheCaret) {
  // An input method correcting the two units before the caret (selection 3..3).
  QInputMethodEvent correct;
  // The start is -2 from the caret at 3 and the length is 2, giving 1..3.
  correct.setCommitString("é", -2, 2);
  send(correct);
  EXPECT_EQ(handler->calls, (std::vector<std::string>{"replace 1..3 é"}));
}

TEST_F(QtInputMethod, QueriesAreAnsweredFromTheHandler) {
  QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImCursorRectangle | Qt::ImCursorPosition);
  QCoreApplication::sendEvent(&window->native(), &query);
  EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());
  EXPECT_EQ(query.value(Qt::ImCursorRectangle).toRectF(), QRectF(10, 20, 5, 18));
  EXPECT_EQ(query.value(Qt::ImCursorPosition).toInt(), 3);

  // Without a handler the window must report input as disabled and return no cursor rectangle,
  // instead of repeating the earlier answers.
  window->set_input_handler(nullptr);
  QInputMethodQueryEvent without(Qt::ImEnabled | Qt::ImCursorRectangle);
  QCoreApplication::sendEvent(&window->native(), &without);
  EXPECT_FALSE(without.value(Qt::ImEnabled).toBool());
  EXPECT_FALSE(without.value(Qt::ImCursorRectangle).isValid());
}

TEST(QtClipboard, SeveralMimeTypesRoundTripAndTextIsRepaired) {
  support::start_offscreen_qt();
  qt::QtPlatform platform;
  ClipboardItem item;
  item.entries = {
      {"text/plain", "olá"}, {"text/html", "<b>olá</b>"}, {"application/x-velmora-markdown", "**olá**"}};
  platform.write_to_clipboard(item);
  const auto read = platform.read_from_clipboard();
  ASSERT_TRUE(read);
  for (const ClipboardEntry& entry : item.entries) {
    SCOPED_TRACE(entry.mime_type);
    const std::string* data = read->find(entry.mime_type);
    // find returns a pointer that is null for an absent type, so it is checked before it is read.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(*data, entry.data);
  }

  // Another program may put bytes that are no UTF-8 under a text type.
  auto* foreign = new QMimeData;
  // The literal is split because a hex escape takes every hex digit that follows, and "b" is one.
  foreign->setData("text/x-other", QByteArray("a\xff"
                                              "b"));
  // The clipboard takes ownership of the mime data, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(foreign);
  const auto repaired = platform.read_from_clipboard();
  ASSERT_TRUE(repaired);
  ASSERT_NE(repaired->find("text/x-other"), nullptr);
  // The one invalid byte becomes U+FFFD, which is three bytes in UTF-8, and the letters around it
  // survive.
  EXPECT_EQ(*repaired->find("text/x-other"),
            "a\xef\xbf\xbd"
            "b");
}

TEST(QtPlatformServices, DisplaysAndNoTrayWithoutError) {
  support::start_offscreen_qt();
  qt::QtPlatform platform;
  const auto displays = platform.displays();
  ASSERT_FALSE(displays.empty());
  // Exactly one display may be primary, however many the platform reports.
  EXPECT_EQ(
      std::count_if(displays.begin(), displays.end(), [](const PlatformDisplay& d) { return d.primary; }), 1);
  EXPECT_GT(displays.front().bounds.size.width, 0);
  // The offscreen platform has no tray: no icon, and nothing fails.
  TrayIconOptions options;
  options.tooltip = "Velmora";
  EXPECT_EQ(platform.create_tray_icon(std::move(options)), nullptr);
}

}  // namespace
