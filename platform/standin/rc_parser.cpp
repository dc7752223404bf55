// Reads the program's resource script into dialog and menu templates: a small preprocessor, then the statements.
#include "rc_parser.h"

#include <cctype>
#include <deque>
#include <set>

#include "winsys_rc.h"

namespace zarvo::standin::rc {

namespace {

// Turns resource script text into dialog, menu, icon and version records in three passes. Lexer
// cuts a file into directives and tokens, Preprocessor settles conditionals, includes and macros
// and leaves one flat token list, and Parser walks that list statement by statement. Both later
// passes hand arithmetic to Expression, which moves the caller's own position forward. Errors go
// to one shared Failure that keeps the first report, and a false return carries the stop up
// through the callers. The caller's script is replaced only when the whole run has succeeded.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // toupper is defined for unsigned char values and EOF, so a plain char that is negative,
        // as a byte above 127 may be, has to be cast first.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Names and window classes are folded once with this when they are stored, so that later
// comparisons can be exact.
std::string upperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// Source files are looked up by bare name, so "res/dialogs.h" and "..\dialogs.h" both find the
// entry "dialogs.h". Two files of the same name in different directories cannot be told apart.
std::string_view baseName(std::string_view path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The lexer never produces End. It is the default kind of a Token, which the peek methods return
// once the list is used up.
enum class Kind { Identifier, Number, String, Punct, End };

struct Token {
    Kind kind = Kind::End;
    // For a number this is its spelling in the source, suffix included, which error messages
    // quote. A string can hold the same characters as a punctuator, so check the kind before
    // comparing the text.
    std::string text;  // identifier, punctuator, or the decoded string
    std::int64_t number = 0;
    // Points into the Preprocessor's list of file names, so tokens must not be used after that
    // Preprocessor is gone.
    const std::string* file = nullptr;
    int line = 0;
    bool spaceBefore = false;  // in a directive: whitespace came before it (NAME( versus NAME ()
};

// One line of a file as the preprocessor sees it: a directive or ordinary tokens.
struct Item {
    bool directive = false;
    std::vector<Token> tokens;  // of the directive (after the '#'), or one ordinary token
    // The line of the '#' for a directive. An #if that is never closed is reported here.
    int line = 0;
};

// Collects the error of one parse. The fail methods return false so that a method can report and
// give up in a single return statement.
class Failure {
public:
    explicit Failure(ParseError& error) : error_(error) {}
    bool fail(const std::string* file, int line, std::string message) {
        // Only the first report counts, since it lies nearest to the cause. Later ones change
        // nothing.
        if (!failed_) {
            // The name is copied, so the error stays readable after the token and the Preprocessor
            // are gone. A null file leaves it empty, which describe() words differently.
            error_.file = file ? *file : std::string();
            error_.line = line;
            error_.message = std::move(message);
            failed_ = true;
        }
        return false;
    }
    bool fail(const Token& at, std::string message) { return fail(at.file, at.line, std::move(message)); }
    bool failed() const { return failed_; }

private:
    ParseError& error_;
    bool failed_ = false;
};

// ---- Lexer ----

class Lexer {
public:
    // The text is only viewed and the file pointer is copied into the tokens, so the text must
    // outlive the lexer and the file name must outlive the tokens.
    Lexer(std::string_view text, const std::string* file, Failure& failure) : text_(text), file_(file), failure_(failure) {}

    // Splits the whole file into directives and ordinary tokens.
    bool run(std::vector<Item>& items) {
        // Stays true across blanks and comments, so an indented '#' or one after a comment still
        // opens a directive. The first ordinary token on a line clears it.
        bool lineStart = true;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
                lineStart = true;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
                continue;
            }
            // This has to come before nextToken, which would take the '/' as a division sign.
            if (startsComment()) {
                if (!skipComment()) return false;
                continue;
            }
            if (c == '#' && lineStart) {
                Item item;
                item.directive = true;
                item.line = line_;
                ++pos_;
                // The directive is copied out as one joined line and read by a second lexer,
                // because its end matters and ordinary tokens carry no mark for the end of a line.
                std::string directive = readDirectiveLine();
                Lexer inner(directive, file_, failure_);
                // The second lexer would otherwise count from 1. As continued lines were joined
                // with blanks, the directive's tokens all carry the line of the '#'.
                inner.line_ = item.line;
                if (!inner.tokens(item.tokens)) return false;
                items.push_back(std::move(item));
                lineStart = true;
                continue;
            }
            lineStart = false;
            Token token;
            if (!nextToken(token)) return false;
            // One item for each ordinary token keeps tokens and directives in file order, so a
            // macro takes effect from its #define onward and not earlier.
            Item item;
            item.line = token.line;
            item.tokens.push_back(std::move(token));
            items.push_back(std::move(item));
        }
        return true;
    }

