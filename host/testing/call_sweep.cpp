/*
 * Runs a program once while counting its file calls, then again and again with one of those calls
 * failing, and checks what each failed run and a normal rerun after it leave on disk. RunCallSweep
 * hands the sweep to a Sweeper, whose Run keeps the clean run's tree as the measure and starts
 * workers that draw faults from one shared counter. For each fault Try builds a fresh scratch
 * tree, which CheckWhole judges after the failure and CheckRerun after the rerun. Broken rules
 * gather in one map under a mutex, and Report turns them into test failures once the workers have
 * ended.
 */
#include "host/testing/call_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "host/fault_layer.h"

namespace testing_support {
namespace {

// One failed call: which, and with what error.
struct Fault {
  // Counted from 1; Run passes 0 for the clean run, in which no call is to fail.
  long at;
  int error_number;
  std::string kind;
  std::string name(long calls) const {
    return "call " + std::to_string(at) + " of " + std::to_string(calls) + " (" + kind + ") " +
           (error_number == ENOSPC ? "ENOSPC" : "EIO");
  }
};

// The pointer leads into the tree itself, so it holds only while that tree lives and keeps the
// entry.
const TreeEntry* Find(const Tree& tree, const std::string& path) {
  const auto it = tree.find(path);
  return it == tree.end() ? nullptr : &it->second;
}

// The faults to try: call k with an I/O error, and with a full disk when it
// can write; TORVEL_SWEEP_CALLS of the calls spread over the run, or all.
std::vector<Fault> Faults(const std::vector<std::string>& calls) {
  const char* setting = std::getenv("TORVEL_SWEEP_CALLS");
  // This limits the calls, not the runs: 400 calls that can all fill the disk make 800 runs. Zero,
  // a negative number or text that is no number means all calls.
  const long wanted = setting != nullptr ? std::atol(setting) : 400;
  const long n = static_cast<long>(calls.size());
  const long tried = wanted <= 0 ? n : std::min(wanted, n);
  std::vector<Fault> out;
  if (const char* only = std::getenv("TORVEL_SWEEP_ONLY")) {
    const long at = std::atol(only);
    // A single call is tried with EIO alone; a number outside 1 to n gives no runs at all.
    if (at >= 1 && at <= n) out.push_back({at, EIO, calls[static_cast<size_t>(at - 1)]});
    return out;
  }
  for (long i = 0; i < tried; ++i) {
    // Spreads the calls evenly with the first and the last among them: n = 10 and tried = 4 give
    // calls 1, 4, 7 and 10. As tried is at most n, no call comes twice; the case of 1 avoids a
    // division by zero.
    const long at = tried == 1 ? 1 : 1 + i * (n - 1) / (tried - 1);
    const std::string& kind = calls[static_cast<size_t>(at - 1)];
    out.push_back({at, EIO, kind});
    const host::CallKindInfo* k = host::kind_named(kind);
    if (k != nullptr && k->fills_disk) out.push_back({at, ENOSPC, kind});
  }
  return out;
}

constexpr unsigned kWorkers = 4;

// The workers share this object. clean_ is complete before they start and only read afterwards;
// problems_ changes only under lock_. The sweep's own functions (make, stable, told, whole, rerun)
// are called from several threads at once and must bear that.
class Sweeper {
 public:
  explicit Sweeper(const CallSweep& sweep) : s_(sweep) {}

