/*
 * Turns report text into expression trees and computes their values. CompileText cuts the text at
 * matching brackets and hands each bracket body to ParseExpression, which takes a plain name
 * directly and gives anything else to the recursive-descent CParser. Nested brackets go back
 * through ParseExpression, so a syntax error stays inside its own bracket. Evaluate later walks a
 * tree and asks the IValueSource for variables and aggregates, so Sum nodes need their Aggregate
 * index before that call.
 */
#include "foundation/reportengine/Expression.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace frEngine {

namespace {

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// These characters end a name in Factor and rule out the plain-name path in ParseExpression.
// Whitespace is not among them, which lets a lone "Unit Price" stay one name.
bool IsOperatorChar(char c) {
    return c == '+' || c == '-' || c == '*' || c == '/' || c == '(' || c == ')' || c == '\'' || c == ',' || c == '[' ||
           c == ']';
}

// The position of the ']' that closes the '[' at open, or npos.
size_t MatchingBracket(const std::string& s, size_t open) {
    int depth = 0;
    bool quoted = false;
    for (size_t i = open; i < s.size(); ++i) {
        const char c = s[i];
        // A bracket inside quotes does not count, so in "[a+']']" the last character is the match.
        // A quote left open runs to the end and gives npos.
        if (quoted) {
            if (c == '\'') quoted = false;
        } else if (c == '\'' && depth > 0) {
            quoted = true;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            // For "[[a]+[b]]" the depth goes 1, 2, 1, 2, 1, 0 and the result is position 8.
            if (--depth == 0) return i;
        }
    }
    return std::string::npos;
}

struct CSyntaxError : std::runtime_error {
    CSyntaxError() : std::runtime_error("syntax") {}
};

// One method per precedence level: Sum calls Product, Product calls Factor, and Factor recurses
// for nested forms. The text is held by reference and must outlive the parser.
class CParser {
public:
    explicit CParser(const std::string& text) : m_s(text) {}