    // Every token of the text (used for directive lines, which hold no newlines).
    bool tokens(std::vector<Token>& out) {
        bool space = false;
        while (true) {
            while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
                if (text_[pos_] == '\n') ++line_;
                ++pos_;
                space = true;
            }
            // Running out of text is success. An empty directive gives no tokens, which the
            // preprocessor accepts.
            if (pos_ >= text_.size()) return true;
            if (startsComment()) {
                if (!skipComment()) return false;
                space = true;
                continue;
            }
            Token token;
            if (!nextToken(token)) return false;
            token.spaceBefore = space;
            space = false;
            out.push_back(std::move(token));
        }
    }

private:
    // Reads the current character without a bounds check, so callers must first make sure that
    // pos_ is inside the text.
    bool startsComment() const {
        return text_[pos_] == '/' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == '/' || text_[pos_ + 1] == '*');
    }

    bool skipComment() {
        if (text_[pos_ + 1] == '/') {
            while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            return true;
        }
        // Remembered because line_ moves on inside the comment, and an unclosed one should be
        // reported where it opens.
        int startLine = line_;
        pos_ += 2;
        while (pos_ + 1 < text_.size() && !(text_[pos_] == '*' && text_[pos_ + 1] == '/')) {
            if (text_[pos_] == '\n') ++line_;
            ++pos_;
        }
        if (pos_ + 1 >= text_.size()) return failure_.fail(file_, startLine, "unterminated comment");
        pos_ += 2;
        return true;
    }

    // The rest of a directive line, joined over backslash-newlines; the newline itself is left.
    std::string readDirectiveLine() {
        std::string line;
        while (pos_ < text_.size() && text_[pos_] != '\n') {
            // Only a backslash directly before the newline joins lines, with either line ending. A
            // backslash followed by a blank is kept as a character.
            if (text_[pos_] == '\\' && pos_ + 1 < text_.size() &&
                (text_[pos_ + 1] == '\n' || (text_[pos_ + 1] == '\r' && pos_ + 2 < text_.size() && text_[pos_ + 2] == '\n'))) {
                pos_ += text_[pos_ + 1] == '\r' ? 3 : 2;
                ++line_;
                // The blank keeps the words on either side of the join apart. It also means that a
                // name split over two lines becomes two tokens.
                line += ' ';
                continue;
            }
            line += text_[pos_++];
        }
        return line;
    }

    // Expects pos_ on a character that is neither blank nor the start of a comment. Place and line
    // are stored first, then the first character decides which reader takes over.
    bool nextToken(Token& token) {
        token.file = file_;
        token.line = line_;
        char c = text_[pos_];
        // The L of a wide string is dropped and the string read like a plain one. An L followed by
        // anything else falls through and starts an identifier.
        if (c == 'L' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
            ++pos_;
            c = '"';
        }
        if (c == '"') return readString(token);
        if (std::isdigit(static_cast<unsigned char>(c))) return readNumber(token);
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t start = pos_;
            while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) ++pos_;
            token.kind = Kind::Identifier;
            token.text = std::string(text_.substr(start, pos_ - start));
            return true;
        }
        static constexpr std::string_view kTwoCharPuncts[] = {"&&", "||", "==", "!=", "<=", ">=", "<<", ">>"};
        // Pairs are tried before single characters, otherwise "<<" would come out as two "<"
        // tokens and Expression would not see a shift.
        for (std::string_view punct : kTwoCharPuncts) {
            if (text_.substr(pos_, 2) == punct) {
                token.kind = Kind::Punct;
                token.text = std::string(punct);
                pos_ += 2;
                return true;
            }
        }
        if (std::string_view(",|&+-~()!{}*/%<>=^").find(c) != std::string_view::npos) {
            token.kind = Kind::Punct;
            token.text = std::string(1, c);
            ++pos_;
            return true;
        }
        return failure_.fail(file_, line_, std::string("unexpected character '") + c + "'");
    }

    bool readNumber(Token& token) {
        std::size_t start = pos_;
        std::int64_t value = 0;
        int base = 10;
        if (text_[pos_] == '0' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
            base = 16;
            pos_ += 2;
        } else if (text_[pos_] == '0') {
            // The leading 0 is left for the loop, where it adds nothing. So "0" is zero, "010" is
            // 8, and "08" fails as a bad digit.
            base = 8;
        }
        // Outside hex the caller has already seen a digit. After "0x" one must still follow, so
        // "0x" alone is malformed.
        bool anyDigit = base != 16;
        while (pos_ < text_.size()) {
            int digit = -1;
            char d = text_[pos_];
            if (d >= '0' && d <= '9') digit = d - '0';
            else if (base == 16 && d >= 'a' && d <= 'f') digit = d - 'a' + 10;
            else if (base == 16 && d >= 'A' && d <= 'F') digit = d - 'A' + 10;
            if (digit < 0) break;
            if (digit >= base) return failure_.fail(file_, line_, "bad digit in number");
            // Cutting to 32 bits at each step keeps the 64-bit sum from overflowing however long
            // the number is. The value wraps: 0x100000001 reads as 1.
            value = (value * base + digit) & 0xFFFFFFFFLL;
            anyDigit = true;
            ++pos_;
        }
        while (pos_ < text_.size() && std::string_view("uUlL").find(text_[pos_]) != std::string_view::npos) ++pos_;
        // A letter straight after the number, past the u and l suffixes, is an error and does not
        // start a new token. For "12ab" the message quotes "12a", up to and including the first
        // character that does not fit.
        if (!anyDigit || (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))) {
            return failure_.fail(file_, line_, "malformed number '" + std::string(text_.substr(start, pos_ + 1 - start)) + "'");
        }
        token.kind = Kind::Number;
        token.number = value;
        token.text = std::string(text_.substr(start, pos_ - start));
        return true;
    }

    // "..." with C escapes; "" inside stands for one quote, as the resource compiler has it.
    bool readString(Token& token) {
        ++pos_;
        std::string value;
        while (true) {
            // A string may not run past its line, so a forgotten closing quote is caught on the
            // spot and does not swallow the statements below.
            if (pos_ >= text_.size() || text_[pos_] == '\n') return failure_.fail(file_, token.line, "unterminated string");
            char c = text_[pos_++];
            if (c == '"') {
                if (pos_ < text_.size() && text_[pos_] == '"') {
                    value += '"';
                    ++pos_;
                    continue;
                }
                break;
            }
            if (c != '\\') {
                value += c;
                continue;
            }
            if (pos_ >= text_.size()) return failure_.fail(file_, token.line, "unterminated string");
            char e = text_[pos_++];
            switch (e) {
            case 'a': value += '\a'; break;
            case 'b': value += '\b'; break;
            case 'f': value += '\f'; break;
            case 'n': value += '\n'; break;
            case 'r': value += '\r'; break;
            case 't': value += '\t'; break;
            case 'v': value += '\v'; break;
            // At most two hex digits are taken, so "\x41BC" is 'A' (4 * 16 + 1 = 65) followed by
            // the letters BC.
            case 'x': {
                int code = 0, digits = 0;
                while (pos_ < text_.size() && digits < 2 && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
                    char h = text_[pos_++];
                    code = code * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : std::toupper(h) - 'A' + 10);
                    ++digits;
                }
                value += static_cast<char>(code);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    // The digit in e is already the first of at most three. "\101" goes 1, 8, 65
                    // and gives 'A'; a fourth digit would be ordinary text.
                    int code = e - '0', digits = 1;
                    while (pos_ < text_.size() && digits < 3 && text_[pos_] >= '0' && text_[pos_] <= '7') {
                        code = code * 8 + (text_[pos_++] - '0');
                        ++digits;
                    }
                    value += static_cast<char>(code);
                } else {
                    value += e;  // \\ \" \' \? and anything else stand for themselves
                }
            }
        }
        token.kind = Kind::String;
        token.text = std::move(value);
        return true;
    }

    std::string_view text_;
    const std::string* file_;
    Failure& failure_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// ---- Expressions (shared by #if and the statements) ----