  SweepCounts Run() {
    ScratchDir clean;
    const Tree before = Make(clean);
    CallReport report;
    clean_run_ =
        run_counting_calls(s_.program, s_.args, Options(clean), clean.path(), 0, 0, &report);
    EXPECT_EQ(clean_run_.exit_code, 0) << clean_run_.out << clean_run_.err;
    EXPECT_EQ(report.outside, std::vector<std::string>{});
    clean_ = Snapshot(clean);
    for (const auto& [path, entry] : before) {
      // A file that the clean run removes has no marks to compare; one that it keeps or rewrites
      // must keep its marks.
      const TreeEntry* now = Find(clean_, path);
      if (now != nullptr && now->marks != entry.marks) {
        ADD_FAILURE() << "a clean run leaves " << path << " " << now->marks << ", was "
                      << entry.marks;
      }
    }
    SweepCounts counts;
    counts.calls = static_cast<long>(report.calls.size());
    for (const std::string& kind : report.calls) ++counts.by_kind[kind];
    // The runs are independent: a few at a time.
    const std::vector<Fault> faults = Faults(report.calls);
    // Each next++ hands an index to exactly one worker; a worker ends when its index is past the
    // last fault.
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&] {
        for (size_t i = next++; i < faults.size(); i = next++) Try(faults[i], counts.calls);
      });
    }
    // Report reads problems_ without the lock, so all workers must have ended first.
    for (std::thread& t : workers) t.join();
    counts.runs = static_cast<long>(faults.size());
    Report(counts);
    return counts;
  }

 private:
  // The marks are set before the snapshot, so that the later checks can tell whether a run kept
  // them.
  Tree Make(const ScratchDir& dir) const {
    s_.make(dir);
    MarkForSweep(dir);
    return Snapshot(dir);
  }

  RunOptions Options(const ScratchDir& dir) const {
    RunOptions options;
    options.cwd = dir.at(s_.cwd);
    for (const auto& [drive, rel] : s_.drives) options.env[drive] = dir.at(rel);
    options.input = s_.input;
    options.timeout_seconds =
        60;  // a hung run is killed; sanitized runs on a busy machine are slow
    return options;
  }

  // Applied to both sides of a comparison, so that a sweep can level out bytes that differ between
  // equally good runs.
  std::string Stable(const std::string& path, const std::string& bytes) const {
    return s_.stable ? s_.stable(path, bytes) : bytes;
  }

  bool Told(const std::string& out) const {
    if (s_.told) return s_.told(out);
    for (const char* word : {"Error", "error", "Can't"}) {
      if (out.find(word) != std::string::npos) return true;
    }
    return false;
  }

  // Notes a broken rule, with the output of the first case that broke it.
  void Problem(const Fault& fault, long calls, const std::string& what, const std::string& output) {
    const std::lock_guard<std::mutex> hold(lock_);
    Cases& cases = problems_[what];
    // Keeps the output of the lowest call number, whatever order the workers finish in: if call 30
    // reports first and call 12 later, 12's output replaces it. This must precede the emplace,
    // after which the test could not hold.
    if (cases.runs.empty() || fault.at < cases.runs.begin()->first) cases.output = output;
    cases.runs.emplace(fault.at, fault.name(calls));
  }

  void Try(const Fault& fault, long calls) {
    ScratchDir dir;
    const Tree before = Make(dir);
    CallReport report;
    const RunResult failed = run_counting_calls(s_.program, s_.args, Options(dir), dir.path(),
                                                fault.at, fault.error_number, &report);
    auto problem = [&](const std::string& what) {
      Problem(fault, calls, what, failed.out + failed.err);
    };
    if (failed.exit_code != 0 && failed.exit_code != 1) {
      problem("exit code " + std::to_string(failed.exit_code) + " (crash or hang)");
    }
    // A run that could not do its work says why on standard error, in lines
    // that begin with the program's name.
    if (failed.exit_code == 1 && failed.err.empty())
      problem("exit code 1, nothing on standard error");
    std::istringstream errors(failed.err);
    for (std::string line; std::getline(errors, line);) {
      if (line.rfind(s_.program + ": ", 0) != 0)
        problem("a line on standard error without the program's name");
    }
    for (const std::string& path : report.outside) problem("changed outside the tree: " + path);
    // Taken before the rerun, which works in the same directory and changes it.
    const Tree now = Snapshot(dir);
    CheckWhole(before, now, problem);
    // A run that claims success without a word of failure must have done all the work: each path
    // of the clean run has to be there with the same stable bytes.
    if (failed.exit_code == 0 && !Told(failed.out)) {
      for (const auto& [path, entry] : clean_) {
        const TreeEntry* e = Find(now, path);
        if (e == nullptr || Stable(path, e->bytes) != Stable(path, entry.bytes)) {
          problem("no failure told, but " + path + " is not a clean run's");
        }
      }
    }
    // No call fails this time, but the run starts from whatever the failed one left, so it shows
    // whether the program recovers.
    const RunResult rerun = run_program(s_.program, s_.args, Options(dir));
    auto rerun_problem = [&](const std::string& what) {
      Problem(fault, calls, what,
              failed.out + failed.err + "\nand the rerun showed:\n" + rerun.out + rerun.err);
    };
    if (rerun.exit_code != 0) rerun_problem("rerun: exit code " + std::to_string(rerun.exit_code));
    const Tree after = Snapshot(dir);
    CheckRerun(before, now, after, rerun_problem);
    // With this setting there is at most one fault, so no other worker's output mixes with this.
    if (std::getenv("TORVEL_SWEEP_ONLY") != nullptr) Show(failed, now, rerun, after);
  }

  template <typename P>
  void CheckWhole(const Tree& before, const Tree& now, P problem) const {
    std::set<std::string> paths;
    for (const auto& e : before) paths.insert(e.first);
    for (const auto& e : clean_) paths.insert(e.first);
    for (const std::string& path : paths) {
      const TreeEntry* old = Find(before, path);
      const TreeEntry* cur = Find(now, path);
      const TreeEntry* clean = Find(clean_, path);
      if (cur == nullptr) {
        // Missing is a loss only if the file was there before and a clean run keeps it. One that a
        // clean run deletes may be gone already, and one that it creates may not exist yet.
        if (old != nullptr && clean != nullptr) problem("lost: " + path);
        continue;
      }
      if (cur->bytes == "<dir>") continue;
      const std::string o = old ? old->bytes : "", c = clean ? clean->bytes : "";
      // With "A" before and "B" after a clean run, "A" and "B" pass and "AB" fails. The null
      // checks matter for a new file: left empty, it must not pass as equal to an old file that
      // never was.
      const bool ok = s_.whole ? s_.whole(path, o, cur->bytes, c)
                               : (old && Stable(path, cur->bytes) == Stable(path, o)) ||
                                     (clean && Stable(path, cur->bytes) == Stable(path, c));
      if (!ok) problem(path + " is neither the old nor the new file");
      const TreeEntry* like = old ? old : clean;
      if (like && cur->marks != like->marks) {
        problem(path + " is " + cur->marks + ", not " + like->marks);
      }
    }
    // One may_stay path still in the tree excuses the other extra paths of this run as well;
    // CheckRerun makes no such exception.
    bool staying = false;
    for (const std::string& path : s_.may_stay) staying = staying || Find(now, path) != nullptr;
    for (const auto& [path, entry] : now) {
      if (!paths.count(path) && !s_.may_stay.count(path) && !staying) {
        problem("left behind: " + path);
      }
    }
  }

  template <typename P>
  void CheckRerun(const Tree& before, const Tree& failed, const Tree& after, P problem) const {
    for (const auto& [path, entry] : after) {
      if (!clean_.count(path)) problem("left behind after the rerun: " + path);
    }
    for (const auto& [path, entry] : clean_) {
      const TreeEntry* cur = Find(after, path);
      if (cur == nullptr) {
        problem("missing after the rerun: " + path);
        continue;
      }
      const TreeEntry* f = Find(failed, path);
      // The rule of the sweep also gets what the failed run left ("" if nothing), for programs
      // whose rerun builds on it.
      const bool right = s_.rerun ? s_.rerun(path, f ? f->bytes : "", cur->bytes, entry.bytes)
                                  : Stable(path, cur->bytes) == Stable(path, entry.bytes);
      if (!right) problem("after the rerun " + path + " is not one clean run's");
      // Marks are held against the file as it was before the failed run; a file new since then has
      // only the clean run's to go by.
      const TreeEntry* like = Find(before, path);
      if (!like) like = &entry;
      if (cur->marks != like->marks) {
        problem("after the rerun " + path + " is " + cur->marks + ", not " + like->marks);
      }
    }
  }

  // The outputs and the files of one case that differ from a clean run's.
  void Show(const RunResult& failed, const Tree& now, const RunResult& rerun,
            const Tree& after) const {
    std::cout << "--- failed run (exit " << failed.exit_code << "):\n" << failed.out << failed.err;
    for (const auto& [path, entry] : now) {
      const TreeEntry* c = Find(clean_, path);
      if (!c || c->bytes != entry.bytes) std::cout << "--- then " << path << ":\n" << entry.bytes;
    }
    std::cout << "\n--- rerun (exit " << rerun.exit_code << "):\n" << rerun.out << rerun.err;
    for (const auto& [path, entry] : after) {
      const TreeEntry* c = Find(clean_, path);
      if (!c || c->bytes != entry.bytes) {
        std::cout << "--- then " << path << ":\n"
                  << entry.bytes << "\n--- a clean run's:\n"
                  << (c ? c->bytes : "(none)");
      }
    }
    std::cout << "\n";
  }

  void Report(const SweepCounts& counts) const {
    std::cout << s_.program << ": " << counts.calls << " file calls in a clean run (";
    const char* sep = "";
    for (const auto& [kind, n] : counts.by_kind) {
      std::cout << sep << kind << " " << n;
      sep = ", ";
    }
    std::cout << "); " << counts.runs << " runs with one failing\n";
    for (const auto& [what, cases] : problems_) {
      std::string list;
      size_t shown = 0;
      for (const auto& run : cases.runs) {
        // Of 15 runs the first 12 are named, by rising call number as the multimap sorts them, and
        // "..." stands for the rest.
        if (++shown > 12) {
          list += "\n  ...";
          break;
        }
        list += "\n  " + run.second;
      }
      ADD_FAILURE() << what << " (after " << cases.runs.size() << " of " << counts.runs
                    << " runs):" << list << "\nthe first of them showed:\n"
                    << cases.output;
    }
  }

  // Only a reference: the sweep must outlive this object.
  const CallSweep& s_;
  RunResult clean_run_;
  Tree clean_;
  // The runs that broke a rule, by the rule, and the output of the first.
  struct Cases {
    // A multimap, since one call can fail twice over, with EIO and with ENOSPC.
    std::multimap<long, std::string> runs;  // by the number of the failed call
    std::string output;
  };
  std::mutex lock_;
  std::map<std::string, Cases> problems_;
};

}  // namespace

Tree Snapshot(const ScratchDir& dir) {
  Tree tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
    // Forward slashes on every host, so that paths written in a sweep match these keys.
    const std::string rel = e.path().lexically_relative(dir.path()).generic_string();
    // symlink_status does not follow links, so a link to a directory is not taken for a directory.
    tree[rel] = {std::filesystem::is_directory(e.symlink_status()) ? "<dir>" : dir.read(rel),
                 HostMarks(e.path())};
  }
  return tree;
}

// Broken rules do not stop the sweep: they are reported to the running test, and the counts come
// back all the same.
SweepCounts RunCallSweep(const CallSweep& sweep) {
  return Sweeper(sweep).Run();
}

}  // namespace testing_support