    CNodePtr Parse() {
        CNodePtr n = Sum();
        Skip();
        // Leftover text is an error: "a b + 1" stops after "a", and ParseExpression then takes the
        // whole text as a name.
        if (m_i != m_s.size()) throw CSyntaxError();
        return n;
    }

private:
    void Skip() {
        while (m_i < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[m_i]))) ++m_i;
    }
    // Leading whitespace is consumed even when the character does not match; the character itself
    // is consumed only on a match.
    bool Eat(char c) {
        Skip();
        if (m_i < m_s.size() && m_s[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }
    static CNodePtr Binary(CNode::Op op, CNodePtr l, CNodePtr r) {
        auto n = std::make_unique<CNode>();
        n->op = op;
        n->Left = std::move(l);
        n->Right = std::move(r);
        return n;
    }
    // Looping instead of recursing on the right makes operators of equal rank group from the left:
    // "10-3-2" becomes (10-3)-2, which is 5.
    CNodePtr Sum() {
        CNodePtr n = Product();
        for (;;) {
            if (Eat('+'))
                n = Binary(CNode::Op::Add, std::move(n), Product());
            else if (Eat('-'))
                n = Binary(CNode::Op::Sub, std::move(n), Product());
            else
                return n;
        }
    }
    CNodePtr Product() {
        CNodePtr n = Factor();
        for (;;) {
            if (Eat('*'))
                n = Binary(CNode::Op::Mul, std::move(n), Factor());
            else if (Eat('/'))
                n = Binary(CNode::Op::Div, std::move(n), Factor());
            else
                return n;
        }
    }
    CNodePtr Factor() {
        Skip();
        if (m_i >= m_s.size()) throw CSyntaxError();
        const char c = m_s[m_i];
        auto n = std::make_unique<CNode>();
        // The minus takes just the next factor, so "-a*b" is (-a)*b, and "--a" nests two Neg
        // nodes.
        if (c == '-') {
            ++m_i;
            n->op = CNode::Op::Neg;
            n->Left = Factor();
            return n;
        }
        if (c == '(') {
            ++m_i;
            CNodePtr inner = Sum();
            if (!Eat(')')) throw CSyntaxError();
            return inner;
        }
        if (c == '[') {
            const size_t close = MatchingBracket(m_s, m_i);
            if (close == std::string::npos) throw CSyntaxError();
            // The body is parsed on its own, so "[Unit Price]*2" keeps the space in the name,
            // which the name scan below would stop at.
            CNodePtr inner = ParseExpression(m_s.substr(m_i + 1, close - m_i - 1));
            m_i = close + 1;
            return inner;
        }
        if (c == '\'') {
            // The text runs to the next quote; there is no escape for a quote inside it.
            const size_t close = m_s.find('\'', m_i + 1);
            if (close == std::string::npos) throw CSyntaxError();
            n->op = CNode::Op::Const;
            n->Value = TfrValue::FromText(m_s.substr(m_i + 1, close - m_i - 1));
            m_i = close + 1;
            return n;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            char* end = nullptr;
            const double v = std::strtod(m_s.c_str() + m_i, &end);
            m_i = end - m_s.c_str();
            n->op = CNode::Op::Const;
            n->Value = TfrValue::FromNumber(v);
            return n;
        }
        size_t start = m_i;
        while (m_i < m_s.size() && !IsOperatorChar(m_s[m_i]) && !std::isspace(static_cast<unsigned char>(m_s[m_i])))
            ++m_i;
        // Nothing was read, so an operator stands where an operand belongs, as in "*3".
        if (m_i == start) throw CSyntaxError();
        const std::string name = m_s.substr(start, m_i - start);
        std::string lower = name;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // The word is matched in any letter case and is a function only before '('; otherwise it
        // is an ordinary variable with its spelling kept.
        if (lower == "sum" && Eat('(')) {
            n->op = CNode::Op::Sum;
            n->Left = Sum();
            if (Eat(',')) {
                Skip();
                // The band name is taken raw up to ')', so it may hold spaces: "Sum([Price],
                // Master Data)" gives "Master Data". Without a comma Name stays empty.
                size_t b = m_i;
                while (m_i < m_s.size() && m_s[m_i] != ')') ++m_i;
                n->Name = Trim(m_s.substr(b, m_i - b));
            }
            if (!Eat(')')) throw CSyntaxError();
            return n;
        }
        n->op = CNode::Op::Var;
        n->Name = name;
        return n;
    }

    const std::string& m_s;
    size_t m_i = 0;
};

std::string NumberText(double v) {
    char buffer[64];
    // Fifteen digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3.
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return buffer;
}

std::string AsText(const TfrValue& v) {
    switch (v.kind) {
        case TfrValue::Kind::Number:
            return NumberText(v.Number);
        case TfrValue::Kind::Text:
            return v.Text;
        case TfrValue::Kind::Bool:
            return v.Bool ? "True" : "False";
        default:
            return {};
    }
}

}  // namespace

bool ToNumber(const TfrValue& value, double* number) {
    switch (value.kind) {
        case TfrValue::Kind::None:
            *number = 0;
            return true;
        case TfrValue::Kind::Number:
            *number = value.Number;
            return true;
        case TfrValue::Kind::Bool:
            *number = value.Bool ? 1 : 0;
            return true;
        case TfrValue::Kind::Text: {
            const std::string t = Trim(value.Text);
            if (t.empty()) {
                *number = 0;
                return true;
            }
            // Either decimal sign is accepted, so "12,5" reads as 12.5. There are no thousands
            // separators: "1,234.5" becomes "1.234.5" and is refused.
            std::string dotted = t;
            for (char& c : dotted)
                if (c == ',') c = '.';
            char* end = nullptr;
            const double v = std::strtod(dotted.c_str(), &end);
            // The whole text has to be a number; "12 kg" returns false and leaves *number
            // untouched.
            if (end != dotted.c_str() + dotted.size()) return false;
            *number = v;
            return true;
        }
    }
    return false;
}