class Expression {
public:
    // undefinedIsZero: #if rules; otherwise an identifier is an error.
    Expression(const std::vector<Token>& tokens, std::size_t& pos, Failure& failure, bool undefinedIsZero)
        : t_(tokens), pos_(pos), failure_(failure), undefinedIsZero_(undefinedIsZero) {}

    // Reads the longest expression at the caller's position and leaves that position on the first
    // token it cannot use, such as a comma. Checking what follows is the caller's task.
    bool evaluate(std::int64_t& value) { return logicalOr(value); }
    // Takes a single operand. After NOT, style() needs this so that in "NOT A | B" only A is
    // cleared.
    bool unaryOperand(std::int64_t& value) { return unary(value); }
    bool bitOr(std::int64_t& value) { return binary(value, 0); }
    // Enters one level below '|', so a '|' is left for the caller to treat as a separator. The
    // tighter operators still work inside a term.
    bool bitXor(std::int64_t& value) { return binary(value, 1); }

private:
    // Past the end this gives a token of kind End, so the tests below need no bounds check of
    // their own.
    const Token& peek() const {
        static const Token end;
        return pos_ < t_.size() ? t_[pos_] : end;
    }
    bool isPunct(std::string_view p) const { return peek().kind == Kind::Punct && peek().text == p; }
    // The End token from peek() has no file or line. Errors at the end of the list therefore point
    // at the last real token, if there is one.
    const Token& lastOr() const { return pos_ < t_.size() ? t_[pos_] : (t_.empty() ? peek() : t_.back()); }

    bool logicalOr(std::int64_t& value) {
        if (!logicalAnd(value)) return false;
        while (isPunct("||")) {
            ++pos_;
            std::int64_t right;
            // The right side is read even when the left already decides the result, because
            // reading it is what moves the position past it.
            if (!logicalAnd(right)) return false;
            // The value becomes 0 or 1 only where the operator occurs. A lone operand passes
            // through unchanged, which matters because ids and coordinates are read through the
            // same path.
            value = (value || right) ? 1 : 0;
        }
        return true;
    }

    bool logicalAnd(std::int64_t& value) {
        if (!binary(value, 0)) return false;
        while (isPunct("&&")) {
            ++pos_;
            std::int64_t right;
            if (!binary(right, 0)) return false;
            value = (value && right) ? 1 : 0;
        }
        return true;
    }

