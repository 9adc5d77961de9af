// The editor's clipboard in a real X session: blocks copied in the `velmora` window are read by another
// program (xclip) as HTML, plain text and our own Markdown, and what another program offers (a
// browser's HTML fragment, plain lines) is pasted into the window and stored as Markdown.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/xvfb.h"
#include "tests/ui/support/x11_session.h"

namespace {

using namespace std::chrono_literals;
using x11_session::Json;
using x11_session::tool;

constexpr const char* CHILD_VARIABLE = "VELMORA_RICH_CLIPBOARD_X11_CHILD";
// Past the window's first poll and its first frames, with room for a loaded machine.
constexpr auto SETTLE = 1500ms;
// The name under which our own Markdown travels on the X clipboard.
constexpr const char* MARKDOWN_TARGET = "application/x-app.velmora.markdown";

// A heading, a paragraph with bold, italic and both, and lists long enough to fill the middle of the
// window, so that a click there lands on a block whatever the layout around the page.
constexpr const char* PAGE =
    "# Compras da semana\n"
    "\n"
    "Levar **sacolas**, *dinheiro* e ***paciência***.\n"
    "\n"
    "- arroz\n- feijão\n- café\n- leite\n- pão\n- frutas\n- ovos\n- queijo\n"
    "\n"
    "1. mercado\n2. feira\n";

void run_under_xvfb(const std::string& test) {
  const auto result = testing_support::run_test_under_xvfb(test, CHILD_VARIABLE);
  if (!result) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  EXPECT_EQ(result->status, 0) << result->out << result->err;
  std::printf("%s", result->out.c_str());
}

bool is_child() {
  return std::getenv(CHILD_VARIABLE) != nullptr;
}

void key(const std::string& keys) {
  ASSERT_EQ(tool({"xdotool", "key", "--clearmodifiers", keys}).status, 0) << keys;
}

// A press well inside the page area puts the caret into a block of the editor.
void click_into_page(const std::string& window) {
  x11_session::focus(window);
  const auto size = x11_session::window_size(window);
  ASSERT_TRUE(size.has_value());
  const std::string x = std::to_string(size->first * 6 / 10);
  const std::string y = std::to_string(size->second / 2);
  ASSERT_EQ(tool({"xdotool", "mousemove", "--window", window, x, y, "click", "1"}).status, 0);
}

// What the clipboard's owner gives for `target`, as another program reads it.
std::string clipboard(const std::string& target) {
  return tool({"xclip", "-selection", "clipboard", "-o", "-t", target}).out;
}

bool offers(const std::string& target) {
  const std::string targets = clipboard("TARGETS");
  return ("\n" + targets).find("\n" + target + "\n") != std::string::npos;
}

struct Offer {
  const char* what;
  // The X target xclip serves, or empty for its plain-text default.
  std::string target;
  std::string content;
  std::string stored;
};

TEST(RichClipboardX11, CopiedBlocksReachOtherProgramsAndTheirOffersPasteAsBlocks) {
  if (!is_child())
    return run_under_xvfb("RichClipboardX11.CopiedBlocksReachOtherProgramsAndTheirOffersPasteAsBlocks");
  if (testing_support::find_program("xclip").empty()) GTEST_SKIP() << "xclip is not installed";
  auto wm = x11_session::start_window_manager();
  x11_session::Session session;
  const Json created = session.call("create_note", {{"title", "Compras"}, {"markdown", PAGE}});
  const std::string id = created["structuredContent"]["id"];
  ASSERT_FALSE(id.empty()) << created.dump();
  ASSERT_EQ(session.call("select_note", {{"id", id}})["isError"], false);
  session.start_window();
  const std::string window = session.visible_window();
  ASSERT_FALSE(window.empty()) << session.window_errors();
  std::this_thread::sleep_for(SETTLE);

  // Select-all and copy in the editor: every flavour carries the whole page.
  click_into_page(window);
  key("ctrl+a");
  key("ctrl+c");
  ASSERT_TRUE(x11_session::wait_until([] { return offers("text/html"); })) << clipboard("TARGETS");
  EXPECT_TRUE(offers(MARKDOWN_TARGET)) << clipboard("TARGETS");
  EXPECT_EQ(clipboard("text/html"),
            "<meta charset=\"utf-8\"><div><h1>Compras da semana</h1>"
            "<p>Levar <strong>sacolas</strong>, <em>dinheiro</em> e <em><strong>paciência</strong></em>.</p>"
            "<ul><li>arroz</li><li>feijão</li><li>café</li><li>leite</li><li>pão</li><li>frutas</li>"
            "<li>ovos</li><li>queijo</li></ul><ol start=\"1\"><li>mercado</li><li>feira</li></ol></div>");
  const std::string plain =
      "Compras da semana\n\nLevar sacolas, dinheiro e paciência.\n\narroz\n\nfeijão\n\ncafé\n\nleite\n\n"
      "pão\n\nfrutas\n\novos\n\nqueijo\n\nmercado\n\nfeira";
  EXPECT_EQ(clipboard("UTF8_STRING"), plain);
  EXPECT_EQ(clipboard("text/plain;charset=utf-8"), plain);
  EXPECT_EQ(clipboard(MARKDOWN_TARGET),
            "# Compras da semana\n\nLevar **sacolas**, *dinheiro* e ***paciência***\\.\n\n"
            "- arroz\n- feijão\n- café\n- leite\n- pão\n- frutas\n- ovos\n- queijo\n\n1. mercado\n2. feira");
  EXPECT_EQ(session.note(id)["revision"], 1) << "copying changes nothing";
  x11_session::screenshot(window, "rich_clipboard_copied.png");

  // Another program owns the clipboard and offers one flavour; select-all and paste in the editor
  // (the caret is still there) replaces the page's blocks, which autosave stores. The blocks are
  // written afresh (a list item may follow a paragraph directly); the text after the last block, the
  // page's final line break, stays.
  const std::vector<Offer> offers_in_turn = {
      {"a browser's fragment: marks by element and by style, a link, a nested list", "text/html",
       "<meta charset='utf-8'><h2 style=\"color: rgb(0, 0, 0);\">Do navegador</h2>"
       "<p>Texto <b>forte</b>, <i>inclinado</i>, <span style=\"font-weight: 700;\">pesado</span> e "
       "<a href=\"https://example.com/a?b=1\">um link</a>.</p>"
       "<ul><li>primeiro<ul><li>aninhado</li></ul></li><li>último</li></ul>",
       "## Do navegador\n\nTexto **forte**, *inclinado*, **pesado** e [um "
       "link](https://example.com/a?b=1)\\.\n"
       "- primeiro\n- aninhado\n- último\n"},
      {"plain lines, one paragraph each", "", "Primeira linha\nSegunda com acentuação",
       "Primeira linha\n\nSegunda com acentuação\n"},
  };
  int revision = 1;
  for (const Offer& offer : offers_in_turn) {
    SCOPED_TRACE(offer.what);
    const auto file = session.folder() / "offer";
    {
      std::FILE* out = std::fopen(file.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      std::fwrite(offer.content.data(), 1, offer.content.size(), out);
      std::fclose(out);
    }
    std::vector<std::string> argv{testing_support::find_program("xclip"), "-quiet", "-selection",
                                  "clipboard"};
    if (!offer.target.empty()) argv.insert(argv.end(), {"-t", offer.target});
    argv.insert(argv.end(), {"-i", file.string()});
    x11_session::Background owner(argv, x11_session::display_environment(), session.folder() / "xclip.err",
                                  session.folder() / "xclip.out");
    ASSERT_TRUE(owner.started());
    const std::string probe = offer.target.empty() ? "UTF8_STRING" : offer.target;
    ASSERT_TRUE(x11_session::wait_until([&] { return clipboard(probe) == offer.content; }));

    key("ctrl+a");
    key("ctrl+v");
    ++revision;
    EXPECT_TRUE(x11_session::wait_until([&] { return session.note(id)["revision"] == revision; }))
        << session.note(id).dump();
    EXPECT_EQ(session.note(id)["markdown"], offer.stored);
    owner.stop();
  }
  x11_session::screenshot(window, "rich_clipboard_pasted.png");
  EXPECT_EQ(session.stop(), 0) << session.window_errors();
}

}  // namespace