CNodePtr ParseExpression(const std::string& text) {
    const std::string t = Trim(text);
    bool plainName = !t.empty();
    for (char c : t)
        if (IsOperatorChar(c)) plainName = false;
    // A leading digit goes to the parser so that "42" becomes a constant; "2nd Item" fails there
    // and ends up as a name anyway. The plainName test also keeps t[0] from being read on empty
    // text.
    if (plainName && !std::isdigit(static_cast<unsigned char>(t[0]))) {
        auto n = std::make_unique<CNode>();
        n->op = CNode::Op::Var;
        n->Name = t;
        return n;
    }
    try {
        return CParser(t).Parse();
    } catch (const CSyntaxError&) {
        // Errors end here, so callers get a node and never null. Empty text arrives here too and
        // gives a Var with an empty name.
        auto n = std::make_unique<CNode>();
        n->op = CNode::Op::Var;
        n->Name = t;
        return n;
    }
}

// Each segment holds the literal before its expression: "Sum: [a] pcs" gives {"Sum: ", a} and {"
// pcs", null}. Empty text gives no segments.
std::vector<CSegment> CompileText(const std::string& text) {
    std::vector<CSegment> out;
    std::string literal;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '[') {
            const size_t close = MatchingBracket(text, i);
            if (close != std::string::npos) {
                CSegment seg;
                seg.Literal = std::move(literal);
                // A moved-from string has no guaranteed content, so it is cleared before the next
                // run is collected.
                literal.clear();
                seg.Expr = ParseExpression(text.substr(i + 1, close - i - 1));
                out.push_back(std::move(seg));
                i = close + 1;
                continue;
            }
        }
        literal += text[i++];
    }
    if (!literal.empty()) out.push_back(CSegment{std::move(literal), nullptr});
    return out;
}

TfrValue Evaluate(const CNode& node, IValueSource& source) {
    switch (node.op) {
        case CNode::Op::Const:
            return node.Value;
        case CNode::Op::Var:
            return source.Variable(node.Name);
        case CNode::Op::Sum:
            // The summed expression in Left is not evaluated here; the source supplies the total
            // by index.
            return source.Aggregate(node.Aggregate);
        case CNode::Op::Neg: {
            double v = 0;
            const TfrValue a = Evaluate(*node.Left, source);
            // Text that is not a number comes back unchanged instead of negated.
            if (!ToNumber(a, &v)) return a;
            return TfrValue::FromNumber(-v);
        }
        default:
            break;
    }
    const TfrValue a = Evaluate(*node.Left, source);
    const TfrValue b = Evaluate(*node.Right, source);
    double x = 0, y = 0;
    // When a is not numeric, b is not converted and y stays 0, so x and y count only if numeric is
    // true.
    const bool numeric = ToNumber(a, &x) && ToNumber(b, &y);
    // ToNumber reads None as 0, so without this test two missing values would show as 0 instead of
    // nothing.
    if (a.IsEmpty() && b.IsEmpty()) return {};
    switch (node.op) {
        case CNode::Op::Add:
            // Two texts join; anything else adds as numbers when both read as numbers.
            if (a.kind == TfrValue::Kind::Text && b.kind == TfrValue::Kind::Text)
                return TfrValue::FromText(a.Text + b.Text);
            if (numeric) return TfrValue::FromNumber(x + y);
            // Reached when one side is not numeric: "No. " + 7 gives "No. 7", while the text "5" +
            // 2 has already returned 7 above.
            return TfrValue::FromText(AsText(a) + AsText(b));
        case CNode::Op::Sub:
            return numeric ? TfrValue::FromNumber(x - y) : TfrValue{};
        case CNode::Op::Mul:
            return numeric ? TfrValue::FromNumber(x * y) : TfrValue{};
        case CNode::Op::Div:
            // Division by zero gives an empty value, not infinity.
            if (!numeric || y == 0) return {};
            return TfrValue::FromNumber(x / y);
        default:
            return {};
    }
}

}  // namespace frEngine