    // Binary operators by C precedence, loosest first.
    bool binary(std::int64_t& value, int level) {
        // The index is the level: evaluate() reaches '|' at 0 and bitXor() starts at 1. Inserting
        // a row shifts those entry points.
        static const std::vector<std::vector<std::string_view>> kLevels = {
            {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<", ">", "<=", ">="}, {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}};
        if (level == static_cast<int>(kLevels.size())) return unary(value);
        // Operands are read one level tighter, which gives precedence and grouping from the left.
        // In "2 + 3 * 4" the right side of '+' comes back as 12, giving 14. In "10 - 4 - 3" the
        // right side is just 4, so the loop goes on with 6 - 3.
        if (!binary(value, level + 1)) return false;
        while (peek().kind == Kind::Punct) {
            const std::string& op = peek().text;
            bool found = false;
            for (std::string_view candidate : kLevels[level]) found = found || op == candidate;
            // An operator of another level is left in place for a looser level further up, or for
            // the caller.
            if (!found) break;
            const Token& at = peek();
            std::string which = op;
            ++pos_;
            std::int64_t right;
            if (!binary(right, level + 1)) return false;
            // Comparisons give 0 or 1. Shift counts are cut to 0 through 31 and a left shift to 32
            // bits, so 1 << 33 is 2. Sums, differences and products stay in 64 bits.
            if (which == "|") value |= right;
            else if (which == "^") value ^= right;
            else if (which == "&") value &= right;
            else if (which == "==") value = value == right;
            else if (which == "!=") value = value != right;
            else if (which == "<") value = value < right;
            else if (which == ">") value = value > right;
            else if (which == "<=") value = value <= right;
            else if (which == ">=") value = value >= right;
            else if (which == "<<") value = (value << (right & 31)) & 0xFFFFFFFFLL;
            else if (which == ">>") value >>= (right & 31);
            else if (which == "+") value += right;
            else if (which == "-") value -= right;
            else if (which == "*") value *= right;
            else {
                // This branch serves both '/' and '%', so one test covers both.
                if (right == 0) return failure_.fail(at, "division by zero");
                value = which == "/" ? value / right : value % right;
            }
        }
        return true;
    }

    bool unary(std::int64_t& value) {
        const Token& token = peek();
        if (token.kind == Kind::Punct && (token.text == "-" || token.text == "+" || token.text == "~" || token.text == "!")) {
            std::string op = token.text;
            ++pos_;
            // The recursion lets signs stack, as in "-~1", and applies the innermost first.
            if (!unary(value)) return false;
            // Minus keeps a true negative in 64 bits, while '~' is cut to 32 bits, so ~0x0F is
            // 0xFFFFFFF0 and not a negative number.
            if (op == "-") value = -value;
            else if (op == "~") value = ~value & 0xFFFFFFFFLL;
            else if (op == "!") value = !value;
            return true;
        }
        return primary(value);
    }

    bool primary(std::int64_t& value) {
        const Token& token = peek();
        switch (token.kind) {
        case Kind::Number:
            value = token.number;
            ++pos_;
            return true;
        case Kind::Identifier:
            // In #if, a name still left after macro expansion counts as 0. In a statement it is an
            // error, so a misspelt constant does not quietly become 0.
            if (undefinedIsZero_) {
                value = 0;
                ++pos_;
                return true;
            }
            return failure_.fail(token, "undefined symbol '" + token.text + "'");
        case Kind::Punct:
            if (token.text == "(") {
                ++pos_;
                // Starts again at the loosest level, so any operator may stand inside parentheses.
                if (!logicalOr(value)) return false;
                if (!isPunct(")")) return failure_.fail(lastOr(), "')' expected");
                ++pos_;
                return true;
            }
            return failure_.fail(token, "number expected, found '" + token.text + "'");
        case Kind::String:
            return failure_.fail(token, "number expected, found a string");
        case Kind::End:
            break;
        }
        return failure_.fail(lastOr(), "number expected at the end of the statement");
    }

    // Held by reference, so the token list must not change while an Expression is using it.
    const std::vector<Token>& t_;
    // The caller's own index. After a success the caller simply carries on from it.
    std::size_t& pos_;
    Failure& failure_;
    bool undefinedIsZero_;
};

// ---- Preprocessor ----

struct Macro {
    // Stored unexpanded. Macros named in the body are looked up at each use, so they may be
    // defined after this one.
    std::vector<Token> body;
    // The name still counts as defined for #ifdef, but expand() leaves its uses as they are.
    bool functionLike = false;
};

// One instance serves the main file and its includes. Macros and file names are shared across
// them, while the stack of open conditionals belongs to a single call of run().
class Preprocessor {
public:
    Preprocessor(const SourceFiles& files, Failure& failure) : files_(files), failure_(failure) {}

    // Appends the tokens of one file to out and calls itself for includes. includedFrom is null
    // for the main file alone, and depth is 0 there.
    bool run(std::string_view fileName, const Token* includedFrom, int depth, std::vector<Token>& out) {
        auto found = files_.find(baseName(fileName));
        if (found == files_.end()) {
            std::string message = "cannot find '" + std::string(fileName) + "'";
            return includedFrom ? failure_.fail(*includedFrom, message) : failure_.fail(nullptr, 0, message);
        }
        // Stops a file that keeps including itself. Any depth above 0 comes from an #include, so
        // includedFrom is not null here.
        if (depth > 16) return failure_.fail(*includedFrom, "includes nested too deeply");
        const std::string* file = &names_.emplace_back(found->first);
        std::vector<Item> items;
        Lexer lexer(found->second, file, failure_);
        // The whole file is cut into tokens before a conditional is looked at, so text in a
        // skipped block must still lex: an '@' inside "#if 0" fails.
        if (!lexer.run(items)) return false;

        struct Conditional {
            // Whether the surrounding text is active. Without it, an #else in a block nested in
            // skipped text would switch that text on.
            bool parentActive;
            bool active;
            // Set once a branch of this conditional has been chosen, which keeps a following #else
            // off.
            bool taken;
            bool elseSeen;
            int line;
        };
        std::vector<Conditional> conditions;
        // The innermost entry is enough, as its flag was already combined with that of its parent.
        auto active = [&] { return conditions.empty() || conditions.back().active; };

        for (const Item& item : items) {
            if (!item.directive) {
                if (active()) expand(item.tokens.front(), out, {});
                continue;
            }
            if (item.tokens.empty()) continue;  // a lone '#'
            const Token& name = item.tokens.front();
            const std::string& d = name.text;
            if (d == "ifdef" || d == "ifndef" || d == "if") {
                bool parent = active();
                bool condition = false;
                // In skipped text the condition is not evaluated, so an expression that makes no
                // sense there cannot fail the parse. The entry is pushed all the same, to pair
                // with its #endif.
                if (parent && !evaluateCondition(item.tokens, d, condition)) return false;
                conditions.push_back({parent, parent && condition, condition, false, item.line});
            } else if (d == "elif") {
                if (conditions.empty() || conditions.back().elseSeen) return failure_.fail(name, "#elif without #if");
                Conditional& c = conditions.back();
                bool condition = false;
                if (c.parentActive && !c.taken && !evaluateCondition(item.tokens, d, condition)) return false;
                c.active = c.parentActive && !c.taken && condition;
                c.taken = c.taken || condition;
            } else if (d == "else") {
                if (conditions.empty() || conditions.back().elseSeen) return failure_.fail(name, "#else without #if");
                Conditional& c = conditions.back();
                c.active = c.parentActive && !c.taken;
                c.taken = true;
                // From here on a second #else or an #elif in the same conditional is refused.
                c.elseSeen = true;
            } else if (d == "endif") {
                if (conditions.empty()) return failure_.fail(name, "#endif without #if");
                conditions.pop_back();
            } else if (!active()) {
                // The conditionals are handled above this test because nesting must be counted in
                // skipped text too. The directives below it, #error and unknown ones among them,
                // have effect only in active text.
                continue;
            } else if (d == "define") {
                if (item.tokens.size() < 2 || item.tokens[1].kind != Kind::Identifier) return failure_.fail(name, "#define needs a name");
                Macro macro;
                std::size_t bodyStart = 2;
                // NAME( with no blank between is a function-like macro; the parser never expands those.
                if (item.tokens.size() > 2 && item.tokens[2].text == "(" && item.tokens[2].kind == Kind::Punct && !item.tokens[2].spaceBefore) {
                    macro.functionLike = true;
                    while (bodyStart < item.tokens.size() && item.tokens[bodyStart].text != ")") ++bodyStart;
                    ++bodyStart;
                }
                // A name without a body gets an empty one, and its uses then vanish from the
                // output. The bound also covers a parameter list that is never closed, where
                // bodyStart is past the end.
                if (bodyStart < item.tokens.size()) macro.body.assign(item.tokens.begin() + bodyStart, item.tokens.end());
                // A second #define of a name replaces the first without complaint.
                macros_[item.tokens[1].text] = std::move(macro);
            } else if (d == "undef") {
                if (item.tokens.size() < 2) return failure_.fail(name, "#undef needs a name");
                macros_.erase(item.tokens[1].text);
            } else if (d == "include") {
                if (item.tokens.size() < 2 || item.tokens[1].kind != Kind::String) {
                    // <file>: the system headers of the Windows build have no place here.
                    return failure_.fail(name, "#include needs a \"file\" name");
                }
                // The included tokens land in out at exactly this point, and macros the file
                // defines stay in force after it.
                if (!run(item.tokens[1].text, &item.tokens[1], depth + 1, out)) return false;
            } else if (d == "pragma" || d == "line") {
                // code_page and once change nothing for us
            } else if (d == "error") {
                return failure_.fail(name, "#error in the resource script");
            } else {
                return failure_.fail(name, "unknown directive #" + d);
            }
        }
        // Each file must close its own conditionals: one cannot be opened in a header and ended by
        // its includer. The innermost open one is reported.
        if (!conditions.empty()) return failure_.fail(file, conditions.back().line, "#if without #endif");
        return true;
    }

private:
    // Replaces a token by its macro body, recursively, or passes it on unchanged. The set of names
    // being expanded is taken by value, so a name is blocked only within its own expansion. With A
    // defined as B and B as A, an A goes to B, then back to A, and stops there.
    void expand(const Token& token, std::vector<Token>& out, std::set<std::string> expanding) {
        if (token.kind == Kind::Identifier) {
            auto found = macros_.find(token.text);
            if (found != macros_.end() && !found->second.functionLike && !expanding.count(token.text)) {
                expanding.insert(token.text);
                for (const Token& part : found->second.body) {
                    Token placed = part;
                    placed.file = token.file;  // errors point at the use, not the definition
                    placed.line = token.line;
                    expand(placed, out, expanding);
                }
                return;
            }
        }
        out.push_back(token);
    }

    bool evaluateCondition(const std::vector<Token>& tokens, const std::string& directive, bool& result) {
        if (directive != "if") {
            if (tokens.size() < 2 || tokens[1].kind != Kind::Identifier) return failure_.fail(tokens[0], "#" + directive + " needs a name");
            bool defined = macros_.count(tokens[1].text) != 0;
            result = directive == "ifdef" ? defined : !defined;
            return true;
        }
        std::vector<Token> expanded;
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            // "defined NAME" must be settled before macros are expanded, or NAME would already
            // have been replaced by its body. With DEBUG defined as 0, "defined(DEBUG)" becomes
            // the number 1, while a plain DEBUG becomes 0.
            if (tokens[i].kind == Kind::Identifier && tokens[i].text == "defined") {
                std::size_t j = i + 1;
                bool parenthesised = j < tokens.size() && tokens[j].text == "(";
                if (parenthesised) ++j;
                if (j >= tokens.size() || tokens[j].kind != Kind::Identifier) return failure_.fail(tokens[i], "defined needs a name");
                Token value = tokens[i];
                value.kind = Kind::Number;
                value.number = macros_.count(tokens[j].text) ? 1 : 0;
                expanded.push_back(value);
                i = parenthesised ? j + 1 : j;
                continue;
            }
            expand(tokens[i], expanded, {});
        }
        std::size_t pos = 0;
        std::int64_t value = 0;
        Expression expression(expanded, pos, failure_, true);
        if (!expression.evaluate(value)) return false;
        // The evaluator stops quietly at the first token it cannot use, so leftovers, as in "#if 1
        // 2", have to be caught here.
        if (pos != expanded.size()) return failure_.fail(expanded[pos], "unexpected '" + expanded[pos].text + "' in #if");
        result = value != 0;
        return true;
    }

    const SourceFiles& files_;
    Failure& failure_;
    std::map<std::string, Macro> macros_;
    // Tokens hold pointers to these strings. A deque leaves its elements in place when it grows at
    // the end, whereas a vector could move them and break those pointers.
    std::deque<std::string> names_;
};

// ---- Statements ----

class Parser {
public:
    Parser(std::vector<Token> tokens, Failure& failure) : t_(std::move(tokens)), failure_(failure) {}

