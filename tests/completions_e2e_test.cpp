// `qorin-vistel completions SHELL`: each script loaded by the real shell,
// which is then asked what it offers for partial command lines. bash and zsh
// run interactively on a pseudo-terminal, so readline and zle split the
// words themselves; fish answers `complete -C`.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include "platform/process.h"
#include "support.h"

namespace qv::test {
namespace {

// Applies to each wait for more output, not to a whole answer: a shell that keeps printing is
// given a fresh 20 s after each read.
constexpr int SHELL_LIMIT_MS = 20000;

// An interactive shell on a pseudo-terminal.
class PtyShell {
 public:
  PtyShell(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& cwd) {
    std::vector<char*> args;
    // execve wants writable, null-terminated arrays of pointers, so the strings are copied first.
    // The pointers stay good because neither copy is resized after they are taken.
    std::vector<std::string> a = argv;
    for (std::string& s : a) args.push_back(s.data());
    args.push_back(nullptr);
    std::vector<std::string> e = env;
    std::vector<char*> envp;
    for (std::string& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    // 50 rows by 200 columns. The width leaves room for a line with its completions inserted; a
    // line editor that wraps would put control characters into the text searched later.
    winsize size{50, 200, 0, 0};
    // Returns twice: 0 in the child, whose standard streams are now the terminal, and the child's
    // id in the parent, or -1 when the fork fails.
    pid_ = ::forkpty(&fd_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      // _exit skips the exit handlers and stream buffers copied from the test process, which would
      // otherwise run and be flushed a second time.
      if (::chdir(cwd.c_str()) != 0) ::_exit(127);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
  }
  ~PtyShell() {
    // Nothing was started, and the guard matters: kill with -1 signals every process the user may
    // signal. Below, SIGKILL is used because interactive shells ignore SIGTERM, and waitpid then
    // keeps the shell from staying a zombie.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int ignored;
    ::waitpid(pid_, &ignored, 0);
    ::close(fd_);
  }
  // A copy would kill the same process and close the same descriptor a second time.
  PtyShell(const PtyShell&) = delete;
  PtyShell& operator=(const PtyShell&) = delete;

  bool started() const { return pid_ > 0; }
  // The cast and the negation together silence the warning about an unused result.
  void type(const std::string& keys) { (void)!::write(fd_, keys.data(), keys.size()); }

  // Everything the terminal showed up to and including `marker`; what came
  // so far when the shell does not get there in time.
  std::string read_until(const std::string& marker) {
    std::string seen;
    char buf[4096];
    pollfd p{fd_, POLLIN, 0};
    // The whole text is searched after each read, since the marker may arrive split over two. poll
    // gives 0 on a timeout and -1 on an error, and both end the loop.
    while (seen.find(marker) == std::string::npos && ::poll(&p, 1, SHELL_LIMIT_MS) == 1) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      // Once the shell has gone, Linux answers a read on this side with an error, not with end of
      // file; both count as the end.
      if (n <= 0) break;
      seen.append(buf, static_cast<std::size_t>(n));
    }
    return seen;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

std::string program_path(const std::string& name) {
  Result<ProcessOutcome> found = run_process("sh", {"-c", "command -v " + name});
  // An empty path is not an error here: starting it fails, the ready marker never comes, and the
  // test reports that.
  if (!found || !found.value().success()) return "";
  std::string path = found.value().out;
  while (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

// The words offered, sorted, one blank between them; directories lose
// their trailing slash and options their "--name=" (shells differ there).
std::string offered(std::vector<std::string> words) {
  // The set both sorts by byte value and drops words offered twice. {"--view=top", "models/", "b"}
  // comes out as "b models top".
  std::set<std::string> set;
  for (std::string w : words) {
    if (w.starts_with("--") && w.find('=') != std::string::npos) w = w.substr(w.find('=') + 1);
    // A lone "/" is kept, since without its slash it would be an empty word and vanish.
    if (w.size() > 1 && w.back() == '/') w.pop_back();
    if (!w.empty()) set.insert(w);
  }
  std::string out;
  for (const std::string& w : set) out += (out.empty() ? "" : " ") + w;
  return out;
}

std::vector<std::string> split_words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A working directory with a few files for the file-taking positionals.
struct Fixture {
  // Declared first because `home` and `work` are made from its path, and members are initialised
  // in order of declaration.
  TempDir dir;
  fs::path home = dir.path / "home";
  fs::path work = dir.path / "work";
  Fixture() {
    fs::create_directories(home);
    fs::create_directories(work / "models");
    write_text(work / "board.glb", "b");
    write_text(work / "notes.txt", "n");
    write_text(work / "models" / "part.glb", "p");
  }
  std::vector<std::string> env() const {
    // Replaces the environment as a whole, so the developer's own shell settings cannot change the
    // answers. PATH is passed through and must be set.
    return {"HOME=" + home.string(), "PATH=" + std::string(std::getenv("PATH")), "TERM=xterm",
            "INPUTRC=/dev/null", "XDG_CONFIG_HOME=" + home.string(), "XDG_DATA_HOME=" + home.string(),
            "LANG=C.UTF-8"};
  }
};

// bash: insert-completions (M-*) puts every match readline would offer
// into the line, and a key bound to a shell command prints the line.
class Bash {
 public:
  explicit Bash(const Fixture& fx) {
    // The key binding prints "<<", the line being edited and ">", which complete() looks for. The
    // ready marker comes last, so seeing it means the lines before it have been run.
    write_text(fx.home / "rc.bash",
               "PS1='$ '\n"
               // Some users run with nounset: the script must not trip on it.
               "set -u\n"
               "source <('" + std::string(QV_BINARY) + "' completions bash)\n"
               "bind 'set bell-style none'\n"
               "bind -x '\"\\C-x\\C-p\": printf \"\\n<%s%s>\\n\" \"<\" \"$READLINE_LINE\"'\n"
               "printf '%s\\n' '<ready>'\n");
    shell_ = std::make_unique<PtyShell>(
        std::vector<std::string>{program_path("bash"), "--noprofile", "--rcfile", (fx.home / "rc.bash").string(), "-i"},
        fx.env(), fx.work);
    start_ = shell_->read_until("<ready>");
  }
  const std::string& start() const { return start_; }

  std::string complete(const std::string& line) {
    // Meta-* inserts the matches, then Ctrl-X Ctrl-P runs the bound command that prints the line.
    shell_->type(line + "\x1b*\x18\x10");
    // The terminal turns a newline into carriage return and newline, hence the \r in the marker.
    const std::string seen = shell_->read_until(">\r\n");
    // Ctrl-A and Ctrl-K empty the line, so the next call starts from a bare prompt.
    shell_->type("\x01\x0b");
    std::smatch m;
    if (!std::regex_search(seen, m, std::regex("<<(.*)>\r\n"))) return "(no answer: " + seen + ")";
    const std::string result = m[1];
    // An unchanged line means that readline had nothing to insert.
    if (result == line) return "";
    // The word being completed starts after the last blank or "=". For "qorin-vistel toggle b"
    // that is position 20, and what follows it in the answer is "bottom-light". With neither in
    // the line, npos + 1 wraps to 0 and the whole line is the word.
    const std::size_t word_start = line.find_last_of(" =") + 1;
    // Completion may touch only the last word; a change before it is returned as text that matches
    // no expected answer.
    if (result.compare(0, word_start, line, 0, word_start) != 0) return "(line changed: " + result + ")";
    return offered(split_words(result.substr(word_start)));
  }

 private:
  std::unique_ptr<PtyShell> shell_;
  std::string start_;
};

// zsh: compinit, the script loaded from fpath or sourced, and compadd
// wrapped so that every match the completion adds is printed.
class Zsh {
 public:
  Zsh(const Fixture& fx, bool from_fpath) {
    const fs::path functions = fx.home / "functions";
    fs::create_directories(functions);
    write_text(functions / "_qorin-vistel", run_program({"completions", "zsh"}).out);
    std::string rc = "PS1='$ '\nunsetopt beep\n";
    // Must come before compinit, which scans fpath for completion functions. The sourced script
    // comes after it instead, because compinit is what defines compdef.
    if (from_fpath) rc += "fpath=('" + functions.string() + "' $fpath)\n";
    rc += "autoload -Uz compinit && compinit -u -D\n";
    if (!from_fpath) rc += "source <('" + std::string(QV_BINARY) + "' completions zsh)\n";
    // Calls with -O, -A or -D only fill arrays, so they pass straight through. Any other call runs
    // twice: once with -A to collect and print the matches, then again to add them. The printing
    // goes to /dev/tty, so a redirected standard output cannot swallow it.
    rc +=
        "compadd() {\n"
        "  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\\ * ]]; then builtin compadd \"$@\"; return; fi\n"
        "  local -a hits; local h\n"
        "  builtin compadd -A hits \"$@\"\n"
        "  for h in $hits; do print -r -- \"<<$h>>\"; done > /dev/tty\n"
        "  builtin compadd \"$@\"\n"
        "}\n"
        "qv-done() { print -r -- '<<''done>>' > /dev/tty }\n"
        "zle -N qv-done\n"
        "bindkey '^X^P' qv-done\n"
        "print -r -- '<''ready>'\n";
    write_text(fx.home / ".zshrc", rc);
    std::vector<std::string> env = fx.env();
    // zsh looks for .zshrc in this directory.
    env.push_back("ZDOTDIR=" + fx.home.string());
    shell_ = std::make_unique<PtyShell>(std::vector<std::string>{program_path("zsh"), "-i"}, env, fx.work);
    start_ = shell_->read_until("<ready>");
  }
  const std::string& start() const { return start_; }

  std::string complete(const std::string& line) {
    // Tab completes, then Ctrl-X Ctrl-P prints the end marker, which arrives even when there was
    // no match at all.
    shell_->type(line + "\t\x18\x10");
    const std::string seen = shell_->read_until("<<done>>");
    shell_->type("\x01\x0b");
    if (seen.find("<<done>>") == std::string::npos) return "(no answer: " + seen + ")";
    std::vector<std::string> words;
    // The lazy match stops at the first ">>", so two matches on one row are not read as one.
    const std::regex hit("<<(.*?)>>");
    for (auto it = std::sregex_iterator(seen.begin(), seen.end(), hit); it != std::sregex_iterator(); ++it) {
      if ((*it)[1] != "done") words.push_back((*it)[1]);
    }
    return offered(words);
  }

 private:
  std::unique_ptr<PtyShell> shell_;
  std::string start_;
};

// fish: `complete -C` for every line in one run; "<<end>>" after each.
std::vector<std::string> fish_complete(const Fixture& fx, const std::vector<std::string>& lines) {
  // The lines travel as arguments after the command and reach fish as $argv, so their blanks and
  // options need no quoting. The end marker is printed for a line without offers too, which keeps
  // answers and lines in step.
  std::string command = "cd '" + fx.work.string() + "'; '" + std::string(QV_BINARY) +
                        "' completions fish | source; for line in $argv; complete -C $line; echo '<<end>>'; end";
  std::vector<std::string> args = {"--no-config", "-c", command};
  args.insert(args.end(), lines.begin(), lines.end());
  std::vector<std::string> env_args = fx.env();
  // The order is env's own: -i to start empty, then the variables, then the program, then its
  // arguments.
  env_args.insert(env_args.begin(), "-i");
  env_args.push_back(program_path("fish"));
  env_args.insert(env_args.end(), args.begin(), args.end());
  Result<ProcessOutcome> run = run_process("env", env_args);
  std::vector<std::string> answers;
  if (!run) return answers;
  std::vector<std::string> words;
  std::istringstream out(run.value().out);
  for (std::string row; std::getline(out, row);) {
    if (row == "<<end>>") {
      answers.push_back(offered(words));
      words.clear();
    } else {
      // fish puts a tab and a description after a word. Without a tab, find gives npos and substr
      // keeps the whole row.
      words.push_back(row.substr(0, row.find('\t')));
    }
  }
  return answers;
}

// A command line ending in a blank asks for a new word; without the blank, its last word is
// completed.
struct Row {
  std::string line;
  std::string offered;
  // Where zsh, whose _arguments offers the options once no positional is
  // left, differs.
  std::optional<std::string> zsh;
};

// These lists are compared as text, so they must be in the byte order offered() gives: upper case
// before lower, and "--help" before "-h" because "-" sorts below "h".
const std::string ITEMS = "axes bottom-light ground measure";
// The names the fixture creates in the working directory, with the slash of `models` already
// removed.
const std::string FILES = "board.glb models notes.txt";
const std::string VIEW_OPTIONS = "--detach --help --json --kicad --no-tab --port --title -h";
const std::string TOGGLE_OPTIONS = "--file --help --port -h";

// What every shell must offer.
const std::vector<Row> ROWS = {
    {"qorin-vistel co", "completions config", {}},
    {"qorin-vistel s", "section show snapshot stop", {}},
    {"qorin-vistel section ", "off x y z", {}},
    {"qorin-vistel section z --", "--at --at-mm --file --flip --help --port", {}},
    {"qorin-vistel show --a", "--all", {}},
    {"qorin-vistel toggle ", ITEMS, {}},
    {"qorin-vistel toggle b", "bottom-light", {}},
    {"qorin-vistel toggle axes ", "off on", {}},
    {"qorin-vistel toggle axes o", "off on", {}},
    {"qorin-vistel toggle --port 8783 b", "bottom-light", {}},
    {"qorin-vistel toggle --port=8783 ", ITEMS, {}},
    {"qorin-vistel toggle --port=8783 axes ", "off on", {}},
    {"qorin-vistel toggle axes --port ", "", {}},
    {"qorin-vistel toggle axes --port=", "", {}},
    {"qorin-vistel toggle axes on ", "", TOGGLE_OPTIONS},
    {"qorin-vistel toggle axes on --port 1 ", "", "--help -h"},
    {"qorin-vistel toggle --", "--file --help --port", {}},
    {"qorin-vistel toggle axes on --file b", "board.glb", {}},
    {"qorin-vistel stop --file ", FILES, {}},
    {"qorin-vistel stop --", "--all --file --help --port", {}},
    {"qorin-vistel list --", "--help --json", {}},
    {"qorin-vistel completions ", "bash fish zsh", {}},
    {"qorin-vistel completions f", "fish", {}},
    {"qorin-vistel help vi", "view", {}},
    {"qorin-vistel view ", FILES, {}},
    {"qorin-vistel view b", "board.glb", {}},
    {"qorin-vistel view --no-tab n", "notes.txt", {}},
    {"qorin-vistel view --title ", "", {}},
    {"qorin-vistel view --port 0 ", FILES, {}},
    {"qorin-vistel view board.glb ", "", VIEW_OPTIONS},
    {"qorin-vistel view --n", "--no-tab", {}},
    {"qorin-vistel snapshot ", FILES, {}},
    {"qorin-vistel snapshot --width 800 b", "board.glb", {}},
    {"qorin-vistel snapshot out.png --view ", "back bottom front iso left right top", {}},
    {"qorin-vistel snapshot out.png --view b", "back bottom", {}},
    {"qorin-vistel snapshot out.png --view=f", "front", {}},
    {"qorin-vistel snapshot out.png --height ", "", {}},
    {"qorin-vistel snapshot --w", "--width", {}},
    {"qorin-vistel info ", FILES, {}},
    {"qorin-vistel info --j", "--json", {}},
    {"qorin-vistel health --h", "--help", {}},
};

TEST(BashCompletion, offers_what_each_position_takes_as_readline_splits_the_line) {
  Fixture fx;
  Bash bash(fx);
  // Stops here when the shell did not come up; otherwise each row would wait for its own time
  // limit.
  ASSERT_NE(bash.start().find("<ready>"), std::string::npos) << bash.start();
  std::vector<Row> rows = ROWS;
  rows.push_back({"qorin-vistel ", "completions config health help hide info install isolate list mcp parts section show snapshot stop "
                                   "toggle view "
                                   "--help --version -V -h", {}});
  // Brings the expected words, written above with the options last, into the order the answers
  // have.
  rows.back().offered = offered(split_words(rows.back().offered));
  for (const Row& row : rows) EXPECT_EQ(bash.complete(row.line), row.offered) << row.line;
}

TEST(ZshCompletion, offers_the_same_whether_loaded_from_fpath_or_sourced) {
  for (const bool from_fpath : {true, false}) {
    Fixture fx;
    Zsh zsh(fx, from_fpath);
    ASSERT_NE(zsh.start().find("<ready>"), std::string::npos) << zsh.start();
    // zsh prints this when a completion builtin runs outside completion, as happens if loading the
    // script also runs its completion function.
    EXPECT_EQ(zsh.start().find("can only be called from completion function"), std::string::npos) << zsh.start();
    for (const Row& row : ROWS) {
      EXPECT_EQ(zsh.complete(row.line), row.zsh.value_or(row.offered))
          << row.line << (from_fpath ? " (fpath)" : " (sourced)");
    }
  }
}

TEST(FishCompletion, offers_what_each_position_takes) {
  Fixture fx;
  std::vector<std::string> lines;
  for (const Row& row : ROWS) lines.push_back(row.line);
  const std::vector<std::string> answers = fish_complete(fx, lines);
  // Must hold before the loop indexes `answers`: a fish that could not be started gives an empty
  // list.
  ASSERT_EQ(answers.size(), ROWS.size());
  for (std::size_t i = 0; i < ROWS.size(); ++i) EXPECT_EQ(answers[i], ROWS[i].offered) << ROWS[i].line;
}

}  // namespace
}  // namespace qv::test
