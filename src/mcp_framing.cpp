// The JSON-RPC framing: lines in (blank lines, bounds, parsing), envelopes and compact text out, and
// the loop over standard input and output.
#include <signal.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/try.h"
#include "base/utf8.h"
#include "src/json_text.h"
#include "src/mcp.h"
#include "src/mcp_internal.h"

namespace mcp {
namespace {

// What one line may cost: deep nesting makes writing recursive, and the reader's member lookups grow
// with an object's size. Lines beyond these bounds are answered as parse errors before they reach the
// parser.
constexpr size_t kMaxNestingDepth = 128;
constexpr size_t kMaxObjectMembers = 50'000;

constexpr size_t kReadChunk = 64 * 1024;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A block view of a 2 MB page builds and frees tens of megabytes. Blocks up to this size come from the
// heap rather than fresh mappings, and the heap keeps up to this much free memory, so that the next
// large reply reuses pages instead of faulting every one of them in again.
constexpr int kLargestHeapBlockBytes = 32 << 20;
constexpr int kKeptFreeHeapBytes = 128 << 20;

// A linear pass over the line's structure (strings skipped) that refuses deep nesting and oversized
// objects. Malformed text passes: the parser rejects it.
bool within_bounds(std::string_view line) {
  struct Frame {
    bool object;
    size_t members;
  };
  std::vector<Frame> open;
  bool within = true;
  scan_outside_strings(line, [&](size_t i) {
    switch (line[i]) {
      case '{':
      case '[':
        if (open.size() == kMaxNestingDepth) within = false;
        open.push_back({line[i] == '{', 0});
        break;
      case '}':
      case ']':
        if (!open.empty()) open.pop_back();
        break;
      case ':':
        // Outside strings a colon only ever separates an object member's key from its value.
        if (!open.empty() && open.back().object && ++open.back().members > kMaxObjectMembers) within = false;
        break;
      default:
        break;
    }
    return within ? i + 1 : std::string_view::npos;
  });
  return within;
}

// Builds the parsed value from the parser's events. nlohmann's ordered object looks every key up
// linearly on insertion, which makes an object of many members quadratic; here each open object keeps
// an index of its keys, and a repeated key replaces the earlier value as the plain parser does.
class ValueBuilder : public nlohmann::json_sax<Json> {
 public:
  // `wide` are the numbers of the line that were written as the largest double in their place.
  explicit ValueBuilder(std::vector<WideNumber> wide = {}) : wide_(std::move(wide)) {}

  bool null() override { return add(Json(nullptr)); }
  bool boolean(bool value) override { return add(Json(value)); }
  bool number_integer(number_integer_t value) override {
    next_number();
    // Only a number written with a minus sign arrives here, so a zero was written -0, which the value
    // would write as 0.
    const bool negative_zero_id = value == 0 && at_top_level_id();
    if (!add(Json(value))) return false;
    if (negative_zero_id) id_text_ = "-0";
    return true;
  }
  bool number_unsigned(number_unsigned_t value) override {
    next_number();
    return add(Json(value));
  }
  bool number_float(number_float_t value, const string_t& written) override {
    const WideNumber* wide = next_number();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    if (wide) value = wide->negative ? -kInfinity : kInfinity;
    const bool id = at_top_level_id();
    if (!add(Json(value))) return false;
    if (id) id_text_ = wide ? wide->written : written;
    return true;
  }
  bool string(string_t& value) override { return add(Json(std::move(value))); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    open_.push_back({Json::object(), {}, {}});
    return true;
  }
  bool key(string_t& value) override {
    open_.back().key = std::move(value);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    open_.push_back({Json::array(), {}, {}});
    return true;
  }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  Json take() { return std::move(result_); }
  std::optional<std::string> take_id_text() { return std::move(id_text_); }

 private:
  struct Open {
    Json value;
    std::unordered_map<std::string, size_t> keys;  // objects: where each key stands
    std::string key;                               // objects: the key of the value being read
  };

  // The wide number that the number read now stands for; none for a number as written.
  const WideNumber* next_number() {
    const size_t ordinal = numbers_++;
    if (next_wide_ == wide_.size() || wide_[next_wide_].ordinal != ordinal) return nullptr;
    return &wide_[next_wide_++];
  }

  // Whether the value read next is the message's `id` member.
  bool at_top_level_id() const {
    return open_.size() == 1 && open_.back().value.is_object() && open_.back().key == "id";
  }

  bool add(Json value) {
    // The last `id` member of the message decides, as its value does: a number sets its text again.
    if (at_top_level_id()) id_text_.reset();
    if (open_.empty()) {
      result_ = std::move(value);
      return true;
    }
    Open& top = open_.back();
    if (top.value.is_array()) {
      top.value.get_ref<Json::array_t&>().push_back(std::move(value));
      return true;
    }
    // The ordered map is a vector of pairs: appending to it skips its linear search for the key.
    auto& members =
        static_cast<std::vector<Json::object_t::value_type>&>(top.value.get_ref<Json::object_t&>());
    const auto [at, inserted] = top.keys.try_emplace(top.key, members.size());
    if (inserted)
      members.emplace_back(std::move(top.key), std::move(value));
    else
      members[at->second].second = std::move(value);
    return true;
  }

