#include "tabrix/calc/parallel.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <new>
#include <string_view>
#include <thread>

#include "tabrix/calc/recalc.hpp"
#include "tabrix/calc/thread.hpp"
#include "tabrix/core/task.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc::parallel {

namespace {

using formula::Expr;

// Functions that read only their arguments, never spill an array of their own making from
// scalars, make no pictures and are not volatile.
constexpr std::array<std::string_view, 57> kPure = {
    "LN",          "IF",       "OR",        "SUM",       "MIN",        "MAX",        "ABS",
    "INT",         "MOD",      "EXP",       "LOG",       "AND",        "NOT",        "LEN",
    "MID",         "DAY",      "SQRT",      "SIGN",      "IFNA",       "ISNA",       "LEFT",
    "TRIM",        "TEXT",     "DATE",      "YEAR",      "SUMIF",      "COUNT",      "ROUND",
    "TRUNC",       "POWER",    "LOG10",     "RIGHT",     "UPPER",      "LOWER",      "EXACT",
    "VALUE",       "MONTH",    "SUMIFS",    "COUNTA",    "MINIFS",     "MAXIFS",     "ISTEXT",
    "COUNTIF",     "AVERAGE",  "PRODUCT",   "ROUNDUP",   "IFERROR",    "ISBLANK",    "ISERROR",
    "COUNTIFS",    "ISNUMBER", "AVERAGEIF", "ROUNDDOWN", "SUMPRODUCT", "COUNTBLANK", "AVERAGEIFS",
    "CONCATENATE",
};

class UnionFind {
 public:
  explicit UnionFind(std::size_t n) : parent_(n) {
    for (std::size_t i = 0; i < n; ++i) parent_[i] = static_cast<std::uint32_t>(i);
  }
  std::uint32_t find(std::uint32_t x) {
    while (parent_[x] != x) {
      parent_[x] = parent_[parent_[x]];
      x = parent_[x];
    }
    return x;
  }
  void unite(std::uint32_t a, std::uint32_t b) {
    a = find(a);
    b = find(b);
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
  }

 private:
  std::vector<std::uint32_t> parent_;
};

std::size_t worker_count(std::uint64_t threads) {
  if (threads == 0) {
    const unsigned cpus = std::thread::hardware_concurrency();
    return cpus == 0 ? 1 : std::min<std::size_t>(cpus, 4);
  }
  return static_cast<std::size_t>(std::min<std::uint64_t>(threads, 8));
}

struct Worker {
  std::vector<SheetCell> cells;
  FxMap<SheetCell, core::Value> results;
  bool ok = false;
};

void work(Worker& w, const model::Workbook& wb, const FormulaMap& formulas, std::uint64_t rng,
          double now, const std::optional<core::Cancellation>& token) {
  std::optional<core::Restore> installed;
  if (token) installed.emplace(*token);
  try {
    FormulaMap own;
    own.reserve(w.cells.size());
    for (const SheetCell& c : w.cells)
      if (const auto* e = formulas.find(c)) own.insert_or_assign(c, *e);
    std::uint64_t state = rng;
    PassHost host(wb, own, state, now);
    for (const SheetCell& c : w.cells) {
      if (core::cancelled()) return;
      host.calculate(c);
    }
    if (!host.spills.empty() || !host.pictures.empty() || !host.circular_cells.empty()) return;
    w.results = std::move(host.results);
    w.ok = true;
  } catch (...) {
    // Any failure ends the attempt; the serial pass starts over.
    w.ok = false;
  }
}

}  // namespace

// Walked by hand rather than with `Expr::walk`: it stops at the first node a worker cannot
// take, allocates nothing, and follows left-leaning operator chains in a loop.
bool pure(const Expr& expr) {
  const Expr* e = &expr;
  for (;;) {
    switch (e->kind()) {
      case Expr::Kind::Array:
      case Expr::Kind::Name:
      case Expr::Kind::Struct:
      case Expr::Kind::Invoke:
        return false;
      case Expr::Kind::Unary: {
        const auto& u = e->as<Expr::Unary>();
        if (u.op.kind == formula::UnOp::Kind::Spill) return false;
        e = u.operand.get();
        continue;
      }
      case Expr::Kind::Binary: {
        const auto& b = e->as<Expr::Binary>();
        if (!pure(*b.right)) return false;
        e = b.left.get();
        continue;
      }
      case Expr::Kind::Paren:
        e = e->as<Expr::Paren>().inner.get();
        continue;
      case Expr::Kind::Call: {
        const auto& c = e->as<Expr::Call>();
        if (std::find(kPure.begin(), kPure.end(), c.name) == kPure.end()) return false;
        return std::all_of(c.args.begin(), c.args.end(), [](const Expr& a) { return pure(a); });
      }
      default:
        return true;
    }
  }
}

