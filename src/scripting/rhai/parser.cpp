// Recursive-descent parsing of Rhai with precedence climbing for binary operators.
//
// Sections: tokens and errors · statements · functions · expressions (binary, unary, postfix,
// primary) · literals and closures · switch.
#include "scripting/rhai/parser.hpp"

#include <algorithm>
#include <cctype>
#include <limits>
#include <unordered_map>
#include <optional>
#include <unordered_set>

#include "scripting/rhai/lexer.hpp"
#include "scripting/rhai/stack_guard.hpp"

namespace quarrend::scripting::rhai {

Node::~Node() {
  if (kids.empty() && cases.empty()) return;
  std::vector<NodePtr> pending = std::move(kids);
  for (SwitchCase& c : cases) {
    for (NodePtr& v : c.values) pending.push_back(std::move(v));
    if (c.guard) pending.push_back(std::move(c.guard));
    if (c.body) pending.push_back(std::move(c.body));
  }
  while (!pending.empty()) {
    NodePtr n = std::move(pending.back());
    pending.pop_back();
    if (!n) continue;
    for (NodePtr& k : n->kids) pending.push_back(std::move(k));
    n->kids.clear();
    for (SwitchCase& c : n->cases) {
      for (NodePtr& v : c.values) pending.push_back(std::move(v));
      if (c.guard) pending.push_back(std::move(c.guard));
      if (c.body) pending.push_back(std::move(c.body));
    }
    n->cases.clear();
  }
}

const char* op_text(Op op) {
  switch (op) {
    case Op::Add: case Op::Plus: return "+";
    case Op::Sub: case Op::Neg: return "-";
    case Op::Mul: return "*";
    case Op::Div: return "/";
    case Op::Mod: return "%";
    case Op::Pow: return "**";
    case Op::Shl: return "<<";
    case Op::Shr: return ">>";
    case Op::BitAnd: return "&";
    case Op::BitOr: return "|";
    case Op::BitXor: return "^";
    case Op::Eq: return "==";
    case Op::Ne: return "!=";
    case Op::Lt: return "<";
    case Op::Le: return "<=";
    case Op::Gt: return ">";
    case Op::Ge: return ">=";
    case Op::And: return "&&";
    case Op::Or: return "||";
    case Op::Coalesce: return "??";
    case Op::In: return "in";
    case Op::NotIn: return "!in";
    case Op::Not: return "!";
    case Op::None: break;
  }
  return "";
}

bool is_language_call(NodeKind kind, std::string_view name) {
  if (kind == NodeKind::MethodCall) return name == "call" || name == "curry" || name == "type_of" || name == "is_shared";
  static constexpr std::string_view kNames[] = {"type_of", "print", "debug", "Fn", "call", "curry", "is_def_fn", "is_def_var", "is_shared", "eval"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

const FnDef* FnLib::find(std::string_view name, size_t arity) const {
  auto it = by_name.find(std::string(name));
  if (it == by_name.end()) return nullptr;
  for (const auto& f : it->second)
    if (f->params.size() == arity) return f.get();
  return nullptr;
}

void FnLib::add(std::shared_ptr<FnDef> fn) {
  fn->lib = this;
  by_name[fn->name.str()].push_back(std::move(fn));
}

AST::AST() : lib_(std::make_shared<FnLib>()) {}

std::vector<std::pair<std::string, size_t>> AST::functions() const {
  std::vector<std::pair<std::string, size_t>> out;
  for (const auto& f : order_)
    if (!f->is_closure) out.emplace_back(f->name.str(), f->params.size());
  return out;
}

namespace {

struct BinOpInfo {
  const char* text;
  int prec;
  bool right;
  Op op;
};

const BinOpInfo kBinOps[] = {
    {"||", 30, false, Op::Or},     {"|", 30, false, Op::BitOr},   {"^", 30, false, Op::BitXor},
    {"&&", 60, false, Op::And},    {"&", 60, false, Op::BitAnd},  {"==", 90, false, Op::Eq},
    {"!=", 90, false, Op::Ne},     {"in", 110, false, Op::In},    {"!in", 110, false, Op::NotIn},
    {">", 130, false, Op::Gt},     {">=", 130, false, Op::Ge},    {"<", 130, false, Op::Lt},
    {"<=", 130, false, Op::Le},    {"??", 135, false, Op::Coalesce}, {"..", 140, false, Op::None},
    {"..=", 140, false, Op::None}, {"+", 150, false, Op::Add},    {"-", 150, false, Op::Sub},
    {"*", 180, false, Op::Mul},    {"/", 180, false, Op::Div},    {"%", 180, false, Op::Mod},
    {"**", 190, true, Op::Pow},    {"<<", 210, false, Op::Shl},   {">>", 210, false, Op::Shr},
};

const char* const kReservedSymbols[] = {"===", "!==", "->", "<-", ":=", "++", "--", "...", "@",
                                        "$", "~", "#", "|>", "<|", "(*", "*)", "::<", "?"};

const std::pair<const char*, Op> kAssignOps[] = {
    {"=", Op::None},   {"+=", Op::Add},     {"-=", Op::Sub},    {"*=", Op::Mul},
    {"/=", Op::Div},   {"%=", Op::Mod},     {"**=", Op::Pow},   {"<<=", Op::Shl},
    {">>=", Op::Shr},  {"&=", Op::BitAnd},  {"|=", Op::BitOr},  {"^=", Op::BitXor},
};

// Keywords that are called like functions.
bool is_function_keyword(std::string_view w) {
  return w == "Fn" || w == "call" || w == "curry" || w == "type_of" || w == "print" || w == "debug" ||
         w == "is_def_fn" || w == "is_def_var" || w == "eval" || w == "is_shared";
}

// What a closure body refers to outside itself: the names it captures.
// A name only called (`f(x)`) is captured softly: when no variable holds it at the closure's
// creation it is a function, not a missing variable.
struct ClosureFrame {
  std::vector<std::vector<std::string>> scopes;
  std::vector<std::string> externals;
  std::vector<uint8_t> soft;
};

}  // namespace

class Parser {
 public:
  Parser(std::vector<Token> tokens, const ParseLimits& limits) : toks_(std::move(tokens)), limits_(limits) {}

  Expected<AST, ParseError> run() {
    AST ast;
    ast_ = &ast;
    while (!peek().kind_is_eof()) {
      if (auto err = top_statement(ast.statements_)) return *err;
    }
    return ast;
  }

 private:
  // ---- tokens and errors -------------------------------------------------------------------
  struct TokRef {
    const Token& t;
    bool kind_is_eof() const { return t.kind == TokKind::Eof; }
  };
  TokRef peek() const { return {toks_[i_]}; }
  const Token& cur() const { return toks_[i_]; }
  const Token& ahead(size_t n) const { return toks_[std::min(i_ + n, toks_.size() - 1)]; }
  const Token& take() {
    const Token& t = toks_[i_];
    if (t.kind != TokKind::Eof) ++i_;
    return t;
  }
  bool accept(std::string_view p) {
    if (!cur().is(p)) return false;
    take();
    return true;
  }

  ParseError err(ParseErrorKind kind, std::string message, Position pos) const { return {kind, std::move(message), pos}; }
  ParseError unexpected(const Token& t) const {
    if (t.kind == TokKind::Eof) return err(ParseErrorKind::UnexpectedEof, "Script is incomplete", t.pos);
    if (t.kind == TokKind::Punct) {
      for (const char* r : kReservedSymbols)
        if (t.text == r) return err(ParseErrorKind::Reserved, "'" + t.text + "' is a reserved symbol", t.pos);
    }
    if (t.kind == TokKind::Ident && is_reserved_word(t.text)) {
      return err(ParseErrorKind::Reserved, "'" + t.text + "' is a reserved keyword", t.pos);
    }
    return err(ParseErrorKind::BadInput, "Unexpected '" + describe(t) + "'", t.pos);
  }
  static std::string describe(const Token& t) {
    switch (t.kind) {
      case TokKind::Int: return std::to_string(t.int_value);
      case TokKind::Float: return float_to_string(t.float_value);
      case TokKind::String: case TokKind::Interpolated: return "string";
      case TokKind::Char: return "char";
      default: return t.text;
    }
  }
  std::optional<ParseError> expect(std::string_view p, std::string_view context) {
    if (accept(p)) return std::nullopt;
    if (cur().kind == TokKind::Eof) {
      return err(ParseErrorKind::MissingToken, "Expecting '" + std::string(p) + "' " + std::string(context), cur().pos);
    }
    return err(ParseErrorKind::MissingToken, "Expecting '" + std::string(p) + "' " + std::string(context), cur().pos);
  }

  ImmutableString intern(const std::string& s) {
    auto it = names_.find(s);
    if (it != names_.end()) return it->second;
    return names_.emplace(s, ImmutableString(s)).first->second;
  }

  NodePtr node(NodeKind k, Position p) { return std::make_unique<Node>(k, p); }

  // One more level of nesting: refused past the configured depth or when the stack runs low.
  std::optional<ParseError> enter(Position p) {
    ++depth_;
    size_t limit = in_fn_ ? limits_.max_fn_expr_depth : limits_.max_expr_depth;
    if ((limit != 0 && depth_ > limit) || guard_.exhausted()) {
      return err(ParseErrorKind::ExprTooDeep, "Expression exceeds maximum complexity", p);
    }
    return std::nullopt;
  }
  struct Leave {
    size_t& d;
    ~Leave() { --d; }
  };

  // A name for a variable, parameter or function: not a keyword or a reserved word.
  std::optional<ParseError> check_name(const Token& t, ParseErrorKind kind, std::string_view what) {
    if (t.kind != TokKind::Ident) {
      if (t.kind == TokKind::Eof) return unexpected(t);
      return err(kind, "Expecting " + std::string(what), t.pos);
    }
    if (is_reserved_word(t.text)) return err(ParseErrorKind::Reserved, "'" + t.text + "' is a reserved keyword", t.pos);
    if (is_keyword(t.text)) return err(ParseErrorKind::Reserved, "'" + t.text + "' is a keyword", t.pos);
    // The first character after any leading underscores is a letter: `_`, `_1` and `__2x` read
    // too easily as numbers or as nothing to be names.
    size_t first = t.text.find_first_not_of('_');
    if (first == std::string::npos || !std::isalpha(static_cast<unsigned char>(t.text[first]))) {
      return err(kind, "'" + t.text + "' is not a valid name", t.pos);
    }
    return std::nullopt;
  }

  // ---- closure captures ----------------------------------------------------------------------
  void declare(const std::string& name, bool constant = false) {
    if (!closures_.empty() && !closures_.back().scopes.empty()) closures_.back().scopes.back().push_back(name);
    visible_.emplace_back(name, constant);
  }
  void push_scope() {
    if (!closures_.empty()) closures_.back().scopes.emplace_back();
    scope_marks_.push_back(visible_.size());
  }
  void pop_scope() {
    if (!closures_.empty() && !closures_.back().scopes.empty()) closures_.back().scopes.pop_back();
    if (!scope_marks_.empty()) {
      visible_.resize(scope_marks_.back());
      scope_marks_.pop_back();
    }
  }
  // Whether the nearest declaration of a name in sight is a constant.
  bool is_constant(const std::string& name) const {
    for (size_t i = visible_.size(); i-- > 0;)
      if (visible_[i].first == name) return visible_[i].second;
    return false;
  }
  void reference(const std::string& name, bool soft = false) {
    for (size_t f = closures_.size(); f-- > 0;) {
      ClosureFrame& frame = closures_[f];
      for (const auto& scope : frame.scopes)
        if (std::find(scope.begin(), scope.end(), name) != scope.end()) return;
      auto it = std::find(frame.externals.begin(), frame.externals.end(), name);
      if (it == frame.externals.end()) {
        frame.externals.push_back(name);
        frame.soft.push_back(soft ? 1 : 0);
      } else if (!soft) {
        frame.soft[static_cast<size_t>(it - frame.externals.begin())] = 0;
      }
    }
  }

  // ---- statements ----------------------------------------------------------------------------
  std::optional<ParseError> top_statement(std::vector<NodePtr>& out) {
    const Token& t = cur();
    if (t.is_word("fn") || (t.is_word("private") && ahead(1).is_word("fn"))) return function();
    NodePtr s;
    if (auto e = statement(s)) return e;
    out.push_back(std::move(s));
    return std::nullopt;
  }

  // Statements that end with a block need no semicolon.
  static bool ends_with_block(const Node& n) {
    switch (n.kind) {
      case NodeKind::Block: case NodeKind::If: case NodeKind::Switch: case NodeKind::While:
      case NodeKind::Loop: case NodeKind::For: case NodeKind::Try: return true;
      case NodeKind::Do: return false;
      default: return false;
    }
  }

  std::optional<ParseError> statement(NodePtr& out) {
    const Token& t = cur();
    if (auto e = enter(t.pos)) return e;
    Leave leave{depth_};
    if (t.is(";")) {
      out = node(NodeKind::Noop, take().pos);
      return std::nullopt;
    }
    if (t.is_word("fn") || (t.is_word("private") && ahead(1).is_word("fn"))) {
      return err(ParseErrorKind::WrongFnDefinition, "Functions can only be defined at global level", t.pos);
    }
    std::optional<ParseError> e;
    if (t.is_word("let") || t.is_word("const")) {
      e = let_statement(out, false);
    } else if (t.is_word("export")) {
      e = export_statement(out);
    } else if (t.is_word("import")) {
      e = import_statement(out);
    } else if (t.is_word("break") || t.is_word("continue")) {
      if (loops_ == 0) return err(ParseErrorKind::LoopBreak, "'" + t.text + "' must be within a loop", t.pos);
      bool is_break = t.is_word("break");
      out = node(is_break ? NodeKind::Break : NodeKind::Continue, take().pos);
      if (is_break && !at_statement_end()) e = expr(out->kids.emplace_back());
    } else if (t.is_word("return") || t.is_word("throw")) {
      out = node(t.is_word("return") ? NodeKind::Return : NodeKind::Throw, take().pos);
      if (!at_statement_end()) e = expr(out->kids.emplace_back());
    } else if (t.is_word("try")) {
      return try_statement(out);
    } else if (t.is("{") || t.is_word("while") || t.is_word("loop") || t.is_word("for") || t.is_word("do")) {
      // A block or a loop at the start of a statement is the whole statement: what follows its
      // closing brace begins the next one (`for x in a { } [n, m]` is two statements).
      e = t.is("{") ? block(out) : loop_expr(out);
      if (!e && ends_with_block(*out)) {
        accept(";");
        return std::nullopt;
      }
    } else {
      e = expression_statement(out);
      if (!e && ends_with_block(*out)) {
        accept(";");
        return std::nullopt;
      }
    }
    if (e) return e;
    return end_statement();
  }

  bool at_statement_end() const { return cur().is(";") || cur().is("}") || cur().kind == TokKind::Eof; }

  std::optional<ParseError> end_statement() {
    if (accept(";") || cur().is("}") || cur().kind == TokKind::Eof) return std::nullopt;
    if (cur().kind == TokKind::Punct) {
      for (const char* r : kReservedSymbols)
        if (cur().text == r) return unexpected(cur());
    }
    return err(ParseErrorKind::MissingToken, "Expecting ';' to terminate this statement", cur().pos);
  }

  std::optional<ParseError> expression_statement(NodePtr& out) {
    if (auto e = expr(out)) return e;
    for (const auto& [text, op] : kAssignOps) {
      if (!cur().is(text)) continue;
      Position p = take().pos;
      if (auto e = check_assignable(*out)) return e;
      if (out->kind == NodeKind::Variable && is_constant(out->name.str())) {
        return err(ParseErrorKind::AssignmentToConstant, "Cannot assign to constant '" + out->name.str() + "'", out->pos);
      }
      NodePtr a = node(NodeKind::Assign, p);
      a->op = op;
      a->kids.push_back(std::move(out));
      if (auto e = expr(a->kids.emplace_back())) return e;
      out = std::move(a);
      return std::nullopt;
    }
    return std::nullopt;
  }

  std::optional<ParseError> check_assignable(const Node& target) {
    switch (target.kind) {
      case NodeKind::Variable: case NodeKind::This: return std::nullopt;
      case NodeKind::Index: case NodeKind::Property: return check_assignable(*target.kids[0]);
      case NodeKind::MethodCall: case NodeKind::FnCall: case NodeKind::Constant: default: break;
    }
    return err(ParseErrorKind::AssignmentToInvalidLHS, "Cannot assign to this expression", target.pos);
  }

  std::optional<ParseError> let_statement(NodePtr& out, bool exported) {
    const Token& kw = take();
    out = node(NodeKind::Let, kw.pos);
    out->constant = kw.is_word("const");
    out->exported = exported;
    const Token& name = cur();
    if (auto e = check_name(name, ParseErrorKind::VariableExpected, "a variable name")) return e;
    take();
    out->name = intern(name.text);
    out->pos = name.pos;
    if (accept("=")) {
      if (auto e = expr(out->kids.emplace_back())) return e;
    }
    declare(name.text, out->constant);
    return std::nullopt;
  }

  std::optional<ParseError> export_statement(NodePtr& out) {
    Position p = take().pos;
    if (fn_depth_ > 0 || block_depth_ > 0) return err(ParseErrorKind::WrongExport, "Export statement can only appear at global level", p);
    if (cur().is_word("let") || cur().is_word("const")) return let_statement(out, true);
    const Token& name = cur();
    if (auto e = check_name(name, ParseErrorKind::VariableExpected, "a variable name")) return e;
    take();
    out = node(NodeKind::Export, name.pos);
    out->name = intern(name.text);
    out->export_as = out->name;
    if (cur().is_word("as")) {
      take();
      const Token& alias = cur();
      if (auto e = check_name(alias, ParseErrorKind::VariableExpected, "an export name")) return e;
      take();
      out->export_as = intern(alias.text);
    }
    return std::nullopt;
  }

  std::optional<ParseError> import_statement(NodePtr& out) {
    out = node(NodeKind::Import, take().pos);
    if (auto e = expr(out->kids.emplace_back())) return e;
    if (cur().is_word("as")) {
      take();
      const Token& alias = cur();
      if (auto e = check_name(alias, ParseErrorKind::VariableExpected, "a module name")) return e;
      take();
      out->name = intern(alias.text);
    }
    return std::nullopt;
  }

  std::optional<ParseError> try_statement(NodePtr& out) {
    out = node(NodeKind::Try, take().pos);
    if (!cur().is("{")) return err(ParseErrorKind::MissingToken, "Expecting '{' after 'try'", cur().pos);
    if (auto e = block(out->kids.emplace_back())) return e;
    if (!cur().is_word("catch")) return err(ParseErrorKind::MissingToken, "Expecting 'catch' after a 'try' block", cur().pos);
    take();
    push_scope();
    if (accept("(")) {
      const Token& name = cur();
      if (auto e = check_name(name, ParseErrorKind::VariableExpected, "a variable name")) return e;
      take();
      out->name = intern(name.text);
      declare(name.text);
      if (auto e = expect(")", "to close the catch variable")) return e;
    }
    if (!cur().is("{")) return err(ParseErrorKind::MissingToken, "Expecting '{' after 'catch'", cur().pos);
    auto e = block(out->kids.emplace_back());
    pop_scope();
    if (e) return e;
    accept(";");
    return std::nullopt;
  }

  // A block that is a body (of a function, a loop, a branch or a switch case): one that holds
  // just one expression declares nothing and drops nothing, so the expression stands for it and
  // runs without the block's own step. `eval` is the exception, since it may declare variables in
  // the block.
  std::optional<ParseError> body_block(NodePtr& out) {
    const size_t evals_before = eval_calls_;
    if (auto e = block(out)) return e;
    if (out->kids.size() != 1 || eval_calls_ != evals_before) return std::nullopt;
    const NodeKind k = out->kids[0]->kind;
    if (k == NodeKind::Let || k == NodeKind::Import || k == NodeKind::Export || k == NodeKind::Noop) return std::nullopt;
    NodePtr only = std::move(out->kids[0]);
    out = std::move(only);
    return std::nullopt;
  }

  std::optional<ParseError> block(NodePtr& out) {
    const Token& open = cur();
    if (auto e = expect("{", "to start a block")) return e;
    out = node(NodeKind::Block, open.pos);
    ++block_depth_;
    push_scope();
    std::optional<ParseError> e;
    while (!cur().is("}")) {
      if (cur().kind == TokKind::Eof) {
        e = err(ParseErrorKind::MissingToken, "Expecting '}' to close the block", cur().pos);
        break;
      }
      if (e = statement(out->kids.emplace_back()); e) break;
    }
    pop_scope();
    --block_depth_;
    if (e) return e;
    take();
    return std::nullopt;
  }

  // ---- functions -----------------------------------------------------------------------------
  std::optional<ParseError> function() {
    auto fn = std::make_shared<FnDef>();
    if (cur().is_word("private")) {
      take();
      fn->is_private = true;
    }
    Position fn_pos = take().pos;
    const Token& name = cur();
    if (name.kind != TokKind::Ident) return err(ParseErrorKind::FnMissingName, "Expecting a function name", name.pos);
    if (auto e = check_name(name, ParseErrorKind::FnMissingName, "a function name")) return e;
    take();
    fn->name = intern(name.text);
    fn->pos = fn_pos;
    if (!cur().is("(")) return err(ParseErrorKind::FnMissingParams, "Expecting parameters for function '" + name.text + "'", cur().pos);
    take();
    while (!accept(")")) {
      const Token& p = cur();
      if (auto e = check_name(p, ParseErrorKind::VariableExpected, "a parameter name")) return e;
      take();
      for (const auto& q : fn->params)
        if (q.str() == p.text) return err(ParseErrorKind::FnDuplicatedParam, "Duplicated parameter '" + p.text + "' in function '" + name.text + "'", p.pos);
      fn->params.push_back(intern(p.text));
      if (!accept(",") && !cur().is(")")) return err(ParseErrorKind::MissingToken, "Expecting ',' or ')' in the parameter list", cur().pos);
    }
    if (ast_->lib_->find(fn->name.str(), fn->params.size()) != nullptr) {
      return err(ParseErrorKind::FnDuplicatedDefinition,
                 "Function '" + name.text + "' with " + std::to_string(fn->params.size()) + " parameters already exists",
                 name.pos);
    }
    if (!cur().is("{")) return err(ParseErrorKind::MissingToken, "Expecting '{' for the body of function '" + name.text + "'", cur().pos);
    ++fn_depth_;
    // A function body sees its parameters, none of the variables around its definition.
    std::vector<std::pair<std::string, bool>> outer_visible = std::move(visible_);
    std::vector<size_t> outer_marks = std::move(scope_marks_);
    visible_.clear();
    scope_marks_.clear();
    for (const auto& p : fn->params) visible_.emplace_back(p.str(), false);
    bool was_in_fn = in_fn_;
    size_t saved_depth = depth_;
    in_fn_ = true;
    depth_ = 0;
    size_t saved_loops = loops_;
    loops_ = 0;
    auto e = body_block(fn->body);
    loops_ = saved_loops;
    depth_ = saved_depth;
    in_fn_ = was_in_fn;
    visible_ = std::move(outer_visible);
    scope_marks_ = std::move(outer_marks);
    --fn_depth_;
    if (e) return e;
    ast_->order_.push_back(fn);
    ast_->lib_->add(std::move(fn));
    return std::nullopt;
  }

  // ---- expressions ---------------------------------------------------------------------------
  std::optional<ParseError> expr(NodePtr& out) { return binary(out, 0); }

  std::optional<ParseError> binary(NodePtr& out, int min_prec) {
    if (auto e = enter(cur().pos)) return e;
    Leave leave{depth_};
    if (auto e = unary(out)) return e;
    for (;;) {
      const Token& t = cur();
      const BinOpInfo* info = nullptr;
      if (t.kind == TokKind::Punct || t.is_word("in")) {
        for (const auto& b : kBinOps)
          if (t.text == b.text) info = &b;
      }
      if (info == nullptr || info->prec < min_prec) return std::nullopt;
      Position p = take().pos;
      NodePtr rhs;
      if (info->op == Op::None && ends_operand(cur())) return open_range(t);
      if (info->op == Op::Coalesce && is_jump(cur())) {
        // `x ?? break`, `x ?? continue`, `x ?? return v`, `x ?? throw v`: the jump happens when x is ().
        if (auto e = statement_as_case(rhs)) return e;
      } else if (auto e = binary(rhs, info->right ? info->prec : info->prec + 1)) {
        return e;
      }
      NodePtr n;
      if (info->op == Op::None) {
        n = node(NodeKind::Range, p);
        n->inclusive = std::string_view(info->text) == "..=";
      } else {
        n = node(NodeKind::Binary, p);
        n->op = info->op;
      }
      n->kids.push_back(std::move(out));
      n->kids.push_back(std::move(rhs));
      out = std::move(n);
    }
  }

  // Whether a token closes what came before it, so that no operand can start there.
  static bool ends_operand(const Token& t) {
    return t.kind == TokKind::Eof || t.is("]") || t.is(")") || t.is("}") || t.is(",") || t.is(";");
  }

  // A range needs both of its ends: `a..`, `..b` and `..=b` are refused with the forms that say
  // the same thing.
  ParseError open_range(const Token& op) const {
    return err(ParseErrorKind::BadInput,
               "A range needs both ends ('" + op.text + "' here has one): write start..end, or use a function taking a start "
               "(and a length)",
               op.pos);
  }

  std::optional<ParseError> unary(NodePtr& out) {
    const Token& t = cur();
    Op op = t.is("-") ? Op::Neg : t.is("+") ? Op::Plus : t.is("!") ? Op::Not : Op::None;
    if (op == Op::None) return postfix(out);
    if (auto e = enter(t.pos)) return e;
    Leave leave{depth_};
    Position p = take().pos;
    NodePtr operand;
    if (auto e = unary(operand)) return e;
    // Negative literals are constants (and the only way to write the smallest integer's neighbours).
    if (op == Op::Neg && operand->kind == NodeKind::Constant && operand->value.is_int() &&
        operand->value.as_int() != INT_MIN_VALUE) {
      operand->value = Dynamic(-operand->value.as_int());
      operand->pos = p;
      out = std::move(operand);
      return std::nullopt;
    }
    if (op == Op::Neg && operand->kind == NodeKind::Constant && operand->value.is_float()) {
      operand->value = Dynamic(-operand->value.as_float());
      operand->pos = p;
      out = std::move(operand);
      return std::nullopt;
    }
    out = node(NodeKind::Unary, p);
    out->op = op;
    out->kids.push_back(std::move(operand));
    return std::nullopt;
  }
  static constexpr INT INT_MIN_VALUE = std::numeric_limits<INT>::min();

  std::optional<ParseError> call_args(Node& call, std::string_view what) {
    // The opening parenthesis has been taken.
    while (!accept(")")) {
      if (auto e = expr(call.kids.emplace_back())) return e;
      if (!accept(",") && !cur().is(")")) {
        if (cur().kind == TokKind::Eof) return unexpected(cur());
        return err(ParseErrorKind::MissingToken, "Expecting ',' or ')' in the arguments of " + std::string(what), cur().pos);
      }
    }
    return std::nullopt;
  }

  std::optional<ParseError> postfix(NodePtr& out) {
    if (auto e = primary(out)) return e;
    for (;;) {
      const Token& t = cur();
      bool optional = t.is("?.") || t.is("?[");
      if (t.is(".") || t.is("?.")) {
        take();
        const Token& name = cur();
        if (name.kind != TokKind::Ident) return err(ParseErrorKind::PropertyExpected, "Expecting a property or method name", name.pos);
        if (is_reserved_word(name.text)) return unexpected(name);
        take();
        if (cur().is("(")) {
          take();
          NodePtr call = node(NodeKind::MethodCall, name.pos);
          call->name = intern(name.text);
          call->optional = optional;
          call->language_call = is_language_call(NodeKind::MethodCall, name.text);
          call->kids.push_back(std::move(out));
          if (auto e = call_args(*call, "'" + name.text + "'")) return e;
          out = std::move(call);
        } else {
          if (is_keyword(name.text)) return unexpected(name);
          NodePtr prop = node(NodeKind::Property, name.pos);
          prop->name = intern(name.text);
          prop->optional = optional;
          prop->kids.push_back(std::move(out));
          out = std::move(prop);
        }
      } else if (t.is("[") || t.is("?[")) {
        Position p = take().pos;
        NodePtr idx = node(NodeKind::Index, p);
        idx->optional = optional;
        idx->kids.push_back(std::move(out));
        if (auto e = expr(idx->kids.emplace_back())) return e;
        if (auto e = expect("]", "to close the index")) return e;
        out = std::move(idx);
      } else {
        return std::nullopt;
      }
      if (auto e = enter(t.pos)) return e;
      --depth_;
    }
  }

  std::optional<ParseError> primary(NodePtr& out) {
    const Token& t = cur();
    // The expression around a primary counted the level already; only the stack is checked.
    if (guard_.exhausted()) return err(ParseErrorKind::ExprTooDeep, "Expression exceeds maximum complexity", t.pos);
    switch (t.kind) {
      case TokKind::Eof: return unexpected(t);
      case TokKind::Int: out = constant(Dynamic(t.int_value), take().pos); return std::nullopt;
      case TokKind::Float: out = constant(Dynamic(t.float_value), take().pos); return std::nullopt;
      case TokKind::Char: out = constant(Dynamic(t.char_value), take().pos); return std::nullopt;
      case TokKind::String:
        if (limits_.max_string_size != 0 && t.text.size() > limits_.max_string_size) {
          return err(ParseErrorKind::LiteralTooLarge, "Length of string literal exceeds the maximum limit (" + std::to_string(limits_.max_string_size) + ")", t.pos);
        }
        out = constant(Dynamic(ImmutableString(t.text)), take().pos);
        return std::nullopt;
      case TokKind::Interpolated: return interpolated(out);
      case TokKind::Ident: return word(out);
      case TokKind::Punct: break;
    }
    if (t.is("(")) {
      Position p = take().pos;
      if (accept(")")) {
        out = constant(Dynamic(), p);
        return std::nullopt;
      }
      if (auto e = expr(out)) return e;
      return expect(")", "to close the parenthesis");
    }
    if (t.is("..") || t.is("..=")) return open_range(t);
    if (t.is("[")) return array_literal(out);
    if (t.is("#{")) return map_literal(out);
    if (t.is("{")) return block(out);
    if (t.is("|") || t.is("||")) return closure(out);
    return unexpected(t);
  }

  NodePtr constant(Dynamic v, Position p) {
    NodePtr n = node(NodeKind::Constant, p);
    n->value = std::move(v);
    return n;
  }

  std::optional<ParseError> word(NodePtr& out) {
    const Token& t = cur();
    const std::string& w = t.text;
    if (w == "true" || w == "false") {
      out = constant(Dynamic(w == "true"), take().pos);
      return std::nullopt;
    }
    if (w == "if") return if_expr(out);
    if (w == "switch") return switch_expr(out);
    if (w == "while" || w == "loop" || w == "do" || w == "for") return loop_expr(out);
    if (w == "this") {
      out = node(NodeKind::This, take().pos);
      return std::nullopt;
    }
    if (w == "global" && ahead(1).is("::")) {
      Position p = take().pos;
      take();
      const Token& name = cur();
      if (name.kind != TokKind::Ident) return err(ParseErrorKind::VariableExpected, "Expecting a name after 'global::'", name.pos);
      take();
      out = node(NodeKind::ModuleVar, p);
      out->name = intern(name.text);
      out->global = true;
      return std::nullopt;
    }
    if (is_function_keyword(w) && ahead(1).is("(")) return fn_call(out, ImmutableString());
    if (is_reserved_word(w) || is_keyword(w)) return unexpected(t);
    if (ahead(1).is("::")) {
      // alias::name or alias::name(...)
      Position p = take().pos;
      ImmutableString alias = intern(w);
      take();
      const Token& name = cur();
      if (name.kind != TokKind::Ident) return err(ParseErrorKind::VariableExpected, "Expecting a name after '" + w + "::'", name.pos);
      if (ahead(1).is("(")) return fn_call(out, alias);
      take();
      out = node(NodeKind::ModuleVar, p);
      out->name = intern(name.text);
      out->module = alias;
      return std::nullopt;
    }
    if (ahead(1).is("(")) return fn_call(out, ImmutableString());
    out = node(NodeKind::Variable, t.pos);
    out->name = intern(w);
    reference(w);
    take();
    return std::nullopt;
  }

  std::optional<ParseError> fn_call(NodePtr& out, ImmutableString alias) {
    const Token& name = take();
    take();  // (
    out = node(NodeKind::FnCall, name.pos);
    out->name = intern(name.text);
    out->module = std::move(alias);
    out->language_call = out->module.empty() && is_language_call(NodeKind::FnCall, name.text);
    // A call through a variable holding a function pointer reads the variable.
    if (out->module.empty() && !is_function_keyword(name.text)) reference(name.text, true);
    if (name.text == "eval") ++eval_calls_;
    const size_t evals_before = eval_calls_;
    if (auto e = call_args(*out, "'" + name.text + "'")) return e;
    out->plain_args = eval_calls_ == evals_before;
    return std::nullopt;
  }

  std::optional<ParseError> if_expr(NodePtr& out) {
    out = node(NodeKind::If, take().pos);
    if (auto e = expr(out->kids.emplace_back())) return e;
    if (!cur().is("{")) return err(ParseErrorKind::MissingToken, "Expecting '{' after the 'if' condition", cur().pos);
    if (auto e = body_block(out->kids.emplace_back())) return e;
    if (!cur().is_word("else")) return std::nullopt;
    take();
    if (cur().is_word("if")) {
      if (auto e = enter(cur().pos)) return e;
      Leave leave{depth_};
      return if_expr(out->kids.emplace_back());
    }
    if (!cur().is("{")) return err(ParseErrorKind::MissingToken, "Expecting '{' or 'if' after 'else'", cur().pos);
    return body_block(out->kids.emplace_back());
  }

  std::optional<ParseError> loop_body(NodePtr& out) {
    if (!cur().is("{")) return err(ParseErrorKind::MissingToken, "Expecting '{' for the loop body", cur().pos);
    ++loops_;
    auto e = body_block(out);
    --loops_;
    return e;
  }

  std::optional<ParseError> loop_expr(NodePtr& out) {
    const Token& kw = take();
    if (kw.is_word("loop")) {
      out = node(NodeKind::Loop, kw.pos);
      return loop_body(out->kids.emplace_back());
    }
    if (kw.is_word("while")) {
      out = node(NodeKind::While, kw.pos);
      if (auto e = expr(out->kids.emplace_back())) return e;
      return loop_body(out->kids.emplace_back());
    }
    if (kw.is_word("do")) {
      out = node(NodeKind::Do, kw.pos);
      if (auto e = loop_body(out->kids.emplace_back())) return e;
      if (cur().is_word("until")) {
        out->until = true;
      } else if (!cur().is_word("while")) {
        return err(ParseErrorKind::MissingToken, "Expecting 'while' or 'until' after the 'do' block", cur().pos);
      }
      take();
      return expr(out->kids.emplace_back());
    }
    out = node(NodeKind::For, kw.pos);
    bool paren = accept("(");
    const Token& var = cur();
    if (auto e = check_name(var, ParseErrorKind::VariableExpected, "a loop variable")) return e;
    take();
    out->names.push_back(intern(var.text));
    if (paren) {
      if (auto e = expect(",", "between the loop variable and the counter")) return e;
      const Token& counter = cur();
      if (auto e = check_name(counter, ParseErrorKind::VariableExpected, "a counter variable")) return e;
      take();
      out->names.push_back(intern(counter.text));
      if (auto e = expect(")", "after the counter")) return e;
    }
    if (!cur().is_word("in")) return err(ParseErrorKind::MissingToken, "Expecting 'in' after the loop variable", cur().pos);
    take();
    if (auto e = expr(out->kids.emplace_back())) return e;
    push_scope();
    for (const auto& n : out->names) declare(n.str());
    auto e = loop_body(out->kids.emplace_back());
    pop_scope();
    return e;
  }

  // ---- literals and closures -----------------------------------------------------------------
  std::optional<ParseError> array_literal(NodePtr& out) {
    out = node(NodeKind::ArrayLit, take().pos);
    while (!accept("]")) {
      if (auto e = expr(out->kids.emplace_back())) return e;
      if (!accept(",") && !cur().is("]")) {
        if (cur().kind == TokKind::Eof) return unexpected(cur());
        return err(ParseErrorKind::MissingToken, "Expecting ',' or ']' in the array literal", cur().pos);
      }
    }
    if (limits_.max_array_size != 0 && out->kids.size() > limits_.max_array_size) {
      return err(ParseErrorKind::LiteralTooLarge, "Size of array literal exceeds the maximum limit (" + std::to_string(limits_.max_array_size) + ")", out->pos);
    }
    return std::nullopt;
  }

  std::optional<ParseError> map_literal(NodePtr& out) {
    out = node(NodeKind::MapLit, take().pos);
    while (!accept("}")) {
      const Token& key = cur();
      // A name, a string, or a back-tick string without interpolation.
      std::string name = key.text;
      if (key.kind == TokKind::Interpolated) {
        name.clear();
        for (const InterpPart& part : key.parts) {
          if (part.is_expr) return err(ParseErrorKind::PropertyExpected, "A property name cannot be interpolated", key.pos);
          name += part.text;
        }
      } else if (key.kind != TokKind::Ident && key.kind != TokKind::String) {
        if (key.kind == TokKind::Eof) return unexpected(key);
        return err(ParseErrorKind::PropertyExpected, "Expecting a property name in the object map", key.pos);
      }
      const Position key_pos = take().pos;
      for (const auto& k : out->names)
        if (k.str() == name) return err(ParseErrorKind::DuplicatedProperty, "Duplicated property '" + name + "'", key_pos);
      out->names.push_back(intern(name));
      if (auto e = expect(":", "after the property name")) return e;
      if (auto e = expr(out->kids.emplace_back())) return e;
      if (!accept(",") && !cur().is("}")) {
        if (cur().kind == TokKind::Eof) return unexpected(cur());
        return err(ParseErrorKind::MissingToken, "Expecting ',' or '}' in the object map", cur().pos);
      }
    }
    if (limits_.max_map_size != 0 && out->names.size() > limits_.max_map_size) {
      return err(ParseErrorKind::LiteralTooLarge,
                 "Number of properties in object map literal exceeds the maximum limit (" + std::to_string(limits_.max_map_size) + ")", out->pos);
    }
    return std::nullopt;
  }

  std::optional<ParseError> interpolated(NodePtr& out) {
    const Token& t = take();
    out = node(NodeKind::Interpolated, t.pos);
    for (const InterpPart& part : t.parts) {
      if (!part.is_expr) {
        out->kids.push_back(constant(Dynamic(ImmutableString(part.text)), part.pos));
        continue;
      }
      auto tokens = tokenize(part.text, part.pos);
      if (!tokens) return tokens.error();
      std::vector<Token> saved = std::move(toks_);
      size_t saved_i = i_;
      toks_ = std::move(tokens).value();
      i_ = 0;
      NodePtr piece = node(NodeKind::Block, part.pos);
      std::optional<ParseError> e;
      push_scope();
      while (!e && cur().kind != TokKind::Eof) e = statement(piece->kids.emplace_back());
      pop_scope();
      toks_ = std::move(saved);
      i_ = saved_i;
      if (e) return e;
      out->kids.push_back(std::move(piece));
    }
    return std::nullopt;
  }

  std::optional<ParseError> closure_params(const Token& open, std::vector<ImmutableString>& params) {
    if (!open.is("|")) return std::nullopt;
    while (!accept("|")) {
      const Token& p = cur();
      if (auto e = check_name(p, ParseErrorKind::VariableExpected, "a parameter name")) return e;
      take();
      for (const auto& q : params)
        if (q.str() == p.text) return err(ParseErrorKind::FnDuplicatedParam, "Duplicated parameter '" + p.text + "'", p.pos);
      params.push_back(intern(p.text));
      declare(p.text);
      if (!accept(",") && !cur().is("|")) return err(ParseErrorKind::MissingToken, "Expecting ',' or '|' in the closure parameters", cur().pos);
    }
    return std::nullopt;
  }

  std::optional<ParseError> closure(NodePtr& out) {
    const Token& open = take();
    auto fn = std::make_shared<FnDef>();
    fn->is_closure = true;
    fn->pos = open.pos;
    closures_.emplace_back();
    closures_.back().scopes.emplace_back();
    size_t visible_mark = visible_.size();
    std::vector<ImmutableString> params;
    auto e = closure_params(open, params);
    if (!e) {
      size_t saved_loops = loops_;
      loops_ = 0;
      // The body may be an assignment (`|| this *= 2`), as a statement may.
      e = expression_statement(fn->body);
      loops_ = saved_loops;
    }
    ClosureFrame frame = std::move(closures_.back());
    closures_.pop_back();
    visible_.resize(std::min(visible_mark, visible_.size()));
    if (e) return e;
    out = node(NodeKind::Closure, open.pos);
    for (const auto& x : frame.externals) {
      out->names.push_back(intern(x));
      fn->params.push_back(intern(x));
    }
    out->soft = frame.soft;
    for (auto& p : params) fn->params.push_back(std::move(p));
    fn->name = intern("anon$" + std::to_string(++anon_count_));
    fn->lib_owner = ast_->lib_;
    out->fn = fn;
    ast_->order_.push_back(fn);
    ast_->lib_->add(std::move(fn));
    // Names it captures are references of the enclosing closure too.
    for (size_t k = 0; k < frame.externals.size(); ++k) reference(frame.externals[k], frame.soft[k] != 0);
    return std::nullopt;
  }

  // ---- switch --------------------------------------------------------------------------------
  static bool is_constant_case(const Node& n) {
    switch (n.kind) {
      case NodeKind::Constant: return true;
      case NodeKind::Range: return is_constant_case(*n.kids[0]) && is_constant_case(*n.kids[1]);
      case NodeKind::ArrayLit: case NodeKind::MapLit:
        return std::all_of(n.kids.begin(), n.kids.end(), [](const NodePtr& k) { return is_constant_case(*k); });
      case NodeKind::Unary: return n.op == Op::Neg && is_constant_case(*n.kids[0]);
      default: return false;
    }
  }

  std::optional<ParseError> switch_expr(NodePtr& out) {
    out = node(NodeKind::Switch, take().pos);
    if (auto e = expr(out->kids.emplace_back())) return e;
    if (auto e = expect("{", "to start the switch cases")) return e;
    bool seen_default = false;
    while (!accept("}")) {
      const Token& start = cur();
      if (start.kind == TokKind::Eof) return unexpected(start);
      if (seen_default) return err(ParseErrorKind::WrongSwitchCase, "The default case '_' must be the last case", start.pos);
      SwitchCase c;
      if (start.is_word("_")) {
        take();
        seen_default = true;
      } else {
        for (;;) {
          NodePtr v;
          // `|` separates alternatives, so a case value is parsed above its precedence.
          if (auto e = binary(v, 31)) return e;
          if (!is_constant_case(*v)) return err(ParseErrorKind::WrongSwitchCase, "A switch case must be a constant", v->pos);
          c.values.push_back(std::move(v));
          if (!accept("|")) break;
        }
      }
      if (cur().is_word("if")) {
        if (seen_default) return err(ParseErrorKind::WrongSwitchCase, "The default case cannot have a condition", cur().pos);
        take();
        if (auto e = expr(c.guard)) return e;
      }
      // A value written in two cases is no error: the cases are tried in order, so the later one
      // is reached only when the earlier one's condition fails.
      if (auto e = expect("=>", "after the switch case")) return e;
      if (cur().is("{")) {
        if (auto e = body_block(c.body)) return e;
        accept(",");
      } else {
        if (auto e = statement_as_case(c.body)) return e;
        if (!accept(",") && !cur().is("}")) return err(ParseErrorKind::MissingToken, "Expecting ',' between switch cases", cur().pos);
      }
      out->cases.push_back(std::move(c));
    }
    return std::nullopt;
  }

  static bool is_jump(const Token& t) {
    return t.is_word("break") || t.is_word("continue") || t.is_word("return") || t.is_word("throw");
  }

  // A case body, or what follows `??`: an expression, or a `break`, `continue`, `return` or
  // `throw` with its value up to the end of the statement, case or group.
  std::optional<ParseError> statement_as_case(NodePtr& out) {
    const Token& t = cur();
    if (is_jump(t)) {
      if ((t.is_word("break") || t.is_word("continue")) && loops_ == 0) {
        return err(ParseErrorKind::LoopBreak, "'" + t.text + "' must be within a loop", t.pos);
      }
      NodeKind k = t.is_word("break") ? NodeKind::Break : t.is_word("continue") ? NodeKind::Continue
                   : t.is_word("return") ? NodeKind::Return : NodeKind::Throw;
      out = node(k, take().pos);
      bool ends = cur().is(",") || cur().is("}") || cur().is(";") || cur().is(")") || cur().kind == TokKind::Eof;
      if (k != NodeKind::Continue && !ends) return expr(out->kids.emplace_back());
      return std::nullopt;
    }
    return expr(out);
  }

  std::vector<Token> toks_;
  size_t i_ = 0;
  ParseLimits limits_;
  StackGuard guard_;
  AST* ast_ = nullptr;
  size_t depth_ = 0;
  bool in_fn_ = false;
  int fn_depth_ = 0;
  // The variables declared in sight of the statement being read, innermost last, with whether
  // each is a constant; scope_marks_ holds where each open block's declarations begin.
  std::vector<std::pair<std::string, bool>> visible_;
  std::vector<size_t> scope_marks_;
  int block_depth_ = 0;
  int loops_ = 0;
  int anon_count_ = 0;
  size_t eval_calls_ = 0;  // `eval` calls read so far
  std::vector<ClosureFrame> closures_;
  std::unordered_map<std::string, ImmutableString> names_;
};

Expected<AST, ParseError> parse_script(std::string_view source, const ParseLimits& limits) {
  auto tokens = tokenize(source);
  if (!tokens) return tokens.error();
  return Parser(std::move(tokens).value(), limits).run();
}

}  // namespace quarrend::scripting::rhai