    // Reads statements of the form name, type, body until the tokens run out. Results are added
    // one at a time, so after a failure the script holds those read before it.
    bool run(ResourceScript& script) {
        while (peek().kind != Kind::End) {
            // Tested before the name, because LANGUAGE would otherwise pass as the name of a
            // resource. Its two values are checked as numbers and dropped.
            if (isKeyword("LANGUAGE")) {
                ++pos_;
                std::int64_t ignored;
                if (!number(ignored) || !comma() || !number(ignored)) return false;
                continue;
            }
            ResourceName name;
            if (!resourceName(name)) return false;
            const Token& type = peek();
            if (type.kind != Kind::Identifier) return failure_.fail(type, "resource type expected");
            ++pos_;
            bool ok = false;
            if (equalsNoCase(type.text, "DIALOGEX") || equalsNoCase(type.text, "DIALOG")) {
                DialogTemplate dialog;
                dialog.name = name;
                dialog.extended = equalsNoCase(type.text, "DIALOGEX");
                ok = parseDialog(dialog);
                // Must run before the new dialog is added, or it would find itself. Names need to
                // be unique only within one type: a dialog and a menu may share one.
                if (ok && !unique(script.findDialog(name), type, "dialog")) return false;
                if (ok) script.dialogs.push_back(std::move(dialog));
            } else if (equalsNoCase(type.text, "MENU")) {
                MenuTemplate menu;
                menu.name = name;
                skipMemoryFlags();
                ok = menuBlock(menu.items, 0);
                if (ok && !unique(script.findMenu(name), type, "menu")) return false;
                if (ok) script.menus.push_back(std::move(menu));
            } else if (equalsNoCase(type.text, "ICON")) {
                skipMemoryFlags();
                if (peek().kind != Kind::String) return failure_.fail(peek(), "icon file name expected");
                if (!unique(script.findIcon(name), type, "icon")) return false;
                // Only the file name is recorded; the icon file itself is not opened here.
                script.icons.push_back({name, next().text});
                ok = true;
            } else if (equalsNoCase(type.text, "VERSIONINFO")) {
                VersionResource version;
                version.name = name;
                ok = parseVersion(version);
                if (ok) script.versions.push_back(version);
            } else {
                // A type without a parser has no known form, so there would be no telling where
                // its statement ends. The run stops and does not skip it.
                return failure_.fail(type, "unsupported resource type " + type.text);
            }
            if (!ok) return false;
        }
        return true;
    }

private:
    const Token& peek() const {
        static Token end;
        if (pos_ < t_.size()) return t_[pos_];
        if (!t_.empty()) {
            // The End token borrows the place of the last real token, so a missing END is reported
            // with a file and line.
            end.file = t_.back().file;
            end.line = t_.back().line;
        }
        return end;
    }
    // Has no bounds check. Call it only after peek() has shown a token of a real kind.
    const Token& next() { return t_[pos_++]; }
    // Keywords match in any letter case, but only as identifiers: the string "END" is not a
    // keyword.
    bool isKeyword(std::string_view word) const { return peek().kind == Kind::Identifier && equalsNoCase(peek().text, word); }
    bool isPunct(std::string_view p) const { return peek().kind == Kind::Punct && peek().text == p; }
    // Words and braces are interchangeable, and a block opened with BEGIN may be closed with "}".
    bool isBegin() const { return isKeyword("BEGIN") || isPunct("{"); }
    bool isEnd() const { return isKeyword("END") || isPunct("}"); }