  bool close() {
    Json value = std::move(open_.back().value);
    open_.pop_back();
    return add(std::move(value));
  }

  std::vector<Open> open_;
  Json result_;
  std::optional<std::string> id_text_;
  std::vector<WideNumber> wide_;
  size_t numbers_ = 0;    // numbers read so far
  size_t next_wide_ = 0;  // the first of `wide_` not yet read
};

// The one JSON value of the text, with `wide` the numbers written as the largest double in it.
std::optional<Message> parse_value(std::string_view text, std::vector<WideNumber> wide) {
  try {
    ValueBuilder builder(std::move(wide));
    if (!Json::sax_parse(text, &builder)) return std::nullopt;
    return Message{builder.take(), builder.take_id_text()};
  } catch (...) {
    return std::nullopt;
  }
}

// --- Standard input and output ---------------------------------------------------------------------

// Lines of standard input, read straight from the descriptor so that a read error is seen as such.
// Input is text: a line that is not UTF-8 is a read error, which ends the server.
class LineReader {
 public:
  // The next line without its "\n" or "\r\n"; none at the end of input.
  Result<std::optional<std::string>> next() {
    for (;;) {
      const size_t newline = buffer_.find('\n', scanned_);
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(begin_, newline - begin_);
        begin_ = scanned_ = newline + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return text_line(std::move(line));
      }
      if (at_end_) {
        if (begin_ == buffer_.size()) return std::optional<std::string>();
        std::string last = buffer_.substr(begin_);
        begin_ = scanned_ = buffer_.size();
        return text_line(std::move(last));
      }
      // Lines already handed out are dropped once per read, not once per line.
      buffer_.erase(0, begin_);
      begin_ = 0;
      scanned_ = buffer_.size();
      char chunk[kReadChunk];
      const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(os_error_message(errno));
      }
      if (n == 0) {
        at_end_ = true;
      } else {
        buffer_.append(chunk, static_cast<size_t>(n));
      }
    }
  }

 private:
  static Result<std::optional<std::string>> text_line(std::string line) {
    if (!utf8::is_valid(line)) return fail("stream did not contain valid UTF-8");
    return std::optional<std::string>(std::move(line));
  }

  std::string buffer_;
  size_t begin_ = 0;    // start of the first line not yet handed out
  size_t scanned_ = 0;  // where the search for the next line end resumes
  bool at_end_ = false;
};

// Writes the whole text to standard output unbuffered, so the reply is flushed once this returns.
Result<void> write_out(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_message(errno));
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

// --- Lines -----------------------------------------------------------------------------------------

std::optional<Message> parse(std::string_view line) {
  // The parser reads a NUL byte as the end of its input; JSON text never holds one.
  if (line.find('\0') != std::string_view::npos || !within_bounds(line)) return std::nullopt;
  // The parser also skips a leading byte-order mark, which is no JSON white space: such a line is not
  // one JSON value.
  if (line.starts_with(kByteOrderMark)) return std::nullopt;
  if (auto message = parse_value(line, {})) return message;
  std::vector<WideNumber> wide;
  std::string tamed = tame_wide_numbers(line, wide);
  if (wide.empty()) return std::nullopt;
  return parse_value(tamed, std::move(wide));
}

Json success(Json id, Json result) {
  Json reply = Json::object();
  reply["jsonrpc"] = kJsonRpcVersion;
  reply["id"] = std::move(id);
  reply["result"] = std::move(result);
  return reply;
}

std::string compact(const Json& value) {
  try {
    std::string text;
    json_text::append(text, value);
    return text;
  } catch (...) {
    // Only allocation can fail here; the client then reads a generic internal error.
    return std::string(kInternalErrorReply);
  }
}

Json error(Json id, int code, std::string_view message) {
  Json body = Json::object();
  body["code"] = code;
  body["message"] = message;
  Json reply = Json::object();
  reply["jsonrpc"] = kJsonRpcVersion;
  reply["id"] = std::move(id);
  reply["error"] = std::move(body);
  return reply;
}

void keep_heap_for_reuse() {
#ifdef __GLIBC__
  ::mallopt(M_MMAP_THRESHOLD, kLargestHeapBlockBytes);
  ::mallopt(M_TRIM_THRESHOLD, kKeptFreeHeapBytes);
#endif
}

Result<void> serve(store::Store store) {
  keep_heap_for_reuse();
  // A reader that went away must end the loop with an error like any other write failure, not kill the
  // process before the presence session removes its lock file.
  ::signal(SIGPIPE, SIG_IGN);
  Server server(store);
  LineReader input;
  std::string reply;  // kept across lines, so that a reply of a usual size needs no new memory
  for (;;) {
    auto line = input.next();
    TRY(line);
    if (!*line) return {};
    reply.clear();
    auto answered = server.respond(**line, reply);
    TRY(answered);
    if (!*answered) continue;
    reply.push_back('\n');
    if (auto written = write_out(reply); !written) return written;
  }
}

}  // namespace mcp