std::optional<Outcome> calculate(const Calc& state, const model::Workbook& wb,
                                 const FormulaMap& formulas, const std::vector<SheetCell>& order,
                                 double now) {
  const std::size_t n = order.size();
  if (n < kMinFormulas || n > kMaxFormulas) return std::nullopt;
  if (wb.calc.iterative || !state.graph.volatile_cells.empty()) return std::nullopt;
  for (const auto& sheet : wb.sheets)
    if (!sheet->spill_ranges.empty() || !sheet->spill_values.empty()) return std::nullopt;
  // The worker count is known before the walk over every formula: asked first, it spares
  // that walk when one worker is all there is.
  const std::size_t w = worker_count(state.threads);
  if (w < 2) return std::nullopt;
  bool all_pure = true;
  formulas.for_each([&](const SheetCell&, const core::Shared<Expr>& e) {
    if (all_pure && !pure(*e)) all_pure = false;
  });
  if (!all_pure) return std::nullopt;

  FxMap<SheetCell, std::uint32_t> position;
  position.reserve(n);
  for (std::size_t i = 0; i < n; ++i) position.try_emplace(order[i], static_cast<std::uint32_t>(i));
  UnionFind groups(n);
  std::vector<SheetCell> deps;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    deps.clear();
    state.graph.dependents(order[i], deps);
    total += deps.size();
    if (total > 2'000'000) return std::nullopt;
    for (const SheetCell& d : deps)
      if (const std::uint32_t* j = position.find(d))
        groups.unite(*j, static_cast<std::uint32_t>(i));
  }
  // Groups are named by their root (the smallest position in them, so their order is the
  // order of their first formula); only sizes are needed to deal them out.
  std::vector<std::uint32_t> size(n, 0);
  std::vector<std::uint32_t> roots;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t root = groups.find(static_cast<std::uint32_t>(i));
    if (size[root]++ == 0) roots.push_back(root);
  }
  if (roots.size() < 2) return std::nullopt;
  std::stable_sort(roots.begin(), roots.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return size[a] > size[b]; });
  const std::size_t b = std::min(roots.size(), w);
  std::vector<Worker> workers(b);
  std::vector<std::size_t> load(b, 0);
  std::vector<std::uint32_t> bucket_of(n, 0);
  for (const std::uint32_t root : roots) {
    const auto least =
        static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    load[least] += size[root];
    bucket_of[root] = static_cast<std::uint32_t>(least);
  }
  for (const std::size_t l : load)
    if (l > (15 * n) / 16) return std::nullopt;
  for (std::size_t i = 0; i < b; ++i) workers[i].cells.reserve(load[i]);
  for (std::size_t i = 0; i < n; ++i)
    workers[bucket_of[groups.find(static_cast<std::uint32_t>(i))]].cells.push_back(order[i]);

  const std::optional<core::Cancellation> token = core::current();
  {
    std::vector<std::unique_ptr<EvalThread>> threads;
    threads.reserve(b);
    for (Worker& wk : workers) {
      try {
        threads.push_back(std::make_unique<EvalThread>([&wk, &wb, &formulas, &state, now, &token] {
          work(wk, wb, formulas, state.rng_state, now, token);
        }));
      } catch (...) {
        break;  // a thread that cannot start leaves its worker failed
      }
    }
    for (auto& t : threads) {
      try {
        t->join();
      } catch (...) {
      }
    }
  }
  for (const Worker& wk : workers)
    if (!wk.ok) return std::nullopt;
  // The first bucket holds the largest group: its map is kept and the others join it.
  Outcome out;
  out.results = std::move(workers.front().results);
  out.results.reserve(n);
  for (std::size_t i = 1; i < workers.size(); ++i)
    workers[i].results.for_each(
        [&](const SheetCell& c, core::Value& v) { out.results.insert_or_assign(c, std::move(v)); });
  out.workers = b;
  return out;
}

}  // namespace tabrix::calc::parallel
