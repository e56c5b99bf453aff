// The pre-pass that turns a formula's pattern into one RE2 reads the same way.

#include <vector>

#include "tabrix/functions/regex.hpp"

namespace tabrix::functions::regex {

namespace {

using core::CellError;

// Unicode forms of the Perl classes (RE2's are ASCII). Word characters: letters, letter
// numbers, marks, decimal digits, connector punctuation and the joiners; white space: the
// separators of category Z, the ASCII controls that space and NEL.
constexpr std::string_view kDigit = "\\p{Nd}";
constexpr std::string_view kWordItems = "\\p{L}\\p{Nl}\\p{M}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}";
constexpr std::string_view kSpaceItems = "\\t\\n\\v\\f\\r \\x{85}\\p{Z}";

class Prepass {
 public:
  explicit Prepass(std::string_view p) : p_(p) {}

  std::expected<std::string, CellError> run() {
    out_.reserve(p_.size() + 16);
    verbose_.push_back(false);
    while (i_ < p_.size()) {
      if (!step()) return std::unexpected(CellError::Value);
    }
    if (class_open_) return std::unexpected(CellError::Value);
    return std::move(out_);
  }

 private:
  bool verbose() const { return verbose_.back(); }

  // Skips white space and comments in verbose mode; true when something was skipped.
  bool skip_verbose() {
    if (!verbose()) return false;
    const char c = p_[i_];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      ++i_;
      return true;
    }
    if (c == '#' && !class_open_) {
      while (i_ < p_.size() && p_[i_] != '\n') ++i_;
      return true;
    }
    return false;
  }

  bool step() {
    if (skip_verbose()) return true;
    const char c = p_[i_];
    if (c == '\\') return escape();
    if (class_open_) return class_char();
    switch (c) {
      case '[':
        return open_class();
      case '(':
        return open_group();
      case ')':
        if (verbose_.size() > 1) verbose_.pop_back();
        if (depth_ > 0) --depth_;
        out_.push_back(c);
        ++i_;
        return true;
      default:
        out_.push_back(c);
        ++i_;
        return true;
    }
  }

  bool escape() {
    if (i_ + 1 >= p_.size()) {
      out_.push_back('\\');
      ++i_;
      return true;
    }
    const char e = p_[i_ + 1];
    i_ += 2;
    switch (e) {
      case 'd':
        out_.append(kDigit);
        return true;
      case 'D':
        out_.append("\\P{Nd}");
        return true;
      case 'w':
      case 's': {
        const std::string_view items = e == 'w' ? kWordItems : kSpaceItems;
        if (class_open_) {
          out_.append(items);
        } else {
          out_.append("[").append(items).append("]");
        }
        return true;
      }
      case 'W':
      case 'S':
        // A negated union has no spelling inside a class.
        if (class_open_) return false;
        out_.append("[^").append(e == 'W' ? kWordItems : kSpaceItems).append("]");
        return true;
      case 'C':
      case 'Q':
      case 'E':
        return false;
      default:
        out_.push_back('\\');
        out_.push_back(e);
        return true;
    }
  }

  bool open_class() {
    class_open_ = true;
    out_.push_back('[');
    ++i_;
    if (i_ < p_.size() && p_[i_] == '^') {
      out_.push_back('^');
      ++i_;
    }
    // A ']' first in a class is a literal.
    if (i_ < p_.size() && p_[i_] == ']') {
      out_.append("\\]");
      ++i_;
    }
    return true;
  }

  bool class_char() {
    const char c = p_[i_];
    if (c == ']') {
      class_open_ = false;
      out_.push_back(c);
      ++i_;
      return true;
    }
    if (c == '[') {
      // Only a POSIX class "[:name:]" may open inside a class.
      if (i_ + 1 >= p_.size() || p_[i_ + 1] != ':') return false;
      const std::size_t close = p_.find(":]", i_ + 2);
      if (close == std::string_view::npos) return false;
      out_.append(p_.substr(i_, close + 2 - i_));
      i_ = close + 2;
      return true;
    }
    if ((c == '&' || c == '-' || c == '~') && i_ + 1 < p_.size() && p_[i_ + 1] == c) return false;
    out_.push_back(c);
    ++i_;
    return true;
  }

  bool open_group() {
    if (++depth_ > kMaxNesting) return false;
    ++i_;
    const std::string_view rest = p_.substr(i_);
    if (!rest.starts_with('?')) {
      out_.push_back('(');
      verbose_.push_back(verbose());
      return true;
    }
    // Named groups in the spelling RE2 knows.
    if (rest.starts_with("?<") && !rest.starts_with("?<=") && !rest.starts_with("?<!")) {
      out_.append("(?P<");
      i_ += 2;
      verbose_.push_back(verbose());
      return true;
    }
    // Flags: "(?flags)" sets them for the rest of the enclosing group, "(?flags:...)" for
    // the group it opens. The verbose flag is ours to apply.
    std::size_t j = 1;
    bool negate = false;
    bool x_set = verbose();
    std::string kept;
    while (j < rest.size()) {
      const char f = rest[j];
      if (f == ':' || f == ')') break;
      if (f == '-') {
        negate = true;
        kept.push_back(f);
      } else if (f == 'x') {
        x_set = !negate;
      } else if (f == 'i' || f == 'm' || f == 's' || f == 'U') {
        kept.push_back(f);
      } else {
        // Anything else (look-around, an unknown flag) goes to RE2, which refuses it.
        out_.push_back('(');
        verbose_.push_back(verbose());
        return true;
      }
      ++j;
    }
    if (j >= rest.size()) return false;
    if (!kept.empty() && kept.back() == '-') kept.pop_back();
    i_ += j + 1;
    if (rest[j] == ')') {
      --depth_;
      verbose_.back() = x_set;
      if (!kept.empty()) out_.append("(?").append(kept).append(")");
      return true;
    }
    out_.append(kept.empty() ? "(?:" : "(?" + kept + ":");
    verbose_.push_back(x_set);
    return true;
  }

  std::string_view p_;
  std::size_t i_ = 0;
  std::string out_;
  std::size_t depth_ = 0;
  bool class_open_ = false;
  std::vector<bool> verbose_;
};

}  // namespace

std::expected<std::string, CellError> prepare(std::string_view pattern) {
  if (pattern.size() > kMaxPatternBytes) return std::unexpected(CellError::Value);
  return Prepass(pattern).run();
}

}  // namespace tabrix::functions::regex