    bool unique(const void* existing, const Token& at, const char* what) {
        return existing ? failure_.fail(at, std::string("second ") + what + " with the same name") : true;
    }

    bool comma() {
        if (!isPunct(",")) return failure_.fail(peek(), "',' expected");
        ++pos_;
        return true;
    }

    bool expect(bool condition, const char* what) {
        if (condition) {
            ++pos_;
            return true;
        }
        return failure_.fail(peek(), std::string(what) + " expected");
    }

    // Evaluates from the parser's own position with undefined names as errors, and stops at
    // whatever cannot continue the expression, normally a comma.
    bool number(std::int64_t& value) {
        Expression expression(t_, pos_, failure_, false);
        return expression.evaluate(value);
    }

    bool intValue(int& value) {
        std::int64_t wide;
        if (!number(wide)) return false;
        // Going through 32 unsigned bits makes both spellings of a negative agree: -1 and
        // 0xFFFFFFFF each give -1.
        value = static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(wide)));
        return true;
    }

    // A | B | NOT C, read left to right from the statement's default style: NOT clears, the rest set.
    bool style(std::uint32_t base, std::uint32_t& result) {
        std::uint32_t value = base;
        while (true) {
            Expression expression(t_, pos_, failure_, false);
            std::int64_t term;
            if (isKeyword("NOT")) {
                ++pos_;
                // From the control default WS_CHILD | WS_VISIBLE, 0x50000000, the text "NOT
                // WS_VISIBLE | 1" first gives 0x40000000 and then 0x40000001. As terms apply in
                // order, a later one can set a bit again.
                if (!expression.unaryOperand(term)) return false;
                value &= ~static_cast<std::uint32_t>(term);
            } else {
                // The term must stop before '|'. Read as one whole expression, "A | NOT B" would
                // run into NOT and report it as an undefined symbol.
                if (!expression.bitXor(term)) return false;
                value |= static_cast<std::uint32_t>(term);
            }
            if (!isPunct("|")) break;
            ++pos_;
        }
        result = value;
        return true;
    }

    bool text(std::string& value) {
        if (peek().kind != Kind::String) return failure_.fail(peek(), "string expected");
        value = next().text;
        return true;
    }

    // Looks at a single token and evaluates no expression. A name defined as 101 arrives as the
    // number 101, but one defined as (101) arrives as "(" and is refused.
    bool resourceName(ResourceName& name) {
        const Token& token = peek();
        if (token.kind == Kind::Number) {
            // Numeric names are 16 bits wide. A larger value fails here, where the cast below
            // would turn it into another resource's number.
            if (token.number < 0 || token.number > 0xFFFF) return failure_.fail(token, "resource number out of range");
            name = ResourceName::number(static_cast<std::uint16_t>(token.number));
        } else if (token.kind == Kind::Identifier || token.kind == Kind::String) {
            name = ResourceName::text(token.text);  // an undefined symbol names the resource by its spelling
        } else {
            return failure_.fail(token, "resource name expected");
        }
        ++pos_;
        return true;
    }

    // Accepts the flags in any order and number, including none, and stops at the first other
    // token. They leave no trace in the result.
    void skipMemoryFlags() {
        static constexpr std::string_view kFlags[] = {"DISCARDABLE", "MOVEABLE", "FIXED", "PURE", "IMPURE", "PRELOAD", "LOADONCALL", "SHARED", "NONSHARED"};
        while (peek().kind == Kind::Identifier) {
            bool flag = false;
            for (std::string_view f : kFlags) flag = flag || equalsNoCase(peek().text, f);
            if (!flag) return;
            ++pos_;
        }
    }

    // Reads the position and size, then options in any order up to BEGIN, then controls up to END.
    bool parseDialog(DialogTemplate& dialog) {
        skipMemoryFlags();
        if (!intValue(dialog.x) || !comma() || !intValue(dialog.y) || !comma() || !intValue(dialog.cx) || !comma() || !intValue(dialog.cy)) return false;
        // The help id is allowed for DIALOGEX alone and is dropped. After a plain DIALOG the extra
        // comma reaches the option loop and fails there.
        if (dialog.extended && isPunct(",")) {
            ++pos_;
            int helpId;
            if (!intValue(helpId)) return false;
        }
        // A separate flag is needed because "STYLE 0" is a real choice that must not bring in the
        // defaults.
        bool styleGiven = false;
        std::uint32_t styleValue = 0;
        while (!isBegin()) {
            const Token& statement = peek();
            if (statement.kind != Kind::Identifier) return failure_.fail(statement, "dialog option or BEGIN expected");
            ++pos_;
            if (equalsNoCase(statement.text, "STYLE")) {
                if (!style(0, styleValue)) return false;
                styleGiven = true;
            } else if (equalsNoCase(statement.text, "EXSTYLE")) {
                if (!style(0, dialog.exStyle)) return false;
            } else if (equalsNoCase(statement.text, "CAPTION")) {
                if (!text(dialog.caption)) return false;
            } else if (equalsNoCase(statement.text, "MENU")) {
                ResourceName menu;
                if (!resourceName(menu)) return false;
                // Only the name is noted; nothing in this parser checks that such a menu exists.
                dialog.menu = menu;
            } else if (equalsNoCase(statement.text, "CLASS")) {
                if (peek().kind == Kind::String) dialog.className = upperCase(next().text);
                else return failure_.fail(peek(), "class name expected");
            } else if (equalsNoCase(statement.text, "FONT")) {
                // Size and face are required. Weight, italic and charset may follow, each only
                // after the one before it, and the charset is read but not kept.
                if (!intValue(dialog.fontPoints) || !comma() || !text(dialog.fontFace)) return false;
                if (isPunct(",")) {
                    ++pos_;
                    if (!intValue(dialog.fontWeight)) return false;
                    if (isPunct(",")) {
                        ++pos_;
                        int italic;
                        if (!intValue(italic)) return false;
                        dialog.fontItalic = italic != 0;
                        if (isPunct(",")) {
                            ++pos_;
                            int charset;
                            if (!intValue(charset)) return false;
                        }
                    }
                }
            } else if (equalsNoCase(statement.text, "LANGUAGE")) {
                std::int64_t ignored;
                if (!number(ignored) || !comma() || !number(ignored)) return false;
            } else if (equalsNoCase(statement.text, "VERSION") || equalsNoCase(statement.text, "CHARACTERISTICS")) {
                std::int64_t ignored;
                if (!number(ignored)) return false;
            } else {
                return failure_.fail(statement, "unknown dialog option " + statement.text);
            }
        }
        // The resource compiler's defaults: a popup with border and system menu when no STYLE is given;
        // CAPTION brings WS_CAPTION and FONT brings DS_SETFONT.
        dialog.style = styleGiven ? styleValue : (WS_POPUP | WS_BORDER | WS_SYSMENU);
        // Done after the option loop, so CAPTION and STYLE may come in either order. A caption
        // adds the bits even if STYLE left them out, and an empty one adds nothing.
        if (!dialog.caption.empty()) dialog.style |= WS_CAPTION;
        if (dialog.fontPoints != 0) dialog.style |= DS_SETFONT;

        ++pos_;  // BEGIN
        while (!isEnd()) {
            const Token& statement = peek();
            if (statement.kind == Kind::End) return failure_.fail(statement, "END expected");
            if (!isKeyword("CONTROL")) {
                return failure_.fail(statement, "only CONTROL statements are understood in a dialog, found '" + statement.text + "'");
            }
            ++pos_;
            ControlTemplate control;
            if (peek().kind == Kind::String) {
                control.text = next().text;
            } else {
                // The number is parsed to move past it and then dropped, so such a control has an
                // empty text.
                int resource;  // an icon or bitmap control names its picture by number
                if (!intValue(resource)) return false;
            }
            if (!comma() || !intValue(control.id) || !comma()) return false;
            if (peek().kind == Kind::String || peek().kind == Kind::Identifier) {
                // The class may be written as a string or a bare word in any case: button and
                // "Button" are both stored as "BUTTON".
                control.className = upperCase(next().text);
            } else {
                return failure_.fail(peek(), "control class expected");
            }
            // Controls start as visible children, so the script has to write NOT WS_VISIBLE for
            // one that begins hidden.
            if (!comma() || !style(WS_CHILD | WS_VISIBLE, control.style) || !comma()) return false;
            if (!intValue(control.x) || !comma() || !intValue(control.y) || !comma() || !intValue(control.cx) || !comma() ||
                !intValue(control.cy)) {
                return false;
            }
            // The extended style is optional, and a help id may follow only after it. That id is
            // read and dropped.
            if (isPunct(",")) {
                ++pos_;
                if (!style(0, control.exStyle)) return false;
                if (isPunct(",")) {
                    ++pos_;
                    int helpId;
                    if (!intValue(helpId)) return false;
                }
            }
            dialog.controls.push_back(std::move(control));
        }
        ++pos_;  // END
        return true;
    }

    // Adds to the flags the caller has already set. Commas are skipped wherever they stand, so
    // "GRAYED, CHECKED" and "GRAYED CHECKED" both add 0x0009. The first other token ends the list;
    // the method returns true so that it fits into the callers' && chains.
    bool menuOptions(unsigned& flags) {
        while (true) {
            if (isPunct(",")) {
                ++pos_;
                continue;
            }
            if (isKeyword("CHECKED")) flags |= 0x0008;  // MF_CHECKED
            else if (isKeyword("GRAYED")) flags |= 0x0001;  // MF_GRAYED
            else if (isKeyword("INACTIVE")) flags |= 0x0002;  // MF_DISABLED
            else if (isKeyword("MENUBARBREAK")) flags |= 0x0020;
            else if (isKeyword("MENUBREAK")) flags |= 0x0040;
            else if (isKeyword("HELP")) flags |= 0x4000;
            else return true;
            ++pos_;
        }
    }

    // Reads one BEGIN to END block and calls itself for the block of each POPUP, so the finished
    // items form a tree.
    bool menuBlock(std::vector<MenuTemplateItem>& items, int depth) {
        if (!isBegin()) return failure_.fail(peek(), "BEGIN expected");
        // The menu itself is depth 0, so popups may nest eight deep. The limit bounds the
        // recursion.
        if (depth > 8) return failure_.fail(peek(), "menus nested too deeply");
        ++pos_;
        while (!isEnd()) {
            const Token& statement = peek();
            MenuTemplateItem item;
            if (isKeyword("MENUITEM")) {
                ++pos_;
                if (isKeyword("SEPARATOR")) {
                    ++pos_;
                    item.flags = 0x0800;  // MF_SEPARATOR
                } else {
                    int id;
                    if (!text(item.text) || !comma() || !intValue(id) || !menuOptions(item.flags)) return false;
                    // Ids keep their low 16 bits, so an id of -1 is stored as 65535.
                    item.id = static_cast<unsigned>(id) & 0xFFFF;
                }
            } else if (isKeyword("POPUP")) {
                ++pos_;
                item.flags = 0x0010;  // MF_POPUP
                // menuOptions only adds bits, so the popup flag survives. The nested block fills
                // item.items before the item is moved into its parent's list.
                if (!text(item.text) || !menuOptions(item.flags) || !menuBlock(item.items, depth + 1)) return false;
            } else if (statement.kind == Kind::End) {
                return failure_.fail(statement, "END expected");
            } else {
                return failure_.fail(statement, "MENUITEM or POPUP expected, found '" + statement.text + "'");
            }
            items.push_back(std::move(item));
        }
        ++pos_;
        return true;
    }

    // Reads one to four numbers. With "1,2" the last two parts keep the values they had, and a
    // comma after the fourth number is left for the caller, which refuses it. Parts are cut to 16
    // bits.
    bool versionNumbers(std::uint16_t (&parts)[4]) {
        for (int i = 0; i < 4; ++i) {
            if (i > 0 && !isPunct(",")) break;
            if (i > 0) ++pos_;
            std::int64_t value;
            if (!number(value)) return false;
            parts[i] = static_cast<std::uint16_t>(value);
        }
        return true;
    }

    bool parseVersion(VersionResource& version) {
        while (!isBegin()) {
            const Token& statement = peek();
            if (statement.kind != Kind::Identifier) return failure_.fail(statement, "version statement or BEGIN expected");
            ++pos_;
            if (equalsNoCase(statement.text, "FILEVERSION")) {
                if (!versionNumbers(version.fileVersion)) return false;
            } else if (equalsNoCase(statement.text, "PRODUCTVERSION")) {
                if (!versionNumbers(version.productVersion)) return false;
            } else if (equalsNoCase(statement.text, "FILEFLAGSMASK") || equalsNoCase(statement.text, "FILEFLAGS") ||
                       equalsNoCase(statement.text, "FILEOS") || equalsNoCase(statement.text, "FILETYPE") ||
                       equalsNoCase(statement.text, "FILESUBTYPE")) {
                std::int64_t ignored;
                // The value has to be a valid number, although nothing keeps it.
                if (!number(ignored)) return false;
            } else {
                return failure_.fail(statement, "unknown version statement " + statement.text);
            }
        }
        // The string and translation blocks mean nothing to the stand-in: only their nesting is checked.
        int depth = 0;
        // The loop above ends on BEGIN, so the first pass raises depth to 1, and the test must
        // come after it: at 0 a plain while loop would not start. An inner block takes depth to 2
        // and back to 1, and the last END brings it to 0.
        do {
            if (peek().kind == Kind::End) return failure_.fail(peek(), "END expected");
            if (isBegin()) ++depth;
            else if (isEnd()) --depth;
            ++pos_;
        } while (depth > 0);
        return true;
    }

    std::vector<Token> t_;
    Failure& failure_;
    std::size_t pos_ = 0;
};

// Returns the first match, or null. The pointer goes into the vector, so adding to that list can
// make it invalid.
template <typename T>
const T* findByName(const std::vector<T>& list, const ResourceName& name) {
    for (const T& item : list) {
        if (item.name == name) return &item;
    }
    return nullptr;
}

}  // namespace

// The name is stored in upper case, so "MainMenu" and "MAINMENU" are the same resource however a
// script or a lookup spells it.
ResourceName ResourceName::text(std::string_view name) { return {false, 0, upperCase(name)}; }

const DialogTemplate* ResourceScript::findDialog(const ResourceName& name) const { return findByName(dialogs, name); }
const MenuTemplate* ResourceScript::findMenu(const ResourceName& name) const { return findByName(menus, name); }
const IconResource* ResourceScript::findIcon(const ResourceName& name) const { return findByName(icons, name); }

// Gives "app.rc:12: ',' expected" for a known place. Without a file it starts with "resource
// script", and a line of 0 is left out, as when the main file is not found.
std::string ParseError::describe() const {
    std::string where = file.empty() ? std::string("resource script") : file;
    if (line > 0) where += ":" + std::to_string(line);
    return where + ": " + message;
}

// On failure this returns false with the first error filled in and leaves script as it was. On
// success error is not touched.
bool parseResourceScript(std::string_view mainFile, const SourceFiles& files, ResourceScript& script, ParseError& error) {
    Failure failure(error);
    std::vector<Token> tokens;
    // Must stay alive until the parser is done, because the tokens point at file names it owns.
    Preprocessor preprocessor(files, failure);
    if (!preprocessor.run(mainFile, nullptr, 0, tokens)) return false;
    Parser parser(std::move(tokens), failure);
    // Parsing goes into a local script, so a failure halfway leaves nothing half-filled with the
    // caller.
    ResourceScript parsed;
    if (!parser.run(parsed)) return false;
    script = std::move(parsed);
    return true;
}

}  // namespace zarvo::standin::rc
